// image_bench: painting a 256 x 256 image with each filter, enlarged 2x and
// shrunk to 0.4 with resampling, and blending it at a point, through the
// engine; prints each time and its ratio to the nearest-pixel painting (or,
// for blendImage, to copying the same rows with memcpy).
//
//   cmake --build BUILD --target image_bench && BUILD/bench/image_bench
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/AggKit.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double seconds(int repeats, F f) {
    auto t0 = Clock::now();
    for (int i = 0; i < repeats; ++i) f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main() {
    const unsigned iw = 256, ih = 256, tw = 512, th = 512;
    std::vector<std::uint8_t> image(4 * iw * ih), target(4 * tw * th);
    for (std::size_t i = 0; i < image.size(); i += 4) {
        std::uint8_t a = std::uint8_t(128 + (i / 4) % 128);
        image[i] = std::uint8_t(i % a), image[i + 1] = std::uint8_t((i / 7) % a), image[i + 2] = a / 2, image[i + 3] = a;
    }
    vellum::AggPixmap img(image.data(), iw, ih, int(4 * iw));
    vellum::AggKit k;
    k.attach(target.data(), tw, th, int(4 * tw));

    const char* names[] = {"NoFilter", "Bilinear", "Hanning", "Hermite", "Quadric",
                           "Bicubic",  "Catrom",   "Spline16", "Spline36", "Blackman144"};
    double base = 0;
    std::printf("%-12s %12s %8s %14s %8s\n", "filter", "2x (s)", "ratio", "0.4 resampled", "ratio");
    for (int f = 0; f < 10; ++f) {
        k.setImageFilter(vellum::ImageFilter(f));
        k.setImageResample(vellum::ImageResample::Never);
        double up = seconds(5, [&] { k.paintImage(img, 0.0, 0.0, 512.0, 512.0); });
        k.setImageResample(vellum::ImageResample::Always);
        double down = seconds(5, [&] { k.paintImage(img, 0.0, 0.0, 102.4, 102.4); });
        if (f == 0) base = up;
        std::printf("%-12s %12.4f %8.2f %14.4f %8.2f\n", names[f], up, up / base, down, down / base);
    }

    double blend = seconds(200, [&] { k.blendImage(img, 10.0, 10.0, 255u); });
    double copy = seconds(200, [&] {
        for (unsigned y = 0; y < ih; ++y)
            std::memcpy(target.data() + 4 * ((10 + y) * tw + 10), image.data() + 4 * y * iw, 4 * iw);
    });
    std::printf("blendImage %.4f s, memcpy %.4f s, ratio %.2f\n", blend, copy, blend / copy);
    return 0;
}
