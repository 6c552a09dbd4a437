// Compositing span blenders, vector forms: one kernel on Highway's
// operations, compiled once per instruction set (foreach_target) and chosen
// by Highway's dispatcher (Simd.h). A step takes as many pixels as the instruction
// set has lanes of doubles (2 with 128-bit vectors, 4 with AVX2, 8 with
// AVX-512). Channels are held apart (one vector of doubles per channel, a
// lane per pixel), so each operation's formula is written as AGG writes it,
// with the same order of operations, and every lane computes what AGG's
// scalar code computes for its pixel: IEEE double arithmetic is exact to the
// bit for the same operations (no fused multiply-add: the build never
// contracts, and the kernel asks for no MulAdd). Branches of AGG's formulas
// become selections of both results. On the scalar target the scalar set
// (AGG's operations in run loops) serves.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/simd/CompKernel.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <cstdint>
#include <cstring>

#include "hwy/highway.h"

#include "engine/simd/Comp.h"
#include "engine/simd/Simd.h"

HWY_BEFORE_NAMESPACE();
namespace vellum::fast {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR

/// The kernel's lanes: doubles, one per pixel, and 32-bit integers of the
/// same count (pixels, covers and channel bytes).
struct Lanes {
    using DF = hn::ScalableTag<double>;
    using DI = hn::Rebind<std::int32_t, DF>;
    using D = hn::Vec<DF>;
    using M = hn::Mask<DF>;
    using I = hn::Vec<DI>;
    static constexpr unsigned kPixels = unsigned(DF::kPrivateN);  // fixed-width vectors only
    static I load(const std::uint8_t* p) { return hn::LoadU(DI(), reinterpret_cast<const std::int32_t*>(p)); }
    static void store(std::uint8_t* p, I v) { hn::StoreU(v, DI(), reinterpret_cast<std::int32_t*>(p)); }
    static I covers(const std::uint8_t* c) {
        return hn::PromoteTo(DI(), hn::LoadU(hn::Rebind<std::uint8_t, DF>(), c));
    }
    static bool allFull(const std::uint8_t* c) {
        const hn::Rebind<std::uint8_t, DF> d8;
        return hn::AllTrue(d8, hn::Eq(hn::LoadU(d8, c), hn::Set(d8, 255)));
    }
    static I set32(int v) { return hn::Set(DI(), v); }
    static I zero32() { return hn::Zero(DI()); }
    /// Doubles truncated to integers (the values are in range).
    static I toI(D v) { return hn::DemoteTo(DI(), v); }
    /// Bytes in 32-bit lanes as v / 255.
    static D unit(I v) { return hn::Div(hn::PromoteTo(DF(), v), hn::Set(DF(), 255.0)); }
    static D set(double v) { return hn::Set(DF(), v); }
    static D add(D a, D b) { return hn::Add(a, b); }
    static D sub(D a, D b) { return hn::Sub(a, b); }
    static D mul(D a, D b) { return hn::Mul(a, b); }
    static D div(D a, D b) { return hn::Div(a, b); }
    static D min(D a, D b) { return hn::Min(a, b); }
    static D max(D a, D b) { return hn::Max(a, b); }
    static M le(D a, D b) { return hn::Le(a, b); }
    static M lt(D a, D b) { return hn::Lt(a, b); }
    static M gt(D a, D b) { return hn::Gt(a, b); }
    static D sqrt(D a) { return hn::Sqrt(a); }
    static D select(M m, D a, D b) { return hn::IfThenElse(m, a, b); }
};

// Compositing kernel - Doubles with AGG's operators
// ----------------------------------------------------------------------------

/// V's register of doubles with the arithmetic operators, so formulas read
/// (and evaluate) as AGG's do.
template <class V>
struct F {
    // Written out, so that they are compiled for the instruction set (GCC
    // gives implicit ones no target attribute).
    HWY_INLINE F() {}
    HWY_INLINE F(typename V::D x) : v(x) {}
    typename V::D v;
};
template <class V>
inline F<V> operator+(F<V> a, F<V> b) { return {V::add(a.v, b.v)}; }
template <class V>
inline F<V> operator-(F<V> a, F<V> b) { return {V::sub(a.v, b.v)}; }
template <class V>
inline F<V> operator*(F<V> a, F<V> b) { return {V::mul(a.v, b.v)}; }
template <class V>
inline F<V> operator/(F<V> a, F<V> b) { return {V::div(a.v, b.v)}; }
template <class V>
inline F<V> operator*(double a, F<V> b) { return {V::mul(V::set(a), b.v)}; }
template <class V>
inline F<V> operator-(double a, F<V> b) { return {V::sub(V::set(a), b.v)}; }
template <class V>
inline F<V> operator-(F<V> a, double b) { return {V::sub(a.v, V::set(b))}; }
template <class V>
inline F<V> operator+(F<V> a, double b) { return {V::add(a.v, V::set(b))}; }
template <class V>
inline F<V> sqrt(F<V> a) { return {V::sqrt(a.v)}; }
/// Per lane: a where `mask` is all ones, else b.
template <class V>
inline F<V> select(typename V::M mask, F<V> a, F<V> b) { return {V::select(mask, a.v, b.v)}; }
/// sd_min(a, b): a < b ? a : b.
template <class V>
inline F<V> smin(F<V> a, F<V> b) { return {V::min(a.v, b.v)}; }
/// sd_max(a, b): a > b ? a : b.
template <class V>
inline F<V> smax(F<V> a, F<V> b) { return {V::max(a.v, b.v)}; }
template <class V>
inline F<V> constant(double a) { return {V::set(a)}; }

/// What blender_base::get gives an operation for one step of pixels, per
/// channel b, g, r, a: the source weighted by the coverage, the
/// destination, the destination weighted by the coverage and by its
/// complement, and the source alpha unweighted.
template <class V>
struct Inputs {
    HWY_INLINE Inputs() {}
    F<V> s[4], d[4], dx[4], dy[4];
    F<V> sa;
};

/// An operation's results per channel b, g, r, a, before rounding.
template <class V>
struct Out {
    HWY_INLINE Out() {}
    F<V> c[4];
};

/// AGG's clip(rgba&): alpha into [0, 1], colours into [0, alpha].
template <class V>
inline void clip(Out<V>& o) {
    const F<V> zero = constant<V>(0.0);
    o.c[3] = smax(smin(o.c[3], constant<V>(1.0)), zero);
#pragma GCC unroll 4
    for (int k = 0; k < 3; ++k) o.c[k] = smax(smin(o.c[k], o.c[3]), zero);
}

// Compositing kernel - The operations
// ----------------------------------------------------------------------------
//
// Each gives AGG's formula (comp_op_rgba_*): kSkipEmptySource leaves pixels
// whose weighted source alpha is 0 as they are (AGG's `if (s.a > 0)`),
// kSkipEmptyDestination those of destination alpha 0, kClip clips the
// result as AGG's clip(rgba&) does.

struct OpBase {
    static constexpr bool kSkipEmptySource = false, kSkipEmptyDestination = false, kClip = false;
    static constexpr bool kInteger = false, kNothing = false;
};

struct OpClear : OpBase {
    // Dca' = 0, Da' = 0, by the coverage: get(p, 255 - cover).
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) o.c[k] = in.dy[k];
    }
};

