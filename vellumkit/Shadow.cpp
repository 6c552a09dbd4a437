// The companion package - drop shadows
//
// A shadowed drawing is drawn twice: first by the interpreter's shadow
// object into a transparent layer, moved by the shadow's offset, then, once
// that layer is blurred, tinted and blended onto the surface through its
// clip, by the surface's own object as usual. The layer is larger than the
// surface by the blur's reach on every side, so that a shape just outside
// the surface still casts its blurred edge onto it.
#include "vellumkit/Shadow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "binding/FreshMemory.h"
#include "binding/PointerString.h"
#include "vellumkit/Blur.h"
#include "vellumkit/CanvasOptions.h"

namespace kit {

// Shadow - the -shadow value
// ----------------------------------------------------------------------------

bool shadowValue(Tcl_Interp* interp, Tcl_Obj* o, Shadow& out) {
    int n;
    Tcl_Obj** e;
    if (Tcl_ListObjGetElements(nullptr, o, &n, &e) != TCL_OK || (n != 0 && n != 4)) {
        fail(interp, Tcl_ObjPrintf("bad shadow \"%s\": must be a list {dx dy blur colour} or {}", Tcl_GetString(o)),
             {"VALUE"});
        return false;
    }
    Shadow sh;
    if (n == 4) {
        if (!numberValue(interp, e[0], -HUGE_VAL, HUGE_VAL, sh.dx) || !numberValue(interp, e[1], -HUGE_VAL, HUGE_VAL, sh.dy) ||
            !numberValue(interp, e[2], 0.0, kMaxShadowBlur, sh.blur) || !readColour(interp, e[3], sh.color))
            return false;
        // An offset beyond any surface casts nothing onto it.
        sh.dx = std::max(-1e6, std::min(1e6, sh.dx));
        sh.dy = std::max(-1e6, std::min(1e6, sh.dy));
        sh.on = true;
    }
    out = sh;
    return true;
}

// Shadow - the interpreter's layer and shadow object
// ----------------------------------------------------------------------------

namespace {

constexpr const char* kLayerKey = "vellumkit-shadow-layer";
/// At most 2^28 pixels (1 GiB) in a layer, as in a surface; a layer of
/// more than 2^24 pixels (64 MiB) is given back once its shadow is cast.
constexpr std::uint64_t kMaxLayerPixels = std::uint64_t(1) << 28;
constexpr std::uint64_t kKeptLayerBytes = std::uint64_t(4) << 24;

struct Layer {
    Tcl_Obj* agg = nullptr;           ///< the shadow object's command name
    VellumDrawing* object = nullptr;  ///< checked against the ledger on each use
    std::uint8_t* pixels = nullptr;
    std::uint64_t bytes = 0;          ///< allocated
    unsigned width = 0, height = 0;   ///< of the shadow under way
    int margin = 0;
    /// The pixels a shadow left non-zero (inclusive; x1 > x2 for none), in
    /// the rows of width x height: the only ones the next one of that size
    /// clears. A layer of another size is cleared whole.
    int dx1 = 1, dy1 = 1, dx2 = 0, dy2 = 0;
    bool whole = true;
};

int stillOurs(void* ctx, std::uintptr_t base, std::uint64_t size) {
    auto* l = static_cast<Layer*>(ctx);
    return reinterpret_cast<std::uintptr_t>(l->pixels) == base && size <= l->bytes;
}

void deleteLayer(ClientData cd, Tcl_Interp* interp) {
    auto* l = static_cast<Layer*>(cd);
    if (l->agg) {
        if (!Tcl_InterpDeleted(interp) && l->object && frame::ledgerLive(l->object, drawingType()))
            if (Tcl_Command c = Tcl_GetCommandFromObj(interp, l->agg)) Tcl_DeleteCommandFromToken(interp, c);
        Tcl_DecrRefCount(l->agg);
    }
    if (l->pixels) {
        frame::ledgerLeave(l->pixels, frame::bufferType(), frame::LedgerBorrowed);
        frame::freshRelease(l->pixels);
    }
    delete l;
}

Layer* layerOf(Tcl_Interp* interp) {
    auto* l = static_cast<Layer*>(Tcl_GetAssocData(interp, kLayerKey, nullptr));
    if (!l) {
        l = new Layer();
        Tcl_SetAssocData(interp, kLayerKey, &deleteLayer, l);
    }
    return l;
}

/// The shadow object, made when there is none (or a script deleted it).
VellumDrawing* shadowObject(Tcl_Interp* interp, Layer* l) {
    if (l->object && frame::ledgerLive(l->object, drawingType())) {
        api().useDrawing(l->object);
        return l->object;
    }
    l->object = nullptr;
    if (l->agg) Tcl_DecrRefCount(l->agg);
    l->agg = nullptr;
    if (evalWords(interp, {Tcl_NewStringObj("::Agg::Agg", -1)}) != TCL_OK) return nullptr;
    Tcl_Obj* made = Tcl_GetObjResult(interp);
    void* p = nullptr;
    if (!names(interp, made, drawingType(), &p) || !p || !frame::ledgerLive(p, drawingType())) return nullptr;
    l->agg = made;
    Tcl_IncrRefCount(made);
    l->object = static_cast<VellumDrawing*>(p);
    api().setExactColors(l->object, 1);
    Tcl_ResetResult(interp);
    evalWords(interp, {l->agg, Tcl_NewStringObj("configure", -1), Tcl_NewStringObj("-textflip", -1), Tcl_NewIntObj(1)});
    Tcl_ResetResult(interp);
    return l->object;
}

}  // namespace

// Shadow - drawing
// ----------------------------------------------------------------------------

VellumDrawing* beginShadow(Tcl_Interp* interp, const Shadow& sh, int width, int height, const double* matrix,
                           VellumDrawing* like) {
    Layer* l = layerOf(interp);
    // Three deviations hold all but a trace of the Gaussian; the blur's
    // boxes reach less far.
    int m = sh.blur > 0 ? int(std::ceil(1.5 * sh.blur)) + 1 : 0;
    std::uint64_t w = std::uint64_t(width) + 2 * std::uint64_t(m), h = std::uint64_t(height) + 2 * std::uint64_t(m);
    if (w * h > kMaxLayerPixels) {
        fail(interp,
             Tcl_ObjPrintf("a shadow layer of %llu x %llu pixels is too large", (unsigned long long)w,
                           (unsigned long long)h),
             {"SURFACE", "TOOLARGE"});
        return nullptr;
    }
    std::uint64_t need = std::max<std::uint64_t>(4, 4 * w * h);
    if (need > l->bytes) {
        auto* nb = static_cast<std::uint8_t*>(frame::freshAllocate(need));
        if (!nb) {
            fail(interp, "not enough memory for the shadow", {"SURFACE", "NOMEMORY"});
            return nullptr;
        }
        if (l->pixels) {
            frame::ledgerLeave(l->pixels, frame::bufferType(), frame::LedgerBorrowed);
            frame::freshRelease(l->pixels);
        }
        l->pixels = nb;
        l->bytes = need;
        l->whole = true;
        frame::ledgerEnter(nb, need, frame::bufferType(), frame::LedgerBorrowed, &stillOurs, l);
    }
    if (l->whole || w != l->width || h != l->height) {
        std::memset(l->pixels, 0, std::size_t(4 * w * h));
    } else {
        for (int y = l->dy1; y <= l->dy2; ++y)
            std::memset(l->pixels + 4 * (std::size_t(y) * w + std::size_t(l->dx1)), 0, 4 * std::size_t(l->dx2 - l->dx1 + 1));
    }
    // Until endShadow says what this shadow wrote, the layer holds it anywhere.
    l->whole = true;
    // The shadow object attached to the layer; one whose command a script
    // renamed is left to that command, and a new one made.
    VellumDrawing* o = nullptr;
    int code = TCL_ERROR;
    for (int attempt = 0; attempt < 2 && code != TCL_OK; ++attempt) {
        if (attempt) {
            Tcl_DecrRefCount(l->agg);
            l->agg = nullptr;
            l->object = nullptr;
        }
        if (!(o = shadowObject(interp, l))) break;
        code = attachRows(interp, l->agg, l->pixels, int(w), int(h));
        // No script runs while a shadow draws: one a script set on this
        // object (found among the commands) is replaced by the empty one.
        if (code == TCL_OK)
            code = evalWords(interp, {l->agg, Tcl_NewStringObj("setUpdateScript", -1), Tcl_NewObj()});
        Tcl_ResetResult(interp);
    }
    if (code != TCL_OK || !o || !(o = shadowObject(interp, l))) {
        fail(interp, "cannot make the drawing object of shadows", {"SURFACE", "OBJECT"});
        return nullptr;
    }
    const VellumStubs& t = api();
    t.takeDamage(o);  // from here on: what the shadow draws
    t.setPipeline(o, t.pipeline(like));
    t.setShaping(o, t.shaping(like));
    t.resetClip(o);
    // The surface's matrix, then the offset and the margin in device space.
    double mm[6];
    std::copy(matrix, matrix + 6, mm);
    mm[4] += sh.dx + m;
    mm[5] += sh.dy + m;
    t.setTransformation(o, mm);
    l->width = unsigned(w);
    l->height = unsigned(h);
    l->margin = m;
    return o;
}

namespace {

/// Gives back a large layer's memory (the shadow object, attached to it,
/// then draws nothing until it is attached anew).
struct LayerTrim {
    Layer* l;
    ~LayerTrim() {
        if (!l->pixels || l->bytes <= kKeptLayerBytes) return;
        frame::ledgerLeave(l->pixels, frame::bufferType(), frame::LedgerBorrowed);
        frame::freshRelease(l->pixels);
        l->pixels = nullptr;
        l->bytes = 0;
        l->whole = true;
    }
};

}  // namespace

bool endShadow(Tcl_Interp* interp, const Shadow& sh, VellumDrawing* target) {
    Layer* l = layerOf(interp);
    LayerTrim trim{l};
    if (!l->pixels || l->width == 0 || l->height == 0) return true;
    const int stride = int(4 * l->width);
    // The box of what was drawn (the shadow object's damage; the whole
    // layer when the object is gone), widened by the blur's reach.
    int x1 = 0, y1 = 0, x2 = int(l->width) - 1, y2 = int(l->height) - 1;
    if (l->object && frame::ledgerLive(l->object, drawingType())) {
        VellumDamage d = api().takeDamage(l->object);
        if (d.x1 > d.x2 || d.y1 > d.y2) {
            // Nothing drawn: the layer is as clear as it was made.
            l->whole = false;
            l->dx1 = l->dy1 = 1;
            l->dx2 = l->dy2 = 0;
            return true;
        }
        x1 = d.x1, y1 = d.y1, x2 = d.x2, y2 = d.y2;
    }
    const int m = l->margin;
    x1 = std::max(0, x1 - m), y1 = std::max(0, y1 - m);
    x2 = std::min(int(l->width) - 1, x2 + m), y2 = std::min(int(l->height) - 1, y2 + m);
    l->whole = false;
    l->dx1 = x1, l->dy1 = y1, l->dx2 = x2, l->dy2 = y2;
    if (x1 > x2 || y1 > y2) return true;
    unsigned w = unsigned(x2 - x1 + 1), h = unsigned(y2 - y1 + 1);
    std::uint8_t* first = l->pixels + std::size_t(y1) * stride + 4 * std::size_t(x1);
    if (sh.blur > 0 && !blurPixels(first, w, h, stride, sh.blur / 2)) {
        fail(interp, "not enough memory to blur the shadow", {"SURFACE", "NOMEMORY"});
        return false;
    }
    // The drawing's alpha, times the colour's, in the colour (premultiplied BGRA).
    const VellumColor c = sh.color;
    for (unsigned y = 0; y < h; ++y) {
        std::uint8_t* p = first + std::size_t(y) * stride;
        for (unsigned x = 0; x < w; ++x, p += 4) {
            unsigned a = (p[3] * unsigned(c.a) + 127) / 255;
            p[0] = std::uint8_t((c.b * a + 127) / 255);
            p[1] = std::uint8_t((c.g * a + 127) / 255);
            p[2] = std::uint8_t((c.r * a + 127) / 255);
            p[3] = std::uint8_t(a);
        }
    }
    // Onto the surface at identity, source over, through its clip; the
    // target's matrix back unless the change notification took the object.
    const VellumStubs& t = api();
    double matrix[6];
    t.transformation(target, matrix);
    static const double identity[6] = {1, 0, 0, 1, 0, 0};
    t.setTransformation(target, identity);
    t.setBlendMode(target, 24);  // plain alpha blending
    t.setMasterAlpha(target, 1.0);
    VellumRows rows{first, first, w, h, stride};
    const double box[4] = {double(x1 - m), double(y1 - m), double(x1 - m) + w, double(y1 - m) + h};
    t.drawImage(target, &rows, VELLUM_FILTER_NEAREST, box);
    if (frame::ledgerLive(target, drawingType())) t.setTransformation(target, matrix);
    return true;
}

}  // namespace kit
