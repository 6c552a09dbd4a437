// JPEG files for pixel buffers, through libjpeg-turbo's TurboJPEG
// interface: the engine's premultiplied blue-green-red-alpha rows to
// baseline JPEG files and back. Knows bytes and libjpeg-turbo, nothing of Tcl.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vellumkit/Picture.h"

namespace kit {

enum class JpegError { None, Open, NotJpeg, Truncated, TooLarge, Malformed, Unsupported, NoMemory, Write };

/// The word of an error in error codes: "OPEN", "NOTJPEG", "TRUNCATED", ...
const char* jpegErrorWord(JpegError e);

/// Its pixels are opaque.
using JpegPicture = PictureRead<JpegError>;

/// Reads a JPEG (grey, YCbCr or RGB; baseline or progressive) into new
/// opaque BGRA rows. A picture of more than `maxPixels` pixels is refused
/// before any pixel memory is taken; a file cut short or corrupt anywhere
/// is an error (never a partly grey picture), and progressive files of
/// more than 500 scans are refused.
JpegPicture readJpeg(const char* path, std::uint64_t maxPixels, const PixelMemory& memory);
/// The same for a file's bytes in memory.
JpegPicture readJpegBytes(const std::uint8_t* data, std::size_t size, std::uint64_t maxPixels,
                          const PixelMemory& memory);

/// Writes `height` rows of `width` premultiplied BGRA pixels (row y at
/// firstRow + y * stride) as a JPEG at `quality` 0 to 100 (0 taken as 1;
/// chroma subsampled 4:2:0 below 90, kept whole from 90 on). JPEG has no
/// alpha: pixels are composited over white. The file is replaced as
/// ReplacingFile does. The message is empty on success.
JpegError writeJpeg(const char* path, const std::uint8_t* firstRow, unsigned width, unsigned height, int stride,
                    int quality, std::string& message);

/// The largest side a JPEG file can have.
constexpr unsigned kJpegMaxSide = 65500;

}  // namespace kit
