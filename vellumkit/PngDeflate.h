// PNG's compressed stream through libdeflate: the common PNG files written
// and read without libpng's row-by-row zlib stream. The writer lays out the
// same file libpng writes for our pixels (8-bit RGBA, sRGB chunk, each row's
// filter chosen by libpng's own rule), compressed in one piece by
// libdeflate; the reader takes the files such a writer makes (8-bit RGB or
// RGBA, not interlaced, sRGB colours) and declines every other file, which
// libpng then reads. Knows bytes, libdeflate and the PNG format, nothing
// of Tcl.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vellumkit/Png.h"

namespace kit {

/// The 32-bit big-endian number at p (a chunk's length or CRC).
std::uint32_t bigEndian(const std::uint8_t* p);
/// Appends one chunk of `type` holding `n` bytes of `data`, with its CRC.
void appendChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t n);

/// The bytes of an 8-bit RGBA PNG file (straight alpha, an sRGB chunk) of
/// `height` rows of `width` premultiplied BGRA pixels (row y at firstRow +
/// y * stride), compressed at `level` 0 to 9. False with the message set
/// when memory runs out or the picture is too large for one file.
bool encodePng(const std::uint8_t* firstRow, unsigned width, unsigned height, int stride, int level,
               std::vector<std::uint8_t>& file, std::string& message);

/// What decodePng made of a file.
enum class PngDecode {
    Decoded,   ///< `pixels` holds new premultiplied BGRA rows (from the PixelMemory: 4 * width * height
               ///< bytes, and for RGBA files `height` zero bytes more)
    Declined,  ///< not a file of the common kind, or not a sound one: libpng is to read it
    TooLarge,  ///< more than the allowed pixels (nothing taken)
    NoMemory,
};

struct PngDecoded {
    PngDecode outcome = PngDecode::Declined;
    std::uint8_t* pixels = nullptr;
    unsigned width = 0, height = 0;
};

/// Decodes a whole PNG file in memory when it is 8-bit RGB or RGBA, not
/// interlaced, with sRGB colours (no gamma other than sRGB's, no colour
/// profile, no transparent colour key), every chunk's CRC right, its image
/// data complete and exactly as long as the picture; it then gives what
/// libpng's simplified reader gives for BGRA, premultiplied. Declines any
/// other file without a failure of its own.
PngDecoded decodePng(const std::uint8_t* data, std::size_t size, std::uint64_t maxPixels, const PixelMemory& memory);

}  // namespace kit
