// The compositing span blenders' vector kernel, written once over a vector
// traits type V (SSE2: 2 pixels a step, AVX2: 4). Channels are held apart
// (one register of doubles per channel, a lane per pixel), so each
// operation's formula is written as AGG writes it, with the same order of
// operations, and every lane computes what AGG's scalar code computes for
// its pixel: IEEE double arithmetic is exact to the bit for the same
// operations (no fused multiply-add: these files are compiled without FMA).
// Branches of AGG's formulas become selections of both results.
//
// Included by one file per instruction set; everything here has internal
// linkage.
#pragma once

#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "engine/simd/Comp.h"

namespace vellum::fast {
namespace {

// Compositing kernel - Doubles with AGG's operators
// ----------------------------------------------------------------------------

/// V's register of doubles with the arithmetic operators, so formulas read
/// (and evaluate) as AGG's do.
template <class V>
struct F {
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
inline F<V> select(typename V::D mask, F<V> a, F<V> b) { return {V::select(mask, a.v, b.v)}; }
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
    F<V> s[4], d[4], dx[4], dy[4];
    F<V> sa;
};

/// An operation's results per channel b, g, r, a, before rounding.
template <class V>
struct Out {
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
inline F<V> lightBranches(typename V::D first, F<V> dca, F<V> sca, F<V> da, F<V> sa, F<V> sada, F<V> d1a, F<V> s1a) {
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
    typename V::D some = V::gt(in.d[3].v, V::set(0.0));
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

inline __m128i set32(int v) { return _mm_set1_epi32(v); }

/// Byte k (0 = lowest) of each 32-bit lane.
inline __m128i byteOf(__m128i v, int k) {
    return k == 3 ? _mm_srli_epi32(v, 24) : _mm_and_si128(_mm_srli_epi32(v, 8 * k), set32(0xFF));
}

/// multiply(a, b) of 32-bit lanes holding bytes: round(a * b / 255). The
/// product fits the low 16 bits of each lane, whose high half multiplies 0 by 0.
inline __m128i multiply255(__m128i a, __m128i b) {
    __m128i t = _mm_add_epi32(_mm_mullo_epi16(a, b), set32(128));
    return _mm_srli_epi32(_mm_add_epi32(t, _mm_srli_epi32(t, 8)), 8);
}

/// Where `keep` is all ones, the old pixel; elsewhere the new one.
inline __m128i choose(__m128i keep, __m128i old, __m128i now) {
    return _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, now));
}

/// One step: V::kPixels destination pixels `px` (BGRA) under source
/// channels src (b, g, r, a; premultiplied) with coverage `cov`, all in
/// 32-bit lanes; returns the new pixels.
template <class V, class Op>
[[gnu::always_inline]] inline __m128i compStep(__m128i px, const __m128i (&src)[4], __m128i cov) {
    if constexpr (Op::kInteger) {
        __m128i a = multiply255(src[3], cov), out = _mm_setzero_si128();
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            __m128i p = byteOf(px, k), q = multiply255(src[k], cov);
            __m128i c = _mm_and_si128(_mm_sub_epi32(_mm_add_epi32(p, q), multiply255(p, a)), set32(0xFF));
            out = _mm_or_si128(out, _mm_slli_epi32(c, 8 * k));
        }
        return out;
    } else {
        const F<V> k255 = constant<V>(255.0);
        // get(): to_double(v) = v / 255, weighted by x = cover / 255.
        F<V> x = F<V>{V::unit(cov)}, y = F<V>{V::unit(_mm_sub_epi32(set32(255), cov))};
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
        __m128i out = _mm_setzero_si128();
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            __m128i c = _mm_and_si128(V::toI((o.c[k] * k255 + constant<V>(0.5)).v), set32(0xFF));
            out = _mm_or_si128(out, _mm_slli_epi32(c, 8 * k));
        }
        if constexpr (Op::kSkipEmptySource) {
            const __m128i zero = _mm_setzero_si128();
            out = choose(_mm_or_si128(_mm_cmpeq_epi32(src[3], zero), _mm_cmpeq_epi32(cov, zero)), px, out);
        }
        if constexpr (Op::kSkipEmptyDestination)
            out = choose(_mm_cmpeq_epi32(byteOf(px, 3), _mm_setzero_si128()), px, out);
        return out;
    }
}

