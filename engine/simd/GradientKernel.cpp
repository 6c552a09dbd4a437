// Gradient span kernels, vector forms: one kernel on Highway's operations,
// compiled once per instruction set (foreach_target) and chosen by the
// dispatcher (Simd.h); a step takes a vector of 32-bit lanes, a pixel each
// (4 with 128-bit vectors, 8 with AVX2, 16 with AVX-512). On the scalar
// target there are none and the scalar spans serve.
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

#if HWY_TARGET != HWY_SCALAR

using DI = hn::ScalableTag<std::int32_t>;
using DU = hn::RebindToUnsigned<DI>;
using DF = hn::Rebind<float, DI>;
using I = hn::Vec<DI>;
constexpr unsigned kLanes = unsigned(DI::kPrivateN);  // fixed-width vectors only
static_assert(kLanes <= kMaxLanes, "DdaLanes holds the states of the widest vector");

/// The lanes of the dda2 interpolator, each a pixel of the current group.
struct Dda {
    HWY_INLINE explicit Dda(const DdaLanes& d) : value(hn::LoadU(DI(), d.value)), mod(hn::LoadU(DI(), d.mod)) {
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
        const auto carry = hn::Gt(mod, hn::Zero(DI()));
        value = hn::Add(value, step);
        value = hn::Add(value, hn::IfThenElseZero(carry, hn::Set(DI(), 1)));
        mod = hn::Sub(mod, hn::IfThenElseZero(carry, cnt));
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
        return hn::Min(hn::ConvertTo(DI(), f), hn::Set(DI(), 255));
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
    const auto r = hn::BitCast(du, hn::ConvertTo(DI(), root));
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
