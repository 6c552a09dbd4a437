// Color: the straight-alpha, sRGB-coded colour scripts give, and its linear
// form for painting.
#pragma once

#include <cstdint>

#include "agg_color_rgba.h"

namespace vellum {

/// Four 8-bit channels, straight alpha, sRGB-coded (as scripts write them).
struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

/// The 256-entry sRGB-to-linear table: entry i = floor(255 * L(i / 255) + 0.5).
const std::uint8_t* srgbToLinearTable();

/// The colour as painted: r, g and b through the sRGB-to-linear table, alpha as is.
inline agg::rgba8 toLinear(Color c) {
    const std::uint8_t* t = srgbToLinearTable();
    return agg::rgba8(t[c.r], t[c.g], t[c.b], c.a);
}

/// The colour as painted: linear (as above), or its bytes as given when `exact`.
inline agg::rgba8 toPaint(Color c, bool exact) { return exact ? agg::rgba8(c.r, c.g, c.b, c.a) : toLinear(c); }

}  // namespace vellum
