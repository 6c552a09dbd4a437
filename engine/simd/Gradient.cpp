// Gradient span kernels: their lane set-up and their place in the dispatcher.
#include "engine/simd/GradientKernel.h"

#include <array>
#include <cstdlib>

#include "engine/color/Color.h"
#include "engine/simd/Simd.h"

namespace vellum::fast {

namespace {

constexpr std::int64_t kLaneLimit = std::int64_t(1) << 28;

}  // namespace

bool ddaLanes(std::int64_t a, std::int64_t b, std::int64_t count, DdaLanes& out, DdaDivision& last,
              unsigned lanes) {
    if (count < 1 || count > kLaneLimit || std::llabs(a) > kLaneLimit || std::llabs(b) > kLaneLimit) return false;
    // Dda64's set-up and steps in 32 bits, where all its numbers fit.
    std::int32_t cnt = std::int32_t(count), y = std::int32_t(a), diff = std::int32_t(b - a);
    if (lanes > kMaxLanes) lanes = kMaxLanes;
    if (diff != last.diff || cnt != last.cnt || lanes != last.lanes) {
        // The states from a start of 0; they depend on b - a and count only.
        last.diff = diff;
        last.cnt = cnt;
        last.lanes = lanes;
        std::int32_t lft = diff / cnt, rem = diff % cnt, mod = rem;
        if (mod <= 0) {
            mod += cnt;
            rem += cnt;
            --lft;
        }
        mod -= cnt;
        last.fits = std::abs(lft) <= (1 << 24);
        if (mod == 0) {
            // b - a a multiple of count (a span along an axis, a still
            // coordinate): every step carries, the remainder stays 0.
            for (unsigned k = 0; k <= lanes; ++k) {
                last.gain[k] = std::int32_t(k) * (lft + 1);
                last.mod[k] = 0;
            }
        } else {
            std::int32_t v = 0;
            for (unsigned k = 0;; ++k) {
                last.gain[k] = v;
                last.mod[k] = mod;
                if (k == lanes) break;
                mod += rem;
                v += lft;
                if (mod > 0) {
                    mod -= cnt;
                    ++v;
                }
            }
        }
    }
    if (!last.fits) return false;
    out.gain = last.gain;
    out.mod = last.mod;
    out.start = y;
    out.cnt = cnt;
    return true;
}

bool gradientIndex(std::int64_t d1, std::int64_t dd, GradientIndex& out) {
    if (dd < 1 || dd > kMaxIndexDd || std::llabs(d1) > 2 * kLaneLimit) return false;
    out.d1 = std::int32_t(d1);
    out.dd = std::int32_t(dd);
    // 256 t' / dd is an integer or at least 1 / dd away from the next one;
    // the float product is within 2^-14 of it, the bias 2^-13 above it.
    out.scale = float(256.0 / double(dd));
    out.bias = 1.0f / 8192.0f;
    return true;
}

const GradientKernels* gradientKernels() { return kernels().gradient; }

const std::uint32_t* linearTable32() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        const std::uint8_t* bytes = srgbToLinearTable();
        for (unsigned i = 0; i < 256; ++i) t[i] = bytes[i];
        return t;
    }();
    return table.data();
}

}  // namespace vellum::fast
