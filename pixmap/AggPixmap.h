// AggPixmap: a non-owning view of 32-bit pixel memory, and the pixel-format
// helpers that work on it. It knows bytes only: four per pixel, byte 3 the
// alpha, bytes 0 to 2 the colour (blue, green, red in the engine's order).
#pragma once

#include <cstdint>

namespace vellum {

struct AggPixmap {
    std::uint8_t* buffer = nullptr;    ///< lowest address of the rows, as attached
    std::uint8_t* firstRow = nullptr;  ///< start of row 0
    unsigned width = 0;
    unsigned height = 0;
    int stride = 0;  ///< negative when the rows lie bottom-up in memory
    /// False when the memory behind the view may be gone: the view then has
    /// no pixels, whatever its fields say.
    bool live = true;

    AggPixmap() = default;
    AggPixmap(std::uint8_t* buf, unsigned w, unsigned h, int s) { attach(buf, w, h, s); }

    /// Takes the four values; row 0 follows from the sign of the stride.
    /// Nothing is validated, except that rows which would wrap around the
    /// address space leave the view without a row 0 (and so without pixels).
    void attach(std::uint8_t* buf, unsigned w, unsigned h, int s);

    bool hasPixels() const { return live && buffer && firstRow && width && height; }
    /// Start of row y (0 <= y < height), whatever the sign of the stride.
    std::uint8_t* row(unsigned y) const { return firstRow + std::int64_t(y) * stride; }

    /// Colour bytes := c * a / 255, rounded; alpha unchanged.
    void premultiply();
    /// Colour bytes := c * 255 / a, rounded, 255 when c >= a, 0 when c * a = 0.
    void demultiply();
    /// Exchanges bytes 0 and 2 of every pixel.
    void swapRxB();
    /// Sets the 4 * width bytes of every row to 0; the bytes past a row's
    /// last pixel are untouched.
    void clear();
    /// Copies the rectangle both views have in common, row by row from row 0.
    void copy(const AggPixmap& src);
    /// The view of a rectangle of this one, clamped to it, sharing its
    /// memory; the all-zero view when this one has no buffer or no row 0.
    AggPixmap subImage(unsigned x0, unsigned y0, unsigned dx, unsigned dy) const;
};

}  // namespace vellum
