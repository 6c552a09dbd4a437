// Gradient spans for whole runs at once: the same colours as the engine's
// reference gradient span (AGG's linear interpolator and gradient span,
// widened to 64 bits), eight pixels a step through the gradient kernels
// where the span's numbers fit 32-bit lanes, else pixel by pixel with the
// table index found without a division.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "agg_math.h"

#include "engine/AggKit.h"
#include "engine/simd/GradientKernel.h"

namespace vellum::fast {

template <bool Radial>
class GradientSpans {
public:
    explicit GradientSpans(const AggKit::Paint& p) : paint_(p), d1_(rounded(16.0 * p.d1, kD)), d2_(rounded(16.0 * p.d2, kD)) {
        dd_ = d2_ - d1_;
        if (dd_ < 1) dd_ = 1;
        top_ = dd_ * 256;
        inverse_ = 1.0 / double(dd_);
        lanes_ = gradientIndex(d1_, dd_, lanes_index_);
    }
    void prepare() {}

    void generate(agg::rgba8* span, int x, int y, unsigned len) {
        // The span's two ends mapped into gradient space, in 1/256, and a
        // forward-adjusted step between them for each coordinate.
        double ax = x + 0.5, ay = y + 0.5, bx = ax + len, by = ay;
        paint_.matrix.transform(&ax, &ay);
        paint_.matrix.transform(&bx, &by);
        std::int64_t x1 = rounded(ax * 256.0, kC), x2 = rounded(bx * 256.0, kC);
        std::int64_t y1 = rounded(ay * 256.0, kC), y2 = rounded(by * 256.0, kC);
        if (kernels_ && lanes_ && generateLanes(span, len, x1, x2, y1, y2)) return;
        const agg::rgba8* table = paint_.table;
        Dda64 sx(x1, x2, len);
        Dda64 sy(y1, y2, len);
        for (unsigned i = 0; i < len; ++i) {
            std::int64_t gx = sx.value >> 4;
            std::int64_t t = gx;
            if constexpr (Radial) t = distance(gx, sy.value >> 4);
            span[i] = table[index(t)];
            sx.step();
            if constexpr (Radial) sy.step();
        }
    }

private:
    static constexpr double kC = 17179869184.0;  // 2^34: coordinates in 1/256
    static constexpr double kD = 1099511627776.0;  // 2^40: distances in 1/16

    /// Half away from zero, clamped to +-limit; NaN gives 0.
    static std::int64_t rounded(double v, double limit) {
        if (!(v == v)) return 0;
        v = v < -limit ? -limit : (v > limit ? limit : v);
        return std::int64_t(v < 0.0 ? v - 0.5 : v + 0.5);
    }

    /// The span through the kernels when its numbers fit their lanes.
    bool generateLanes(agg::rgba8* span, unsigned len, std::int64_t x1, std::int64_t x2, std::int64_t y1,
                       std::int64_t y2) {
        DdaLanes lx;
        if (!ddaLanes(x1, x2, len, lx, divX_, kernels_->lanes)) return false;
        if constexpr (Radial) {
            // gx^2 + gy^2 at most 2^30 along the span: the values of each
            // interpolator lie between its ends, and |v >> 4| is at most
            // (|v| >> 4) + 1.
            std::int64_t gx = (std::max(std::llabs(x1), std::llabs(x2)) >> 4) + 1;
            std::int64_t gy = (std::max(std::llabs(y1), std::llabs(y2)) >> 4) + 1;
            DdaLanes ly;
            if (gx * gx + gy * gy > (std::int64_t(1) << 30) || !ddaLanes(y1, y2, len, ly, divY_, kernels_->lanes))
                return false;
            kernels_->radial(span, len, lx, ly, lanes_index_, paint_.table);
        } else {
            kernels_->linear(span, len, lx, lanes_index_, paint_.table);
        }
        return true;
    }

    static std::int64_t distance(std::int64_t x, std::int64_t y) {
        std::uint64_t s = std::uint64_t(x * x) + std::uint64_t(y * y);
        if (s <= 0xFFFFFFFFu) return agg::fast_sqrt(unsigned(s));
        return std::int64_t(std::sqrt(double(s)));
    }

    /// (t - D1) * 256 / (D2 - D1), truncated and clamped to 0 ... 255: the
    /// quotient from the reciprocal, then corrected to the exact one.
    unsigned index(std::int64_t t) const {
        std::int64_t n = (t - d1_) * 256;
        if (n <= 0) return 0;
        if (n >= top_) return 255;
        std::int64_t q = std::int64_t(double(n) * inverse_);
        if (q * dd_ > n) --q;
        else if ((q + 1) * dd_ <= n) ++q;
        return unsigned(q);
    }

    const AggKit::Paint& paint_;
    std::int64_t d1_, d2_, dd_, top_;
    double inverse_;
    const GradientKernels* kernels_ = gradientKernels();
    GradientIndex lanes_index_{};
    bool lanes_ = false;
    DdaDivision divX_, divY_;
};

}  // namespace vellum::fast
