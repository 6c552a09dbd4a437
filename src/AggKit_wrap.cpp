// The drawing library's command table: package "vellum", namespace Agg.
//
// Every command is declared once below, in registration order, with its
// usage string and the native operation it runs; the frame derives the
// conversions from the operation's parameter types.
#include <iterator>

#include "binding/Convert.h"
#include "binding/Loader.h"
#include "binding/ObjectCommands.h"
#include "binding/Values.h"
#include "src/Vellum.h"

using namespace frame;
using vellum::Color;
using vellum::RectD;

// Types
// ----------------------------------------------------------------------------

namespace {

// Binds the drawing engine and its pixel views to Tcl commands through static tables that
// Vellum_Init registers. A call goes from its Tcl arguments through the derived conversions into
// an engine member or a small adapter, and its value goes back as the Tcl result. Pixel memory
// named by a script first passes checkRows, and the CheckedSpan filled there stays with the view
// or drawing target that uses the memory. Objects enter the ledger when created and must leave it
// before they are destroyed, so a repeated destroy does nothing. beginLoad has to succeed before
// the commands are created.
extern const ClassInfo aggClass;
// Both classes are declared ahead because the type table below takes their addresses, while their
// definitions need the method tables that come much later. Without extern, a const object here
// would be a definition and would need its initialiser at once.
extern const ClassInfo pixmapClass;

// AggPixmap and Vellum carry a class, because scripts can call methods on them; the other six
// types are plain pointers to the binding and leave that field null. Storing the class address is
// fine before the class is initialised, since nothing is read through it here.
TypeInfo tAggPixmap{"_p_AggPixmap", "AggPixmap *", &pixmapClass};
TypeInfo tRectD{"_p_RectD", "RectD *", nullptr};
TypeInfo tTclInterp{"_p_Tcl_Interp", "Tcl_Interp *", nullptr};
TypeInfo tTransformations{"_p_Transformations", "Transformations *", nullptr};
TypeInfo tVellum{"_p_Vellum", "Vellum *", &aggClass};
TypeInfo tChar{"_p_char", "char *", nullptr};
TypeInfo tDouble{"_p_double", "double *", nullptr};
TypeInfo tUnsignedChar{"_p_unsigned_char", "unsigned char *", nullptr};

// The entries run in byte order of their type names, capitals before lowercase, so _p_Vellum
// stands before _p_char. Keep that order when adding a type. The registry takes its count from
// std::size, so no number has to be changed along with the list.
TypeInfo* const ownTypes[] = {&tAggPixmap, &tRectD, &tTclInterp, &tTransformations,
                              &tVellum, &tChar, &tDouble, &tUnsignedChar};
// Starts out as null pointers and is handed to the loader through library. Lookups go through
// these pointers and not straight to the objects above, so the description in use for a type need
// not be this library's own.
const TypeInfo* typesInUse[vellum_types::Count];
TypeRegistry registry{ownTypes, std::size(ownTypes), nullptr};

}  // namespace

// The index is not checked: it must be below vellum_types::Count, and the entry must have been
// filled by the load. Before that the pointer is null and must not be dereferenced.
const TypeInfo& vellum_types::inUse(int index) { return *typesInUse[index]; }
// The frame leaves the body of this function to the library, which settles here that a script
// buffer is an unsigned char pointer. checkRows asks for the same type, so a block entered under
// another type is not what it looks for.
const TypeInfo& frame::bufferType() { return *typesInUse[vellum_types::UnsignedCharT]; }

// Flat operations that are more than one engine call
// ----------------------------------------------------------------------------

