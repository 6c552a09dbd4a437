// The coverage glyphs of one string, blended with one colour: instead of
// each glyph's few short spans, whole rows across the string. The glyphs'
// bitmaps are merged into rows of coverage in layers: a pixel's first glyph
// with coverage goes to the first layer, its second to the second, and a
// glyph that would need a third has the rows so far blended first. Layer
// by layer, every pixel is thus blended with its glyphs' coverages in the
// order of the glyphs, as glyph-by-glyph painting blends them. Pixels of
// coverage 0 blend to themselves: the blenders pass over whole steps of
// them, and the others (between the spans of a glyph or of neighbouring
// glyphs) are written back as they were, inside the clip box. Damage is that of the glyphs' spans, clipped to the
// clip box.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "agg_scanline_storage_aa.h"

#include "engine/simd/Blend.h"
#include "engine/glyph/GlyphBitmap.h"
#include "engine/SpanRender.h"

namespace vellum::fast {

class GlyphRun {
public:
    /// Empties the run.
    void clear() { glyphs_.clear(); }
    /// Adds a glyph at whole pixel (x, y): its bitmap and its serialized
    /// scanlines (`bytes` of them at `spans`), both owned by the glyph cache.
    void add(const GlyphBitmap& b, int x, int y, const std::uint8_t* spans, unsigned bytes) {
        if (b.width > 0 && b.height > 0) glyphs_.push_back({b, x, y, spans, bytes});
    }

    bool empty() const { return glyphs_.empty(); }
    /// Exchanges the glyphs (not the rows they are merged in) with `o`'s.
    void swapGlyphs(GlyphRun& o) { glyphs_.swap(o.glyphs_); }
    /// Becomes a copy of `o` whose glyphs' bitmaps and scanlines live in
    /// `store` (resized once, and padded past each bitmap as the merge reads
    /// past a row's end), so that it paints without the glyph cache.
    void copyOf(const GlyphRun& o, std::vector<std::uint8_t>& store) {
        constexpr std::size_t kPad = 16;
        std::size_t total = 0;
        for (const Placed& g : o.glyphs_) total += std::size_t(g.b.height) * g.b.stride + kPad + g.bytes;
        store.resize(total);
        glyphs_ = o.glyphs_;
        std::uint8_t* p = store.data();
        for (Placed& g : glyphs_) {
            std::size_t n = std::size_t(g.b.height) * g.b.stride;
            if (n) std::memcpy(p, g.b.covers, n);
            std::memset(p + n, 0, kPad);
            g.b.covers = p;
            p += n + kPad;
            if (g.bytes) std::memcpy(p, g.spans, g.bytes);
            g.spans = p;
            p += g.bytes;
        }
    }
    /// The pixels the glyphs' boxes cover: x1 <= x < x2, y1 <= y < y2;
    /// false when there are none.
    bool pixels(long long& x1, long long& y1, long long& x2, long long& y2) const {
        if (glyphs_.empty()) return false;
        x1 = y1 = LLONG_MAX, x2 = y2 = LLONG_MIN;
        for (const Placed& g : glyphs_) {
            long long gx = (long long)g.x + g.b.x, gy = (long long)g.y + g.b.y;
            if (gx < x1) x1 = gx;
            if (gy < y1) y1 = gy;
            if (gx + g.b.width > x2) x2 = gx + g.b.width;
            if (gy + g.b.height > y2) y2 = gy + g.b.height;
        }
        return true;
    }

    /// Blends colour c with the glyphs' coverage into the renderer's target,
    /// inside its clip box; the pixels written go to `w`.
    template <class Renderer>
    void render(Renderer& rb, agg::rgba8 c, Written& w) {
        clip_ = {rb.xmin(), rb.ymin(), rb.xmax(), rb.ymax()};
        if (clip_.x1 > clip_.x2 || clip_.y1 > clip_.y2) return;
        Written inside;
        for (const Placed& g : glyphs_) damage(g, inside, w);
        w.merge(inside);
        for (std::size_t from = 0; from < glyphs_.size();) {
            std::size_t to = startBatch(from);
            prefetchRows(rb);
            for (std::size_t i = from; i < to; ++i) {
                if (!fits(glyphs_[i])) flush(rb, c);
                place(glyphs_[i]);
            }
            flush(rb, c);
            from = to;
        }
    }

private:
    struct Placed {
        GlyphBitmap b;
        int x, y;
        const std::uint8_t* spans;
        unsigned bytes;
    };
    struct Box {
        int x1, y1, x2, y2;  ///< inclusive
    };
    /// One layer's coverage rows and, per row, the columns that may hold
    /// coverage (x1 > x2: none).
    struct Layer {
        std::vector<std::uint8_t> covers;
        std::vector<int> x1, x2;
        bool used = false;
    };

    /// Lays out the rows of the glyphs from `from` on that fit in one batch
    /// (at least one), with empty layers; returns the end of the batch.
    std::size_t startBatch(std::size_t from);
    /// Whether the glyph can be merged without a third layer.
    bool fits(const Placed& g) const;
    void place(const Placed& g);
    /// Empties the layers' rows that held coverage.
    void clearLayers();

