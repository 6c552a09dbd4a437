// The companion package's command table: package "vellumkit", namespace
// vellumkit. Every command is declared once below on the binding frame with
// its usage, in the companion's words (kit::reporter); the operations live
// in vellumkit/.
#include <iterator>

#include "binding/Loader.h"
#include "vellumkit/CanvasOptions.h"
#include "vellumkit/Files.h"
#include "vellumkit/ImageType.h"
#include "vellumkit/Kit.h"
#include "vellumkit/Style.h"
#include "vellumkit/Surface.h"

using namespace frame;

// Types
// ----------------------------------------------------------------------------

namespace {

// The enum below indexes the table built from these three, so the enum, these definitions and the
// TypeTable arguments must keep one order: types[VellumT] is types[1], which has to be tVellum. A
// new type goes at the same position in the enum and in the table, or the accessors below return
// the wrong type.
TypeInfo tAggPixmap{"_p_AggPixmap", "AggPixmap *", nullptr};
TypeInfo tVellum{"_p_Vellum", "Vellum *", nullptr};
TypeInfo tUnsignedChar{"_p_unsigned_char", "unsigned char *", nullptr};
enum { AggPixmapT, VellumT, UnsignedCharT };
TypeTable types{&tAggPixmap, &tVellum, &tUnsignedChar};

}  // namespace

// These three accessors are declared in the namespaces frame and kit, so they are defined outside
// the unnamed namespace; inside it they would have no linkage to other sources. They are the way
// other code reaches the type entries, which stay private here.
const TypeInfo& frame::bufferType() { return types[UnsignedCharT]; }
const TypeInfo& kit::drawingType() { return types[VellumT]; }
const TypeInfo& kit::viewType() { return types[AggPixmapT]; }

// Command table
// ----------------------------------------------------------------------------

namespace {

// Files
const Command png[] = {
    kit::command("read", def<&kit::pngRead>("o|o:vellumkit::png read file ?-maxpixels count?")),
    kit::command("write", def<&kit::pngWrite>("oo|o:vellumkit::png write file source ?-geometry {width height stride}? "
                                              "?-region {x y width height}? ?-level 0-9?")),
    {},
};
// In a usage string the letters before the colon stand for the words read, those after the bar
// being optional, and the text after the colon is the usage shown. One letter may cover a whole
// tail: in "oo|o" the first two are file and source, and the last stands for all the options
// together.
const Command jpeg[] = {
    kit::command("read", def<&kit::jpegRead>("o|o:vellumkit::jpeg read file ?-maxpixels count?")),
    kit::command("write", def<&kit::jpegWrite>("oo|o:vellumkit::jpeg write file source ?-geometry {width height stride}? "
                                               "?-region {x y width height}? ?-quality 0-100?")),
    {},
};
// The empty entry ends the list, so new subcommands go above it. The full command name appears in
// this table only within the usage texts and must read the same in each entry.
const Command webp[] = {
    kit::command("read", def<&kit::webpRead>("o|o:vellumkit::webp read file ?-maxpixels count?")),
    kit::command("write", def<&kit::webpWrite>("oo|o:vellumkit::webp write file source ?-geometry {width height stride}? "
                                               "?-region {x y width height}? ?-quality 0-100? ?-lossless boolean?")),
    {},
};

// Stroke and fill style
const Command configure = kit::command(
    nullptr, def<&kit::configureDrawing>("o|o:vellumkit::configure drawing ?option? ?value option value ...?"));
// A command that is not an ensemble has no subcommand word, hence nullptr; its name stands in the
// usage text. Both letters come before any bar, so the option is required here, whereas configure
// accepts a drawing alone.
const Command cget = kit::command(nullptr, def<&kit::cgetDrawing>("oo:vellumkit::cget drawing option"));

// Clip paths
const Command clip[] = {
    kit::command("path", def<&kit::clipPath>("o:vellumkit::clip path drawing")),
    kit::command("reset", def<&kit::clipReset>("o:vellumkit::clip reset drawing")),
    kit::command("active", def<&kit::clipActive>("o:vellumkit::clip active drawing")),
    {},
};

// Colours
const Command color = kit::command(nullptr, def<&kit::colorValue>("o:vellumkit::color colour"));
// The bar comes first, so the command takes no word or one: the boolean may be left out.
const Command offlineColors = kit::command(nullptr, def<&kit::offlineColors>("|o:vellumkit::offlineColors ?boolean?"));

// Surfaces
const Command surface[] = {
    kit::command("create", def<&kit::surfaceCreate>("o|o:vellumkit::surface create name ?option value ...?")),
    kit::command("new", def<&kit::surfaceNew>("|o:vellumkit::surface new ?option value ...?")),
    {},
};

// Surface methods: "$s word ...", in the order of their words
const kit::SurfaceMethod clipForms[] = {
    kit::surfaceMethod("path", def<&kit::surfaceClipPath>("ooo|oo:clip path svgPathData ?-fillrule rule?")),
    kit::surfaceMethod("rectangle", def<&kit::surfaceClipRectangle>("oooooo:clip rectangle x1 y1 x2 y2")),
    kit::surfaceMethod("reset", def<&kit::surfaceClipReset>("oo:clip reset")),
    {nullptr, {}},
};
// In surface usages the letters outnumber the arguments by at least the method's own place: "get x
// y" has three and "clip reset" two. A form's word counts as well, so "pixels set data" needs
// three letters before the bar.
const kit::SurfaceMethod pixelsForms[] = {
    kit::surfaceMethod("set", def<&kit::surfacePixelsSet>("ooo|oo:pixels set data ?-region {x y width height}?")),
    {nullptr, {}},
};

}  // namespace

