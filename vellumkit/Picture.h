// A picture read from a file by one of the codecs (PNG, JPEG, WebP): new
// pixel rows, or what went wrong. Knows bytes only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kit {

/// Where the pixels of a picture read go: zeroed memory of the given size
/// (null when there is none), and how to give it back.
struct PixelMemory {
    void* (*allocate)(std::uint64_t bytes);
    void (*release)(void* p);
};

/// A read's outcome, with the codec's own error kinds (Error::None when
/// the pixels are there).
template <class Error>
struct PictureRead {
    Error error = Error::None;
    std::string message;             ///< the codec library's or the system's words on failure
    std::uint8_t* pixels = nullptr;  ///< from the PixelMemory, 4 * width * height bytes, premultiplied BGRA
    unsigned width = 0, height = 0;

    /// A picture that failed with `e`, `m` saying why.
    static PictureRead failed(Error e, std::string m) {
        PictureRead p;
        p.error = e;
        p.message = std::move(m);
        return p;
    }
};

}  // namespace kit