    /// Asks for the batch's target pixels while its rows are merged.
    template <class Renderer>
    void prefetchRows(Renderer& rb) const {
        int right = left_ + columns_ - 1;
        int x1 = left_ > clip_.x1 ? left_ : clip_.x1, x2 = right < clip_.x2 ? right : clip_.x2;
        if (x1 > x2) return;
        for (int y = top_ > clip_.y1 ? top_ : clip_.y1; y <= clip_.y2 && y < top_ + rows_; ++y) {
            const std::uint8_t* p = rb.ren().row_ptr(y);
            for (std::ptrdiff_t b = 4 * std::ptrdiff_t(x1); b < 4 * std::ptrdiff_t(x2) + 4; b += 64)
                __builtin_prefetch(p + b, 1);
            __builtin_prefetch(p + 4 * std::ptrdiff_t(x2), 1);
        }
    }

    template <class Renderer>
    void flush(Renderer& rb, agg::rgba8 c) {
        // The rows inside the clip box, in the batch's columns.
        const int r1 = clip_.y1 > top_ ? clip_.y1 - top_ : 0;
        const int r2 = clip_.y2 - top_ < rows_ - 1 ? clip_.y2 - top_ : rows_ - 1;
        const int left = left_, c1 = clip_.x1 - left_, c2 = clip_.x2 - left_;
        const std::size_t stride = stride_;
        for (Layer& l : layers_) {
            if (!l.used) continue;
            const std::uint8_t* covers = l.covers.data();
            const int *x1s = l.x1.data(), *x2s = l.x2.data();
            for (int r = r1; r <= r2; ++r) {
                int x1 = x1s[r] < c1 ? c1 : x1s[r], x2 = x2s[r] > c2 ? c2 : x2s[r];
                if (x1 > x2) continue;
                const std::uint8_t* row = covers + std::size_t(r) * stride;
                std::uint8_t* pixels = rb.ren().row_ptr(top_ + r);
                // The stretch is lengthened over zeros to whole blender
                // steps where the clip box allows: no pixel changes.
                int s, e;
                if (!coverage(row, x1, x2 + 1, s, e)) continue;
                int n = (e - s + 7) & ~7;
                if (s + n > c2 + 1) n = e - s;
                blendSolidSpan(pixels + 4 * std::ptrdiff_t(left + s), unsigned(n), c, row + s);
            }
        }
        clearLayers();
    }

    /// The stretch [s, e) of row[x1 ... x2 - 1] from its first cover that is
    /// not 0 to its last; false when all are 0. Reads up to seven bytes past
    /// x2. (The blenders pass over the zeros between, a step at a time.)
    static bool coverage(const std::uint8_t* row, int x1, int x2, int& s, int& e) {
        // Eight covers a word, the first in its low byte.
        auto word = [row](int i) {
            std::uint64_t v;
            std::memcpy(&v, row + i, 8);
            return v;
        };
        int i = x1;
        std::uint64_t v = 0;
        while (i < x2 && (v = word(i)) == 0) i += 8;
        if (i >= x2) return false;
        s = i + __builtin_ctzll(v) / 8;
        std::uint64_t last = v;
        int lastAt = i;
        for (i += 8; i < x2; i += 8)
            if ((v = word(i)) != 0) last = v, lastAt = i;
        e = lastAt + (63 - __builtin_clzll(last)) / 8 + 1;
        if (e > x2) e = x2;
        return s < e;
    }

    /// The glyph's spans, clipped, as damage: a glyph inside the clip box
    /// by its box, added to `inside`, one cut by it span by span.
    void damage(const Placed& g, Written& inside, Written& w) const {
        int x1 = g.x + g.b.x, y1 = g.y + g.b.y, x2 = x1 + g.b.width - 1, y2 = y1 + g.b.height - 1;
        if (x1 >= clip_.x1 && x2 <= clip_.x2 && y1 >= clip_.y1 && y2 <= clip_.y2) {
            inside.merge({x1, y1, x2, y2});
            return;
        }
        agg::serialized_scanlines_adaptor_aa<agg::int8u> spans(g.spans, g.bytes, g.x, g.y);
        agg::serialized_scanlines_adaptor_aa<agg::int8u>::embedded_scanline sl;
        if (!spans.rewind_scanlines()) return;
        while (spans.sweep_scanline(sl)) {
            forEachSpan(sl, [&](int x, int len, const std::uint8_t*, bool) {
                int y = sl.y();
                if (y < clip_.y1 || y > clip_.y2) return;
                int s = x < clip_.x1 ? clip_.x1 : x;
                long long e = (long long)x + len - 1;
                if (e > clip_.x2) e = clip_.x2;
                if (s <= e) w.add(s, y, int(e - s + 1));
            });
        }
    }

    std::vector<Placed> glyphs_;
    Box clip_{0, 0, -1, -1};
    Layer layers_[2];
    int left_ = 0, top_ = 0, columns_ = 0, rows_ = 0;
    int placedRight_ = INT_MIN;  ///< the last column of the glyphs merged since the layers were empty
    std::size_t stride_ = 0;
};

}  // namespace vellum::fast