namespace {

/// attach with a buffer: the rows must lie inside one live block.
Refusal attachBuffer(Vellum* self, Buffer buf, unsigned w, unsigned h, int stride) {
    CheckedSpan span;
    std::uint64_t bytes = rowSpanBytes(w, h, stride);
    if (buf.data && bytes && !span.check(buf.data, bytes, bufferType())) return {&kTooSmall, 2};
    self->attachChecked(buf.data, w, h, stride, span);
    return {};
}

// The attribute carries the box as one RectD, while the engine takes four coordinates. The corners
// go on in the order given; nothing here sorts them or clips them to the target.
void setClipBox(Vellum* self, RectD r) { self->setClipBox(r.x1, r.y1, r.x2, r.y2); }

// --- adapters: transformations ---

// --- adapters: path ---

// --- adapters: shapes ---

// --- adapters: rendering ---

// --- adapters: paint ---

// --- adapters: views ---

/// A new object of class T, entered in the ledger; not owned by any command yet.
template <class T>
NewObject<T> create() {
    // This general form serves Vellum; AggPixmap has a specialisation below. The object is built
    // before it is entered, so the ledger does not learn of an address whose constructor has not
    // finished.
    auto* p = new T();
    // The type given here must be the one destroy names when it takes the entry out again; with
    // two different types the entry would not be found and the object would stay allocated.
    ledgerEnter(p, sizeof(T), TypeOf<T>::info(), LedgerObject);
    // The false marks the object as unowned. ownedView is the place that turns it to true, for
    // views returned by subImage.
    return {p, false};
}

/// The class destructor: destroys a live object once.
template <class T>
void destroy(void* p) {
    // Leaving the ledger decides whether the delete happens: the first call finds the entry and
    // frees the object, and a second call with the same address finds none and does nothing.
    // Deleting first would leave an entry for memory that is gone.
    if (ledgerLeave(p, TypeOf<T>::info())) delete static_cast<T*>(p);
}

/// delete_Agg and delete_Pixmap: "NULL" does nothing.
template <class T>
void deleteObject(Disowned<T> self) {
    // The call picks the specialised destroy for views and drawing objects. Those specialisations
    // stand further down, which works because this template is first instantiated in the command
    // tables below them; they have to stay above those tables.
    if (self.p) destroy<T>(self.p);
}

// Command table - Pixmap
// ----------------------------------------------------------------------------

// The view operations come with their own declarations.
const Command* const pixmapMethods = nullptr;
constexpr int pixmapMethodCount = 0;

const Command newPixmapCommand = command(nullptr, "AggPixmap::AggPixmap", def<&create<AggPixmap>>(":Agg::new_Pixmap "));
const Command deletePixmapCommand = command(nullptr, def<&deleteObject<AggPixmap>>("o:Agg::delete_Pixmap self "));

// Command table - Agg methods
// ----------------------------------------------------------------------------

const Command aggMethods[] = {
    // Change notification: updated, setUpdateScript (to come)

    // Target and clip box
    command("attach", "Vellum::attach", def<&attachBuffer>("ooooo:Agg::Agg_attach self buf w h stride ")),
    command("width", method<Vellum, &Vellum::width>("o:Agg::Agg_width self ")),
    command("height", method<Vellum, &Vellum::height>("o:Agg::Agg_height self ")),
    command("clear", method<Vellum, &Vellum::clear>("oo:Agg::Agg_clear self c ")),
    command("clearClipBox", method<Vellum, &Vellum::clearClipBox>("oo:Agg::Agg_clearClipBox self c ")),
    // subImage (views)

    // Transformations: worldToScreen ... viewport

    // Gradients: fillLinearGradient ... lineRadialGradient

    // Shapes: line ... polyline

    // Text: font, fontHeight, textWidth, text (to come)

    // Path: resetPath ... closePolygon

    // Rendering: drawPath

    // Images: paintImage, paintImageInPath, blendImage (to come)
};

// Command table - Agg attributes
// ----------------------------------------------------------------------------

const Attribute aggAttributes[] = {
    {"-clipbox", command("-clipbox", method<Vellum, &Vellum::clipBox>("o:Agg::Agg_clipbox_get self ")),
     command("-clipbox", def<&setClipBox>("oo:Agg::Agg_clipbox_set self clipbox "))},
    // -blendmode
    // -imageblendmode (to come)
    // -fillcolor, -linecolor
    // -imageblendcolor (to come)
    // -masteralpha, -antialiasgamma, -linewidth, -linecap, -linejoin, -fillevenodd
    // -texthints, -textflip, -textalignx, -textaligny, -imagefilter, -imageresample (to come)
    // -transformations
};

// A drawing object is made without arguments and gets its memory later through attach, so creation
// has no buffer to check and no refusal of its own to report.
const Command newAggCommand = command(nullptr, def<&create<Vellum>>(":Agg::new_Agg "));
// Ends in the destroy specialisation for Vellum, so a script that deletes the object from within
// one of its own commands does not free it under that command.
const Command deleteAggCommand = command(nullptr, def<&deleteObject<Vellum>>("o:Agg::delete_Agg self "));

// Classes
// ----------------------------------------------------------------------------

const ClassInfo pixmapClass{"Pixmap", "AggPixmap", &TypeOf<AggPixmap>::info, &newPixmapCommand, &destroy<AggPixmap>,
                            pixmapMethods, pixmapMethodCount, nullptr, 0};
// The type is given as a function and not as its result, so the lookup is left until the class is
// used; during static initialisation typesInUse is still null. Unlike the view class, this one has
// attributes, and both counts follow from the tables.
const ClassInfo aggClass{"Agg", "Vellum", &TypeOf<Vellum>::info, &newAggCommand, &destroy<Vellum>,
                         aggMethods, int(std::size(aggMethods)), aggAttributes, int(std::size(aggAttributes))};

// Constants
// ----------------------------------------------------------------------------

const Constant constants[] = {
    // line cap
    {"Agg::CapButt", 0}, {"Agg::CapSquare", 1}, {"Agg::CapRound", 2},
    // line join
    {"Agg::JoinMiter", 0}, {"Agg::JoinRound", 2}, {"Agg::JoinBevel", 3},
    // DrawPathFlag
    {"Agg::FillOnly", 0}, {"Agg::StrokeOnly", 1}, {"Agg::FillAndStroke", 2}, {"Agg::FillWithLineColor", 3},
    // direction
    {"Agg::CW", 0}, {"Agg::CCW", 1},
    // FontCacheType
    {"Agg::RasterFontCache", 0}, {"Agg::VectorFontCache", 1},
    // text alignment
    {"Agg::AlignLeft", 0}, {"Agg::AlignRight", 1}, {"Agg::AlignCenter", 2}, {"Agg::AlignTop", 1},
    {"Agg::AlignBottom", 0},
    // ViewportOption
    {"Agg::Anisotropic", 0}, {"Agg::XMinYMin", 1}, {"Agg::XMidYMin", 2}, {"Agg::XMaxYMin", 3},
    {"Agg::XMinYMid", 4}, {"Agg::XMidYMid", 5}, {"Agg::XMaxYMid", 6}, {"Agg::XMinYMax", 7},
    {"Agg::XMidYMax", 8}, {"Agg::XMaxYMax", 9},
    // image filter
    {"Agg::NoFilter", 0}, {"Agg::Bilinear", 1}, {"Agg::Hanning", 2}, {"Agg::Hermite", 3},
    {"Agg::Quadric", 4}, {"Agg::Bicubic", 5}, {"Agg::Catrom", 6}, {"Agg::Spline16", 7},
    {"Agg::Spline36", 8}, {"Agg::Blackman144", 9},
    // image resample
    {"Agg::NoResample", 0}, {"Agg::ResampleAlways", 1}, {"Agg::ResampleOnZoomOut", 2},
    // blend mode
    {"Agg::BlendAlpha", 24}, {"Agg::BlendClear", 0}, {"Agg::BlendSrc", 1}, {"Agg::BlendDst", 2},
    {"Agg::BlendSrcOver", 3}, {"Agg::BlendDstOver", 4}, {"Agg::BlendSrcIn", 5}, {"Agg::BlendDstIn", 6},
    {"Agg::BlendSrcOut", 7}, {"Agg::BlendDstOut", 8}, {"Agg::BlendSrcAtop", 9}, {"Agg::BlendDstAtop", 10},
    {"Agg::BlendXor", 11}, {"Agg::BlendAdd", 12}, {"Agg::BlendMultiply", 13}, {"Agg::BlendScreen", 14},
    {"Agg::BlendOverlay", 15}, {"Agg::BlendDarken", 16}, {"Agg::BlendLighten", 17},
    {"Agg::BlendColorDodge", 18}, {"Agg::BlendColorBurn", 19}, {"Agg::BlendHardLight", 20},
    {"Agg::BlendSoftLight", 21}, {"Agg::BlendDifference", 22}, {"Agg::BlendExclusion", 23},
};
// Stops the build when an entry is lost or added unnoticed: 3 caps, 3 joins, 4 path flags, 2
// directions, 2 font caches, 5 alignments, 10 viewport options, 10 filters, 3 resample modes and
// 25 blend modes make 67. A wanted change has to adjust this number. Values are not checked here.
static_assert(std::size(constants) == 67);

// Brings together what beginLoad needs: package name and version, the script for the namespace,
// the types this library describes and the array through which they are later looked up. It is not
// const, and neither is that array.
Library library{"vellum", "0.0", "namespace eval Agg { }", registry, typesInUse};

}  // namespace

