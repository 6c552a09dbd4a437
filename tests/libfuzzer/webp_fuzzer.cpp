// Coverage-guided fuzzing - the WebP reader (the checks: PictureCheck.h)
#include "tests/libfuzzer/PictureCheck.h"
#include "vellumkit/Webp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzpicture::check(kit::readWebpBytes(data, size, fuzzpicture::kMaxPixels, fuzzpicture::kMemory));
}
