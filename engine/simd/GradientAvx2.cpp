// Gradient span kernels, AVX2: eight pixels a step. This file alone is
// compiled for AVX2; it runs only where the processor has it.
#include <immintrin.h>

#include <cstring>

#include "engine/simd/GradientKernel.h"

namespace vellum::fast {
namespace {

using reg = __m256i;

reg load8(const std::int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const reg*>(p)); }

/// Eight lanes of the dda2 interpolator, each a pixel of the current group.
struct Dda8 {
    explicit Dda8(const DdaLanes& d)
        : value(load8(d.value)), mod(load8(d.mod)), step(_mm256_set1_epi32(d.step)),
          rem(_mm256_set1_epi32(d.rem)), cnt(_mm256_set1_epi32(d.cnt)) {}
    /// On to the next eight pixels.
    void advance() {
        mod = _mm256_add_epi32(mod, rem);
        reg carry = _mm256_cmpgt_epi32(mod, _mm256_setzero_si256());
        value = _mm256_sub_epi32(_mm256_add_epi32(value, step), carry);
        mod = _mm256_sub_epi32(mod, _mm256_and_si256(carry, cnt));
    }
    reg value, mod, step, rem, cnt;
};

/// span_gradient's table index of the gradient values t.
struct Index8 {
    explicit Index8(const GradientIndex& ix)
        : d1(_mm256_set1_epi32(ix.d1)), dd(_mm256_set1_epi32(ix.dd)), scale(_mm256_set1_ps(ix.scale)),
          bias(_mm256_set1_ps(ix.bias)) {}
    reg operator()(reg t) const {
        t = _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(t, d1), _mm256_setzero_si256()), dd);
        __m256 f = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(t), scale), bias);
        return _mm256_min_epi32(_mm256_cvttps_epi32(f), _mm256_set1_epi32(255));
    }
    reg d1, dd;
    __m256 scale, bias;
};

/// AGG's fast_sqrt of s (each at most 2^30): entry m = s >> 2b of its
/// square-root table, shifted right by 11 - b, where b is the least with
/// m below 1024, i.e. max(0, (msb(s) - 8) >> 1). Entry m is
/// round(sqrt(m) * 2048), which trunc(sqrtf(m) * 2048 + 0.5f) gives for
/// every m (the engine tests check each).
[[gnu::always_inline]] inline reg fastSqrt8(reg s) {
    s = _mm256_min_epu32(s, _mm256_set1_epi32(1 << 30));
    // The float's exponent is msb(s), or one more where rounding reached
    // the next power of two.
    reg e = _mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(s)), 23), _mm256_set1_epi32(127));
    e = _mm256_add_epi32(e, _mm256_cmpgt_epi32(_mm256_sllv_epi32(_mm256_set1_epi32(1), e), s));
    reg b = _mm256_max_epi32(_mm256_srai_epi32(_mm256_sub_epi32(e, _mm256_set1_epi32(8)), 1), _mm256_setzero_si256());
    __m256 m = _mm256_cvtepi32_ps(_mm256_srlv_epi32(s, _mm256_add_epi32(b, b)));
    __m256 root = _mm256_add_ps(_mm256_mul_ps(_mm256_sqrt_ps(m), _mm256_set1_ps(2048.0f)), _mm256_set1_ps(0.5f));
    return _mm256_srlv_epi32(_mm256_cvttps_epi32(root), _mm256_sub_epi32(_mm256_set1_epi32(11), b));
}

/// Stores colours `c` for pixels i ... i + 7, of which only those before len.
[[gnu::always_inline]] inline void store(agg::rgba8* span, unsigned i, unsigned len, reg c) {
    if (i + 8 <= len) {
        _mm256_storeu_si256(reinterpret_cast<reg*>(span + i), c);
    } else {
        alignas(32) agg::rgba8 tail[8];
        _mm256_store_si256(reinterpret_cast<reg*>(tail), c);
        std::memcpy(span + i, tail, (len - i) * sizeof(agg::rgba8));
    }
}

/// The table's colours at indices q.
[[gnu::always_inline]] inline reg lookup(const agg::rgba8* table, reg q) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), q, 4);
}

}  // namespace

