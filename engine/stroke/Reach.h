// Reach: where a stroke can still change pixels. Geometry whose image lies
// whole outside the rasterizer's clip box, by a margin, changes no pixel in
// it: a closed outline there winds zero times around every pixel of the
// box, and the clipper folds it onto the box's edges as cells whose sums
// cancel. Such geometry may be left out (a dash) or drawn with fewer
// points (the points of an arc between two it keeps), and the pixels stay
// the same; so the work of a stroke is bounded by what can reach the target.
#pragma once

#include <cmath>

#include "agg_trans_affine.h"

namespace vellum {

class Reach {
public:
    /// Screen pixels between the box and what counts as far from it: well
    /// beyond the rounding of the clipper's intersections.
    static constexpr double kMargin = 2.0;

    /// The screen box (the rasterizer's clip box) and the matrix from the
    /// stroke's coordinates to the screen.
    void set(const agg::trans_affine& m, double x1, double y1, double x2, double y2) {
        m_ = m;
        x1_ = x1 - kMargin;
        y1_ = y1 - kMargin;
        x2_ = x2 + kMargin;
        y2_ = y2 + kMargin;
    }

    /// Whether the box x1 ... x2, y1 ... y2 of the stroke's coordinates lies
    /// surely far from the screen box: false whenever a number is not finite.
    bool far(double x1, double y1, double x2, double y2) const {
        double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
        double lx = 0, ly = 0, hx = 0, hy = 0;
        for (int i = 0; i < 4; ++i) {
            m_.transform(&xs[i], &ys[i]);
            if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) return false;
            if (i == 0 || xs[i] < lx) lx = xs[i];
            if (i == 0 || xs[i] > hx) hx = xs[i];
            if (i == 0 || ys[i] < ly) ly = ys[i];
            if (i == 0 || ys[i] > hy) hy = ys[i];
        }
        return hx < x1_ || lx > x2_ || hy < y1_ || ly > y2_;
    }

private:
    agg::trans_affine m_;
    double x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};

}  // namespace vellum