// Entry points
// ----------------------------------------------------------------------------

/*
 *----------------------------------------------------------------------
 *
 * Vellum_Init --
 *
 *	Provides package vellum 0.0: the namespace Agg, its commands in
 *	registration order, and its 67 constants.
 *
 * Results:
 *	TCL_ERROR without an interpreter, else TCL_OK.
 *
 * Side effects:
 *	Joins the shared pointer type registry; replaces commands of the same
 *	names when loaded again.
 *
 *----------------------------------------------------------------------
 */
extern "C" __attribute__((visibility("default"))) int Vellum_Init(Tcl_Interp* interp) {
    if (!beginLoad(interp, library)) return TCL_ERROR;
    createCommands(interp, pixmapMethods, pixmapMethods + pixmapMethodCount);
    createCommands(interp, &newPixmapCommand, &newPixmapCommand + 1);
    createCommands(interp, &deletePixmapCommand, &deletePixmapCommand + 1);
    createClassCommand(interp, "Agg::Pixmap", pixmapClass);
    createCommands(interp, std::begin(aggMethods), std::end(aggMethods));
    createAttributeCommands(interp, std::begin(aggAttributes), std::end(aggAttributes));
    createCommands(interp, &newAggCommand, &newAggCommand + 1);
    createCommands(interp, &deleteAggCommand, &deleteAggCommand + 1);
    createClassCommand(interp, "Agg::Agg", aggClass);
    registerConstants(interp, std::begin(constants), std::end(constants));
    return TCL_OK;
}

// Tcl calls this entry point in place of Vellum_Init when the library is loaded into a safe
// interpreter. Such an interpreter gets the same commands and constants, so an addition to
// Vellum_Init reaches it too.
extern "C" __attribute__((visibility("default"))) int Vellum_SafeInit(Tcl_Interp* interp) {
    return Vellum_Init(interp);
}
