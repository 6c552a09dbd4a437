// The companion package's command table: package "vellumkit", namespace
// vellumkit. Every form is declared once below with its usage; the
// operations live in vellumkit/.
#include <iterator>

#include "binding/Loader.h"
#include "vellumkit/Files.h"
#include "vellumkit/ImageType.h"
#include "vellumkit/Kit.h"
#include "vellumkit/Style.h"

using namespace frame;
using kit::Form;

// Types
// ----------------------------------------------------------------------------

namespace {

TypeInfo tAggPixmap{"_p_AggPixmap", "AggPixmap *", nullptr};
TypeInfo tVellum{"_p_Vellum", "Vellum *", nullptr};
TypeInfo tUnsignedChar{"_p_unsigned_char", "unsigned char *", nullptr};
TypeInfo* const ownTypes[] = {&tAggPixmap, &tVellum, &tUnsignedChar};
enum { AggPixmapT, VellumT, UnsignedCharT, TypeCount };
const TypeInfo* typesInUse[TypeCount];
TypeRegistry registry{ownTypes, std::size(ownTypes), nullptr};

}  // namespace

const TypeInfo& frame::bufferType() { return *typesInUse[UnsignedCharT]; }
const TypeInfo& kit::drawingType() { return *typesInUse[VellumT]; }
const TypeInfo& kit::viewType() { return *typesInUse[AggPixmapT]; }

// Command table
// ----------------------------------------------------------------------------

namespace {

const Form forms[] = {
    // Files
    {"vellumkit::png", "read", "file ?-maxpixels count?", 1, 3, &kit::pngRead},
    {"vellumkit::png", "write", "file source ?-geometry {width height stride}? ?-region {x y width height}? ?-level 0-9?",
     2, 8, &kit::pngWrite},

    // Stroke and fill style
    {"vellumkit::configure", nullptr, "drawing ?option? ?value option value ...?", 1, -1, &kit::configureDrawing},
    {"vellumkit::cget", nullptr, "drawing option", 2, 2, &kit::cgetDrawing},

    // Clip paths
    {"vellumkit::clip", "path", "drawing", 1, 1, &kit::clipPath},
    {"vellumkit::clip", "reset", "drawing", 1, 1, &kit::clipReset},
    {"vellumkit::clip", "active", "drawing", 1, 1, &kit::clipActive},

    // Colours
    {"vellumkit::color", nullptr, "colour", 1, 1, &kit::colorValue},
    {"vellumkit::offlineColors", nullptr, "?boolean?", 0, 1, &kit::offlineColors},
};

Library library{"vellumkit", "0.0", "namespace eval vellumkit { }", registry, typesInUse};

}  // namespace

// Entry points
// ----------------------------------------------------------------------------

/*
 *----------------------------------------------------------------------
 *
 * Vellumkit_Init --
 *
 *	Provides package vellumkit 0.0 (after package vellum): the commands of
 *	the namespace vellumkit and, when Tk is loaded, the image type
 *	"vellum".
 *
 * Results:
 *	TCL_ERROR without an interpreter, when vellum cannot be loaded, or
 *	when the vellum loaded has no function table of the version this
 *	library was built for (error code {VELLUMKIT LOAD VERSION}).
 *
 * Side effects:
 *	Joins the shared pointer type registry.
 *
 *----------------------------------------------------------------------
 */
extern "C" __attribute__((visibility("default"))) int Vellumkit_Init(Tcl_Interp* interp) {
    if (!interp || !Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
    if (!kit::fetchApi(interp)) return TCL_ERROR;
    if (!beginLoad(interp, library)) return TCL_ERROR;
    kit::createForms(interp, std::begin(forms), std::end(forms));
    kit::createImageType(interp);
    return TCL_OK;
}

extern "C" __attribute__((visibility("default"))) int Vellumkit_SafeInit(Tcl_Interp* interp) {
    return Vellumkit_Init(interp);
}
