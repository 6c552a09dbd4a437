// Gradient span kernels: their lane set-up and the choice at load.
#include "engine/fast/GradientKernel.h"

#include <cstdlib>

namespace vellum::fast {

void linearSpanAvx2(agg::rgba8*, unsigned, const DdaLanes&, const GradientIndex&, const agg::rgba8*);
void radialSpanAvx2(agg::rgba8*, unsigned, const DdaLanes&, const DdaLanes&, const GradientIndex&, const agg::rgba8*);
void fastSqrtAvx2(const std::uint32_t*, std::uint32_t*, unsigned);

namespace {

constexpr std::int64_t kLaneLimit = std::int64_t(1) << 28;

const GradientKernels avx2{&linearSpanAvx2, &radialSpanAvx2, &fastSqrtAvx2};

const GradientKernels* choose() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &avx2 : nullptr;
}

const GradientKernels* const chosen = choose();

}  // namespace

bool ddaLanes(std::int64_t a, std::int64_t b, std::int64_t count, DdaLanes& out) {
    if (count < 1 || count > kLaneLimit || std::llabs(a) > kLaneLimit || std::llabs(b) > kLaneLimit) return false;
    Dda64 d(a, b, count);
    // Eight steps at once: the remainder grows by 8 * rem = q * cnt + r.
    std::int64_t q = 8 * d.rem / d.cnt, r = 8 * d.rem % d.cnt;
    std::int64_t step = 8 * d.lft + q;
    if (std::llabs(step) + 16 > kLaneLimit) return false;
    for (int k = 0; k < 8; ++k, d.step()) {
        out.value[k] = std::int32_t(d.value);
        out.mod[k] = std::int32_t(d.mod);
    }
    out.step = std::int32_t(step);
    out.rem = std::int32_t(r);
    out.cnt = std::int32_t(d.cnt);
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

const GradientKernels* gradientKernels() { return chosen; }

}  // namespace vellum::fast
