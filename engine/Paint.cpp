// AggKit - Paint: solid colours and gradients
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/AggKit.h"
#include "engine/simd/GradientKernel.h"

namespace vellum {

namespace {

agg::rgba8 bytes(Color c) { return agg::rgba8(c.r, c.g, c.b, c.a); }

/// The gradient blend of the Color bytes as they are (AGG's rgba8 gradient:
/// weight floor(t * 255 + 0.5), every channel lerped), then converted.
agg::rgba8 blendConverted(Color a, Color b, double t, bool exact) {
    agg::rgba8 m = bytes(a).gradient(bytes(b), t);
    return toPaint(Color{m.r, m.g, m.b, m.a}, exact);
}

/// The two-colour table: c1 before the ramp, c2 after it, the ramp over
/// entries s to e - 1 with s = 128 - m, e = 128 + m (at least s + 1) and
/// m = trunc(profile * n). Every entry is computed from its own index, so a
/// ramp that reaches beyond the table is clipped to its 256 entries. Ramp
/// entry i is blendConverted(c1, c2, (i - s) / (e - s)), written out: the
/// weight floor(t * 255 + 0.5), each channel lerped as rgba8 does, then
/// converted. `fast` lets the fast paths' kernel compute the ramp.
void twoColorTable(agg::rgba8* table, Color c1, Color c2, double profile, int n, bool exact, bool fast) {
    double mm = std::trunc(profile * n);
    if (!(mm == mm)) mm = 0.0;
    mm = std::fmax(-1e6, std::fmin(1e6, mm));
    int m = int(mm);
    int s = 128 - m, e = 128 + m;
    if (e <= s) e = s + 1;
    double k = 1.0 / (e - s);
    agg::rgba8 first = toPaint(c1, exact), last = toPaint(c2, exact);
    int rampFrom = std::clamp(s, 0, 256), rampTo = std::clamp(e, 0, 256);
    for (int i = 0; i < rampFrom; ++i) table[i] = first;
    // The ramp eight entries a step through the fast paths' kernel where
    // the processor has one; else (and on the reference pipeline) entry by
    // entry, where rgba8's lerp(p, q, w) is round(p * (255 - w) + q * w)
    // with round(v) = ((v + 128) + ((v + 128) >> 8)) >> 8, the sums kept to
    // 16 bits as the kernel's lanes keep them.
    const fast::GradientKernels* kernels = fast ? fast::gradientKernels() : nullptr;
    if (kernels) {
        kernels->ramp(table, rampFrom, rampTo, s, k, bytes(c1), bytes(c2), exact ? nullptr : fast::linearTable32());
        rampFrom = rampTo;
    }
    const std::uint8_t* linear = srgbToLinearTable();
    const unsigned p[4] = {c1.r, c1.g, c1.b, c1.a}, q[4] = {c2.r, c2.g, c2.b, c2.a};
    for (int i = rampFrom; i < rampTo; ++i) {
        double t = (i - s) * k;
        unsigned w = agg::rgba8::value_type(agg::uround(t * double(agg::rgba8::base_mask)));
        agg::int8u v[4];
        for (int c = 0; c < 4; ++c) {
            unsigned x = (p[c] * (255 - w) + q[c] * w + 128) & 0xFFFFu;
            v[c] = agg::int8u((x + (x >> 8)) >> 8);
        }
        table[i] = exact ? agg::rgba8(v[0], v[1], v[2], v[3]) : agg::rgba8(linear[v[0]], linear[v[1]], linear[v[2]], v[3]);
    }
    for (int i = rampTo; i < 256; ++i) table[i] = last;
}

/// The three-colour table: c1 to c2 over entries 0 ... 127, c2 to c3 over
/// 128 ... 255.
void threeColorTable(agg::rgba8* table, Color c1, Color c2, Color c3, bool exact) {
    for (int i = 0; i < 128; ++i) table[i] = blendConverted(c1, c2, i / 127.0, exact);
    for (int i = 128; i < 256; ++i) table[i] = blendConverted(c2, c3, (i - 128) / 127.0, exact);
}

constexpr Color kOpaqueBlack{0, 0, 0, 255};
constexpr int kFillSteps = 127;
constexpr int kLineSteps = 128;

/// Whether the side's table was built from `s` already; else records `s`
/// as its source, for the table about to be built.
bool keepsTable(AggKit::Paint& p, const AggKit::Paint::TableSource& s) {
    if (s == p.source) return true;
    p.source = s;
    return false;
}

}  // namespace

void AggKit::setFillColor(Color c) {
    fill_.color = c;
    fill_.kind = PaintKind::Solid;
}

void AggKit::setLineColor(Color c) {
    line_.color = c;
    line_.kind = PaintKind::Solid;
}

// Linear geometry: gradient space is world space turned so that its x axis
// runs from (x1, y1) towards (x2, y2); the matrix maps screen pixels into it
// with the transformation in force now.
void AggKit::linearGeometry(Paint& p, double x1, double y1, double x2, double y2) {
    p.matrix.reset();
    p.matrix *= agg::trans_affine_rotation(std::atan2(y2 - y1, x2 - x1));
    p.matrix *= agg::trans_affine_translation(x1, y1);
    p.matrix *= mtx_;
    p.matrix.invert();
    p.d1 = 0.0;
    p.d2 = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

// Radial geometry: a circle in screen space around the transformed centre.
void AggKit::radialGeometry(Paint& p, double x, double y, double r) {
    p.d2 = worldToScreenDistance(r);
    worldToScreen(x, y);
    p.matrix = agg::trans_affine_translation(-x, -y);
    p.d1 = 0.0;
}

void AggKit::setLinearGradient(Paint& p, int steps, double x1, double y1, double x2, double y2, Color c1,
                               Color c2, double profile) {
    if (!keepsTable(p, {c1, c2, Color{}, profile, steps, exactColors_}))
        twoColorTable(p.table, c1, c2, profile, steps, exactColors_, fastPaths());
    linearGeometry(p, x1, y1, x2, y2);
    p.kind = PaintKind::Linear;
    p.color = kOpaqueBlack;
}

void AggKit::setRadialGradient(Paint& p, int steps, double x, double y, double r, Color c1, Color c2,
                               double profile) {
    if (!keepsTable(p, {c1, c2, Color{}, profile, steps, exactColors_}))
        twoColorTable(p.table, c1, c2, profile, steps, exactColors_, fastPaths());
    radialGeometry(p, x, y, r);
    p.kind = PaintKind::Radial;
    p.color = kOpaqueBlack;
}

void AggKit::setRadialGradient(Paint& p, double x, double y, double r, Color c1, Color c2, Color c3) {
    if (!keepsTable(p, {c1, c2, c3, 0.0, 0, exactColors_})) threeColorTable(p.table, c1, c2, c3, exactColors_);
    radialGeometry(p, x, y, r);
    p.kind = PaintKind::Radial;
    p.color = kOpaqueBlack;
}

void AggKit::setGradientTable(Paint& p, PaintKind kind, const double* g, const Color* colors) {
    if (kind == PaintKind::Linear) linearGeometry(p, g[0], g[1], g[2], g[3]);
    else if (kind == PaintKind::Radial) radialGeometry(p, g[0], g[1], g[2]);
    else return;
    for (int i = 0; i < 256; ++i) p.table[i] = toPaint(colors[i], exactColors_);
    p.source = Paint::TableSource{};
    p.source.steps = -2;  // built from no two- or three-colour source
    p.kind = kind;
    p.color = kOpaqueBlack;
}

void AggKit::setMappedGradient(Paint& p, GradientForm form, GradientSpread spread, const double* g,
                               const Color* colors) {
    p.fx = p.fy = 0.0;
    if (form == GradientForm::Linear) {
        linearGeometry(p, g[0], g[1], g[2], g[3]);
    } else if (form == GradientForm::Radial) {
        radialGeometry(p, g[0], g[1], g[2]);
        // The focus relative to the centre, both through the transformation;
        // one on or beyond the circle (or not a number) is moved inside it.
        double cx = g[0], cy = g[1], fx = g[3], fy = g[4];
        worldToScreen(cx, cy);
        worldToScreen(fx, fy);
        fx -= cx;
        fy -= cy;
        double r = p.d2, d = std::hypot(fx, fy);
        if (!std::isfinite(d) || !(r > 0.0) || !std::isfinite(r)) {
            fx = fy = 0.0;
        } else if (d >= r * (1.0 - 1e-6)) {
            // On the circle within the rounding of the distance conversion, or beyond.
            fx *= 0.99 * r / d;
            fy *= 0.99 * r / d;
        }
        p.fx = fx;
        p.fy = fy;
    } else if (form == GradientForm::Conic) {
        // Gradient space: world space turned by the start angle about the centre.
        p.matrix.reset();
        p.matrix *= agg::trans_affine_rotation(g[2] * agg::pi / 180.0);
        p.matrix *= agg::trans_affine_translation(g[0], g[1]);
        p.matrix *= mtx_;
        p.matrix.invert();
        p.d1 = 0.0;
        p.d2 = 1.0;
    } else {
        return;
    }
    for (int i = 0; i < 256; ++i) p.table[i] = toPaint(colors[i], exactColors_);
    p.source = Paint::TableSource{};
    p.source.steps = -2;  // built from no two- or three-colour source
    p.kind = PaintKind::Mapped;
    p.form = form;
    p.spread = spread == GradientSpread::Repeat || spread == GradientSpread::Reflect ? spread : GradientSpread::Pad;
    p.color = kOpaqueBlack;
}

void AggKit::fillMappedGradient(GradientForm form, GradientSpread spread, const double* geometry, const Color* colors) {
    setMappedGradient(fill_, form, spread, geometry, colors);
}
void AggKit::lineMappedGradient(GradientForm form, GradientSpread spread, const double* geometry, const Color* colors) {
    setMappedGradient(line_, form, spread, geometry, colors);
}

void AggKit::fillGradientTable(PaintKind kind, const double* geometry, const Color* colors) {
    setGradientTable(fill_, kind, geometry, colors);
}
void AggKit::lineGradientTable(PaintKind kind, const double* geometry, const Color* colors) {
    setGradientTable(line_, kind, geometry, colors);
}

void AggKit::fillLinearGradient(double x1, double y1, double x2, double y2, Color c1, Color c2, double profile) {
    setLinearGradient(fill_, kFillSteps, x1, y1, x2, y2, c1, c2, profile);
}
void AggKit::lineLinearGradient(double x1, double y1, double x2, double y2, Color c1, Color c2, double profile) {
    setLinearGradient(line_, kLineSteps, x1, y1, x2, y2, c1, c2, profile);
}
void AggKit::fillRadialGradient(double x, double y, double r, Color c1, Color c2, double profile) {
    setRadialGradient(fill_, kFillSteps, x, y, r, c1, c2, profile);
}
void AggKit::fillRadialGradient(double x, double y, double r, Color c1, Color c2, Color c3) {
    setRadialGradient(fill_, x, y, r, c1, c2, c3);
}
void AggKit::fillRadialGradient(double x, double y, double r) { radialGeometry(fill_, x, y, r); }
void AggKit::lineRadialGradient(double x, double y, double r, Color c1, Color c2, double profile) {
    setRadialGradient(line_, kLineSteps, x, y, r, c1, c2, profile);
}
void AggKit::lineRadialGradient(double x, double y, double r, Color c1, Color c2, Color c3) {
    setRadialGradient(line_, x, y, r, c1, c2, c3);
}
void AggKit::lineRadialGradient(double x, double y, double r) { radialGeometry(line_, x, y, r); }

}  // namespace vellum
