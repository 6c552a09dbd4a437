// The drawing library's command table: package "vellum", namespace Agg.
//
// Every command is declared once below, in registration order, with its
// usage string and the native operation it runs; the frame derives the
// conversions from the operation's parameter types.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "binding/Convert.h"
#include "binding/InOut.h"
#include "binding/Loader.h"
#include "binding/ObjectCommands.h"
#include "binding/Refusable.h"
#include "vellum/Values.h"
#include "vellum/Vellum.h"

using namespace frame;
using vellum::Color;
using vellum::RectD;

// Types
// ----------------------------------------------------------------------------

namespace {

// Declared ahead because the references form a circle: the type records below point at these
// classes, while the classes point at functions that look the type records up. The definitions
// stand near the end of the file, after the command tables whose addresses and sizes they need.
extern const ClassInfo aggClass;
extern const ClassInfo pixmapClass;

// Only this record and tVellum carry a class, so those two pointer types are the ones linked to
// methods, attributes and a destructor. The other records describe plain pointers and leave the
// class null.
TypeInfo tAggPixmap{"_p_AggPixmap", "AggPixmap *", &pixmapClass};
TypeInfo tRectD{"_p_RectD", "RectD *", nullptr};
TypeInfo tTclInterp{"_p_Tcl_Interp", "Tcl_Interp *", nullptr};
TypeInfo tTransformations{"_p_Transformations", "Transformations *", nullptr};
TypeInfo tVellum{"_p_Vellum", "Vellum *", &aggClass};
TypeInfo tChar{"_p_char", "char *", nullptr};
TypeInfo tDouble{"_p_double", "double *", nullptr};
TypeInfo tUnsignedChar{"_p_unsigned_char", "unsigned char *", nullptr};

// The order must follow the enum in vellum_types, since TypeOf and bufferType look records up by
// those indexes. The assertion below compares only the number of entries: swapping tRectD and
// tDouble would still compile, yet DoubleT would then yield the RectD record.
TypeTable types{&tAggPixmap, &tRectD, &tTclInterp, &tTransformations, &tVellum, &tChar, &tDouble, &tUnsignedChar};
static_assert(std::size(types.inUse) == vellum_types::Count, "one record per index of vellum_types");

}  // namespace

// TypeOf<Vellum>, TypeOf<AggPixmap> and TypeOf<double> all resolve through this lookup. Code
// outside the table thus never names a static record directly, and the index order is the single
// thing to keep right.
const TypeInfo& vellum_types::inUse(int index) { return types[index]; }
// checkRows hands this record to the span check as the type of the memory it expects behind a
// pixel buffer.
const TypeInfo& frame::bufferType() { return types[vellum_types::UnsignedCharT]; }

// Flat operations that are more than one engine call
// ----------------------------------------------------------------------------