// Keep the words in alphabetical order and the empty entry last. The optional third argument is a
// table of forms chosen by the next word. clip requires that word ("oo|o"), while pixels also
// works without one ("o|oo"). Where coordinates follow the bar, as in arc, the letters alone do
// not demand them. The table has external linkage because surface code outside this source uses
// it.
const kit::SurfaceMethod kit::surfaceMethods[] = {
    kit::surfaceMethod("agg", def<&kit::surfaceAgg>("o:agg")),
    kit::surfaceMethod("arc", def<&kit::surfaceArc>("o|o:arc x1 y1 x2 y2 ?option value ...?")),
    kit::surfaceMethod("blur", def<&kit::surfaceBlur>("oo|oo:blur radius ?-region {x y width height}?")),
    kit::surfaceMethod("cget", def<&kit::surfaceCget>("oo:cget option")),
    kit::surfaceMethod("clear", def<&kit::surfaceClear>("o|o:clear ?colour?")),
    kit::surfaceMethod("clip", def<&kit::surfaceClip>("oo|o:clip rectangle|path|reset ?arg ...?"), clipForms,
                       "clip form"),
    kit::surfaceMethod("configure", def<&kit::surfaceConfigure>("o|o:configure ?option? ?value option value ...?")),
    kit::surfaceMethod("destroy", def<&kit::surfaceDestroy>("o:destroy")),
    kit::surfaceMethod("get", def<&kit::surfaceGet>("ooo:get x y")),
    kit::surfaceMethod("image", def<&kit::surfaceImage>("oooo|o:image source x y ?option value ...?")),
    kit::surfaceMethod("line", def<&kit::surfaceLine>("o|o:line coords ?option value ...?")),
    kit::surfaceMethod("measure", def<&kit::surfaceMeasure>("oo|oo:measure string ?-font font?")),
    kit::surfaceMethod("oval", def<&kit::surfaceOval>("o|o:oval x1 y1 x2 y2 ?option value ...?")),
    kit::surfaceMethod("path", def<&kit::surfacePath>("oo|o:path svgPathData ?option value ...?")),
    kit::surfaceMethod("photo", def<&kit::surfacePhoto>("oo|oo:photo photoName ?x y?")),
    kit::surfaceMethod("pixels", def<&kit::surfacePixels>("o|oo:pixels ?-region {x y width height}?"), pixelsForms),
    kit::surfaceMethod("polygon", def<&kit::surfacePolygon>("o|o:polygon coords ?option value ...?")),
    kit::surfaceMethod("read", def<&kit::surfaceRead>("oo|oo:read file ?x y?")),
    kit::surfaceMethod("rectangle", def<&kit::surfaceRectangle>("o|o:rectangle x1 y1 x2 y2 ?option value ...?")),
    kit::surfaceMethod("restore", def<&kit::surfaceRestore>("o:restore")),
    kit::surfaceMethod("rotate", def<&kit::surfaceRotate>("oo|oo:rotate degrees ?cx cy?")),
    kit::surfaceMethod("save", def<&kit::surfaceSave>("o:save")),
    kit::surfaceMethod("scale", def<&kit::surfaceScale>("oo|o:scale sx ?sy?")),
    kit::surfaceMethod("text", def<&kit::surfaceText>("oooo|o:text x y string ?option value ...?")),
    kit::surfaceMethod("transform", def<&kit::surfaceTransform>("o|o:transform ?a b c d e f?")),
    kit::surfaceMethod("translate", def<&kit::surfaceTranslate>("ooo:translate dx dy")),
    kit::surfaceMethod("write", def<&kit::surfaceWrite>(
                                    "oo|o:write file ?-format png|jpeg|webp? ?-level 0-9? ?-quality 0-100?")),
    {nullptr, {}},
};

