// Gradient span kernels: a vector of pixels of a gradient span a step, with the
// arithmetic of AGG's dda2 line interpolator, gradient_x or gradient_radial
// (its table square root) and span_gradient's table index, in 32-bit lanes.
// GradientSpans decides per span whether its numbers fit the lanes and
// takes the scalar form where they do not, or on the scalar target.
#pragma once

#include <cstdint>

#include "agg_color_rgba.h"

namespace vellum::fast {

/// AGG's dda2 line interpolator from a to b in `count` steps, in 64 bits.
struct Dda64 {
    Dda64(std::int64_t a, std::int64_t b, std::int64_t count) {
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

/// The widest kernel's pixels a step (AVX-512: sixteen 32-bit lanes).
constexpr unsigned kMaxLanes = 16;

/// The last interpolator set up, less its start: the spans of one shape
/// repeat their lengths and slopes from row to row, and with them the
/// remainders of every step and what the value gains by each.
struct DdaDivision {
    std::int32_t diff = 0, cnt = 1;
    unsigned lanes = 0;  ///< the states held (none yet)
    bool fits = false;   ///< whether its moves fit 32-bit lanes
    std::int32_t gain[kMaxLanes + 1]{}, mod[kMaxLanes + 1]{};
};

/// Consecutive states (value, remainder) of AGG's dda2 line interpolator
/// from one pixel on: state k after k steps, for k = 0 ... lanes, where
/// lanes is the kernel's width, the value start + gain[k] (the gains and
/// remainders those of a DdaDivision, which must outlive it). A kernel of n
/// lanes moves its lanes n steps at once with the move read off states 0
/// and n: the remainder grows by rem, the value by step, and where the
/// remainder becomes positive it loses cnt and the value gains one more.
struct DdaLanes {
    const std::int32_t* gain = nullptr;
    const std::int32_t* mod = nullptr;
    std::int32_t start = 0, cnt = 1;
    /// The move over n steps (n at most kMaxLanes and at most the states filled).
    void move(unsigned n, std::int32_t& step, std::int32_t& rem) const {
        std::int32_t r = mod[n] - mod[0];
        if (r < 0) r += cnt;
        step = gain[n] - gain[0] - (mod[0] + r > 0 ? 1 : 0);
        rem = r;
    }
};

/// Sets `out` to states 0 ... lanes (lanes at most kMaxLanes) of the
/// interpolator from a to b in `count` steps, held in `last` (stepped there
/// unless `last` holds those of b - a and count already); false when its values (up to
/// kMaxLanes steps beyond b) or its moves leave the range that 32-bit lanes
/// hold without overflow.
bool ddaLanes(std::int64_t a, std::int64_t b, std::int64_t count, DdaLanes& out, DdaDivision& last,
              unsigned lanes = kMaxLanes);

/// The table index of a gradient value t: (t - d1) * 256 / dd truncated and
/// clamped to 0 ... 255, found as trunc(t' * scale + bias) with
/// t' = clamp(t - d1, 0, dd); exact for every t while dd <= kMaxIndexDd.
struct GradientIndex {
    std::int32_t d1, dd;
    float scale, bias;
};
constexpr std::int64_t kMaxIndexDd = 4096;
/// False when d1 or dd is out of the kernels' range.
bool gradientIndex(std::int64_t d1, std::int64_t dd, GradientIndex& out);

/// Colours of a linear gradient span (t the x interpolator's value >> 4).
using LinearSpanKernel = void (*)(agg::rgba8* span, unsigned len, const DdaLanes& x, const GradientIndex& ix,
                                  const agg::rgba8* table);
/// Colours of a radial gradient span (t = fast_sqrt(gx^2 + gy^2), gx, gy the
/// interpolators' values >> 4, the sum at most 2^30 along the span).
using RadialSpanKernel = void (*)(agg::rgba8* span, unsigned len, const DdaLanes& x, const DdaLanes& y,
                                  const GradientIndex& ix, const agg::rgba8* table);

/// Entries from ... to - 1 of a two-colour table's ramp: entry i is c1
/// lerped towards c2 (rgba8's lerp, each channel) with the weight
/// uround((i - s) * k * 255), then r, g and b through `linear` (the
/// sRGB-to-linear table widened to 32 bits), or as they are when it is null.
using RampKernel = void (*)(agg::rgba8* table, int from, int to, int s, double k, agg::rgba8 c1, agg::rgba8 c2,
                            const std::uint32_t* linear);

struct GradientKernels {
    unsigned lanes;  ///< pixels a step: the states a DdaLanes needs beyond the first
    LinearSpanKernel linear;
    RadialSpanKernel radial;
    RampKernel ramp;
    /// AGG's fast_sqrt of n values, each at most 2^30 (for the tests).
    void (*fastSqrt)(const std::uint32_t* in, std::uint32_t* out, unsigned n);
};

/// The kernels of the instruction set dispatched to now; null on the scalar
/// target (the scalar span serves then).
const GradientKernels* gradientKernels();

/// The sRGB-to-linear table with 32-bit entries, for the ramp kernel.
const std::uint32_t* linearTable32();

}  // namespace vellum::fast
