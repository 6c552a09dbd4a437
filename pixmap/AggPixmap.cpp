// AggPixmap - pixel-format helpers over a view's rows
//
// Each helper visits every pixel once, row by row through the row
// addresses, and allocates nothing.
#include "pixmap/AggPixmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vellum {

void AggPixmap::attach(std::uint8_t* buf, unsigned w, unsigned h, int s) {
    buffer = buf;
    width = w;
    height = h;
    stride = s;
    firstRow = buf;
    if (s < 0 && buf && h > 0) {
        // Rows that would run below address zero name no memory: such a view
        // has no row 0, and so no pixels.
        std::uint64_t back = std::uint64_t(h - 1) * std::uint64_t(-std::int64_t(s));
        if (back > UINTPTR_MAX - reinterpret_cast<std::uintptr_t>(buf)) firstRow = nullptr;
        else firstRow = buf + back;
    }
}

namespace {

/// Runs op on the four bytes of every pixel of v.
template <class Op>
void eachPixel(const AggPixmap& v, Op op) {
    if (!v.hasPixels()) return;
    for (unsigned y = 0; y < v.height; ++y) {
        std::uint8_t* p = v.row(y);
        for (unsigned x = 0; x < v.width; ++x, p += 4) op(p);
    }
}

}  // namespace

void AggPixmap::premultiply() {
    eachPixel(*this, [](std::uint8_t* p) {
        unsigned a = p[3];
        for (int i = 0; i < 3; ++i) {
            unsigned t = p[i] * a + 128;
            p[i] = std::uint8_t(((t >> 8) + t) >> 8);
        }
    });
}

void AggPixmap::demultiply() {
    eachPixel(*this, [](std::uint8_t* p) {
        unsigned a = p[3];
        for (int i = 0; i < 3; ++i) {
            unsigned c = p[i];
            if (c * a == 0) p[i] = 0;
            else if (c >= a) p[i] = 255;
            else p[i] = std::uint8_t((c * 255 + a / 2) / a);
        }
    });
}

void AggPixmap::swapRxB() {
    eachPixel(*this, [](std::uint8_t* p) { std::swap(p[0], p[2]); });
}

void AggPixmap::clear() {
    if (!hasPixels()) return;
    for (unsigned y = 0; y < height; ++y) std::memset(row(y), 0, std::size_t(width) * 4);
}

void AggPixmap::copy(const AggPixmap& src) {
    if (!hasPixels() || !src.hasPixels()) return;
    unsigned rows = std::min(height, src.height);
    std::size_t bytes = std::size_t(std::min(width, src.width)) * 4;
    // memmove: a view and its own sub-view may share rows.
    for (unsigned y = 0; y < rows; ++y) std::memmove(row(y), src.row(y), bytes);
}

AggPixmap AggPixmap::subImage(unsigned x0, unsigned y0, unsigned dx, unsigned dy) const {
    AggPixmap v;
    if (!buffer || !firstRow) return v;
    x0 = std::min(x0, width);
    y0 = std::min(y0, height);
    dx = std::min(dx, width - x0);
    dy = std::min(dy, height - y0);
    std::uint8_t* start = firstRow + std::int64_t(y0) * stride + 4 * std::int64_t(x0);
    v.firstRow = start;
    v.buffer = start;
    if (stride < 0 && dy > 0) v.buffer = start + std::int64_t(dy - 1) * stride;
    v.width = dx;
    v.height = dy;
    v.stride = stride;
    v.live = live;
    return v;
}

}  // namespace vellum