namespace {

/// Rows that lie over each other (|stride| below 4 * w, stride 0 included)
/// may stand for up to this many bytes of pixels however small their block.
constexpr std::uint64_t kOverlappingRowsBytes = std::uint64_t(1) << 28;

/// Checks that `h` rows of `w` pixels at `stride` from `buf` lie in one live
/// block; an empty description needs no memory. Every operation walks all
/// rows, so rows that lie over each other and stand for more than
/// kOverlappingRowsBytes of pixels are taken only as many as the block could
/// hold side by side: else a few bytes could stand for billions of rows.
bool checkRows(Buffer buf, unsigned w, unsigned h, int stride, CheckedSpan& span) {
    // A null buffer passes with any dimensions, and an empty description passes with any buffer.
    // In both cases `span` keeps its default state, because the check at the end is not reached;
    // callers still store that span with the attached fields.
    std::uint64_t bytes = rowSpanBytes(w, h, stride);
    if (!buf.data || !bytes) return true;
    // Saturates where h * 4 * w passes 64 bits, far beyond any block.
    std::uint64_t rowBytes = 4 * std::uint64_t(w);
    // rowBytes is a divisor here, so this relies on rowSpanBytes giving 0 for a zero width, which
    // the early return has then caught. The division tests for overflow before multiplying: with w
    // and h both 4294967295, rowBytes is close to 2^34 and the product close to 2^66, so the
    // result becomes UINT64_MAX instead of wrapping to a small number.
    std::uint64_t distinct = h > UINT64_MAX / rowBytes ? UINT64_MAX : std::uint64_t(h) * rowBytes;
    // The comparison is strict: 8192 x 8192 pixels make exactly 2^28 bytes and still need only
    // their span. At 10000 x 10000 pixels `distinct` is 400000000, above the limit of 268435456,
    // so even stride 0 needs a block of at least 400000000 bytes. Rows that do not overlap already
    // span at least `distinct` bytes, so the maximum raises the need only for overlapping ones.
    std::uint64_t need = distinct > kOverlappingRowsBytes ? std::max(bytes, distinct) : bytes;
    // The rows lie from buf upwards whatever the sign of the stride.
    return span.check(buf.data, need, bufferType());
}

/// attach with a buffer: the rows must lie inside one live block.
Refusal attachBuffer(Vellum* self, Buffer buf, unsigned w, unsigned h, int stride) {
    // The span starts out local and reaches the object only after the check has passed. A refused
    // call returns before attachChecked, so the previous target and its hold stay as they were.
    CheckedSpan span;
    if (!checkRows(buf, w, h, stride, span)) return {&kTooSmall, 2};
    // The span has to travel with the buffer, since the revalidation on every later use asks this
    // span, not the buffer address, whether the memory is still live. With a null buffer the span
    // is unused: revalidate skips a target without one.
    self->attachChecked(buf.data, w, h, stride, span);
    return {};
}

// Setter of the clipbox attribute: the script side converts one rectangle value, while the engine
// member takes four coordinates, so the fields are spread out here in x1, y1, x2, y2 order.
void setClipBox(Vellum* self, RectD r) { self->setClipBox(r.x1, r.y1, r.x2, r.y2); }

/// Picks one overload of an engine member by its parameter types.
template <class... A>
constexpr auto overload(void (vellum::AggKit::*f)(A...)) {
    // Returns its argument unchanged; the work is done by the parameter type, which makes the
    // compiler choose one member from an overloaded name. For example, overload<double, double,
    // double>(&Vellum::fillRadialGradient) selects the form taking x, y and r. It accepts only
    // non-const members returning void, so others have to be named directly or through an adapter.
    return f;
}

// --- adapters: transformations ---

/// worldToScreen/screenToWorld: {X Y}, each element the converted number or
/// the pointer string it was written back through.
template <void (vellum::AggKit::*Convert)(double&, double&) const>
Tcl_Obj* convertPoint(const Vellum* self, InOut<double> x, InOut<double> y) {
    (self->*Convert)(x.value, y.value);
    // Convert has by now changed both values in place through its reference parameters. Storing
    // before that call would write the unconverted input back, and asking for the elements before
    // storing would build the result ahead of the write-back it reports.
    x.store();
    y.store();
    // The order in this array is the order the script sees, X then Y. Tcl_NewListObj copies the
    // element pointers and takes its own references, so the array may end with this function.
    Tcl_Obj* xy[2] = {x.element(), y.element()};
    return Tcl_NewListObj(2, xy);
}


// --- adapters: shapes ---

void polygonList(Vellum* self, NumberList xy) { self->polygon(xy.data, xy.count); }
// Like polygonList, this takes one converted script argument and unpacks it into the separate
// pointer and count of the engine call. The usage string has one letter for `xy` accordingly,
// besides the one for `self`.
void polylineList(Vellum* self, NumberList xy) { self->polyline(xy.data, xy.count); }

// --- adapters: rendering ---

void setLineJoin(Vellum* self, AsInt<vellum::LineJoin> j) { self->setLineJoin(j.value); }

// --- adapters: views ---

/// A new object of class T, entered in the ledger; not owned by any command yet.
template <class T>
NewObject<T> create() {
    // The ledger entry is what a later destroy must find, so its size and type have to describe
    // the object actually allocated here. A class whose objects are really of a derived type needs
    // its own specialization, as AggPixmap has below. The `false` leaves ownership open; ownedView
    // is the place that sets it to true.
    auto* p = new T();
    ledgerEnter(p, sizeof(T), TypeOf<T>::info(), LedgerObject);
    return {p, false};
}

/// The class destructor: destroys a live object once.
template <class T>
void destroy(void* p) {
    // ledgerLeave decides whether there is anything to delete. It runs before the delete, so the
    // entry is gone by the time the destructor starts, and a second call with the same pointer
    // finds no entry and does nothing.
    if (ledgerLeave(p, TypeOf<T>::info())) delete static_cast<T*>(p);
}

/// delete_Agg and delete_Pixmap: "NULL" does nothing.
template <class T>
void deleteObject(Disowned<T> self) {
    // The null test comes first so that a null pointer never reaches the ledger. For other
    // pointers destroy<T> picks the specialization for the class, which matters because neither a
    // view nor a drawing object is removed by the general version.
    if (self.p) destroy<T>(self.p);
}

// Every view the library hands out is a CheckedPixmap: made and destroyed as one.
template <>
NewObject<AggPixmap> create<AggPixmap>() {
    // The allocation and the recorded size are those of CheckedPixmap, while the recorded type is
    // AggPixmap, the type under which scripts pass the pointer. The general version would allocate
    // a bare AggPixmap, and every later cast to CheckedPixmap, including the one in onUse, would
    // then reach a span that does not exist.
    auto* p = new CheckedPixmap();
    ledgerEnter(p, sizeof(CheckedPixmap), TypeOf<AggPixmap>::info(), LedgerObject);
    return {p, false};
}

// Counterpart of the create specialization: the object must be deleted as the type it was
// allocated as, so that its span is destroyed too. The void pointer may come from an AggPixmap
// pointer, as in deleteObject, so the cast relies on the base part starting at the object's own
// address. Placing another base class ahead of AggPixmap in CheckedPixmap would break that.
template <>
void destroy<AggPixmap>(void* p) {
    if (ledgerLeave(p, TypeOf<AggPixmap>::info())) delete static_cast<CheckedPixmap*>(p);
}

// A drawing object deleted while a command runs on it goes when the command ends.
template <>
void destroy<Vellum>(void* p) {
    // The ledger entry goes at once even when the object itself has to wait for a running command.
    // A second delete in the meantime finds no entry, so retire is called once for each object.
    if (ledgerLeave(p, TypeOf<Vellum>::info())) static_cast<Vellum*>(p)->retire();
}

// Valid only for views made by create<AggPixmap>. Plain AggPixmap values, such as the results of
// subImage or targetView, are not CheckedPixmap objects and must first go through assign, as
// ownedView does.
CheckedPixmap& checked(AggPixmap& v) { return static_cast<CheckedPixmap&>(v); }

/// A new view holding `view` and `span`, owned by its pointer-named command.
NewObject<AggPixmap> ownedView(const AggPixmap& view, const CheckedSpan& span) {
    // Creation comes first because assign needs a real CheckedPixmap to fill. The fields of `view`
    // are copied into it, so callers can pass a temporary. assign also revalidates, so a view over
    // memory that has already gone starts out not live.
    NewObject<AggPixmap> v = create<AggPixmap>();
    checked(*v.p).assign(view, span);
    v.owned = true;
    return v;
}

/// new_Pixmap buf width height stride: refused when the block is too small.
Refusable<NewObject<AggPixmap>> newPixmapOver(Buffer buf, unsigned w, unsigned h, int stride) {
    // The check runs before create, so a refused call leaves neither an object nor a ledger entry
    // behind and returns an empty NewObject beside the refusal. Unlike ownedView, this leaves
    // `owned` false, the same as new_Pixmap without arguments.
    CheckedSpan span;
    if (!checkRows(buf, w, h, stride, span)) return {{}, {&kTooSmall, 1}};
    NewObject<AggPixmap> v = create<AggPixmap>();
    checked(*v.p).assign(AggPixmap(buf.data, w, h, stride), span);
    return {v, {}};
}

// Points an existing view at other memory: the object and its ledger entry stay, while the fields
// and the hold are replaced together. Replacing only one of them would let revalidate judge the
// new buffer by the old block. On refusal the view keeps what it had before.
Refusal pixmapAttach(AggPixmap* self, Buffer buf, unsigned w, unsigned h, int stride) {
    CheckedSpan span;
    if (!checkRows(buf, w, h, stride, span)) return {&kTooSmall, 2};
    checked(*self).assign(AggPixmap(buf.data, w, h, stride), span);
    return {};
}

// Revalidation changes only the `live` flag, so width, height and stride still report the attached
// values after the memory has gone. A script cannot take a non-zero width as a sign that the
// pixels are still there.
unsigned pixmapWidth(AggPixmap* self) { return self->width; }
unsigned pixmapHeight(AggPixmap* self) { return self->height; }
int pixmapStride(AggPixmap* self) { return self->stride; }
Buffer pixmapBuf(AggPixmap* self) { return {self->buffer}; }
/// copy src (its type text is 'AggPixmap &').
void pixmapCopy(AggPixmap* self, AggPixmap& src) { self->copy(src); }

// The part gets its own copy of the fields and the parent's hold, with no link to the parent view.
// Its liveness therefore follows the memory block, and deleting or re-attaching `self` does not
// redirect it.
NewObject<AggPixmap> pixmapSubImage(AggPixmap* self, unsigned x0, unsigned y0, unsigned dx, unsigned dy) {
    return ownedView(self->subImage(x0, y0, dx, dy), checked(*self).span());
}

/// attach img: the view's memory, with the view's hold on it.
void attachView(Vellum* self, AggPixmap& img) {
    // attachChecked marks the target live without asking, which fits a buffer that was checked a
    // moment ago but not a view whose memory may have gone since. The revalidate at the end
    // corrects this from the view's own hold. It has to come last, because attachChecked would set
    // the flag back to true.
    const CheckedPixmap& v = checked(img);
    self->attachChecked(v.buffer, v.width, v.height, v.stride, v.span());
    self->revalidate();
}

/// The whole target as a view (all zero without a target).
AggPixmap targetView(const Vellum* self) {
    // Only the buffer and its geometry are carried over from the target. Whether the new view is
    // live is settled afterwards, when ownedView passes it to assign with the target's span.
    const AggPixmap& t = self->target();
    return AggPixmap(t.buffer, t.width, t.height, t.stride);
}

// The new view holds the memory, not the drawing object, so it keeps showing the old target when
// `self` is later attached elsewhere.
NewObject<AggPixmap> aggSubImage(Vellum* self) { return ownedView(targetView(self), self->span()); }

// The rectangle is cut from a temporary view of the whole target, and only the result is stored.
// The hold is not narrowed to the rectangle: the part stays live as long as the hold on the whole
// target's memory does.
NewObject<AggPixmap> aggSubImageRect(Vellum* self, unsigned x0, unsigned y0, unsigned dx, unsigned dy) {
    return ownedView(targetView(self).subImage(x0, y0, dx, dy), self->span());
}

// Command table - Pixmap
// ----------------------------------------------------------------------------

const Command pixmapMethods[] = {
    command("attach", def<&pixmapAttach>("ooooo:Agg::Pixmap_attach self buf width height stride ")),
    command("width", def<&pixmapWidth>("o:Agg::Pixmap_width self ")),
    command("height", def<&pixmapHeight>("o:Agg::Pixmap_height self ")),
    command("stride", def<&pixmapStride>("o:Agg::Pixmap_stride self ")),
    command("buf", def<&pixmapBuf>("o:Agg::Pixmap_buf self ")),
    command("premultiply", method<AggPixmap, &AggPixmap::premultiply>("o:Agg::Pixmap_premultiply self ")),
    command("demultiply", method<AggPixmap, &AggPixmap::demultiply>("o:Agg::Pixmap_demultiply self ")),
    command("swapRxB", method<AggPixmap, &AggPixmap::swapRxB>("o:Agg::Pixmap_swapRxB self ")),
    command("subImage", def<&pixmapSubImage>("ooooo:Agg::Pixmap_subImage self x0 y0 dx dy ")),
    command("copy", def<&pixmapCopy>("oo:Agg::Pixmap_copy self src ")),
    command("clear", method<AggPixmap, &AggPixmap::clear>("o:Agg::Pixmap_clear self ")),
};
// Shared by the class record and the registration in Vellum_Init, so a method added to the table
// reaches both without another edit.
constexpr int pixmapMethodCount = int(std::size(pixmapMethods));

// One command with two forms, told apart by their arguments: the empty format before the colon
// takes none and makes an unattached view, while the four-letter format takes a buffer with its
// geometry and may be refused.
const Command newPixmapCommand = command(nullptr, "AggPixmap::AggPixmap", def<&create<AggPixmap>>(":Agg::new_Pixmap "),
                                         def<&newPixmapOver>("oooo:Agg::new_Pixmap buf width height stride "));
// Goes through deleteObject to the AggPixmap specialization of destroy, so an object created by
// either form above, or by a subImage command, is removed in the same way.
const Command deletePixmapCommand = command(nullptr, def<&deleteObject<AggPixmap>>("o:Agg::delete_Pixmap self "));

// Command table - Agg methods
// ----------------------------------------------------------------------------

const Command aggMethods[] = {
    // Change notification: updated, setUpdateScript
    command("updated", method<Vellum, &Vellum::updated>("o:Agg::Agg_updated self ")),
    command("setUpdateScript",
            method<Vellum, &Vellum::setUpdateScript>("oo:Agg::Agg_setUpdateScript self script ")),

    // Target and clip box
    command("attach", "Vellum::attach", def<&attachBuffer>("ooooo:Agg::Agg_attach self buf w h stride "),
                                        def<&attachView>("oo:Agg::Agg_attach self img ")),
    command("width", method<Vellum, &Vellum::width>("o:Agg::Agg_width self ")),
    command("height", method<Vellum, &Vellum::height>("o:Agg::Agg_height self ")),
    command("clear", method<Vellum, &Vellum::clear>("oo:Agg::Agg_clear self c ")),
    command("clearClipBox", method<Vellum, &Vellum::clearClipBox>("oo:Agg::Agg_clearClipBox self c ")),
    // subImage (views)
    command("subImage", "Vellum::subImage", def<&aggSubImage>("o:Agg::Agg_subImage self "),
                                            def<&aggSubImageRect>("ooooo:Agg::Agg_subImage self x0 y0 dx dy ")),

    // Transformations: worldToScreen ... viewport
    command("worldToScreen", def<&convertPoint<&Vellum::worldToScreen>>("ooo:Agg::Agg_worldToScreen self x y ")),
    command("screenToWorld", def<&convertPoint<&Vellum::screenToWorld>>("ooo:Agg::Agg_screenToWorld self x y ")),
    deferring(command("inBox", method<const Vellum, &Vellum::inBox>("ooo:Agg::Agg_inBox self worldX worldY "))),
    deferring(command("resetTransformations",
            method<Vellum, &Vellum::resetTransformations>("o:Agg::Agg_resetTransformations self "))),
    deferring(command("rotate", method<Vellum, &Vellum::rotate>("oo:Agg::Agg_rotate self angle "))),
    deferring(command("scale", method<Vellum, &Vellum::scale>("ooo:Agg::Agg_scale self sx sy "))),
    deferring(command("skew", method<Vellum, &Vellum::skew>("ooo:Agg::Agg_skew self sx sy "))),
    deferring(command("translate", method<Vellum, &Vellum::translate>("ooo:Agg::Agg_translate self x y "))),
    deferring(command("viewport", "Vellum::viewport",
            method<Vellum, &Vellum::viewport>("oooooooooo:Agg::Agg_viewport self worldX1 worldY1 worldX2 worldY2 "
                                              "screenX1 screenY1 screenX2 screenY2 opt ",
                                              defaults<vellum::ViewportOption::XMidYMid>))),

    // Gradients: fillLinearGradient ... lineRadialGradient
    deferring(command("fillLinearGradient", "Vellum::fillLinearGradient",
            method<Vellum, &Vellum::fillLinearGradient>(
                "oooooooo:Agg::Agg_fillLinearGradient self x1 y1 x2 y2 c1 c2 profile ", defaults<1>))),
    deferring(command("lineLinearGradient", "Vellum::lineLinearGradient",
            method<Vellum, &Vellum::lineLinearGradient>(
                "oooooooo:Agg::Agg_lineLinearGradient self x1 y1 x2 y2 c1 c2 profile ", defaults<1>))),
    deferring(command("fillRadialGradient", "Vellum::fillRadialGradient",
            method<Vellum, overload<double, double, double, Color, Color, double>(&Vellum::fillRadialGradient)>(
                "ooooooo:Agg::Agg_fillRadialGradient self x y r c1 c2 profile ", defaults<1>),
            method<Vellum, overload<double, double, double, Color, Color, Color>(&Vellum::fillRadialGradient)>(
                "ooooooo:Agg::Agg_fillRadialGradient self x y r c1 c2 c3 "),
            method<Vellum, overload<double, double, double>(&Vellum::fillRadialGradient)>(
                "oooo:Agg::Agg_fillRadialGradient self x y r "))),
    deferring(command("lineRadialGradient", "Vellum::lineRadialGradient",
            method<Vellum, overload<double, double, double, Color, Color, double>(&Vellum::lineRadialGradient)>(
                "ooooooo:Agg::Agg_lineRadialGradient self x y r c1 c2 profile ", defaults<1>),
            method<Vellum, overload<double, double, double, Color, Color, Color>(&Vellum::lineRadialGradient)>(
                "ooooooo:Agg::Agg_lineRadialGradient self x y r c1 c2 c3 "),
            method<Vellum, overload<double, double, double>(&Vellum::lineRadialGradient)>(
                "oooo:Agg::Agg_lineRadialGradient self x y r "))),

    // Shapes: line ... polyline
    deferring(command("line", method<Vellum, &Vellum::line>("ooooo:Agg::Agg_line self x1 y1 x2 y2 "))),
    deferring(command("triangle", method<Vellum, &Vellum::triangle>("ooooooo:Agg::Agg_triangle self x1 y1 x2 y2 x3 y3 "))),
    deferring(command("rectangle", method<Vellum, &Vellum::rectangle>("ooooo:Agg::Agg_rectangle self x1 y1 x2 y2 "))),
    deferring(command("roundedRect", "Vellum::roundedRect",
            method<Vellum, overload<double, double, double, double, double>(&Vellum::roundedRect)>(
                "oooooo:Agg::Agg_roundedRect self x1 y1 x2 y2 r "),
            method<Vellum, overload<double, double, double, double, double, double>(&Vellum::roundedRect)>(
                "ooooooo:Agg::Agg_roundedRect self x1 y1 x2 y2 rx ry "),
            method<Vellum, overload<double, double, double, double, double, double, double, double>(
                               &Vellum::roundedRect)>(
                "ooooooooo:Agg::Agg_roundedRect self x1 y1 x2 y2 rxBottom ryBottom rxTop ryTop "))),
    deferring(command("ellipse", method<Vellum, &Vellum::ellipse>("ooooo:Agg::Agg_ellipse self cx cy rx ry "))),
    deferring(command("arc", method<Vellum, &Vellum::arc>("ooooooo:Agg::Agg_arc self cx cy rx ry start sweep "))),
    deferring(command("star", method<Vellum, &Vellum::star>("ooooooo:Agg::Agg_star self cx cy r1 r2 startAngle numRays "))),
    deferring(command("curve", "Vellum::curve",
            method<Vellum, overload<double, double, double, double, double, double>(&Vellum::curve)>(
                "ooooooo:Agg::Agg_curve self x1 y1 x2 y2 x3 y3 "),
            method<Vellum, overload<double, double, double, double, double, double, double, double>(&Vellum::curve)>(
                "ooooooooo:Agg::Agg_curve self x1 y1 x2 y2 x3 y3 x4 y4 "))),
    deferring(command("polygon", def<&polygonList>("oo:Agg::Agg_polygon self xy ?numPoints? "))),
    deferring(command("polyline", def<&polylineList>("oo:Agg::Agg_polyline self xy ?numPoints? "))),

    // Text: font, fontHeight, textWidth, text
    command("font", "Vellum::font",
            method<Vellum, &Vellum::font>("ooooooo:Agg::Agg_font self fileName height bold italic ch angle ",
                                          defaults<false, false, vellum::FontCacheType::Raster, 0>)),
    command("fontHeight", method<const Vellum, &Vellum::fontHeight>("o:Agg::Agg_fontHeight self ")),
    command("textWidth", method<Vellum, &Vellum::textWidth>("oo:Agg::Agg_textWidth self str ")),
    deferring(command("text", "Vellum::text",
            method<Vellum, &Vellum::text>("ooooooo:Agg::Agg_text self x y str roundOff dx dy ",
                                          defaults<false, 0, 0>))),

    // Path: resetPath ... closePolygon
    deferring(command("resetPath", method<Vellum, &Vellum::resetPath>("o:Agg::Agg_resetPath self "))),
    deferring(command("moveTo", method<Vellum, &Vellum::moveTo>("ooo:Agg::Agg_moveTo self x y "))),
    deferring(command("moveRel", method<Vellum, &Vellum::moveRel>("ooo:Agg::Agg_moveRel self dx dy "))),
    deferring(command("lineTo", method<Vellum, &Vellum::lineTo>("ooo:Agg::Agg_lineTo self x y "))),
    deferring(command("lineRel", method<Vellum, &Vellum::lineRel>("ooo:Agg::Agg_lineRel self dx dy "))),
    deferring(command("horLineTo", method<Vellum, &Vellum::horLineTo>("oo:Agg::Agg_horLineTo self x "))),
    deferring(command("horLineRel", method<Vellum, &Vellum::horLineRel>("oo:Agg::Agg_horLineRel self dx "))),
    deferring(command("verLineTo", method<Vellum, &Vellum::verLineTo>("oo:Agg::Agg_verLineTo self y "))),
    deferring(command("verLineRel", method<Vellum, &Vellum::verLineRel>("oo:Agg::Agg_verLineRel self dy "))),
    deferring(command("arcTo", method<Vellum, &Vellum::arcTo>(
                         "oooooooo:Agg::Agg_arcTo self rx ry angle largeArcFlag sweepFlag x y "))),
    deferring(command("arcRel", method<Vellum, &Vellum::arcRel>(
                          "oooooooo:Agg::Agg_arcRel self rx ry angle largeArcFlag sweepFlag dx dy "))),
    deferring(command("quadricCurveTo", "Vellum::quadricCurveTo",
            method<Vellum, overload<double, double, double, double>(&Vellum::quadricCurveTo)>(
                "ooooo:Agg::Agg_quadricCurveTo self xCtrl yCtrl xTo yTo "),
            method<Vellum, overload<double, double>(&Vellum::quadricCurveTo)>(
                "ooo:Agg::Agg_quadricCurveTo self xTo yTo "))),
    deferring(command("quadricCurveRel", "Vellum::quadricCurveRel",
            method<Vellum, overload<double, double, double, double>(&Vellum::quadricCurveRel)>(
                "ooooo:Agg::Agg_quadricCurveRel self dxCtrl dyCtrl dxTo dyTo "),
            method<Vellum, overload<double, double>(&Vellum::quadricCurveRel)>(
                "ooo:Agg::Agg_quadricCurveRel self dxTo dyTo "))),
    deferring(command("cubicCurveTo", "Vellum::cubicCurveTo",
            method<Vellum, overload<double, double, double, double, double, double>(&Vellum::cubicCurveTo)>(
                "ooooooo:Agg::Agg_cubicCurveTo self xCtrl1 yCtrl1 xCtrl2 yCtrl2 xTo yTo "),
            method<Vellum, overload<double, double, double, double>(&Vellum::cubicCurveTo)>(
                "ooooo:Agg::Agg_cubicCurveTo self xCtrl2 yCtrl2 xTo yTo "))),
    deferring(command("cubicCurveRel", "Vellum::cubicCurveRel",
            method<Vellum, overload<double, double, double, double, double, double>(&Vellum::cubicCurveRel)>(
                "ooooooo:Agg::Agg_cubicCurveRel self dxCtrl1 dyCtrl1 dxCtrl2 dyCtrl2 dxTo dyTo "),
            method<Vellum, overload<double, double, double, double>(&Vellum::cubicCurveRel)>(
                "ooooo:Agg::Agg_cubicCurveRel self xCtrl2 yCtrl2 xTo yTo "))),
    deferring(command("addEllipse", method<Vellum, &Vellum::addEllipse>("oooooo:Agg::Agg_addEllipse self cx cy rx ry dir "))),
    deferring(command("closePolygon", method<Vellum, &Vellum::closePolygon>("o:Agg::Agg_closePolygon self "))),

    // Rendering: drawPath
    deferring(command("drawPath", "Vellum::drawPath",
            method<Vellum, overload<vellum::DrawPathFlag>(&Vellum::drawPath)>(
                "oo:Agg::Agg_drawPath self flag ", defaults<vellum::DrawPathFlag::FillAndStroke>))),

    // Images: paintImage, paintImageInPath, blendImage
    command("paintImage", "Vellum::paintImage",
            method<Vellum, overload<const AggPixmap&, int, int, int, int, double, double, double, double>(
                               &Vellum::paintImage)>(
                "oooooooooo:Agg::Agg_paintImage self img imgX1 imgY1 imgX2 imgY2 dstX1 dstY1 dstX2 dstY2 "),
            method<Vellum, overload<const AggPixmap&, double, double, double, double>(&Vellum::paintImage)>(
                "oooooo:Agg::Agg_paintImage self img dstX1 dstY1 dstX2 dstY2 ")),
    command("paintImageInPath", "Vellum::paintImageInPath",
            method<Vellum, overload<const AggPixmap&, int, int, int, int, double, double, double, double>(
                               &Vellum::paintImageInPath)>(
                "oooooooooo:Agg::Agg_paintImageInPath self img imgX1 imgY1 imgX2 imgY2 dstX1 dstY1 dstX2 dstY2 "),
            method<Vellum, overload<const AggPixmap&, double, double, double, double>(&Vellum::paintImageInPath)>(
                "oooooo:Agg::Agg_paintImageInPath self img dstX1 dstY1 dstX2 dstY2 ")),
    // Through the engine's slots, so the drawing object's overrides run.
    command("blendImage", "Vellum::blendImage",
            method<Vellum, overload<AggPixmap&, int, int, int, int, double, double, unsigned>(
                               &vellum::AggKit::blendImage)>(
                "ooooooooo:Agg::Agg_blendImage self img imgX1 imgY1 imgX2 imgY2 dstX dstY alpha "),
            method<Vellum, overload<AggPixmap&, double, double, unsigned>(&vellum::AggKit::blendImage)>(
                "ooooo:Agg::Agg_blendImage self img dstX dstY alpha ")),
};

// Command table - Agg attributes
// ----------------------------------------------------------------------------

/// The attribute -W of Agg objects, read by Agg::Agg_W_get and set by Agg::Agg_W_set.
template <Text W, auto Get, auto Set>
constexpr Attribute agg() {
    // The name and both accessors are template arguments, so each attribute has its own
    // instantiation and the table entry can be built as a constant. For example, agg<"linewidth",
    // ...> stands for the commands Agg::Agg_linewidth_get and Agg::Agg_linewidth_set.
    return attribute<Vellum, "Agg::Agg_", W, Get, Set>();
}

// Getter and setter of an entry must agree on the value's script form. Most are engine members
// named directly; clipbox and linejoin use the adapters setClipBox and setLineJoin because their
// setters need a different parameter from the one the script value converts to. clipbox and
// transformations are the two entries not wrapped in deferring(), so a new entry needs a
// deliberate choice between the two forms.
const Attribute aggAttributes[] = {
    agg<"clipbox", &Vellum::clipBox, &setClipBox>(),
    deferring(agg<"blendmode", &Vellum::blendMode, &Vellum::setBlendMode>()),
    deferring(agg<"imageblendmode", &Vellum::imageBlendMode, &Vellum::setImageBlendMode>()),
    deferring(agg<"fillcolor", &Vellum::fillColor, &Vellum::setFillColor>()),
    deferring(agg<"linecolor", &Vellum::lineColor, &Vellum::setLineColor>()),
    deferring(agg<"imageblendcolor", &Vellum::imageBlendColor, &Vellum::setImageBlendColor>()),
    deferring(agg<"masteralpha", &Vellum::masterAlpha, &Vellum::setMasterAlpha>()),
    deferring(agg<"antialiasgamma", &Vellum::antiAliasGamma, &Vellum::setAntiAliasGamma>()),
    deferring(agg<"linewidth", &Vellum::lineWidth, &Vellum::setLineWidth>()),
    deferring(agg<"linecap", &Vellum::lineCap, &Vellum::setLineCap>()),
    deferring(agg<"linejoin", &Vellum::lineJoin, &setLineJoin>()),
    deferring(agg<"fillevenodd", &Vellum::fillEvenOdd, &Vellum::setFillEvenOdd>()),
    deferring(agg<"texthints", &Vellum::textHints, &Vellum::setTextHints>()),
    deferring(agg<"textflip", &Vellum::textFlip, &Vellum::setTextFlip>()),
    deferring(agg<"textalignx", &Vellum::textAlignX, &Vellum::setTextAlignX>()),
    deferring(agg<"textaligny", &Vellum::textAlignY, &Vellum::setTextAlignY>()),
    deferring(agg<"imagefilter", &Vellum::imageFilter, &Vellum::setImageFilter>()),
    deferring(agg<"imageresample", &Vellum::imageResample, &Vellum::setImageResample>()),
    agg<"transformations", &Vellum::transformations, &Vellum::setTransformations>(),
};

// Uses the general create, since a Vellum is allocated as exactly that type. The constructor takes
// nothing, so a script supplies the target afterwards through attach.
const Command newAggCommand = command(nullptr, def<&create<Vellum>>(":Agg::new_Agg "));
// Reaches the Vellum specialization of destroy, which retires the object; a script may therefore
// call this from within a command running on the same object.
const Command deleteAggCommand = command(nullptr, def<&deleteObject<Vellum>>("o:Agg::delete_Agg self "));

// Classes
// ----------------------------------------------------------------------------

const ClassInfo pixmapClass{"Pixmap", "AggPixmap", &TypeOf<AggPixmap>::info, &newPixmapCommand, &destroy<AggPixmap>,
                            pixmapMethods, pixmapMethodCount, nullptr, 0};
// Ties the pieces together for the class command: the type lookup, the constructor command, the
// destructor and both tables with their lengths. The type is given as a function, not as a record,
// so it is looked up when needed. Taking the address of destroy<Vellum> selects the retiring
// specialization. pixmapClass passes null and 0 where this passes attributes, as views have none.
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
// Guards against an entry lost or added by accident: 3 caps, 3 joins, 4 path flags, 2 directions,
// 2 font caches, 5 alignments, 10 viewport options, 10 filters, 3 resample modes and 25 blend
// modes make 67. It says nothing about the values, which are plain literals with gaps and repeats,
// such as JoinRound being 2 and both AlignRight and AlignTop being 1. They must be kept in step
// with the engine by hand.
static_assert(std::size(constants) == 67);

// Stands after `types` because it uses that table's members, and objects in one file are
// initialized from top to bottom. The address of what stubs() returns is stored here, so that
// object has to last as long as this record.
Library library{"vellum", "0.0", "namespace eval Agg { }", types.registry, types.inUse, &vellum::stubs()};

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
    // Everything below depends on a load that has begun, so a failure leaves before any command or
    // constant is registered.
    if (!beginLoad(interp, library)) return TCL_ERROR;
    shareDrawingSettle();
    // createCommands takes a begin and end pair; a single object counts as an array of one, so its
    // address and the address plus one form a valid range.
    createCommands(interp, &newPixmapCommand, &newPixmapCommand + 1);
    createCommands(interp, &deletePixmapCommand, &deletePixmapCommand + 1);
    createClassCommand(interp, "Agg::Pixmap", pixmapClass);
    createCommands(interp, pixmapMethods, pixmapMethods + pixmapMethodCount);
    // The Agg group runs in a different order from the Pixmap group: methods and attributes come
    // first, then new_Agg, delete_Agg and the class command. A new table needs its own call here,
    // since declaring it above does not register it.
    createCommands(interp, std::begin(aggMethods), std::end(aggMethods));
    // Attributes have a separate call because each entry yields a pair of commands, a getter and a
    // setter, instead of one.
    createAttributeCommands(interp, std::begin(aggAttributes), std::end(aggAttributes));
    createCommands(interp, &newAggCommand, &newAggCommand + 1);
    createCommands(interp, &deleteAggCommand, &deleteAggCommand + 1);
    createClassCommand(interp, "Agg::Agg", aggClass);
    // Takes the bounds from the array itself, so a new constant needs only its table entry and a
    // new total in the assertion.
    registerConstants(interp, std::begin(constants), std::end(constants));
    return TCL_OK;
}

// Tcl looks for this name when the package is loaded into a safe interpreter. Forwarding to
// Vellum_Init gives that interpreter the same commands and constants, so any difference between
// the two would have to be made here.
extern "C" __attribute__((visibility("default"))) int Vellum_SafeInit(Tcl_Interp* interp) {
    return Vellum_Init(interp);
}
