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
#include <cstring>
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

/// Coverage is made for glyphs whose box (in pixels) is at most this wide and
/// high and of at most this area. The scanlines a glyph is stored as take
/// memory in proportion to its box, and at the heights coverage is made for
/// only a damaged face has larger glyphs (a face's units and offsets can put
/// an outline millions of pixels across): such a glyph counts as missing.
constexpr double kMaxCoverageSide = 16384.0;
constexpr double kMaxCoverageArea = 8388608.0;

inline bool coverageFits(double x1, double y1, double x2, double y2) {
    double w = x2 - x1, h = y2 - y1;
    if (!(w > 0.0 && h > 0.0)) return true;  // no coverage at all
    return w <= kMaxCoverageSide && h <= kMaxCoverageSide && w * h <= kMaxCoverageArea;
}

/// Appends the bitmap of the serialized scanlines `data` holds, and the
/// trailer, to `data`.
void appendGlyphBitmap(std::vector<std::uint8_t>& data);

namespace glyph_block {
constexpr unsigned kBoxBytes = 24;  // x, y, width, height, stride, made
constexpr unsigned kTailBytes = 4;  // the scanlines' byte size
inline std::int32_t readInt(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
}  // namespace glyph_block

/// The bytes of serialized scanlines in a block made by appendGlyphBitmap.
inline unsigned glyphScanlineBytes(const std::uint8_t* block, unsigned size) {
    using namespace glyph_block;
    if (size < kBoxBytes + kTailBytes) return 0;
    std::uint32_t n = std::uint32_t(readInt(block + size - kTailBytes));
    return n <= size - kBoxBytes - kTailBytes ? n : 0;
}

/// Reads the bitmap of a block made by appendGlyphBitmap; false when the
/// glyph was too large to have one.
inline bool readGlyphBitmap(const std::uint8_t* block, unsigned size, GlyphBitmap& out) {
    using namespace glyph_block;
    if (size < kBoxBytes + kTailBytes) return false;
    const std::uint8_t* b = block + glyphScanlineBytes(block, size);
    if (!readInt(b + 20)) return false;
    out.x = readInt(b);
    out.y = readInt(b + 4);
    out.width = readInt(b + 8);
    out.height = readInt(b + 12);
    out.stride = readInt(b + 16);
    out.covers = b + kBoxBytes;
    return true;
}

}  // namespace vellum::fast
