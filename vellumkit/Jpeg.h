// JPEG files for pixel buffers: the engine's premultiplied blue-green-red-
// alpha rows to baseline JPEG files (alpha dropped, the colour over black as
// the buffer holds it). Knows bytes and libjpeg, nothing of Tcl.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

/// Writes `height` rows of `width` premultiplied BGRA pixels (row y at
/// firstRow + y * stride) as a JPEG of `quality` (0 to 100). False with
/// libjpeg's or the system's words in `message` when it fails; the file is
/// then removed.
bool writeJpeg(const char* path, const std::uint8_t* firstRow, unsigned width, unsigned height, int stride,
               int quality, std::string& message);

}  // namespace kit
