// WebP files for pixel buffers, through libwebp: the engine's
// premultiplied blue-green-red-alpha rows to straight-alpha WebP files
// (lossy or lossless) and back. Knows bytes and libwebp, nothing of Tcl.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vellumkit/Picture.h"

namespace kit {

enum class WebpError { None, Open, NotWebp, Truncated, TooLarge, Malformed, Unsupported, NoMemory, Write };

/// The word of an error in error codes: "OPEN", "NOTWEBP", "TRUNCATED", ...
const char* webpErrorWord(WebpError e);

using WebpPicture = PictureRead<WebpError>;

/// Reads a still WebP (lossy or lossless, with or without alpha) into new
/// premultiplied rows taken from `memory`. A picture of more than `maxPixels` pixels is refused
/// before any pixel memory is taken; a file cut short or corrupt is an
/// error; an animation is Unsupported.
WebpPicture readWebp(const char* path, std::uint64_t maxPixels, const PixelMemory& memory);
/// The same for a file's bytes in memory.
WebpPicture readWebpBytes(const std::uint8_t* data, std::size_t size, std::uint64_t maxPixels,
                          const PixelMemory& memory);

/// Writes `height` rows of `width` premultiplied BGRA pixels (row y at
/// firstRow + y * stride) as a WebP with straight alpha: lossless when
/// `lossless` or `quality` is 100 (the pixels come back exactly), lossy at
/// `quality` 0 to 99 otherwise (the alpha channel still kept exactly). The
/// file is replaced as ReplacingFile does. The message is empty on success.
WebpError writeWebp(const char* path, const std::uint8_t* firstRow, unsigned width, unsigned height, int stride,
                    int quality, bool lossless, std::string& message);

/// The largest side a WebP file can have.
constexpr unsigned kWebpMaxSide = 16383;

}  // namespace kit
