// Coverage glyphs as dense bitmaps: made once when a glyph is cached.
#include "engine/glyph/GlyphBitmap.h"

#include <climits>
#include <cstring>

namespace vellum::fast {

namespace {

constexpr unsigned kHeaderBytes = 16;  // min x, min y, max x, max y

using glyph_block::kBoxBytes;
using glyph_block::kTailBytes;
using glyph_block::readInt;

void writeInt(std::uint8_t* p, std::int32_t v) { std::memcpy(p, &v, 4); }

/// Calls f(y, x, len, covers, solid) for every span of serialized
/// scanlines; a solid span has one cover for all its pixels. Stops at the
/// end of the data or at a record that does not fit in it.
template <class F>
void forEachStoredSpan(const std::uint8_t* data, std::size_t size, F f) {
    std::size_t at = kHeaderBytes;
    while (at + 12 <= size) {
        std::uint32_t bytes = std::uint32_t(readInt(data + at));
        if (bytes < 12 || bytes > size - at) return;
        std::size_t end = at + bytes, p = at + 12;
        int y = readInt(data + at + 4);
        std::uint32_t spans = std::uint32_t(readInt(data + at + 8));
        for (std::uint32_t i = 0; i < spans && p + 8 <= end; ++i) {
            int x = readInt(data + p), len = readInt(data + p + 4);
            p += 8;
            bool solid = len < 0;
            std::size_t n = solid ? 1 : std::size_t(len);
            std::size_t pixels = solid ? std::size_t(-(long long)len) : n;
            if (p + n > end) return;
            f(y, x, int(pixels), data + p, solid);
            p += n;
        }
        at = end;
    }
}

}  // namespace

void appendGlyphBitmap(std::vector<std::uint8_t>& data) {
    std::size_t scanlines = data.size();
    long long x1 = LLONG_MAX, y1 = LLONG_MAX, x2 = LLONG_MIN, y2 = LLONG_MIN;
    forEachStoredSpan(data.data(), scanlines, [&](int y, int x, int len, const std::uint8_t*, bool) {
        if (len <= 0) return;
        if (x < x1) x1 = x;
        if ((long long)x + len - 1 > x2) x2 = (long long)x + len - 1;
        if (y < y1) y1 = y;
        if (y > y2) y2 = y;
    });
    long long w = x1 <= x2 ? x2 - x1 + 1 : 0, h = y1 <= y2 ? y2 - y1 + 1 : 0;
    long long stride = (w + 15) / 16 * 16;
    // A glyph without coverage has an empty bitmap; one too large, none.
    bool empty = w == 0 || h == 0, made = empty || stride * h <= kMaxGlyphBitmap;
    if (!made || empty) w = h = stride = 0, x1 = y1 = 0;
    std::size_t box = scanlines + kBoxBytes, covers = std::size_t(stride * h);
    data.resize(box + covers + kTailBytes, 0);
    std::uint8_t* b = data.data() + scanlines;
    writeInt(b, std::int32_t(x1));
    writeInt(b + 4, std::int32_t(y1));
    writeInt(b + 8, std::int32_t(w));
    writeInt(b + 12, std::int32_t(h));
    writeInt(b + 16, std::int32_t(stride));
    writeInt(b + 20, made ? 1 : 0);
    writeInt(data.data() + box + covers, std::int32_t(scanlines));
    if (!made || empty) return;
    std::uint8_t* bitmap = data.data() + box;
    forEachStoredSpan(data.data(), scanlines, [&](int y, int x, int len, const std::uint8_t* c, bool solid) {
        if (len <= 0) return;
        std::uint8_t* row = bitmap + std::size_t(y - y1) * std::size_t(stride) + std::size_t(x - x1);
        if (solid) std::memset(row, *c, std::size_t(len));
        else std::memcpy(row, c, std::size_t(len));
    });
}

}  // namespace vellum::fast
