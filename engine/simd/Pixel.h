// One pixel of the plain view's blend, by the span blenders' formula: the
// tails of spans and single cells, without branches, on any processor.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "agg_color_rgba.h"

namespace vellum::fast {
namespace {

/// multiply(a, b) of AGG's 8-bit colour: round(a * b / 255).
inline unsigned multiply255(unsigned a, unsigned b) {
    unsigned t = a * b + 128;
    return ((t >> 8) + t) >> 8;
}

#if defined(__SSE2__)

// x86-64: the four channels in the 16-bit lanes of an SSE2 register, which
// every such processor has (fewer instructions than the words below).

/// A colour as blendPixel takes it.
using PixelColor = __m128i;

/// One pixel: round(p * (255 - alpha) + q * alpha) per channel, with
/// round(t) = ((t + 128) + ((t + 128) >> 8)) >> 8.
inline void blendPixel(std::uint8_t* p, PixelColor q, unsigned alpha) {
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

/// Colour c as blendPixel's q: b, g, r and 255 (the alpha channel's target).
inline PixelColor bgr1(const agg::rgba8& c) { return _mm_setr_epi16(c.b, c.g, c.r, 255, 0, 0, 0, 0); }

#else

// Elsewhere: the even bytes (b, r) of the pixel in two 16-bit fields of one
// 32-bit word, the odd bytes (g, a) in another, as the vector kernels hold
// pixels.

/// A colour as blendPixel takes it: its even fields in the low word, its
/// odd fields in the high word.
using PixelColor = std::uint64_t;

/// One pixel: round(p * (255 - alpha) + q * alpha) per channel, with
/// round(t) = ((t + 128) + ((t + 128) >> 8)) >> 8. Every field's sum stays
/// below 2^16, so no field carries into the next.
inline void blendPixel(std::uint8_t* p, PixelColor q, unsigned alpha) {
    constexpr std::uint32_t kFields = 0x00FF00FFu;
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    const unsigned na = 255 - alpha;
    std::uint32_t e = (v & kFields) * na + std::uint32_t(q) * alpha + 0x00800080u;
    std::uint32_t o = ((v >> 8) & kFields) * na + std::uint32_t(q >> 32) * alpha + 0x00800080u;
    e = ((e + ((e >> 8) & kFields)) >> 8) & kFields;
    o = (o + ((o >> 8) & kFields)) & (kFields << 8);
    v = e | o;
    std::memcpy(p, &v, 4);
}

/// Colour c as blendPixel's q: b, g, r and 255 (the alpha channel's target).
inline PixelColor bgr1(const agg::rgba8& c) {
    const std::uint8_t px[4] = {c.b, c.g, c.r, 255};
    std::uint32_t v;
    std::memcpy(&v, px, 4);
    return std::uint64_t(v & 0x00FF00FFu) | std::uint64_t((v >> 8) & 0x00FF00FFu) << 32;
}

#endif

}  // namespace
}  // namespace vellum::fast