struct OpSrc : OpBase {
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) o.c[k] = in.dy[k] + in.s[k];
    }
};

struct OpDst : OpBase {
    static constexpr bool kNothing = true;
    template <class V>
    static void blend(const Inputs<V>&, Out<V>&) {}
};

/// src-over is blender_rgba_pre's integer blend: per channel
/// (p + q' - multiply(p, a')) mod 256, q' = multiply(q, cover), a' likewise.
struct OpSrcOver : OpBase {
    static constexpr bool kInteger = true;
    template <class V>
    static void blend(const Inputs<V>&, Out<V>&) {}
};

struct OpDstOver : OpBase {
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        F<V> d1a = 1.0 - in.d[3];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) o.c[k] = in.d[k] + in.s[k] * d1a;
    }
};

struct OpSrcIn : OpBase {
    static constexpr bool kSkipEmptyDestination = true;
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) o.c[k] = in.dy[k] + in.s[k] * in.d[3];
    }
};

struct OpDstIn : OpBase {
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) o.c[k] = in.dy[k] + in.dx[k] * in.sa;
    }
};

struct OpSrcOut : OpBase {
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        F<V> d1a = 1.0 - in.d[3];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) o.c[k] = in.dy[k] + in.s[k] * d1a;
    }
};

struct OpDstOut : OpBase {
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        F<V> s1a = 1.0 - in.sa;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) o.c[k] = in.dy[k] + in.dx[k] * s1a;
    }
};

