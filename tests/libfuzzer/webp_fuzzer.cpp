// Coverage-guided fuzzing - the WebP reader
//
// Each input is a file's bytes, read as vellumkit::webp read reads a file,
// with a limit of 2^20 pixels; a picture's pixels are all looked at.
#include <cstdint>
#include <cstdlib>

#include "vellumkit/Webp.h"

namespace {

void* zeroed(std::uint64_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }
void release(void* p) { std::free(p); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kit::WebpPicture p = kit::readWebpBytes(data, size, std::uint64_t(1) << 20, kit::PixelMemory{&zeroed, &release});
    if (p.error == kit::WebpError::None) {
        // Every pixel is touched: premultiplied colour never exceeds alpha.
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
