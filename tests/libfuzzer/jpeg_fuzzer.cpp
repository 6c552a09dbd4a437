// Coverage-guided fuzzing - the JPEG reader (the checks: PictureCheck.h)
#include "tests/libfuzzer/PictureCheck.h"
#include "vellumkit/Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzpicture::check(kit::readJpegBytes(data, size, fuzzpicture::kMaxPixels, fuzzpicture::kMemory));
}