/// The engine's source-atop (SrcAtop): Da' = Da.
struct OpSrcAtop : OpBase {
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        F<V> s1a = 1.0 - in.s[3];
#pragma GCC unroll 4
        for (int k = 0; k < 3; ++k) o.c[k] = in.s[k] * in.d[3] + in.d[k] * s1a;
        o.c[3] = in.d[3];
    }
};

struct OpDstAtop : OpBase {
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        F<V> d1a = 1.0 - in.d[3];
#pragma GCC unroll 4
        for (int k = 0; k < 3; ++k) o.c[k] = in.dy[k] + (in.dx[k] * in.sa + in.s[k] * d1a);
        o.c[3] = in.dy[3] + in.s[3];
    }
};

struct OpXor : OpBase {
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        F<V> s1a = 1.0 - in.s[3], d1a = 1.0 - in.d[3];
#pragma GCC unroll 4
        for (int k = 0; k < 3; ++k) o.c[k] = in.s[k] * d1a + in.d[k] * s1a;
        o.c[3] = in.s[3] + in.d[3] - 2.0 * in.s[3] * in.d[3];
    }
};

struct OpPlus : OpBase {
    static constexpr bool kSkipEmptySource = true, kClip = true;
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        F<V> a = smin(in.d[3] + in.s[3], constant<V>(1.0));
#pragma GCC unroll 4
        for (int k = 0; k < 3; ++k) o.c[k] = smin(in.d[k] + in.s[k], a);
        o.c[3] = a;
    }
};

/// Da' = Sa + Da - Sa.Da, as AGG writes it: d.a += s.a - s.a * d.a.
template <class V>
inline F<V> unionAlpha(const Inputs<V>& in) {
    return in.d[3] + (in.s[3] - in.s[3] * in.d[3]);
}

struct OpMultiply : OpBase {
    static constexpr bool kSkipEmptySource = true, kClip = true;
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        F<V> s1a = 1.0 - in.s[3], d1a = 1.0 - in.d[3];
#pragma GCC unroll 4
        for (int k = 0; k < 3; ++k) o.c[k] = in.s[k] * in.d[k] + in.s[k] * d1a + in.d[k] * s1a;
        o.c[3] = unionAlpha(in);
    }
};

struct OpScreen : OpBase {
    static constexpr bool kSkipEmptySource = true, kClip = true;
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
#pragma GCC unroll 4
        for (int k = 0; k < 3; ++k) o.c[k] = in.d[k] + (in.s[k] - in.s[k] * in.d[k]);
        o.c[3] = unionAlpha(in);
    }
};

/// Overlay and hard light: the two branches of their formula, chosen per
/// lane by `first` (all ones where the first applies).
template <class V>
inline F<V> lightBranches(typename V::M first, F<V> dca, F<V> sca, F<V> da, F<V> sa, F<V> sada, F<V> d1a, F<V> s1a) {
    F<V> a = 2.0 * sca * dca + sca * d1a + dca * s1a;
    F<V> b = sada - 2.0 * (da - dca) * (sa - sca) + sca * d1a + dca * s1a;
    return {V::select(first, a.v, b.v)};
}

struct OpOverlay : OpBase {
    static constexpr bool kSkipEmptySource = true, kClip = true;
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        F<V> d1a = 1.0 - in.d[3], s1a = 1.0 - in.s[3], sada = in.s[3] * in.d[3];
#pragma GCC unroll 4
        for (int k = 0; k < 3; ++k)
            o.c[k] = lightBranches<V>(V::le((2.0 * in.d[k]).v, in.d[3].v), in.d[k], in.s[k], in.d[3], in.s[3], sada,
                                      d1a, s1a);
        o.c[3] = unionAlpha(in);
    }
};