void linearSpanAvx2(agg::rgba8* span, unsigned len, const DdaLanes& x, const GradientIndex& ix,
                    const agg::rgba8* table) {
    Dda8 dx(x);
    Index8 index(ix);
    for (unsigned i = 0; i < len; i += 8, dx.advance())
        store(span, i, len, lookup(table, index(_mm256_srai_epi32(dx.value, 4))));
}

void radialSpanAvx2(agg::rgba8* span, unsigned len, const DdaLanes& x, const DdaLanes& y, const GradientIndex& ix,
                    const agg::rgba8* table) {
    Dda8 dx(x), dy(y);
    Index8 index(ix);
    auto square = [](reg v) {
        reg g = _mm256_srai_epi32(v, 4);
        return _mm256_mullo_epi32(g, g);
    };
    if (y.step == 0 && y.rem == 0) {
        // The y interpolator stands still (no turn): gy^2 once for the span.
        reg gy2 = square(dy.value);
        for (unsigned i = 0; i < len; i += 8, dx.advance())
            store(span, i, len, lookup(table, index(fastSqrt8(_mm256_add_epi32(square(dx.value), gy2)))));
        return;
    }
    for (unsigned i = 0; i < len; i += 8, dx.advance(), dy.advance())
        store(span, i, len, lookup(table, index(fastSqrt8(_mm256_add_epi32(square(dx.value), square(dy.value))))));
}

void rampAvx2(agg::rgba8* table, int from, int to, int s, double k, agg::rgba8 c1, agg::rgba8 c2,
              const std::uint32_t* linear) {
    const __m256d kk = _mm256_set1_pd(k), mask = _mm256_set1_pd(255.0), half = _mm256_set1_pd(0.5);
    const reg c255 = _mm256_set1_epi32(255), c128 = _mm256_set1_epi32(128);
    const std::uint8_t p[4] = {c1.r, c1.g, c1.b, c1.a}, q[4] = {c2.r, c2.g, c2.b, c2.a};
    for (int i = from; i < to; i += 8) {
        reg n = _mm256_sub_epi32(_mm256_add_epi32(_mm256_set1_epi32(i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                                 _mm256_set1_epi32(s));
        // The weights as rgba8's gradient takes them: (n * k) * 255, + 0.5, truncated.
        auto weight = [&](__m128i v) {
            return _mm256_cvttpd_epi32(
                _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(v), kk), mask), half));
        };
        reg w = _mm256_set_m128i(weight(_mm256_extracti128_si256(n, 1)), weight(_mm256_castsi256_si128(n)));
        reg nw = _mm256_sub_epi32(c255, w);
        reg rgba = _mm256_setzero_si256();
        for (int c = 0; c < 4; ++c) {
            // round(p * (255 - w) + q * w): the products below 2^16, so
            // 16-bit products of the 32-bit lanes.
            reg v = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi16(nw, _mm256_set1_epi32(p[c])),
                                                      _mm256_mullo_epi16(w, _mm256_set1_epi32(q[c]))),
                                     c128);
            v = _mm256_srli_epi32(_mm256_add_epi32(v, _mm256_srli_epi32(v, 8)), 8);
            // Lanes past the ramp's end (not stored) hold any number: the
            // gather's indexes are kept inside the 256-entry table.
            if (linear && c < 3) {
                v = _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), c255);
                v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(linear), v, 4);
            }
            rgba = _mm256_or_si256(rgba, _mm256_slli_epi32(v, 8 * c));
        }
        store(table, unsigned(i), unsigned(to), rgba);
    }
}

void fastSqrtAvx2(const std::uint32_t* in, std::uint32_t* out, unsigned n) {
    unsigned i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_si256(reinterpret_cast<reg*>(out + i),
                            fastSqrt8(_mm256_loadu_si256(reinterpret_cast<const reg*>(in + i))));
    if (i < n) {
        alignas(32) std::uint32_t buf[8] = {};
        std::memcpy(buf, in + i, (n - i) * 4);
        _mm256_store_si256(reinterpret_cast<reg*>(buf),
                           fastSqrt8(_mm256_load_si256(reinterpret_cast<const reg*>(buf))));
        std::memcpy(out + i, buf, (n - i) * 4);
    }
}

}  // namespace vellum::fast
