// The drawing library's function table, over its `Vellum` objects and views
#include "vellum/VellumStubs.h"

#include <algorithm>

#include "vellum/Values.h"
#include "vellum/Vellum.h"

namespace {

// VellumStubs - objects
// ----------------------------------------------------------------------------

Vellum* drawing(VellumDrawing* d) { return reinterpret_cast<Vellum*>(d); }
CheckedPixmap* view(VellumView* v) { return static_cast<CheckedPixmap*>(reinterpret_cast<AggPixmap*>(v)); }

void useDrawing(VellumDrawing* d) { drawing(d)->revalidate(); }
void useView(VellumView* v) { view(v)->revalidate(); }

VellumRows rowsOf(const AggPixmap& p) { return {p.buffer, p.firstRow, p.width, p.height, p.stride}; }

int target(VellumDrawing* d, VellumRows* out) {
    Vellum* o = drawing(d);
    const vellum::Target& t = o->target();
    if (!o->targetLive() || !t.buffer) return 0;
    *out = {t.buffer, t.firstRow, t.width, t.height, t.stride};
    return 1;
}

int viewRows(VellumView* v, VellumRows* out) {
    CheckedPixmap* p = view(v);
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
    return unsigned(given.size());
}

void setDash(VellumDrawing* d, const double* lengths, unsigned n, double offset) {
    drawing(d)->setDash(lengths, n, offset);
}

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

int pipeline(VellumDrawing* d) {
    return drawing(d)->pipeline() == vellum::Pipeline::Reference ? VELLUM_PIPELINE_REFERENCE : VELLUM_PIPELINE_FAST;
}
void setPipeline(VellumDrawing* d, int p) {
    drawing(d)->setPipeline(p == VELLUM_PIPELINE_REFERENCE ? vellum::Pipeline::Reference : vellum::Pipeline::Fast);
}

int shaping(VellumDrawing* d) { return drawing(d)->shaping(); }
void setShaping(VellumDrawing* d, int on) { drawing(d)->setShaping(on != 0); }

// VellumStubs - damage
// ----------------------------------------------------------------------------

void setDamageNotify(VellumDrawing* d, VellumDamageNotify fn, void* ctx) {
    drawing(d)->pixelWatch().setDamageNotify(fn, ctx);
}
void* damageNotifyContext(VellumDrawing* d) { return drawing(d)->pixelWatch().damageNotifyContext(); }
VellumDamage takeDamage(VellumDrawing* d) {
    vellum::Damage b = drawing(d)->pixelWatch().takeDamage();
    return {b.x1, b.y1, b.x2, b.y2};
}

// VellumStubs - colours
// ----------------------------------------------------------------------------

int readColor(Tcl_Interp* interp, Tcl_Obj* o, VellumColor* out, const char** why) {
    vellum::Color c;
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
    if (set == 1) Tcl_SetAssocData(interp, frame::kOfflineColorsKey, nullptr, reinterpret_cast<ClientData>(1));
    else if (set == 0) Tcl_DeleteAssocData(interp, frame::kOfflineColorsKey);
    return Tcl_GetAssocData(interp, frame::kOfflineColorsKey, nullptr) != nullptr;
}

static_assert(int(vellum::LineCap::Butt) == VELLUM_CAP_BUTT && int(vellum::LineCap::Square) == VELLUM_CAP_SQUARE &&
              int(vellum::LineCap::Round) == VELLUM_CAP_ROUND);
static_assert(int(vellum::LineJoin::Miter) == VELLUM_JOIN_MITER && int(vellum::LineJoin::Round) == VELLUM_JOIN_ROUND &&
              int(vellum::LineJoin::Bevel) == VELLUM_JOIN_BEVEL);

const VellumStubs table = {
    VELLUM_STUBS_NAME, VELLUM_STUBS_VERSION, sizeof(VellumStubs),
    &useDrawing, &useView,
    &target, &viewRows,
    &dash, vellum::DashPattern::kMaxLengths, &setDash,
    &lineCap, &setLineCap, &lineJoin, &setLineJoin, &fillEvenOdd, &setFillEvenOdd,
    &clipToPath, &resetClip, &hasClipPath,
    &exactColors, &setExactColors,
    &pipeline, &setPipeline,
    &shaping, &setShaping,
    &setDamageNotify, &damageNotifyContext, &takeDamage,
    &readColor, &newColorObj, &offlineColors,
};

}  // namespace

const VellumStubs& vellum::stubs() { return table; }
