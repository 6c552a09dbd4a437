// One pixel of the plain view's blend, by the span blenders' formula in one
// 64-bit word (a 16-bit field per channel): the tails of spans and single
// cells, without branches, on any processor.
#pragma once

#include <cstdint>
#include <cstring>

#include "agg_color_rgba.h"

namespace vellum::fast {
namespace {

/// multiply(a, b) of AGG's 8-bit colour: round(a * b / 255).
inline unsigned multiply255(unsigned a, unsigned b) {
    unsigned t = a * b + 128;
    return ((t >> 8) + t) >> 8;
}

/// The four bytes of a pixel, in memory order, as four 16-bit fields.
inline std::uint64_t widen(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    std::uint64_t w = v;
    w = (w | (w << 16)) & 0x0000FFFF0000FFFFull;
    return (w | (w << 8)) & 0x00FF00FF00FF00FFull;
}

/// One pixel: round(p * (255 - alpha) + q * alpha) per channel, with
/// round(t) = ((t + 128) + ((t + 128) >> 8)) >> 8. Every field's sum stays
/// below 2^16, so no field carries into the next.
inline void blendPixel(std::uint8_t* p, std::uint64_t q, unsigned alpha) {
    constexpr std::uint64_t kLow = 0x00FF00FF00FF00FFull;
    std::uint64_t t = widen(p) * (255 - alpha) + q * alpha + 0x0080008000800080ull;
    t = ((t + ((t >> 8) & kLow)) >> 8) & kLow;
    t = (t | (t >> 8)) & 0x0000FFFF0000FFFFull;
    std::uint32_t v = std::uint32_t(t | (t >> 16));
    std::memcpy(p, &v, 4);
}

/// Colour c as blendPixel's q: b, g, r and 255 (the alpha channel's target).
inline std::uint64_t bgr1(const agg::rgba8& c) {
    const std::uint8_t px[4] = {c.b, c.g, c.r, 255};
    return widen(px);
}

}  // namespace
}  // namespace vellum::fast
