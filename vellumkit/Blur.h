// Gaussian blur of premultiplied pixels, approximated by three box blurs
// per axis. Knows bytes only.
#pragma once

#include <cstdint>

namespace kit {

/// Blurs the w x h pixels at `first` (4 bytes each, rows `stride` bytes
/// apart) in place with a Gaussian of standard deviation `sigma`; pixels
/// beyond the edges count as transparent. Returns false, changing nothing,
/// when there is no memory for the work rows.
bool blurPixels(std::uint8_t* first, unsigned w, unsigned h, int stride, double sigma);

}  // namespace kit
