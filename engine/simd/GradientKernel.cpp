// Gradient span kernels, vector forms, one per instruction set
// (foreach_target), chosen by the dispatcher (Simd.h): a kernel on
// Highway's operations, a step a vector of 32-bit lanes, a pixel each (four
// with 128-bit vectors: SSSE3, SSE4, NEON), and on x86 with AVX2 or AVX-512
// the kernels' own AVX2 form, eight pixels a step. On the scalar target
// there are none and the scalar spans serve.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/simd/GradientKernel.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <cstdint>
#include <cstring>

#include "hwy/highway.h"

#include "engine/simd/GradientKernel.h"
#include "engine/simd/Simd.h"

HWY_BEFORE_NAMESPACE();
namespace vellum::fast {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL

// x86 with AVX2 (AVX-512 included): the kernels' own AVX2 form, eight pixels
// a step; Highway's form below is slower here (the gradient scene S3 in
// engine_bench: 75-87 ms against 62-74 ms).

using reg = __m256i;

HWY_INLINE reg load8(const std::int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const reg*>(p)); }

/// Eight lanes of the dda2 interpolator, each a pixel of the current group.
struct Dda8 {
    HWY_INLINE explicit Dda8(const DdaLanes& d)
        : value(_mm256_add_epi32(_mm256_set1_epi32(d.start), load8(d.gain))), mod(load8(d.mod)) {
        std::int32_t s, r;
        d.move(8, s, r);
        step = _mm256_set1_epi32(s);
        rem = _mm256_set1_epi32(r);
        cnt = _mm256_set1_epi32(d.cnt);
        still = s == 0 && r == 0;
    }
    /// On to the next eight pixels.
    HWY_INLINE void advance() {
        mod = _mm256_add_epi32(mod, rem);
        reg carry = _mm256_cmpgt_epi32(mod, _mm256_setzero_si256());
        value = _mm256_sub_epi32(_mm256_add_epi32(value, step), carry);
        mod = _mm256_sub_epi32(mod, _mm256_and_si256(carry, cnt));
    }
    reg value, mod, step, rem, cnt;
    bool still;  ///< the interpolator stands still
};

/// span_gradient's table index of the gradient values t.
struct Index8 {
    HWY_INLINE explicit Index8(const GradientIndex& ix)
        : d1(_mm256_set1_epi32(ix.d1)), dd(_mm256_set1_epi32(ix.dd)), scale(_mm256_set1_ps(ix.scale)),
          bias(_mm256_set1_ps(ix.bias)) {}
    HWY_INLINE reg operator()(reg t) const {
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
HWY_INLINE reg fastSqrt8(reg s) {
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
HWY_INLINE void store(agg::rgba8* span, unsigned i, unsigned len, reg c) {
    if (i + 8 <= len) {
        _mm256_storeu_si256(reinterpret_cast<reg*>(span + i), c);
    } else {
        alignas(32) agg::rgba8 tail[8];
        _mm256_store_si256(reinterpret_cast<reg*>(tail), c);
        std::memcpy(span + i, tail, (len - i) * sizeof(agg::rgba8));
    }
}

/// The table's colours at indices q.
HWY_INLINE reg lookup(const agg::rgba8* table, reg q) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), q, 4);
}

#if HWY_TARGET == HWY_AVX2

constexpr unsigned kLanes = 8;

void LinearSpan(agg::rgba8* span, unsigned len, const DdaLanes& x, const GradientIndex& ix,
                    const agg::rgba8* table) {
    Dda8 dx(x);
    Index8 index(ix);
    for (unsigned i = 0; i < len; i += 8, dx.advance())
        store(span, i, len, lookup(table, index(_mm256_srai_epi32(dx.value, 4))));
}

