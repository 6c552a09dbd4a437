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
    if (diff != last.diff || cnt != last.cnt) {
        last.diff = diff;
        last.cnt = cnt;
        last.lft = diff / cnt;
        last.rem = diff % cnt;
    }
    std::int32_t lft = last.lft, rem = last.rem, mod = rem;
    if (lanes > kMaxLanes) lanes = kMaxLanes;
    if (rem == 0) {
        // b - a a multiple of count (a span along an axis, a still
        // coordinate): every step carries, the remainder stays 0 and the
        // value moves by the quotient (the limit on the step as below).
        if (std::abs(lft - 1) > (1 << 24)) return false;
        for (unsigned k = 0; k <= lanes; ++k) {
            out.value[k] = y + std::int32_t(k) * lft;
            out.mod[k] = 0;
        }
        out.cnt = cnt;
        return true;
    }
    if (mod <= 0) {
        mod += cnt;
        rem += cnt;
        --lft;
    }
    mod -= cnt;
    if (std::abs(lft) > (1 << 24)) return false;
    for (unsigned k = 0;; ++k) {
        out.value[k] = y;
        out.mod[k] = mod;
        if (k == lanes) break;
        mod += rem;
        y += lft;
        if (mod > 0) {
            mod -= cnt;
            ++y;
        }
    }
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
