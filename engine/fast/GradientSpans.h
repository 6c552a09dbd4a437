// Gradient spans for whole runs at once: the same colours as the engine's
// reference gradient span (AGG's linear interpolator and gradient span,
// widened to 64 bits), with the kind decided once per span and the table
// index found without a division per pixel.
#pragma once

#include <cmath>
#include <cstdint>

#include "agg_math.h"

#include "engine/AggKit.h"

namespace vellum::fast {

template <bool Radial>
class GradientSpans {
public:
    explicit GradientSpans(const AggKit::Paint& p) : paint_(p), d1_(rounded(16.0 * p.d1, kD)), d2_(rounded(16.0 * p.d2, kD)) {
        dd_ = d2_ - d1_;
        if (dd_ < 1) dd_ = 1;
        top_ = dd_ * 256;
        inverse_ = 1.0 / double(dd_);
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
        const agg::rgba8* table = paint_.table;
        std::int64_t n = len;
        if ((x2 - x1) % n == 0 && (y2 - y1) % n == 0) {
            // Whole steps (a translated radial gradient, among others): the
            // stepper's values are a + i * step exactly.
            std::int64_t dx = (x2 - x1) / n, dy = (y2 - y1) / n;
            if (Radial && dy == 0) {
                std::int64_t gy = y1 >> 4;
                for (unsigned i = 0; i < len; ++i, x1 += dx) span[i] = table[index(distance(x1 >> 4, gy))];
                return;
            }
            for (unsigned i = 0; i < len; ++i, x1 += dx, y1 += dy)
                span[i] = table[index(Radial ? distance(x1 >> 4, y1 >> 4) : x1 >> 4)];
            return;
        }
        Stepper sx(x1, x2, len);
        Stepper sy(y1, y2, len);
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
        v = std::fmax(-limit, std::fmin(limit, v));
        return std::int64_t(v < 0.0 ? v - 0.5 : v + 0.5);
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

    /// AGG's dda2 line interpolator from a to b in `count` steps, in 64 bits.
    struct Stepper {
        Stepper(std::int64_t a, std::int64_t b, std::int64_t count) {
            cnt = count <= 0 ? 1 : count;
            lft = (b - a) / cnt;
            rem = (b - a) % cnt;
            mod = rem;
            value = a;
            if (mod <= 0) {
                mod += count;
                rem += count;
                --lft;
            }
            mod -= count;
        }
        void step() {
            mod += rem;
            value += lft;
            if (mod > 0) {
                mod -= cnt;
                ++value;
            }
        }
        std::int64_t cnt, lft, rem, mod, value;
    };

    const AggKit::Paint& paint_;
    std::int64_t d1_, d2_, dd_, top_;
    double inverse_;
};

}  // namespace vellum::fast