void RadialSpan(agg::rgba8* span, unsigned len, const DdaLanes& x, const DdaLanes& y, const GradientIndex& ix,
                    const agg::rgba8* table) {
    Dda8 dx(x), dy(y);
    Index8 index(ix);
    auto square = [](reg v) {
        reg g = _mm256_srai_epi32(v, 4);
        return _mm256_mullo_epi32(g, g);
    };
    if (dy.still) {
        // The y interpolator stands still (no turn): gy^2 once for the span.
        reg gy2 = square(dy.value);
        for (unsigned i = 0; i < len; i += 8, dx.advance())
            store(span, i, len, lookup(table, index(fastSqrt8(_mm256_add_epi32(square(dx.value), gy2)))));
        return;
    }
    for (unsigned i = 0; i < len; i += 8, dx.advance(), dy.advance())
        store(span, i, len, lookup(table, index(fastSqrt8(_mm256_add_epi32(square(dx.value), square(dy.value))))));
}

void FastSqrt(const std::uint32_t* in, std::uint32_t* out, unsigned n) {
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

#else  // AVX-512: sixteen pixels a step.

constexpr unsigned kLanes = 16;

using reg16 = __m512i;

/// Sixteen lanes of the dda2 interpolator, each a pixel of the current group.
struct Dda16 {
    HWY_INLINE explicit Dda16(const DdaLanes& d)
        : value(_mm512_add_epi32(_mm512_set1_epi32(d.start), _mm512_loadu_si512(d.gain))),
          mod(_mm512_loadu_si512(d.mod)) {
        std::int32_t s, r;
        d.move(16, s, r);
        step = _mm512_set1_epi32(s);
        rem = _mm512_set1_epi32(r);
        cnt = _mm512_set1_epi32(d.cnt);
        still = s == 0 && r == 0;
    }
    /// On to the next sixteen pixels.
    HWY_INLINE void advance() {
        mod = _mm512_add_epi32(mod, rem);
        const __mmask16 carry = _mm512_cmpgt_epi32_mask(mod, _mm512_setzero_si512());
        value = _mm512_mask_add_epi32(_mm512_add_epi32(value, step), carry, _mm512_add_epi32(value, step),
                                      _mm512_set1_epi32(1));
        mod = _mm512_mask_sub_epi32(mod, carry, mod, cnt);
    }
    reg16 value, mod, step, rem, cnt;
    bool still;  ///< the interpolator stands still
};

/// span_gradient's table index of the gradient values t.
struct Index16 {
    HWY_INLINE explicit Index16(const GradientIndex& ix)
        : d1(_mm512_set1_epi32(ix.d1)), dd(_mm512_set1_epi32(ix.dd)), scale(_mm512_set1_ps(ix.scale)),
          bias(_mm512_set1_ps(ix.bias)) {}
    HWY_INLINE reg16 operator()(reg16 t) const {
        t = _mm512_min_epi32(_mm512_max_epi32(_mm512_sub_epi32(t, d1), _mm512_setzero_si512()), dd);
        __m512 f = _mm512_fmadd_ps(_mm512_cvtepi32_ps(t), scale, bias);
        return _mm512_min_epi32(_mm512_cvttps_epi32(f), _mm512_set1_epi32(255));
    }
    reg16 d1, dd;
    __m512 scale, bias;
};

/// fastSqrt8 on sixteen lanes.
HWY_INLINE reg16 fastSqrt16(reg16 s) {
    s = _mm512_min_epu32(s, _mm512_set1_epi32(1 << 30));
    reg16 e = _mm512_sub_epi32(_mm512_srli_epi32(_mm512_castps_si512(_mm512_cvtepi32_ps(s)), 23),
                               _mm512_set1_epi32(127));
    const __mmask16 over = _mm512_cmpgt_epi32_mask(_mm512_sllv_epi32(_mm512_set1_epi32(1), e), s);
    e = _mm512_mask_sub_epi32(e, over, e, _mm512_set1_epi32(1));
    reg16 b = _mm512_max_epi32(_mm512_srai_epi32(_mm512_sub_epi32(e, _mm512_set1_epi32(8)), 1), _mm512_setzero_si512());
    __m512 m = _mm512_cvtepi32_ps(_mm512_srlv_epi32(s, _mm512_add_epi32(b, b)));
    __m512 root = _mm512_add_ps(_mm512_mul_ps(_mm512_sqrt_ps(m), _mm512_set1_ps(2048.0f)), _mm512_set1_ps(0.5f));
    return _mm512_srlv_epi32(_mm512_cvttps_epi32(root), _mm512_sub_epi32(_mm512_set1_epi32(11), b));
}

/// Stores words `c` for items i ... i + 15, of which only those before len.
template <class T>
HWY_INLINE void store16(T* out, unsigned i, unsigned len, reg16 c) {
    static_assert(sizeof(T) == 4, "one 32-bit word an item");
    if (i + 16 <= len) _mm512_storeu_si512(out + i, c);
    else _mm512_mask_storeu_epi32(out + i, __mmask16((1u << (len - i)) - 1), c);
}

/// The 256-entry table in sixteen registers, its colours at indices q
/// (0 ... 255) read by permutations within pairs of them and blends by the
/// indices' three high bits: faster than a gather of sixteen (a gather of
/// sixteen takes the most of a step on AMD's Zen 4).
struct Table16 {
    HWY_INLINE explicit Table16(const agg::rgba8* table) {
        for (int i = 0; i < 16; ++i) t[i] = _mm512_loadu_si512(table + 16 * i);
    }
    HWY_INLINE reg16 operator()(reg16 q) const {
        const __mmask16 m5 = _mm512_test_epi32_mask(q, _mm512_set1_epi32(32));
        const __mmask16 m6 = _mm512_test_epi32_mask(q, _mm512_set1_epi32(64));
        const __mmask16 m7 = _mm512_test_epi32_mask(q, _mm512_set1_epi32(128));
        reg16 a[4];
        for (int i = 0; i < 4; ++i)
            a[i] = _mm512_mask_blend_epi32(m5, _mm512_permutex2var_epi32(t[4 * i], q, t[4 * i + 1]),
                                           _mm512_permutex2var_epi32(t[4 * i + 2], q, t[4 * i + 3]));
        return _mm512_mask_blend_epi32(m7, _mm512_mask_blend_epi32(m6, a[0], a[1]),
                                       _mm512_mask_blend_epi32(m6, a[2], a[3]));
    }
    reg16 t[16];
};

void LinearSpan(agg::rgba8* span, unsigned len, const DdaLanes& x, const GradientIndex& ix,
                const agg::rgba8* table) {
    Dda16 dx(x);
    const Index16 index(ix);
    const Table16 lookup(table);
    for (unsigned i = 0; i < len; i += 16, dx.advance())
        store16(span, i, len, lookup(index(_mm512_srai_epi32(dx.value, 4))));
}

void RadialSpan(agg::rgba8* span, unsigned len, const DdaLanes& x, const DdaLanes& y, const GradientIndex& ix,
                const agg::rgba8* table) {
    Dda16 dx(x), dy(y);
    const Index16 index(ix);
    const Table16 lookup(table);
    auto square = [](reg16 v) HWY_ATTR {
        reg16 g = _mm512_srai_epi32(v, 4);
        return _mm512_mullo_epi32(g, g);
    };
    if (dy.still) {
        // The y interpolator stands still (no turn): gy^2 once for the span.
        const reg16 gy2 = square(dy.value);
        for (unsigned i = 0; i < len; i += 16, dx.advance())
            store16(span, i, len, lookup(index(fastSqrt16(_mm512_add_epi32(square(dx.value), gy2)))));
        return;
    }
    for (unsigned i = 0; i < len; i += 16, dx.advance(), dy.advance())
        store16(span, i, len, lookup(index(fastSqrt16(_mm512_add_epi32(square(dx.value), square(dy.value))))));
}

void FastSqrt(const std::uint32_t* in, std::uint32_t* out, unsigned n) {
    for (unsigned i = 0; i < n; i += 16) {
        const __mmask16 m = i + 16 <= n ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
        _mm512_mask_storeu_epi32(out + i, m, fastSqrt16(_mm512_maskz_loadu_epi32(m, in + i)));
    }
}

#endif

void Ramp(agg::rgba8* table, int from, int to, int s, double k, agg::rgba8 c1, agg::rgba8 c2,
              const std::uint32_t* linear) {
    const __m256d kk = _mm256_set1_pd(k), mask = _mm256_set1_pd(255.0), half = _mm256_set1_pd(0.5);
    const reg c255 = _mm256_set1_epi32(255), c128 = _mm256_set1_epi32(128);
    const std::uint8_t p[4] = {c1.r, c1.g, c1.b, c1.a}, q[4] = {c2.r, c2.g, c2.b, c2.a};
    for (int i = from; i < to; i += 8) {
        reg n = _mm256_sub_epi32(_mm256_add_epi32(_mm256_set1_epi32(i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                                 _mm256_set1_epi32(s));
        // The weights as rgba8's gradient takes them: (n * k) * 255, + 0.5, truncated.
        auto weight = [&](__m128i v) HWY_ATTR {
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

#elif HWY_TARGET != HWY_SCALAR

using DI = hn::ScalableTag<std::int32_t>;
using DU = hn::RebindToUnsigned<DI>;
using DF = hn::Rebind<float, DI>;
using I = hn::Vec<DI>;
constexpr unsigned kLanes = unsigned(DI::kPrivateN);  // fixed-width vectors only
static_assert(kLanes <= kMaxLanes, "DdaLanes holds the states of the widest vector");

/// Floats truncated to integers, all of them in range (x86's conversion as
/// it is, without the fix-up Highway adds for lanes out of range).
HWY_INLINE I truncate(hn::Vec<DF> v) {
#if HWY_TARGET == HWY_SSSE3 || HWY_TARGET == HWY_SSE4
    return I{_mm_cvttps_epi32(v.raw)};
#else
    return hn::ConvertTo(DI(), v);
#endif
}

/// The lanes of the dda2 interpolator, each a pixel of the current group.
struct Dda {
    HWY_INLINE explicit Dda(const DdaLanes& d)
        : value(hn::Add(hn::Set(DI(), d.start), hn::LoadU(DI(), d.gain))), mod(hn::LoadU(DI(), d.mod)) {
        std::int32_t s, r;
        d.move(kLanes, s, r);
        step = hn::Set(DI(), s);
        rem = hn::Set(DI(), r);
        cnt = hn::Set(DI(), d.cnt);
        still = s == 0 && r == 0;
    }
    /// On to the next group of pixels.
    HWY_INLINE void advance() {
        mod = hn::Add(mod, rem);
        const I carry = hn::VecFromMask(DI(), hn::Gt(mod, hn::Zero(DI())));  // -1 where it carries
        value = hn::Sub(hn::Add(value, step), carry);
        mod = hn::Sub(mod, hn::And(carry, cnt));
    }
    I value, mod, step, rem, cnt;
    bool still;  ///< the interpolator stands still
};

/// span_gradient's table index of the gradient values t.
struct Index {
    HWY_INLINE explicit Index(const GradientIndex& ix)
        : d1(hn::Set(DI(), ix.d1)), dd(hn::Set(DI(), ix.dd)), scale(hn::Set(DF(), ix.scale)),
          bias(hn::Set(DF(), ix.bias)) {}
    HWY_INLINE I operator()(I t) const {
        t = hn::Min(hn::Max(hn::Sub(t, d1), hn::Zero(DI())), dd);
        const auto f = hn::Add(hn::Mul(hn::ConvertTo(DF(), t), scale), bias);
        return hn::Min(truncate(f), hn::Set(DI(), 255));
    }
    I d1, dd;
    hn::Vec<DF> scale, bias;
};

/// AGG's fast_sqrt of s (each at most 2^30): entry m = s >> 2b of its
/// square-root table, shifted right by 11 - b, where b is the least with
/// m below 1024, i.e. max(0, (msb(s) - 8) >> 1). Entry m is
/// round(sqrt(m) * 2048), which trunc(sqrtf(m) * 2048 + 0.5f) gives for
/// every m (the engine tests check each).
HWY_INLINE I fastSqrtLanes(I v) {
    const DU du;
    const auto s = hn::Min(hn::BitCast(du, v), hn::Set(du, 1u << 30));
    const I si = hn::BitCast(DI(), s);
    // The float's exponent is msb(s), or one more where rounding reached
    // the next power of two; 0 for s = 0 (whose root is 0 whatever b is).
    I e = hn::Sub(hn::ShiftRight<23>(hn::BitCast(DI(), hn::ConvertTo(DF(), si))), hn::Set(DI(), 127));
    e = hn::Max(e, hn::Zero(DI()));
    const auto over = hn::Gt(hn::Shl(hn::Set(DI(), 1), e), si);
    e = hn::Sub(e, hn::IfThenElseZero(over, hn::Set(DI(), 1)));
    const I b = hn::Max(hn::ShiftRight<1>(hn::Sub(e, hn::Set(DI(), 8))), hn::Zero(DI()));
    const auto m = hn::ConvertTo(DF(), hn::BitCast(DI(), hn::Shr(s, hn::BitCast(du, hn::Add(b, b)))));
    const auto root = hn::Add(hn::Mul(hn::Sqrt(m), hn::Set(DF(), 2048.0f)), hn::Set(DF(), 0.5f));
    const auto r = hn::BitCast(du, truncate(root));
    return hn::BitCast(DI(), hn::Shr(r, hn::BitCast(du, hn::Sub(hn::Set(DI(), 11), b))));
}

/// Stores words `c` for items i ... i + kLanes - 1, of which only those before len.
template <class T>
HWY_INLINE void storeWords(T* out, unsigned i, unsigned len, I c) {
    static_assert(sizeof(T) == 4, "one 32-bit word an item");
    if (i + kLanes <= len) {
        hn::StoreU(c, DI(), reinterpret_cast<std::int32_t*>(out + i));
    } else {
        HWY_ALIGN std::int32_t tail[kLanes];
        hn::Store(c, DI(), tail);
        std::memcpy(out + i, tail, (len - i) * sizeof(T));
    }
}

/// The table's colours at indices q (0 ... 255).
HWY_INLINE I lookup(const agg::rgba8* table, I q) {
    return hn::GatherIndex(DI(), reinterpret_cast<const std::int32_t*>(table), q);
}

void LinearSpan(agg::rgba8* span, unsigned len, const DdaLanes& x, const GradientIndex& ix,
                const agg::rgba8* table) {
    Dda dx(x);
    const Index index(ix);
    for (unsigned i = 0; i < len; i += kLanes, dx.advance())
        storeWords(span, i, len, lookup(table, index(hn::ShiftRight<4>(dx.value))));
}

void RadialSpan(agg::rgba8* span, unsigned len, const DdaLanes& x, const DdaLanes& y, const GradientIndex& ix,
                const agg::rgba8* table) {
    Dda dx(x), dy(y);
    const Index index(ix);
    auto square = [](I v) {
        const I g = hn::ShiftRight<4>(v);
        return hn::Mul(g, g);
    };
    if (dy.still) {
        // The y interpolator stands still (no turn): gy^2 once for the span.
        const I gy2 = square(dy.value);
        for (unsigned i = 0; i < len; i += kLanes, dx.advance())
            storeWords(span, i, len, lookup(table, index(fastSqrtLanes(hn::Add(square(dx.value), gy2)))));
        return;
    }
    for (unsigned i = 0; i < len; i += kLanes, dx.advance(), dy.advance())
        storeWords(span, i, len, lookup(table, index(fastSqrtLanes(hn::Add(square(dx.value), square(dy.value))))));
}

void Ramp(agg::rgba8* table, int from, int to, int s, double k, agg::rgba8 c1, agg::rgba8 c2,
          const std::uint32_t* linear) {
    using DH = hn::Half<DI>;
    using DD = hn::Rebind<double, DH>;
    const hn::Repartition<std::uint16_t, DI> d16;
    const auto kk = hn::Set(DD(), k), mask = hn::Set(DD(), 255.0), half = hn::Set(DD(), 0.5);
    const I c255 = hn::Set(DI(), 255), c128 = hn::Set(DI(), 128);
    const std::uint8_t p[4] = {c1.r, c1.g, c1.b, c1.a}, q[4] = {c2.r, c2.g, c2.b, c2.a};
    // The weights as rgba8's gradient takes them: (n * k) * 255, + 0.5, truncated.
    auto weight = [&](hn::Vec<DH> v) {
        return hn::DemoteTo(DH(), hn::Add(hn::Mul(hn::Mul(hn::PromoteTo(DD(), v), kk), mask), half));
    };
    // 16-bit products of the 32-bit lanes (the products below 2^16).
    auto mul16 = [&](I a, I b) { return hn::BitCast(DI(), hn::Mul(hn::BitCast(d16, a), hn::BitCast(d16, b))); };
    for (int i = from; i < to; i += int(kLanes)) {
        const I n = hn::Sub(hn::Add(hn::Set(DI(), i), hn::Iota(DI(), 0)), hn::Set(DI(), s));
        const I w = hn::Combine(DI(), weight(hn::UpperHalf(DH(), n)), weight(hn::LowerHalf(DH(), n)));
        const I nw = hn::Sub(c255, w);
        I rgba = hn::Zero(DI());
        for (int c = 0; c < 4; ++c) {
            // round(p * (255 - w) + q * w).
            I v = hn::Add(hn::Add(mul16(nw, hn::Set(DI(), p[c])), mul16(w, hn::Set(DI(), q[c]))), c128);
            v = hn::ShiftRight<8>(hn::Add(v, hn::ShiftRight<8>(v)));
            // Lanes past the ramp's end (not stored) hold any number: the
            // gather's indexes are kept inside the 256-entry table.
            if (linear && c < 3) {
                v = hn::Min(hn::Max(v, hn::Zero(DI())), c255);
                v = hn::GatherIndex(DI(), reinterpret_cast<const std::int32_t*>(linear), v);
            }
            rgba = hn::Or(rgba, hn::ShiftLeftSame(v, 8 * c));
        }
        storeWords(table, unsigned(i), unsigned(to), rgba);
    }
}

void FastSqrt(const std::uint32_t* in, std::uint32_t* out, unsigned n) {
    unsigned i = 0;
    for (; i + kLanes <= n; i += kLanes)
        hn::StoreU(fastSqrtLanes(hn::LoadU(DI(), reinterpret_cast<const std::int32_t*>(in + i))), DI(),
                   reinterpret_cast<std::int32_t*>(out + i));
    if (i < n) {
        HWY_ALIGN std::int32_t buf[kLanes] = {};
        std::memcpy(buf, in + i, (n - i) * 4);
        hn::Store(fastSqrtLanes(hn::Load(DI(), buf)), DI(), buf);
        std::memcpy(out + i, buf, (n - i) * 4);
    }
}

#endif

#if HWY_TARGET != HWY_SCALAR

const GradientKernels* GradientTable() {
    static const GradientKernels table{kLanes, &LinearSpan, &RadialSpan, &Ramp, &FastSqrt};
    return &table;
}

#else  // HWY_SCALAR: the scalar spans.

const GradientKernels* GradientTable() { return nullptr; }

#endif

}  // namespace HWY_NAMESPACE
}  // namespace vellum::fast
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vellum::fast {

HWY_EXPORT(GradientTable);

const GradientKernels* dispatchGradientKernels() { return HWY_DYNAMIC_DISPATCH(GradientTable)(); }

}  // namespace vellum::fast
#endif  // HWY_ONCE
