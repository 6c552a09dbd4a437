// AggKit - Transform
//
// The world-to-screen matrix M, its composition, the point and length
// conversions, the clip-box hit test, and the approximation scales that
// follow M so that curves and round joins stay smooth under magnification.
#include <cmath>

#include "agg_trans_viewport.h"
#include "engine/AggKit.h"

namespace vellum {

namespace {

constexpr double kPi = 3.141592653589793;
/// 1/sqrt(2) as the distance conversions have always used it.
constexpr double kHalfSqrt2 = 0.7071068;
/// Approximation scales beyond this flatten no visibly better, and an
/// infinite one would make the stroker's arc step zero.
constexpr double kMaxApproximationScale = 1e6;

/// Alignment and aspect of each ViewportOption value 1 to 9 (0 stretches).
struct Alignment {
    double x, y;
};
constexpr Alignment kAlignments[10] = {{0, 0},   {0, 0},   {0.5, 0}, {1, 0},   {0, 0.5},
                                       {0.5, 0.5}, {1, 0.5}, {0, 1},   {0.5, 1}, {1, 1}};

/// Truncates toward zero into the int range; NaN gives 0.
int truncateToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

}  // namespace

void AggKit::worldToScreen(double& x, double& y) const { mtx_.transform(&x, &y); }

void AggKit::screenToWorld(double& x, double& y) const {
    double d = 1.0 / (mtx_.sx * mtx_.sy - mtx_.shy * mtx_.shx);
    double a = (x - mtx_.tx) * d;
    double b = (y - mtx_.ty) * d;
    x = a * mtx_.sy - b * mtx_.shx;
    y = b * mtx_.sx - a * mtx_.shy;
}

double AggKit::worldToScreenDistance(double v) const {
    double x1 = 0, y1 = 0, x2 = v, y2 = v;
    worldToScreen(x1, y1);
    worldToScreen(x2, y2);
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)) * kHalfSqrt2;
}

double AggKit::screenToWorldDistance(double v) const {
    double x1 = 0, y1 = 0, x2 = v, y2 = v;
    screenToWorld(x1, y1);
    screenToWorld(x2, y2);
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)) * kHalfSqrt2;
}

bool AggKit::inBox(double worldX, double worldY) const {
    worldToScreen(worldX, worldY);
    int xi = truncateToInt(worldX), yi = truncateToInt(worldY);
    // The plain renderer holds the integer clip rectangle (ordered, inside
    // the target; inverted when empty).
    return rbPlain_.inbox(xi, yi);
}

void AggKit::resetTransformations() {
    mtx_.reset();
    updateApproximationScales();
}

void AggKit::rotate(double degrees) { mtx_.premultiply(agg::trans_affine_rotation(degrees * kPi / 180.0)); }

void AggKit::scale(double sx, double sy) {
    mtx_.premultiply(agg::trans_affine_scaling(sx, sy));
    updateApproximationScales();
}

void AggKit::skew(double sx, double sy) { mtx_.premultiply(agg::trans_affine(1.0, std::tan(sy), std::tan(sx), 1.0, 0.0, 0.0)); }

void AggKit::translate(double x, double y) { mtx_.premultiply(agg::trans_affine_translation(x, y)); }

void AggKit::viewport(double worldX1, double worldY1, double worldX2, double worldY2, double screenX1,
                      double screenY1, double screenX2, double screenY2, ViewportOption opt) {
    agg::trans_viewport vp;
    int o = static_cast<int>(opt);
    if (o == 0) vp.preserve_aspect_ratio(0.0, 0.0, agg::aspect_ratio_stretch);
    else if (o >= 1 && o <= 9) vp.preserve_aspect_ratio(kAlignments[o].x, kAlignments[o].y, agg::aspect_ratio_meet);
    vp.world_viewport(worldX1, worldY1, worldX2, worldY2);
    vp.device_viewport(screenX1, screenY1, screenX2, screenY2);
    mtx_.multiply(vp.to_affine());
    updateApproximationScales();
}

Transformations AggKit::transformations() const {
    return {mtx_.sx, mtx_.shy, mtx_.shx, mtx_.sy, mtx_.tx, mtx_.ty};
}

void AggKit::setTransformations(Transformations t) {
    mtx_ = agg::trans_affine(t.sx, t.shy, t.shx, t.sy, t.tx, t.ty);
    updateApproximationScales();
}

void AggKit::updateApproximationScales() {
    double s = 2.0 * worldToScreenDistance(1.0);
    // A singular or non-finite M gives 0, infinity or NaN: keep the scale
    // a finite number that AGG's flatteners can divide by.
    if (!(s >= 0.0)) s = 1.0;
    if (s > kMaxApproximationScale) s = kMaxApproximationScale;
    curve_.approximation_scale(s);
    stroke_.approximation_scale(s);
}

}  // namespace vellum