/// Colours (agg::rgba8: r, g, b, a in memory) in 32-bit lanes as source
/// channels b, g, r, a; premultiplied by their alpha for the compositing view.
template <bool Premultiply>
inline void sourceOf(__m128i colors, __m128i (&src)[4]) {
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
inline void copyPixels(std::uint8_t* to, const std::uint8_t* from, unsigned count) {
    for (unsigned i = 0; i < count; ++i) std::memcpy(to + 4 * i, from + 4 * i, 4);
}

inline void copyCovers(std::uint8_t* to, const std::uint8_t* from, unsigned count) {
    for (unsigned i = 0; i < count; ++i) to[i] = from[i];
}

/// The last step of one colour: its pixels, coverage and result. A step
/// that repeats it (a run of equal pixels under equal coverage, as inside
/// a shape over a plain ground) takes its result without the arithmetic.
struct Recent {
    __m128i px = _mm_setzero_si128(), cov = _mm_set1_epi32(-1), out = _mm_setzero_si128();
    bool same(__m128i p, __m128i c) const {
        return _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(p, px), _mm_cmpeq_epi32(c, cov))) == 0xFFFF;
    }
    void set(__m128i p, __m128i c, __m128i o) {
        px = p;
        cov = c;
        out = o;
    }
};

template <class V, class Op>
void compSolid(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers) {
    if constexpr (!Op::kNothing) {
        constexpr unsigned n = V::kPixels;
        const __m128i src[4] = {set32(c.b), set32(c.g), set32(c.r), set32(c.a)};
        const __m128i full = set32(255);
        Recent recent;
        unsigned i = 0;
        for (; i + n <= len; i += n, p += 4 * n) {
            __m128i px = V::load(p), cv = V::covers(covers + i);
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
        const __m128i src[4] = {set32(c.b), set32(c.g), set32(c.r), set32(c.a)};
        const __m128i cov = set32(cover);
        Recent recent;
        unsigned i = 0;
        for (; i + n <= len; i += n, p += 4 * n) {
            __m128i px = V::load(p);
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
        const __m128i constantCover = set32(cover);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(colors);
        __m128i src[4];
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
CompSpans vectorSpansOf() {
    return {&compSolid<V, Op>, &compCover<V, Op>, &compColors<V, Op, true>, &compColors<V, Op, false>};
}

/// Operation op's vector span blenders; false for an operation without one.
template <class V>
bool vectorSpans(unsigned op, CompSpans& out) {
    using Make = CompSpans (*)();
    static const Make ops[kCompOps] = {
        &vectorSpansOf<V, OpClear>,    &vectorSpansOf<V, OpSrc>,       &vectorSpansOf<V, OpDst>,
        &vectorSpansOf<V, OpSrcOver>,  &vectorSpansOf<V, OpDstOver>,   &vectorSpansOf<V, OpSrcIn>,
        &vectorSpansOf<V, OpDstIn>,    &vectorSpansOf<V, OpSrcOut>,    &vectorSpansOf<V, OpDstOut>,
        &vectorSpansOf<V, OpSrcAtop>,  &vectorSpansOf<V, OpDstAtop>,   &vectorSpansOf<V, OpXor>,
        &vectorSpansOf<V, OpPlus>,     &vectorSpansOf<V, OpMultiply>,  &vectorSpansOf<V, OpScreen>,
        &vectorSpansOf<V, OpOverlay>,  &vectorSpansOf<V, OpDarkenLighten<false>>,
        &vectorSpansOf<V, OpDarkenLighten<true>>, &vectorSpansOf<V, OpColorDodge>,
        &vectorSpansOf<V, OpColorBurn>,            &vectorSpansOf<V, OpHardLight>,
        &vectorSpansOf<V, OpSoftLight>,            &vectorSpansOf<V, OpDifference>,
        &vectorSpansOf<V, OpExclusion>,
    };
    if (op >= kCompOps || !ops[op]) return false;
    out = ops[op]();
    return true;
}

}  // namespace
}  // namespace vellum::fast
