// Inputs shared by the exhaustive span-blender tests.
#pragma once

#include <cstdint>

namespace spaninputs {

/// Pixels in a test span: one for every 8-bit value.
constexpr unsigned kSpan = 256;

/// Destination pixel i: b = i, g = i ^ salt, r = 255 - i, a = i.
inline void fillDst(std::uint8_t* d, unsigned salt) {
    for (unsigned i = 0; i < kSpan; ++i) {
        d[4 * i] = std::uint8_t(i);
        d[4 * i + 1] = std::uint8_t(i ^ salt);
        d[4 * i + 2] = std::uint8_t(255 - i);
        d[4 * i + 3] = std::uint8_t(i);
    }
}

}  // namespace spaninputs
