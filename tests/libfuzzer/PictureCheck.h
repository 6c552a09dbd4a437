// Coverage-guided fuzzing - what the picture readers' targets check
//
// Each input is a file's bytes, read as the format's read command reads a
// file, with a limit of 2^20 pixels. A picture's pixels are all looked at:
// premultiplied colour never exceeds alpha. A failed read holds no pixels.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "vellumkit/Picture.h"

namespace fuzzpicture {

inline void* zeroed(std::uint64_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }
inline void release(void* p) { std::free(p); }

/// The pixel limit and the memory of every read.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 20;
constexpr kit::PixelMemory kMemory{&zeroed, &release};

/// Aborts when the picture breaks the rules above; frees its pixels.
template <class Error>
int check(const kit::PictureRead<Error>& p) {
    if (p.error == Error::None) {
        for (std::size_t i = 0; i < std::size_t(p.width) * p.height; ++i) {
            const std::uint8_t* px = p.pixels + 4 * i;
            if (px[0] > px[3] || px[1] > px[3] || px[2] > px[3]) std::abort();
        }
    } else if (p.pixels) {
        std::abort();
    }
    std::free(p.pixels);
    return 0;
}

}  // namespace fuzzpicture
