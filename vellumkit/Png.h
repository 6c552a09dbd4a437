// PNG files for pixel buffers: the engine's premultiplied blue-green-red-
// alpha rows to straight-alpha RGBA files and back. Knows bytes and libpng,
// nothing of Tcl.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vellumkit/Picture.h"

namespace kit {

enum class PngError { None, Open, NotPng, Truncated, Crc, TooLarge, Malformed, NoMemory, Write };

/// The word of an error in error codes: "OPEN", "NOTPNG", "TRUNCATED", ...
const char* pngErrorWord(PngError e);

using PngPicture = PictureRead<PngError>;

/// Reads any PNG (every colour type and bit depth, interlaced or not) into
/// new premultiplied rows taken from `memory`. A picture of more than
/// `maxPixels` pixels is refused before any pixel memory is taken. Text,
/// private and repeated ancillary chunks are skipped unread.
PngPicture readPng(const char* path, std::uint64_t maxPixels, const PixelMemory& memory);

/// The same for a file's bytes in memory. `alreadyKept`, when given, holds
/// the file's picture chunks as readPng keeps them, and is used (and
/// changed) in place of `data`.
PngPicture readPngBytes(const std::uint8_t* data, std::size_t size, std::uint64_t maxPixels,
                        const PixelMemory& memory, std::vector<std::uint8_t>* alreadyKept = nullptr);

/// Writes `height` rows of `width` premultiplied BGRA pixels (row y at
/// firstRow + y * stride) as an 8-bit RGBA PNG with straight alpha, at zlib
/// compression `level` (0 to 9). The message is empty on success. A
/// regular file is replaced only by a complete new one (written beside it
/// and renamed over it; a symbolic link is followed and stays); on failure
/// it is left as it was. Devices and FIFOs are written in place and never
/// removed.
PngError writePng(const char* path, const std::uint8_t* firstRow, unsigned width, unsigned height, int stride,
                  int level, std::string& message);

}  // namespace kit