struct OpHardLight : OpBase {
    static constexpr bool kSkipEmptySource = true, kClip = true;
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        F<V> d1a = 1.0 - in.d[3], s1a = 1.0 - in.s[3], sada = in.s[3] * in.d[3];
#pragma GCC unroll 4
        for (int k = 0; k < 3; ++k)
            o.c[k] = lightBranches<V>(V::lt((2.0 * in.s[k]).v, in.s[3].v), in.d[k], in.s[k], in.d[3], in.s[3], sada,
                                      d1a, s1a);
        o.c[3] = in.d[3] + (in.s[3] - sada);
    }
};

template <bool Lighten>
struct OpDarkenLighten : OpBase {
    static constexpr bool kSkipEmptySource = true, kClip = true;
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        F<V> d1a = 1.0 - in.d[3], s1a = 1.0 - in.s[3];
#pragma GCC unroll 4
        for (int k = 0; k < 3; ++k) {
            F<V> sd = in.s[k] * in.d[3], ds = in.d[k] * in.s[3];
            o.c[k] = (Lighten ? smax(sd, ds) : smin(sd, ds)) + in.s[k] * d1a + in.d[k] * s1a;
        }
        o.c[3] = unionAlpha(in);
    }
};

struct OpDifference : OpBase {
    static constexpr bool kSkipEmptySource = true, kClip = true;
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
#pragma GCC unroll 4
        for (int k = 0; k < 3; ++k) o.c[k] = in.d[k] + (in.s[k] - 2.0 * smin(in.s[k] * in.d[3], in.d[k] * in.s[3]));
        o.c[3] = unionAlpha(in);
    }
};

struct OpExclusion : OpBase {
    static constexpr bool kSkipEmptySource = true, kClip = true;
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        F<V> d1a = 1.0 - in.d[3], s1a = 1.0 - in.s[3];
#pragma GCC unroll 4
        for (int k = 0; k < 3; ++k)
            o.c[k] = (in.s[k] * in.d[3] + in.d[k] * in.s[3] - 2.0 * in.s[k] * in.d[k]) + in.s[k] * d1a + in.d[k] * s1a;
        o.c[3] = unionAlpha(in);
    }
};

/// Colour dodge, colour burn and soft light: over a destination of alpha 0
/// the weighted source as it is; elsewhere calc(dca, sca, da, sa, sada, d1a,
/// s1a) per colour and Sa + Da - Sa.Da, clipped.
template <class V, class Calc>
inline void overDestination(const Inputs<V>& in, Out<V>& o, Calc calc) {
    F<V> sada = in.s[3] * in.d[3], s1a = 1.0 - in.s[3], d1a = 1.0 - in.d[3];
    Out<V> r;
#pragma GCC unroll 4
    for (int k = 0; k < 3; ++k) r.c[k] = calc(in.d[k], in.s[k], in.d[3], in.s[3], sada, d1a, s1a);
    r.c[3] = in.d[3] + (in.s[3] - sada);
    clip(r);
    typename V::M some = V::gt(in.d[3].v, V::set(0.0));
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) o.c[k] = select<V>(some, r.c[k], in.s[k]);
}

struct OpColorDodge : OpBase {
    static constexpr bool kSkipEmptySource = true;
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        overDestination(in, o, [](F<V> dca, F<V> sca, F<V> da, F<V> sa, F<V> sada, F<V> d1a, F<V> s1a) {
            F<V> below = sada * smin(constant<V>(1.0), (dca / da) * sa / (sa - sca)) + sca * d1a + dca * s1a;
            F<V> some = sada + sca * d1a + dca * s1a;
            F<V> none = sca * d1a;
            return select<V>(V::lt(sca.v, sa.v), below, select<V>(V::gt(dca.v, V::set(0.0)), some, none));
        });
    }
};

struct OpColorBurn : OpBase {
    static constexpr bool kSkipEmptySource = true;
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        overDestination(in, o, [](F<V> dca, F<V> sca, F<V> da, F<V> sa, F<V> sada, F<V> d1a, F<V> s1a) {
            F<V> some = sada * (1.0 - smin(constant<V>(1.0), (1.0 - dca / da) * sa / sca)) + sca * d1a + dca * s1a;
            F<V> over = sada + dca * s1a;
            F<V> rest = dca * s1a;
            return select<V>(V::gt(sca.v, V::set(0.0)), some, select<V>(V::gt(dca.v, da.v), over, rest));
        });
    }
};