namespace {

// Gradients
const Command gradient[] = {
    kit::command("cget", def<&kit::gradientCget>("oo:vellumkit::gradient cget name option")),
    kit::command("create", def<&kit::gradientCreate>("o|o:vellumkit::gradient create name ?option value ...?")),
    kit::command("destroy", def<&kit::gradientDestroy>("o:vellumkit::gradient destroy name")),
    kit::command("names", def<&kit::gradientNames>(":vellumkit::gradient names")),
    {},
};

// Path geometry
const Command path[] = {
    kit::command("bbox", def<&kit::pathBbox>("o|o:vellumkit::path bbox svgPathData ?-width width?")),
    kit::command("contains", def<&kit::pathContains>("ooo|o:vellumkit::path contains svgPathData x y "
                                                     "?-fillrule nonzero|evenodd? ?-stroke width?")),
    kit::command("length", def<&kit::pathLength>("o:vellumkit::path length svgPathData")),
    {},
};

// Fonts
const Command font[] = {
    kit::command("actual", def<&kit::fontActual>("o:vellumkit::font actual font")),
    kit::command("metrics", def<&kit::fontMetrics>("o:vellumkit::font metrics font")),
    {},
};

// Ties the package name, its version and the type table together for beginLoad. The script creates
// the namespace; namespace eval leaves an existing one's contents alone, so running it again does
// no harm. It takes members of types, which must therefore stay defined above it.
Library library{"vellumkit", "0.0", "namespace eval vellumkit { }", types.registry, types.inUse};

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
    // The null test comes first because Tcl_InitStubs uses the interpreter. The stub table must be
    // in place before any other Tcl call is made through it. The 0 asks for 8.6 or a later
    // compatible version, not exactly 8.6.
    if (!interp || !Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
    // Done before beginLoad, so that a missing or unsuitable vellum ends the load before this
    // library's types are handed over and before any command exists.
    if (!kit::fetchApi(interp)) return TCL_ERROR;
    // The last step that can refuse the load. The commands are created after it, so a refusal
    // leaves none of them behind.
    if (!beginLoad(interp, library)) return TCL_ERROR;
    // From here on the function ends in TCL_OK whatever the calls do; a new step that has to be
    // able to fail the load belongs above this line.
    kit::createEnsemble(interp, png);
    kit::createEnsemble(interp, jpeg);
    kit::createEnsemble(interp, webp);
    kit::createCommand(interp, configure);
    kit::createCommand(interp, cget);
    kit::createEnsemble(interp, clip);
    kit::createCommand(interp, color);
    kit::createCommand(interp, offlineColors);
    // Registers create and new alone. The words in kit::surfaceMethods are not commands of the
    // namespace; they are spoken to a surface, as in "$s clear".
    kit::createEnsemble(interp, surface);
    kit::createEnsemble(interp, gradient);
    kit::createEnsemble(interp, path);
    kit::createEnsemble(interp, font);
    // No result is examined, so the package also loads in a shell without Tk, just without the
    // image type.
    kit::createImageType(interp);
    return TCL_OK;
}

// Tcl's load looks up this name instead of Vellumkit_Init when the target is a safe interpreter. C
// linkage and default visibility keep the symbol unmangled and exported, so that the lookup finds
// it.
extern "C" __attribute__((visibility("default"))) int Vellumkit_SafeInit(Tcl_Interp* interp) {
    return Vellumkit_Init(interp);
}
