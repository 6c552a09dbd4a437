// The glyph runs' row kernels: a string's coverage glyphs merged into two
// layers of coverage rows, sixteen bytes a step (glyph rows are padded to
// whole steps). One form per instruction set through the dispatcher
// (Simd.h); byte by byte on the scalar target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vellum::fast {

/// A glyph's rows and where they go: `height` rows of `stride` bytes (a
/// multiple of 16) from `covers`, onto the layers' rows from `first` and
/// `second` (`rowStep` bytes apart), columns dx ... last of the batch.
struct GlyphRows {
    const std::uint8_t* covers;
    int stride, height;
    std::uint8_t* first;
    std::uint8_t* second;
    std::size_t rowStep;
    int dx, last;
};

struct GlyphKernels {
    /// Whether no pixel has coverage in the glyph (height rows of stride
    /// bytes from covers) and in both layers' rows (from first and second,
    /// rowStep bytes apart).
    bool (*fits)(const std::uint8_t* covers, int stride, int height, const std::uint8_t* first,
                 const std::uint8_t* second, std::size_t rowStep);
    /// Stores the glyph's rows in the first layer (which holds zeros there)
    /// and widens the first layer's row ranges x1[r], x2[r] to dx ... last.
    void (*copy)(const GlyphRows& g, int* x1, int* x2);
    /// Merges the glyph: its coverage where the first layer has none goes
    /// there, the rest to the second layer; widens the first layer's row
    /// ranges (x1a, x2a) and, for the rows that spilled, the second's (x1b,
    /// x2b). Returns whether any row spilled.
    bool (*merge)(const GlyphRows& g, int* x1a, int* x2a, int* x1b, int* x2b);
};

/// The kernels of the instruction set dispatched to now.
const GlyphKernels& glyphKernels();

}  // namespace vellum::fast