struct OpSoftLight : OpBase {
    static constexpr bool kSkipEmptySource = true;
    template <class V>
    static void blend(const Inputs<V>& in, Out<V>& o) {
        overDestination(in, o, [](F<V> dca, F<V> sca, F<V> da, F<V> sa, F<V> sada, F<V> d1a, F<V> s1a) {
            F<V> dcasa = dca * sa;
            F<V> dark = dcasa - (sada - 2.0 * sca * da) * dcasa * (sada - dcasa) + sca * d1a + dca * s1a;
            F<V> low = dcasa +
                       (2.0 * sca * da - sada) * ((((16.0 * dcasa - 12.0) * dcasa + 4.0) * dca * da) - dca * da) +
                       sca * d1a + dca * s1a;
            F<V> high = dcasa + (2.0 * sca * da - sada) * (sqrt(dcasa) - dcasa) + sca * d1a + dca * s1a;
            return select<V>(V::le((2.0 * sca).v, sa.v), dark, select<V>(V::le((4.0 * dca).v, da.v), low, high));
        });
    }
};

// Compositing kernel - One step of pixels
// ----------------------------------------------------------------------------

using I = Lanes::I;
using DI = Lanes::DI;

/// Byte k (0 = lowest) of each 32-bit lane.
HWY_INLINE I byteOf(I v, int k) {
    if (k == 3) return hn::BitCast(DI(), hn::ShiftRight<24>(hn::BitCast(hn::RebindToUnsigned<DI>(), v)));
    return hn::And(hn::ShiftRightSame(v, 8 * k), Lanes::set32(0xFF));
}

/// multiply(a, b) of 32-bit lanes holding bytes: round(a * b / 255). The
/// product fits the low 16 bits of each lane, whose high half multiplies 0 by 0.
HWY_INLINE I multiply255(I a, I b) {
    const hn::Repartition<std::uint16_t, DI> d16;
    I t = hn::Add(hn::BitCast(DI(), hn::Mul(hn::BitCast(d16, a), hn::BitCast(d16, b))), Lanes::set32(128));
    return hn::ShiftRight<8>(hn::Add(t, hn::ShiftRight<8>(t)));
}

/// Where `keep` holds, the old pixel; elsewhere the new one.
HWY_INLINE I choose(hn::Mask<DI> keep, I old, I now) { return hn::IfThenElse(keep, old, now); }

/// One step: Lanes::kPixels destination pixels `px` (BGRA) under source
/// channels src (b, g, r, a; premultiplied) with coverage `cov`, all in
/// 32-bit lanes; returns the new pixels.
template <class V, class Op>
HWY_INLINE I compStep(I px, const I (&src)[4], I cov) {
    if constexpr (Op::kInteger) {
        I a = multiply255(src[3], cov), out = Lanes::zero32();
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            I p = byteOf(px, k), q = multiply255(src[k], cov);
            I c = hn::And(hn::Sub(hn::Add(p, q), multiply255(p, a)), Lanes::set32(0xFF));
            out = hn::Or(out, hn::ShiftLeftSame(c, 8 * k));
        }
        return out;
    } else {
        const F<V> k255 = constant<V>(255.0);
        // get(): to_double(v) = v / 255, weighted by x = cover / 255.
        F<V> x = F<V>{V::unit(cov)}, y = F<V>{V::unit(hn::Sub(Lanes::set32(255), cov))};
        Inputs<V> in;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            in.d[k] = F<V>{V::unit(byteOf(px, k))};
            F<V> s = F<V>{V::unit(src[k])};
            if (k == 3) in.sa = s;
            in.s[k] = s * x;
            in.dx[k] = in.d[k] * x;
            in.dy[k] = in.d[k] * y;
        }
        Out<V> o;
        Op::template blend<V>(in, o);
        if constexpr (Op::kClip) clip(o);
        // from_double(v) = uround(v * 255), kept to its low byte.
        I out = Lanes::zero32();
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            I c = hn::And(V::toI((o.c[k] * k255 + constant<V>(0.5)).v), Lanes::set32(0xFF));
            out = hn::Or(out, hn::ShiftLeftSame(c, 8 * k));
        }
        if constexpr (Op::kSkipEmptySource) {
            const I zero = Lanes::zero32();
            out = choose(hn::Or(hn::Eq(src[3], zero), hn::Eq(cov, zero)), px, out);
        }
        if constexpr (Op::kSkipEmptyDestination) out = choose(hn::Eq(byteOf(px, 3), Lanes::zero32()), px, out);
        return out;
    }
}

