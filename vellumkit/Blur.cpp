// Gaussian blur by three box blurs
#include "vellumkit/Blur.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace kit {

namespace {

/// The half widths of three boxes whose succession approaches a Gaussian
/// of deviation sigma (the ideal box width from the variance, rounded to
/// odd sizes, some boxes one size larger).
void boxRadii(double sigma, int* r) {
    double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    int upper = lower + 2;
    double m = (12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3) / (-4.0 * lower - 4);
    int mi = int(std::lround(m));
    for (int i = 0; i < 3; ++i) r[i] = ((i < mi ? lower : upper) - 1) / 2;
}

/// One box pass along a line of n pixels, `step` bytes apart, from src to
/// dst (4 channels), transparent beyond the ends.
void boxLine(const std::uint8_t* src, std::uint8_t* dst, unsigned n, std::ptrdiff_t step, int r) {
    if (r <= 0) {
        for (unsigned i = 0; i < n; ++i)
            for (int c = 0; c < 4; ++c) dst[i * step + c] = src[i * step + c];
        return;
    }
    unsigned width = 2 * unsigned(r) + 1;
    unsigned sum[4] = {0, 0, 0, 0};
    // The window over [i - r, i + r], starting at i = 0.
    for (int k = 0; k <= r && unsigned(k) < n; ++k)
        for (int c = 0; c < 4; ++c) sum[c] += src[k * step + c];
    for (unsigned i = 0; i < n; ++i) {
        for (int c = 0; c < 4; ++c) dst[i * step + c] = std::uint8_t((sum[c] + width / 2) / width);
        long in = long(i) + r + 1, out = long(i) - r;
        for (int c = 0; c < 4; ++c) {
            if (in < long(n)) sum[c] += src[in * step + c];
            if (out >= 0) sum[c] -= src[out * step + c];
        }
    }
}

}  // namespace

bool blurPixels(std::uint8_t* first, unsigned w, unsigned h, int stride, double sigma) {
    if (w == 0 || h == 0 || !(sigma > 0)) return true;
    int r[3];
    boxRadii(std::min(sigma, 10000.0), r);
    std::vector<std::uint8_t> a, b;
    try {
        a.resize(4 * std::size_t(std::max(w, h)));
        b.resize(a.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (unsigned y = 0; y < h; ++y) {
        std::uint8_t* row = first + std::ptrdiff_t(y) * stride;
        std::copy(row, row + 4 * std::size_t(w), a.begin());
        for (int p = 0; p < 3; ++p) {
            boxLine(a.data(), b.data(), w, 4, r[p]);
            a.swap(b);
        }
        std::copy(a.begin(), a.begin() + 4 * std::ptrdiff_t(w), row);
    }
    for (unsigned x = 0; x < w; ++x) {
        for (unsigned y = 0; y < h; ++y)
            for (int c = 0; c < 4; ++c) a[4 * y + c] = first[std::ptrdiff_t(y) * stride + 4 * x + c];
        for (int p = 0; p < 3; ++p) {
            boxLine(a.data(), b.data(), h, 4, r[p]);
            a.swap(b);
        }
        for (unsigned y = 0; y < h; ++y)
            for (int c = 0; c < 4; ++c) first[std::ptrdiff_t(y) * stride + 4 * x + c] = a[4 * y + c];
    }
    return true;
}

}  // namespace kit
