// The drawing library's function table, over its `Vellum` objects and views
#include "vellum/VellumStubs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/color/ColorNames.h"
#include "engine/glyph/FontEngine.h"
#include "engine/path/SvgPath.h"
#include "engine/workers/Parallel.h"
#include "vellum/Values.h"
#include "vellum/Vellum.h"

namespace {

// VellumStubs - objects
// ----------------------------------------------------------------------------

Vellum* drawing(VellumDrawing* d) { return reinterpret_cast<Vellum*>(d); }
// Goes through AggPixmap because the handle is the address the ledger holds under "_p_AggPixmap";
// static_cast then finds the CheckedPixmap around it, whatever the layout of its two bases. A
// plain AggPixmap, such as the one drawImage builds on its stack, must not come here.
CheckedPixmap* view(VellumView* v) { return static_cast<CheckedPixmap*>(reinterpret_cast<AggPixmap*>(v)); }

// Every use from another library finds the paths the workers still paint
// in the pixels first: it may read them, or give their memory back.
void useDrawing(VellumDrawing* d) {
    // Settling comes first: revalidate may withdraw the target, and paths handed over earlier
    // belong to the memory as it was.
    drawing(d)->settleDrawing();
    drawing(d)->revalidate();
}
void useView(VellumView* v) {
    // A view has no queue of its own. Its pixels may be those of a drawing object's target, so the
    // wait is for the drawing of the whole process.
    frame::settleDrawing();
    view(v)->revalidate();
}

// Both addresses are passed on because they differ for bottom-up rows: with height 4 and stride
// -400, `firstRow` is buffer + 1200 and row 3 lies at `buffer` itself.
VellumRows rowsOf(const AggPixmap& p) { return {p.buffer, p.firstRow, p.width, p.height, p.stride}; }

// Reads the live flag as the last revalidate left it and does not look at the memory again, so
// useDrawing goes before it. `out` is written only when the result is 1.
int target(VellumDrawing* d, VellumRows* out) {
    Vellum* o = drawing(d);
    o->settleDrawing();
    const AggPixmap& t = o->target();
    // Rows that would wrap around the address space leave no row 0: no target.
    if (!t.live || !t.buffer || !t.firstRow) return 0;
    *out = rowsOf(t);
    return 1;
}

int viewRows(VellumView* v, VellumRows* out) {
    CheckedPixmap* p = view(v);
    // Paths that any drawing object still has with the workers may land in these pixels, so they
    // are finished before the rows are handed out.
    frame::settleDrawing();
    if (!p->hasPixels()) return 0;
    *out = rowsOf(*p);
    return 1;
}

// VellumStubs - style
// ----------------------------------------------------------------------------

unsigned dash(VellumDrawing* d, double* lengths, unsigned room, double* offset) {
    const vellum::DashPattern& p = drawing(d)->dash();
    const std::vector<double>& given = p.given();
    std::copy_n(given.begin(), std::min<std::size_t>(room, given.size()), lengths);
    *offset = p.offset();
    // The full count, not the number written: with 6 lengths and `room` 4, four are copied and 6
    // comes back, which tells the caller to ask again with more room.
    return unsigned(given.size());
}

void setDash(VellumDrawing* d, const double* lengths, unsigned n, double offset) {
    drawing(d)->setDash(lengths, n, offset);
}

// Caps and joins cross as plain numbers and are cast as they stand; the static_asserts further
// down keep the two sets of numbers equal. Callers pass one of VELLUM_CAP_* or VELLUM_JOIN_*.
int lineCap(VellumDrawing* d) { return int(drawing(d)->lineCap()); }
void setLineCap(VellumDrawing* d, int cap) { drawing(d)->setLineCap(vellum::LineCap(cap)); }
int lineJoin(VellumDrawing* d) { return int(drawing(d)->lineJoin()); }
void setLineJoin(VellumDrawing* d, int join) { drawing(d)->setLineJoin(vellum::LineJoin(join)); }
int fillEvenOdd(VellumDrawing* d) { return drawing(d)->fillEvenOdd(); }
void setFillEvenOdd(VellumDrawing* d, int on) { drawing(d)->setFillEvenOdd(on != 0); }

void clipToPath(VellumDrawing* d) { drawing(d)->clipToPath(); }
void resetClip(VellumDrawing* d) { drawing(d)->resetClip(); }
int hasClipPath(VellumDrawing* d) { return drawing(d)->hasClipPath(); }

int exactColors(VellumDrawing* d) { return drawing(d)->exactColors(); }
void setExactColors(VellumDrawing* d, int on) { drawing(d)->setExactColors(on != 0); }

// Mapped by name in both directions, so the engine's Pipeline values need not equal the table's
// numbers, unlike the caps and joins.
int pipeline(VellumDrawing* d) {
    return drawing(d)->pipeline() == vellum::Pipeline::Reference ? VELLUM_PIPELINE_REFERENCE : VELLUM_PIPELINE_FAST;
}
void setPipeline(VellumDrawing* d, int p) {
    drawing(d)->setPipeline(p == VELLUM_PIPELINE_REFERENCE ? vellum::Pipeline::Reference : vellum::Pipeline::Fast);
}


// VellumStubs - damage
// ----------------------------------------------------------------------------

void setDamageNotify(VellumDrawing* d, VellumDamageNotify fn, void* ctx) {
    // No path handed over earlier is still being painted while the callback and its context
    // change.
    drawing(d)->settleDrawing();
    drawing(d)->pixelWatch().setDamageNotify(fn, ctx);
}
void* damageNotifyContext(VellumDrawing* d) { return drawing(d)->pixelWatch().damageNotifyContext(); }
VellumDamage takeDamage(VellumDrawing* d) {
    // The damage is taken only once the workers are done, so a caller that copies the reported
    // rectangle finds the finished pixels in it. With inclusive bounds, {10, 5, 19, 5} is ten
    // pixels of one row.
    drawing(d)->settleDrawing();
    vellum::Damage b = drawing(d)->pixelWatch().takeDamage();
    return {b.x1, b.y1, b.x2, b.y2};
}

// VellumStubs - colours
// ----------------------------------------------------------------------------

int readColor(Tcl_Interp* interp, Tcl_Obj* o, VellumColor* out, const char** why) {
    vellum::Color c;
    // A null failure means success, and only then is `out` written. For an Interp failure the
    // message is already in the interpreter, so `*why` stays untouched; for any other kind `*why`
    // receives the pointer to the text, not a copy.
    const frame::Failure* f = frame::readColor(interp, o, c);
    if (f) {
        if (f->kind == frame::Failure::Interp) return VELLUM_COLOR_INTERP;
        *why = f->text;
        return VELLUM_COLOR_BAD;
    }
    *out = {c.r, c.g, c.b, c.a};
    return VELLUM_COLOR_OK;
}

Tcl_Obj* newColorObj(VellumColor c) { return frame::newColorObj(vellum::Color{c.r, c.g, c.b, c.a}); }

int offlineColors(Tcl_Interp* interp, int set) {
    // The key's presence is the setting. The stored 1 only has to be non-null, because
    // Tcl_GetAssocData returns null for a missing key; it owns nothing, hence no delete procedure.
    // With `set` -1 neither branch runs, and the result is the state after any change.
    if (set == 1) Tcl_SetAssocData(interp, frame::kOfflineColorsKey, nullptr, reinterpret_cast<ClientData>(1));
    else if (set == 0) Tcl_DeleteAssocData(interp, frame::kOfflineColorsKey);
    return Tcl_GetAssocData(interp, frame::kOfflineColorsKey, nullptr) != nullptr;
}

// VellumStubs - drawing
// ----------------------------------------------------------------------------

vellum::Color colorOf(VellumColor c) { return vellum::Color{c.r, c.g, c.b, c.a}; }

int parseColorName(const char* text, VellumColor* out) {
    // The caller's alpha is read here, so `out->a` must hold a value before the call. Only r, g
    // and b are written back, and nothing at all when the name is not known.
    vellum::Color c{0, 0, 0, out->a};
    if (!vellum::parseColorName(text, c)) return 0;
    out->r = c.r;
    out->g = c.g;
    out->b = c.b;
    return 1;
}

void setFillColor(VellumDrawing* d, VellumColor c) { drawing(d)->setFillColor(colorOf(c)); }
void setLineColor(VellumDrawing* d, VellumColor c) { drawing(d)->setLineColor(colorOf(c)); }

// Always reads 256 colours, whatever the kind. VELLUM_GRADIENT_CONIC (3) counts as no gradient
// here; only setGradientSpread paints it.
void setGradient(VellumDrawing* d, int line, int kind, const double* geometry, const VellumColor* colors) {
    vellum::Color table[256];
    for (int i = 0; i < 256; ++i) table[i] = colorOf(colors[i]);
    // Any other number is no gradient: the paint stays as it is.
    vellum::PaintKind k = kind == 1 ? vellum::PaintKind::Linear : kind == 2 ? vellum::PaintKind::Radial
                                                                             : vellum::PaintKind::Solid;
    if (line) drawing(d)->lineGradientTable(k, geometry, table);
    else drawing(d)->fillGradientTable(k, geometry, table);
}

void setGradientSpread(VellumDrawing* d, int line, int kind, const double* geometry, int spread,
                       const VellumColor* colors) {
    vellum::Color table[256];
    for (int i = 0; i < 256; ++i) table[i] = colorOf(colors[i]);
    vellum::GradientForm form;
    // An unknown kind returns before the object is touched, while an unknown spread falls back to
    // Pad. A radial gradient needs five numbers here, {x y r fx fy}, so the three that setGradient
    // takes are not enough.
    if (kind == VELLUM_GRADIENT_LINEAR) form = vellum::GradientForm::Linear;
    else if (kind == VELLUM_GRADIENT_RADIAL) form = vellum::GradientForm::Radial;
    else if (kind == VELLUM_GRADIENT_CONIC) form = vellum::GradientForm::Conic;
    else return;
    vellum::GradientSpread sp = spread == VELLUM_SPREAD_REPEAT    ? vellum::GradientSpread::Repeat
                                : spread == VELLUM_SPREAD_REFLECT ? vellum::GradientSpread::Reflect
                                                                  : vellum::GradientSpread::Pad;
    if (line) drawing(d)->lineMappedGradient(form, sp, geometry, table);
    else drawing(d)->fillMappedGradient(form, sp, geometry, table);
}

void setLineWidth(VellumDrawing* d, double w) { drawing(d)->setLineWidth(w); }
void setMasterAlpha(VellumDrawing* d, double a) { drawing(d)->setMasterAlpha(a); }
void setBlendMode(VellumDrawing* d, int m) { drawing(d)->setBlendMode(vellum::BlendMode(m)); }

// setPath, stepsOf and parseSvgPath carry the step kind across as a bare int. If the two
// enumerations drifted apart, a curve would be taken for another kind of step without any error,
// so the build stops instead.
static_assert(int(vellum::PathStep::Move) == VELLUM_STEP_MOVE && int(vellum::PathStep::Line) == VELLUM_STEP_LINE &&
              int(vellum::PathStep::Quad) == VELLUM_STEP_QUAD && int(vellum::PathStep::Cubic) == VELLUM_STEP_CUBIC &&
              int(vellum::PathStep::Close) == VELLUM_STEP_CLOSE);

void setPath(VellumDrawing* d, const VellumStep* steps, unsigned n) {
    Vellum* o = drawing(d);
    o->resetPath();
    for (unsigned i = 0; i < n; ++i) {
        const VellumStep& s = steps[i];
        switch (s.kind) {
            case VELLUM_STEP_MOVE: o->moveTo(s.x, s.y); break;
            case VELLUM_STEP_LINE: o->lineTo(s.x, s.y); break;
            case VELLUM_STEP_QUAD: o->quadricCurveTo(s.x1, s.y1, s.x, s.y); break;
            case VELLUM_STEP_CUBIC: o->cubicCurveTo(s.x1, s.y1, s.x2, s.y2, s.x, s.y); break;
            case VELLUM_STEP_CLOSE: o->closePolygon(); break;
        }
    }
}

/// Holds a drawing object for the length of a call that may run its
/// change-notification script (which may delete the object).
struct Hold {
    explicit Hold(Vellum* v) : o(v) { o->hold(); }
    // If a script retired the object during the call, this may be the last hold, and release then
    // deletes it. Nothing may use the object after this point unless another hold is known to
    // exist.
    ~Hold() { o->release(); }
    Vellum* o;
};

void drawPath(VellumDrawing* d, int what) {
    Hold h(drawing(d));
    // The notification script may run inside this call and delete the object. The hold defers that
    // until the function returns, so `h.o` is still valid for the settling below.
    h.o->drawPath(vellum::DrawPathFlag(what));
    h.o->settleDrawing();  // the caller may read the pixels next
}
void clear(VellumDrawing* d, VellumColor c) {
    Hold h(drawing(d));
    h.o->clear(colorOf(c));
}

void transformation(VellumDrawing* d, double* m) {
    vellum::Transformations t = drawing(d)->transformations();
    // The order is the one setTransformation takes, so a matrix read here can be given back
    // unchanged. Doubling both axes and moving by (10, 20) is {2, 0, 0, 2, 10, 20}.
    m[0] = t.sx, m[1] = t.shy, m[2] = t.shx, m[3] = t.sy, m[4] = t.tx, m[5] = t.ty;
}
void setTransformation(VellumDrawing* d, const double* m) {
    drawing(d)->setTransformations(vellum::Transformations{m[0], m[1], m[2], m[3], m[4], m[5]});
}

// VellumStubs - text
// ----------------------------------------------------------------------------

void setFont(VellumDrawing* d, const char* face, double height, int bold, int italic, int outlines) {
    drawing(d)->font(face, height, bold != 0, italic != 0,
                     outlines ? vellum::FontCacheType::Vector : vellum::FontCacheType::Raster, 0.0);
}
double textWidth(VellumDrawing* d, const char* text) { return drawing(d)->textWidth(text); }
int fontExtents(VellumDrawing* d, double* ascent, double* descent) {
    return drawing(d)->fontExtents(*ascent, *descent) ? 1 : 0;
}
void drawText(VellumDrawing* d, double x, double y, const char* text, int alignX, int alignY) {
    Hold h(drawing(d));
    // Both axes are set on each call, so an alignment chosen earlier has no influence. They are
    // the object's own state and stay set afterwards, unlike the image settings, which drawImage
    // puts back.
    h.o->setTextAlignX(vellum::TextAlign(alignX));
    h.o->setTextAlignY(vellum::TextAlign(alignY));
    h.o->text(x, y, text);
    h.o->settleDrawing();
}

void setShaping(VellumDrawing* d, int on) { drawing(d)->setShaping(on != 0); }
int shaping(VellumDrawing* d) { return drawing(d)->shaping(); }
int textExtents(VellumDrawing* d, const char* text, double* metrics, int* ink) {
    bool inked = false;
    int r = drawing(d)->textExtents(text, metrics, ink, inked) ? 1 : 0;
    // The two answers are independent bits: 3 means metrics and ink box, 1 means metrics only, as
    // for text without ink, and then `ink` is not to be read.
    return r | (inked ? 2 : 0);
}

// VellumStubs - paths
// ----------------------------------------------------------------------------

std::vector<vellum::PathStep> stepsOf(const VellumStep* steps, unsigned n) {
    std::vector<vellum::PathStep> out(n);
    for (unsigned i = 0; i < n; ++i)
        out[i] = {steps[i].kind, steps[i].x1, steps[i].y1, steps[i].x2, steps[i].y2, steps[i].x, steps[i].y};
    return out;
}

int parseSvgPath(const char* data, unsigned length, VellumStep* out, unsigned room, VellumPathError* err) {
    std::vector<vellum::PathStep> steps;
    vellum::SvgPathError e;
    if (!vellum::parseSvgPath(data, length, steps, e)) {
        *err = {unsigned(e.offset), e.expected};
        return -1;
    }
    // At most `room` steps are written but all are counted. With 10 steps and `room` 4 the caller
    // gets four steps and the answer 10, and the second call parses the data anew. With `room` 0,
    // `out` is not touched.
    for (std::size_t i = 0; i < steps.size() && i < room; ++i) {
        const vellum::PathStep& s = steps[i];
        out[i] = {s.kind, s.x1, s.y1, s.x2, s.y2, s.x, s.y};
    }
    // Capped at the largest int, so that a huge count cannot turn negative and pass for the -1 of
    // bad data.
    return int(std::min<std::size_t>(steps.size(), 0x7FFFFFFF));
}

int pathBounds(const VellumStep* steps, unsigned n, double width, double* bounds) {
    return vellum::pathBounds(stepsOf(steps, n), width, bounds) ? 1 : 0;
}
int pathContains(const VellumStep* steps, unsigned n, double x, double y, int evenOdd, double strokeWidth) {
    std::vector<vellum::PathStep> p = stepsOf(steps, n);
    // `evenOdd` matters only for the fill; a positive `strokeWidth` selects the stroke test, which
    // ignores it.
    return (strokeWidth > 0 ? vellum::pathStrokeContains(p, x, y, strokeWidth)
                            : vellum::pathFillContains(p, x, y, evenOdd != 0))
               ? 1
               : 0;
}
double pathLength(const VellumStep* steps, unsigned n) { return vellum::pathLength(stepsOf(steps, n)); }

// VellumStubs - images and faces
// ----------------------------------------------------------------------------

static_assert(int(vellum::ImageFilter::NoFilter) == VELLUM_FILTER_NEAREST &&
              int(vellum::ImageFilter::Bilinear) == VELLUM_FILTER_BILINEAR &&
              int(vellum::ImageFilter::Hanning) == VELLUM_FILTER_HANNING &&
              int(vellum::ImageFilter::Hermite) == VELLUM_FILTER_HERMITE &&
              int(vellum::ImageFilter::Quadric) == VELLUM_FILTER_QUADRIC &&
              int(vellum::ImageFilter::Bicubic) == VELLUM_FILTER_BICUBIC &&
              int(vellum::ImageFilter::Catrom) == VELLUM_FILTER_CATROM &&
              int(vellum::ImageFilter::Spline16) == VELLUM_FILTER_SPLINE16 &&
              int(vellum::ImageFilter::Spline36) == VELLUM_FILTER_SPLINE36 &&
              int(vellum::ImageFilter::Blackman144) == VELLUM_FILTER_BLACKMAN);

void drawImage(VellumDrawing* d, const VellumRows* image, int filter, const double* box) {
    // One range test is enough because the filter numbers run without gaps from 0 to 9, and the
    // static_assert above ties them to the engine's. A number such as 10 paints nothing and runs
    // no notification.
    if (filter < VELLUM_FILTER_NEAREST || filter > VELLUM_FILTER_BLACKMAN) return;
    Hold h(drawing(d));
    // Wraps the caller's rows without `firstRow`: the constructor is given the lowest address and
    // the signed stride instead.
    AggPixmap img(image->buffer, image->width, image->height, image->stride);
    vellum::ImageFilter filter0 = h.o->imageFilter();
    vellum::ImageResample resample0 = h.o->imageResample();
    h.o->setImageFilter(vellum::ImageFilter(filter));
    h.o->setImageResample(filter == VELLUM_FILTER_NEAREST ? vellum::ImageResample::Never
                                                          : vellum::ImageResample::OnZoomOut);
    h.o->paintImage(img, box[0], box[1], box[2], box[3]);
    // `img` and the caller's rows are only good for this call, so no worker may still need them
    // when it returns. The hold also keeps the object valid for the two restoring calls, even if a
    // script deleted it meanwhile.
    h.o->settleDrawing();
    h.o->setImageFilter(filter0);
    h.o->setImageResample(resample0);
}

/// Copies `s` into `out` of `room` bytes; false when it does not fit (out
/// is then "").
bool copyText(const std::string& s, char* out, std::size_t room) {
    // The terminating zero needs a byte too: a `room` of 256 takes at most 255 bytes of text.
    // `room` must be at least 1, since the refusal writes out[0].
    if (s.size() >= room) {
        out[0] = 0;
        return false;
    }
    std::memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

int resolveFont(const char* name, int bold, int italic, VellumFace* out) {
    vellum::FaceFile f = vellum::resolveFace(name, bold != 0, italic != 0);
    std::string family;
    bool b = false, i = false;
    if (!vellum::faceFamily(f, family, b, i)) return 0;
    // A long name is cut at byte 255 at the latest. family[n] is the first byte dropped; while it
    // is a UTF-8 continuation byte the cut would split a character, so it moves back. A two-byte
    // character at bytes 254 and 255 is dropped whole, with n ending at 254.
    if (!copyText(family, out->family, sizeof out->family)) {
        // Cut at a character's start, so that the name stays UTF-8.
        std::size_t n = sizeof out->family - 1;
        while (n > 0 && (static_cast<unsigned char>(family[n]) & 0xC0) == 0x80) --n;
        copyText(family.substr(0, n), out->family, sizeof out->family);
    }
    // Unlike the family name, a path that does not fit is not shortened, since a shortened path
    // would name a different file.
    copyText(f.path, out->file, sizeof out->file);
    out->index = f.index;
    // The face's own style or a synthetic one counts: a regular face that is emboldened has b
    // false and `embolden` true, and reports bold.
    out->bold = b || f.embolden;
    out->italic = i || f.slant;
    return 1;
}

static_assert(int(vellum::LineCap::Butt) == VELLUM_CAP_BUTT && int(vellum::LineCap::Square) == VELLUM_CAP_SQUARE &&
              int(vellum::LineCap::Round) == VELLUM_CAP_ROUND);
static_assert(int(vellum::LineJoin::Miter) == VELLUM_JOIN_MITER && int(vellum::LineJoin::Round) == VELLUM_JOIN_ROUND &&
              int(vellum::LineJoin::Bevel) == VELLUM_JOIN_BEVEL);

// VellumStubs - bands
// ----------------------------------------------------------------------------

VellumDrawing* newBand(VellumDrawing* of, int y0, int y1) {
    Vellum* src = drawing(of);
    Vellum* band = nullptr;
    // The callers see a plain C table, so a failed allocation is turned into a null result here.
    try {
        band = new Vellum();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    band->setDeferredDrawing(false);  // its band is one of several drawn side by side already
    band->setPipeline(src->pipeline());
    band->setExactColors(src->exactColors());
    band->setShaping(src->shaping());
    band->setTextFlip(src->textFlip());
    if (src->antiAliasGamma() != band->antiAliasGamma()) band->setAntiAliasGamma(src->antiAliasGamma());
    // `y1` is exclusive, so neighbouring bands share a bound: 100 rows in four bands are (0, 25),
    // (25, 50), (50, 75) and (75, 100), each row written by one band.
    band->setRowWindow(y0, y1);
    const AggPixmap& t = src->target();
    // The band gets the source's own span, so its liveness check is on the same memory block.
    // Without a live target the band is still returned, but has nothing to draw on.
    if (t.live && t.buffer) band->attachChecked(t.buffer, t.width, t.height, t.stride, src->span());
    return reinterpret_cast<VellumDrawing*>(band);
}

// Deletes directly instead of through retire(), as no ledger or script knows the band. All calls
// on it must have returned, on whichever thread they ran.
void freeBand(VellumDrawing* band) { delete drawing(band); }

unsigned parallelThreads() { return vellum::fast::threadCount(); }

void runParallel(unsigned n, void (*piece)(void* ctx, unsigned i), void* ctx) {
    // The lambda joins the C function and its context into the one callable the pool takes. Pieces
    // may run at the same time with the same `ctx`, so each must write only data of its own, such
    // as one band from newBand.
    vellum::fast::parallelFor(n, [piece, ctx](unsigned i) { piece(ctx, i); });
}

// The entries are matched to the fields of VellumStubs by position alone. Many share a signature,
// such as `lineCap` and `lineJoin`, so swapping two would still compile and call the wrong
// function; keep this list in the header's order.
const VellumStubs table = {
    VELLUM_STUBS_NAME, VELLUM_STUBS_VERSION, sizeof(VellumStubs),
    &useDrawing, &useView,
    &target, &viewRows,
    &dash, vellum::DashPattern::kMaxLengths, &setDash,
    &lineCap, &setLineCap, &lineJoin, &setLineJoin, &fillEvenOdd, &setFillEvenOdd,
    &clipToPath, &resetClip, &hasClipPath,
    &exactColors, &setExactColors,
    &pipeline, &setPipeline,
    &setDamageNotify, &damageNotifyContext, &takeDamage,
    &readColor, &newColorObj, &offlineColors,
    &parseColorName,
    &setFillColor, &setLineColor, &setGradient, &setLineWidth, &setMasterAlpha, &setBlendMode,
    &setPath, &drawPath, &clear, &transformation, &setTransformation,
    &setFont, &textWidth, &fontExtents, &drawText, &setShaping, &shaping, &textExtents,
    &parseSvgPath, &pathBounds, &pathContains, &pathLength,
    &drawImage,
    &resolveFont,
    &setGradientSpread,
    &newBand, &freeBand, &parallelThreads, &runParallel,
};

}  // namespace

// The same static object on every call, so its address stays good as the package's client data.
const VellumStubs& vellum::stubs() { return table; }