/// Colours (agg::rgba8: r, g, b, a in memory) in 32-bit lanes as source
/// channels b, g, r, a; premultiplied by their alpha for the compositing view.
template <bool Premultiply>
HWY_INLINE void sourceOf(I colors, I (&src)[4]) {
    src[0] = byteOf(colors, 2);
    src[1] = byteOf(colors, 1);
    src[2] = byteOf(colors, 0);
    src[3] = byteOf(colors, 3);
    if constexpr (Premultiply)
#pragma GCC unroll 4
        for (int k = 0; k < 3; ++k) src[k] = multiply255(src[k], src[3]);
}

// Compositing kernel - Spans
// ----------------------------------------------------------------------------
//
// Whole steps in place; the last pixels of a span through a step's worth of
// copies.

/// Copies the few pixels (or colours) of a span's last step: word by word,
/// with no call.
HWY_INLINE void copyPixels(std::uint8_t* to, const std::uint8_t* from, unsigned count) {
    for (unsigned i = 0; i < count; ++i) std::memcpy(to + 4 * i, from + 4 * i, 4);
}

HWY_INLINE void copyCovers(std::uint8_t* to, const std::uint8_t* from, unsigned count) {
    for (unsigned i = 0; i < count; ++i) to[i] = from[i];
}

/// The last step of one colour: its pixels, coverage and result. A step
/// that repeats it (a run of equal pixels under equal coverage, as inside
/// a shape over a plain ground) takes its result without the arithmetic.
struct Recent {
    HWY_INLINE Recent() : px(Lanes::zero32()), cov(Lanes::set32(-1)), out(Lanes::zero32()) {}
    I px, cov, out;
    bool same(I p, I c) const { return hn::AllTrue(DI(), hn::And(hn::Eq(p, px), hn::Eq(c, cov))); }
    void set(I p, I c, I o) {
        px = p;
        cov = c;
        out = o;
    }
};

template <class V, class Op>
void compSolid(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers) {
    if constexpr (!Op::kNothing) {
        constexpr unsigned n = V::kPixels;
        const I src[4] = {Lanes::set32(c.b), Lanes::set32(c.g), Lanes::set32(c.r), Lanes::set32(c.a)};
        const I full = Lanes::set32(255);
        Recent recent;
        unsigned i = 0;
        for (; i + n <= len; i += n, p += 4 * n) {
            I px = V::load(p), cv = V::covers(covers + i);
            if (!recent.same(px, cv)) {
                // Steps of full coverage (inside a shape) with its weights made once.
                recent.set(px, cv,
                           V::allFull(covers + i) ? compStep<V, Op>(px, src, full) : compStep<V, Op>(px, src, cv));
            }
            V::store(p, recent.out);
        }
        if (i < len) {
            std::uint8_t px[4 * n] = {}, cv[n] = {};
            copyPixels(px, p, len - i);
            copyCovers(cv, covers + i, len - i);
            V::store(px, compStep<V, Op>(V::load(px), src, V::covers(cv)));
            copyPixels(p, px, len - i);
        }
    }
}

template <class V, class Op>
void compCover(std::uint8_t* p, unsigned len, agg::rgba8 c, std::uint8_t cover) {
    if constexpr (!Op::kNothing) {
        constexpr unsigned n = V::kPixels;
        const I src[4] = {Lanes::set32(c.b), Lanes::set32(c.g), Lanes::set32(c.r), Lanes::set32(c.a)};
        const I cov = Lanes::set32(cover);
        Recent recent;
        unsigned i = 0;
        for (; i + n <= len; i += n, p += 4 * n) {
            I px = V::load(p);
            if (!recent.same(px, cov)) recent.set(px, cov, compStep<V, Op>(px, src, cov));
            V::store(p, recent.out);
        }
        if (i < len) {
            std::uint8_t px[4 * n] = {};
            copyPixels(px, p, len - i);
            V::store(px, compStep<V, Op>(V::load(px), src, cov));
            copyPixels(p, px, len - i);
        }
    }
}

