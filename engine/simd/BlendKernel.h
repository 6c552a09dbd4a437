// The span blenders' vector kernel, written once over a vector traits type
// (SSE2: 4 pixels a step, AVX2: 8). Included by one file per instruction
// set, each compiled for its set; everything here has internal linkage, so
// no instruction of one set leaks into another's code.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/simd/Blend.h"
#include "engine/simd/Pixel.h"

namespace vellum::fast {
namespace {

/// round(t) of 16-bit lanes: ((t + 128) + ((t + 128) >> 8)) >> 8.
template <class V>
inline typename V::reg round255(typename V::reg t) {
    t = V::add16(t, V::set16(128));
    return V::srl16(V::add16(t, V::srl16(t, 8)), 8);
}

/// One channel step on 16-bit lanes: round(p * (255 - a) + q * a).
template <class V>
inline typename V::reg mix(typename V::reg p, typename V::reg q, typename V::reg a) {
    typename V::reg na = V::sub16(V::set16(255), a);
    return round255<V>(V::add16(V::mul16(p, na), V::mul16(q, a)));
}

/// V::kPixels destination pixels blended with per-lane colour q and alpha a,
/// given as the low and high halves that unpacking the destination yields.
template <class V>
inline void blendStep(std::uint8_t* p, typename V::reg qLo, typename V::reg qHi, typename V::reg aLo,
                      typename V::reg aHi) {
    typename V::reg d = V::load(p);
    typename V::reg lo = mix<V>(V::lo8(d), qLo, aLo), hi = mix<V>(V::hi8(d), qHi, aHi);
    V::store(p, V::pack16(lo, hi));
}

/// Whether the covers of one step are all 0 (the pixels stay as they are).
template <class V>
inline bool noCovers(const std::uint8_t* c) {
    std::uint8_t zero[V::kPixels] = {};
    return std::memcmp(c, zero, V::kPixels) == 0;
}

template <class V>
void solidSpan(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers) {
    using R = typename V::reg;
    const R q = V::pixel16(c.b, c.g, c.r, 255);
    const R ca = V::set16(c.a);
    std::uint32_t opaque;
    {
        const std::uint8_t px[4] = {c.b, c.g, c.r, 255};
        std::memcpy(&opaque, px, 4);
    }
    const R fill = V::set32(opaque);
    unsigned i = 0;
    for (; i + V::kPixels <= len; i += V::kPixels, p += 4 * V::kPixels, covers += V::kPixels) {
        if (c.a == 255 && V::allFull(covers)) {
            V::store(p, fill);
            continue;
        }
        if (noCovers<V>(covers)) continue;
        R cLo, cHi;
        V::covers16(covers, cLo, cHi);
        blendStep<V>(p, q, q, round255<V>(V::mul16(ca, cLo)), round255<V>(V::mul16(ca, cHi)));
    }
    const __m128i q1 = bgr1(c);
    for (; i < len; ++i, p += 4) blendPixel(p, q1, multiply255(c.a, *covers++));
}

template <class V>
void solidCover(std::uint8_t* p, unsigned len, agg::rgba8 c, std::uint8_t cover) {
    using R = typename V::reg;
    unsigned alpha = multiply255(c.a, cover);
    unsigned i = 0;
    if (alpha == 255) {
        // An opaque colour at full coverage: stored as it is.
        std::uint32_t v;
        const std::uint8_t px[4] = {c.b, c.g, c.r, 255};
        std::memcpy(&v, px, 4);
        const R fill = V::set32(v);
        for (; i + V::kPixels <= len; i += V::kPixels, p += 4 * V::kPixels) V::store(p, fill);
        for (; i < len; ++i, p += 4) std::memcpy(p, &v, 4);
        return;
    }
    const R q = V::pixel16(c.b, c.g, c.r, 255), a = V::set16(int(alpha));
    for (; i + V::kPixels <= len; i += V::kPixels, p += 4 * V::kPixels) blendStep<V>(p, q, q, a, a);
    const __m128i q1 = bgr1(c);
    for (; i < len; ++i, p += 4) blendPixel(p, q1, alpha);
}

template <class V>
void colorSpan(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
               std::uint8_t cover) {
    using R = typename V::reg;
    const R constant = V::set16(cover);
    unsigned i = 0;
    for (; i + V::kPixels <= len; i += V::kPixels, p += 4 * V::kPixels, colors += V::kPixels) {
        R s = V::load(reinterpret_cast<const std::uint8_t*>(colors));
        R sLo = V::lo8(s), sHi = V::hi8(s);
        // At full coverage the colours' own alphas are the weights.
        bool full = covers ? V::allFull(covers) : cover == 255;
        R aLo = V::alphas(sLo), aHi = V::alphas(sHi);
        if (!full) {
            R cLo = constant, cHi = constant;
            if (covers) V::covers16(covers, cLo, cHi);
            aLo = round255<V>(V::mul16(aLo, cLo));
            aHi = round255<V>(V::mul16(aHi, cHi));
        }
        if (covers) covers += V::kPixels;
        blendStep<V>(p, V::bgr1(sLo), V::bgr1(sHi), aLo, aHi);
    }
    for (; i < len; ++i, p += 4, ++colors) blendPixel(p, bgr1(*colors), multiply255(colors->a, covers ? *covers++ : cover));
}

template <class V>
void colorSpanPre(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                  std::uint8_t cover) {
    using R = typename V::reg;
    const R constant = V::set16(cover), low = V::set16(255), zero = V::set16(0);
    unsigned i = 0;
    for (; i + V::kPixels <= len; i += V::kPixels, p += 4 * V::kPixels, colors += V::kPixels) {
        R s = V::load(reinterpret_cast<const std::uint8_t*>(colors));
        R cLo = constant, cHi = constant;
        if (covers) {
            V::covers16(covers, cLo, cHi);
            covers += V::kPixels;
        }
        R d = V::load(p);
        R half[2];
        for (int h = 0; h < 2; ++h) {
            R sc = h ? V::hi8(s) : V::lo8(s), dc = h ? V::hi8(d) : V::lo8(d), cv = h ? cHi : cLo;
            R a = V::alphas(sc);
            R q = round255<V>(V::mul16(V::bgra(sc), cv));
            R ap = round255<V>(V::mul16(a, cv));
            R r = V::and16(V::sub16(V::add16(dc, q), round255<V>(V::mul16(dc, ap))), low);
            R keep = V::eq16(a, zero);
            half[h] = V::or16(V::and16(keep, dc), V::andnot16(keep, r));
        }
        V::store(p, V::pack16(half[0], half[1]));
    }
    if (i < len) blendColorSpanPreScalar(p, len - i, colors, covers, cover);
}

}  // namespace
}  // namespace vellum::fast
