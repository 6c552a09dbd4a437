// Coverage-guided fuzzing - the PNG reader (the checks: PictureCheck.h)
#include "tests/libfuzzer/PictureCheck.h"
#include "vellumkit/Png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzpicture::check(kit::readPngBytes(data, size, fuzzpicture::kMaxPixels, fuzzpicture::kMemory));
}