template <class V, class Op, bool Premultiply>
void compColors(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                std::uint8_t cover) {
    if constexpr (!Op::kNothing) {
        constexpr unsigned n = V::kPixels;
        const I constantCover = Lanes::set32(cover);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(colors);
        I src[4];
        unsigned i = 0;
        for (; i + n <= len; i += n, p += 4 * n) {
            sourceOf<Premultiply>(V::load(bytes + 4 * i), src);
            V::store(p, compStep<V, Op>(V::load(p), src, covers ? V::covers(covers + i) : constantCover));
        }
        if (i < len) {
            std::uint8_t px[4 * n] = {}, cs[4 * n] = {}, cv[n] = {};
            copyPixels(px, p, len - i);
            copyPixels(cs, bytes + 4 * i, len - i);
            if (covers) copyCovers(cv, covers + i, len - i);
            sourceOf<Premultiply>(V::load(cs), src);
            V::store(px, compStep<V, Op>(V::load(px), src, covers ? V::covers(cv) : constantCover));
            copyPixels(p, px, len - i);
        }
    }
}

template <class V, class Op>
constexpr CompSpans vectorSpansOf() {
    return {&compSolid<V, Op>, &compCover<V, Op>, &compColors<V, Op, true>, &compColors<V, Op, false>};
}

/// The vector span blenders of every operation, in AGG's order.
const CompSpans kVector[kCompOps] = {
    vectorSpansOf<Lanes, OpClear>(),    vectorSpansOf<Lanes, OpSrc>(),       vectorSpansOf<Lanes, OpDst>(),
    vectorSpansOf<Lanes, OpSrcOver>(),  vectorSpansOf<Lanes, OpDstOver>(),   vectorSpansOf<Lanes, OpSrcIn>(),
    vectorSpansOf<Lanes, OpDstIn>(),    vectorSpansOf<Lanes, OpSrcOut>(),    vectorSpansOf<Lanes, OpDstOut>(),
    vectorSpansOf<Lanes, OpSrcAtop>(),  vectorSpansOf<Lanes, OpDstAtop>(),   vectorSpansOf<Lanes, OpXor>(),
    vectorSpansOf<Lanes, OpPlus>(),     vectorSpansOf<Lanes, OpMultiply>(),  vectorSpansOf<Lanes, OpScreen>(),
    vectorSpansOf<Lanes, OpOverlay>(),  vectorSpansOf<Lanes, OpDarkenLighten<false>>(),
    vectorSpansOf<Lanes, OpDarkenLighten<true>>(), vectorSpansOf<Lanes, OpColorDodge>(),
    vectorSpansOf<Lanes, OpColorBurn>(),            vectorSpansOf<Lanes, OpHardLight>(),
    vectorSpansOf<Lanes, OpSoftLight>(),            vectorSpansOf<Lanes, OpDifference>(),
    vectorSpansOf<Lanes, OpExclusion>(),
};

const CompSpans* Spans() { return kVector; }
bool Vector() { return true; }

#else  // HWY_SCALAR: AGG's operations.

const CompSpans* Spans() { return compScalarSpans(); }
bool Vector() { return false; }

#endif

}  // namespace HWY_NAMESPACE
}  // namespace vellum::fast
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vellum::fast {

HWY_EXPORT(Spans);
HWY_EXPORT(Vector);

const CompSpans* dispatchCompSpans() { return HWY_DYNAMIC_DISPATCH(Spans)(); }
bool dispatchCompVector() { return HWY_DYNAMIC_DISPATCH(Vector)(); }

const CompSpans& compSpans(unsigned op) { return kernels().comp[op < kCompOps ? op : 3]; }

bool compVectorForms() { return kernels().compVector; }

}  // namespace vellum::fast
#endif  // HWY_ONCE
