// Mapped gradient spans: the table index of each pixel computed in floating
// point from its centre in gradient space, for the gradients the integer
// spans do not draw: conic sweeps, radial gradients with a focal point, and
// any gradient that repeats or reflects beyond its ends. Both pipelines draw
// them with this one generator, so they give the same pixels.
#pragma once

#include <cmath>

#include "engine/AggKit.h"

namespace vellum {

/// The gradient value t of a point (x, y) in gradient space, before the
/// spread: the distance along the axis over its length (linear), the
/// distance from the focal point over that of the circle along the same ray
/// (radial; the centre's distance when the focus is the centre), or the
/// part of a full turn clockwise on a y-down screen from the positive x
/// axis, in [0, 1) (conic). AGG's gradient_conic mirrors its sweep about the
/// x axis; the sweep here runs once around.
inline double mappedValue(const AggKit::Paint& p, double x, double y) {
    constexpr double kTurn = 6.283185307179586;
    switch (p.form) {
        case GradientForm::Linear: return x / p.d2;
        case GradientForm::Radial: {
            // The ray from the focus F through the point meets the circle at
            // F + s d with |F + s d| = r: t = 1 / s.
            double dx = x - p.fx, dy = y - p.fy;
            double dd = dx * dx + dy * dy;
            if (dd == 0.0) return 0.0;
            double fd = p.fx * dx + p.fy * dy;
            double ff = p.fx * p.fx + p.fy * p.fy;
            double r2 = p.d2 * p.d2;
            double root = std::sqrt(std::fmax(0.0, fd * fd + dd * (r2 - ff)));
            double den = root - fd;
            return den > 0.0 ? dd / den : 0.0;
        }
        case GradientForm::Conic: {
            double a = std::atan2(y, x) / kTurn;
            return a < 0.0 ? a + 1.0 : a;
        }
    }
    return 0.0;
}

/// t after the spread: pad clamps to [0, 1], repeat takes its fraction,
/// reflect runs back and forth over [0, 1].
inline double spreadValue(GradientSpread s, double t) {
    if (!(t == t)) return 0.0;
    switch (s) {
        case GradientSpread::Pad: return t;
        case GradientSpread::Repeat: return t - std::floor(t);
        case GradientSpread::Reflect: {
            double u = t - 2.0 * std::floor(t / 2.0);
            return u > 1.0 ? 2.0 - u : u;
        }
    }
    return t;
}

/// The table entry of t: floor(t * 256), clamped to 0 ... 255 (as the
/// linear and radial spans index their tables).
inline unsigned mappedIndex(double t) {
    double v = t * 256.0;
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return unsigned(v);
}

/// A span generator (AGG's prepare and generate) of a mapped gradient.
class MappedGradientSpans {
public:
    explicit MappedGradientSpans(const AggKit::Paint& p) : paint_(p) {}
    void prepare() {}
    void generate(agg::rgba8* span, int x, int y, unsigned len) {
        // The pixel centres run along a line in gradient space.
        double ax = x + 0.5, ay = y + 0.5, bx = ax + 1.0, by = ay;
        paint_.matrix.transform(&ax, &ay);
        paint_.matrix.transform(&bx, &by);
        double sx = bx - ax, sy = by - ay;
        for (unsigned i = 0; i < len; ++i) {
            double gx = ax + sx * double(i), gy = ay + sy * double(i);
            span[i] = paint_.table[mappedIndex(spreadValue(paint_.spread, mappedValue(paint_, gx, gy)))];
        }
    }

private:
    const AggKit::Paint& paint_;
};

}  // namespace vellum
