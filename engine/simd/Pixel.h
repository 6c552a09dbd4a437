// One pixel of the plain view's blend, by the span blenders' formula on
// SSE2 (every x86-64 processor has it): the tails of spans and single
// cells, without branches.
#pragma once

#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "agg_color_rgba.h"

namespace vellum::fast {
namespace {

/// multiply(a, b) of AGG's 8-bit colour: round(a * b / 255).
inline unsigned multiply255(unsigned a, unsigned b) {
    unsigned t = a * b + 128;
    return ((t >> 8) + t) >> 8;
}

/// One pixel by the same formula, on the low four 16-bit lanes: the tail of
/// every span, without branches.
inline void blendPixel(std::uint8_t* p, __m128i q, unsigned alpha) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    const __m128i zero = _mm_setzero_si128();
    __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
    __m128i a = _mm_set1_epi16(short(alpha));
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), a)), _mm_mullo_epi16(q, a));
    t = _mm_add_epi16(t, _mm_set1_epi16(128));
    t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    v = _mm_cvtsi128_si32(_mm_packus_epi16(t, zero));
    std::memcpy(p, &v, 4);
}

inline __m128i bgr1(const agg::rgba8& c) { return _mm_setr_epi16(c.b, c.g, c.r, 255, 0, 0, 0, 0); }

}  // namespace
}  // namespace vellum::fast
