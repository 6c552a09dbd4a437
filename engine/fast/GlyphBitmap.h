// Coverage glyphs as dense bitmaps. A coverage glyph's data block holds
// AGG's serialized scanlines (what its gray8 adaptor reads) followed by the
// same coverage as a bitmap: one byte per pixel of the glyph's box, 0 where
// no span lies, rows padded with zeros to a multiple of 16 bytes, so that a
// row can be read and merged sixteen bytes at a time. The block ends with
// the byte size of the scanlines, so either form is found from the block.
//
//   [scanlines][x y width height stride made: int32][covers][scanline bytes: uint32]
//
// A pixel of coverage 0 blends to itself, so blending the bitmap's rows
// gives the pixels of blending the spans.
#pragma once

#include <cstdint>
#include <vector>

namespace vellum::fast {

/// A glyph's coverage bitmap, as read from its data block.
struct GlyphBitmap {
    int x = 0, y = 0;           ///< the box's top left pixel, relative to the pen
    int width = 0, height = 0;  ///< 0 for a glyph without coverage
    int stride = 0;             ///< bytes per row: a multiple of 16, at least width
    const std::uint8_t* covers = nullptr;
};

/// Bitmaps are made for boxes up to this many bytes (rows padded); larger
/// glyphs keep their scanlines alone.
constexpr unsigned kMaxGlyphBitmap = 65536;

/// Appends the bitmap of the serialized scanlines `data` holds, and the
/// trailer, to `data`.
void appendGlyphBitmap(std::vector<std::uint8_t>& data);

/// The bytes of serialized scanlines in a block made by appendGlyphBitmap.
unsigned glyphScanlineBytes(const std::uint8_t* block, unsigned size);

/// Reads the bitmap of a block made by appendGlyphBitmap; false when the
/// glyph was too large to have one.
bool readGlyphBitmap(const std::uint8_t* block, unsigned size, GlyphBitmap& out);

}  // namespace vellum::fast
