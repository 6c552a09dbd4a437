// Scanline renderers for the plain view that hand each span straight to the
// span blenders: the same spans, clipping and colours as AGG's
// renderer_scanline_aa_solid and renderer_scanline_aa over renderer_base,
// so the same pixels.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include "agg_renderer_scanline.h"
#include "agg_span_allocator.h"

#include "engine/Clip.h"
#include "engine/simd/Blend.h"
#include "engine/GradientSpans.h"
#include "engine/MappedGradient.h"
#include "engine/workers/Parallel.h"
#include "engine/simd/Pixel.h"
#include "engine/raster/DenseBands.h"
#include "engine/raster/PixelRect.h"

namespace vellum::fast {

/// Clips a span of length len at (x, y) to the renderer's clip box as
/// renderer_base does; returns false when nothing is left. `skip` tells
/// how many leading covers (and colours) were cut off.
template <class Renderer>
[[gnu::always_inline]] inline bool clipSpan(const Renderer& rb, int& x, int y, int& len, int& skip) {
    skip = 0;
    if (y > rb.ymax() || y < rb.ymin()) return false;
    if (x < rb.xmin()) {
        skip = rb.xmin() - x;
        len -= skip;
        if (len <= 0) return false;
        x = rb.xmin();
    }
    if (x + len > rb.xmax()) {
        len = rb.xmax() - x + 1;
        if (len <= 0) return false;
    }
    return true;
}

template <class Renderer>
std::uint8_t* pixelAt(Renderer& rb, int x, int y) {
    return rb.ren().row_ptr(y) + 4 * std::ptrdiff_t(x);
}

/// The pixels a renderer wrote, reported to the engine's pixel watch once
/// the paint is done.
using Written = Damage;

/// Calls f(x, len, covers, solid) for each span of a scanline in order; a
/// solid span (one cover for all) comes with its length made positive.
template <class Scanline, class F>
void forEachSpan(const Scanline& sl, F f) {
    unsigned n = sl.num_spans();
    typename Scanline::const_iterator span = sl.begin();
    for (;;) {
        int len = span->len;
        f(span->x, len < 0 ? -len : len, span->covers, len < 0);
        if (--n == 0) break;
        ++span;
    }
}

/// Calls f(p, len, covers, solid) for each span of a scanline clipped as
/// renderer_base clips, after adding it to w: p is its first pixel, covers
/// its first kept cover (the only one of a solid span).
template <class Renderer, class Scanline, class F>
[[gnu::always_inline]] inline void forEachClippedSpan(Renderer& rb, Written& w, const Scanline& sl, F f) {
    int y = sl.y();
    forEachSpan(sl, [&](int x, int len, const std::uint8_t* covers, bool solid) {
        int skip;
        if (!clipSpan(rb, x, y, len, skip)) return;
        w.add(x, y, len);
        f(pixelAt(rb, x, y), unsigned(len), solid ? covers : covers + skip, solid);
    });
}

/// One colour through the span blenders.
template <class Renderer>
class SolidSpans {
public:
    SolidSpans(Renderer& rb, agg::rgba8 c, Written& w) : rb_(rb), c_(c), q_(bgr1(c)), w_(w) {}
    void prepare() {}
    template <class Scanline>
    void render(const Scanline& sl) {
        forEachClippedSpan(rb_, w_, sl, [&](std::uint8_t* p, unsigned len, const std::uint8_t* covers, bool solid) {
            if (solid) {
                blendSolidCover(p, len, c_, *covers);
            } else if (len < kShortSpan) {
                // Short spans (glyph rows, thin strokes) pixel by pixel here;
                // the same place two rows on is fetched meanwhile.
                __builtin_prefetch(p + 2 * std::ptrdiff_t(rb_.ren().stride()), 1);
                for (unsigned i = 0; i < len; ++i) blendPixel(p + 4 * i, q_, multiply255(c_.a, covers[i]));
            } else {
                blendSolidSpan(p, len, c_, covers);
            }
        });
    }

private:
    static constexpr unsigned kShortSpan = 8;
    Renderer& rb_;
    agg::rgba8 c_;
    PixelColor q_;
    Written& w_;
};

/// One colour blended straight from the rasterizer's sweep, with no
/// scanline in between: it takes the place of the scanline that
/// Rasterizer::sweepRow fills, and blends each cell and run as it comes.
/// Each pixel gets the coverage the scanline would have held for it, and
/// clipping is per pixel, so the result is that of the spans.
template <class Renderer>
class SolidRows {
public:
    SolidRows(Renderer& rb, agg::rgba8 c, Written& w) : rb_(rb), c_(c), q_(bgr1(c)), w_(w) {}
    void row(int y) {
        y_ = y;
        row_ = y >= rb_.ymin() && y <= rb_.ymax() ? rb_.ren().row_ptr(y) : nullptr;
        ahead_ = 2 * std::ptrdiff_t(rb_.ren().stride());
    }
    void reset_spans() { n_ = 0; }
    void add_cell(int x, unsigned alpha) {
        ++n_;
        if (row_ && x >= rb_.xmin() && x <= rb_.xmax()) {
            w_.add(x, y_, 1);
            std::uint8_t* p = row_ + 4 * std::ptrdiff_t(x);
            // An edge moves little from row to row: its pixel two rows on
            // is fetched now, while this one is blended.
            __builtin_prefetch(p + ahead_, 1);
            blendPixel(p, q_, multiply255(c_.a, alpha));
        }
    }
    void add_span(int x, unsigned len, unsigned alpha) {
        ++n_;
        if (!row_) return;
        int x1 = x < rb_.xmin() ? rb_.xmin() : x;
        std::int64_t end = std::int64_t(x) + len - 1;
        int x2 = end > rb_.xmax() ? rb_.xmax() : int(end);
        if (x1 > x2) return;
        w_.add(x1, y_, x2 - x1 + 1);
        std::uint8_t* p = row_ + 4 * std::ptrdiff_t(x1);
        for (std::ptrdiff_t k = 64; k < 4 * std::ptrdiff_t(x2 - x1 + 1); k += 64) __builtin_prefetch(p + ahead_ + k, 1);
        blendSolidCover(p, unsigned(x2 - x1 + 1), c_, std::uint8_t(alpha));
    }
    unsigned num_spans() const { return n_; }
    void finalize(int) {}

private:
    Renderer& rb_;
    agg::rgba8 c_;
    PixelColor q_;
    Written& w_;
    std::uint8_t* row_ = nullptr;
    std::ptrdiff_t ahead_ = 0;
    int y_ = 0;
    unsigned n_ = 0;
};

/// Calls blend(p, len, colors, covers, cover) for each span of a scanline,
/// with the colours the generator gives for the whole span (before
/// clipping, as AGG's renderer gives it), clipped as renderer_base clips;
/// covers is null for a span of one cover, `cover`.
template <class Renderer, class Allocator, class Generator, class Scanline, class Blend>
void blendGenerated(Renderer& rb, Allocator& alloc, Generator& gen, Written& w, const Scanline& sl, Blend blend) {
    int y = sl.y();
    forEachSpan(sl, [&](int x, int len, const std::uint8_t* covers, bool solid) {
        agg::rgba8* colors = alloc.allocate(unsigned(len));
        gen.generate(colors, x, y, unsigned(len));
        int skip;
        if (!clipSpan(rb, x, y, len, skip)) return;
        w.add(x, y, len);
        blend(pixelAt(rb, x, y), unsigned(len), colors + skip, solid ? nullptr : covers + skip, *covers);
    });
}

/// Colours from a span generator through the span blenders: the plain
/// view's, or the premultiplied view's for premultiplied colours (images).
template <class Renderer, class Allocator, class Generator, bool Premultiplied = false>
class GeneratedSpans {
public:
    GeneratedSpans(Renderer& rb, Allocator& alloc, Generator& gen, Written& w)
        : rb_(rb), alloc_(alloc), gen_(gen), w_(w) {}
    void prepare() { gen_.prepare(); }
    template <class Scanline>
    void render(const Scanline& sl) {
        blendGenerated(rb_, alloc_, gen_, w_, sl, Premultiplied ? &blendColorSpanPre : &blendColorSpan);
    }

private:
    Renderer& rb_;
    Allocator& alloc_;
    Generator& gen_;
    Written& w_;
};

/// Paths with at least this many cells are swept in bands on the worker
/// pool; smaller ones on the calling thread.
constexpr unsigned kBandedCells = 1u << 16;
/// The same for paths whose cells are gathered band by band as the sweep
/// reaches them (each thread gathers its own bands): the gathering is
/// shared out too, so less work is worth sharing.
constexpr unsigned kGatheredCells = unsigned(DenseBands::kSharedCells);

/// Runs band(from, to) over the rows min_y() ... max_y() of a sorted
/// rasterizer: once for all on the calling thread, or, for a large path,
/// for bands of rows on the worker pool. Bands write only their own rows;
/// they start on the rasterizer's gathering boundaries (sweepUnit), so no
/// rows' cells are gathered twice. Throws std::bad_alloc after the bands
/// when the rasterizer could not sweep one of them for want of memory.
template <class Rasterizer, class Band>
void forBands(const Rasterizer& ras, Written& written, Band band) {
    unsigned threads = threadCount();
    int y0 = ras.min_y(), rows = ras.max_y() - y0 + 1;
    int unit = threads < 2 ? 1 : ras.sweepUnit();
    unsigned cells = threads < 2 ? 0 : ras.total_cells();
    if (threads < 2 || cells < (unit > 1 ? kGatheredCells : kBandedCells) || (unit == 1 && rows < int(4 * threads))) {
        band(y0, y0 + rows, written);
        ras.checkSwept();
        return;
    }
    // The gathering units that reach the rows swept: units of `unit` rows
    // from the cells' first row (a row window may start within one).
    std::int64_t origin = unit > 1 ? ras.cells_min_y() : y0;
    std::int64_t first = (y0 - origin) / unit, units = (std::int64_t(y0) + rows - 1 - origin) / unit - first + 1;
    if (units < 2) {
        band(y0, y0 + rows, written);
        ras.checkSwept();
        return;
    }
    struct Bands {
        Band& band;
        Written& written;
        std::mutex merging;
        std::int64_t y0, rows, origin, unit, first, units;
        unsigned count;
    } bands{band, written, {}, y0, rows, origin, unit, first, units, unsigned(std::min<std::int64_t>(4 * threads, units))};
    Bands* b = &bands;
    parallelFor(bands.count, [b](unsigned i) {
        Written mine;
        auto start = [b](unsigned k) {
            std::int64_t row = b->origin + (b->first + b->units * k / b->count) * b->unit;
            return int(std::clamp(row, b->y0, b->y0 + b->rows));
        };
        b->band(start(i), start(i + 1), mine);
        std::lock_guard<std::mutex> g(b->merging);
        b->written.merge(mine);
    });
    ras.checkSwept();
}

/// Sweeps the rasterizer's rows into scanline renderers made by
/// `make(allocator)`: on the calling thread with the caller's scanline and
/// span allocator, in bands with each thread's own. Warm calls allocate
/// nothing.
template <class Rasterizer, class Scanline, class Allocator, class Make>
void sweep(Rasterizer& ras, Scanline& sl, Allocator& alloc, Written& written, Make make) {
    if (!ras.rewind_scanlines()) return;
    Scanline* caller = &sl;
    Allocator* callerSpans = &alloc;
    std::thread::id self = std::this_thread::get_id();
    forBands(ras, written, [&](int from, int to, Written& w) {
        thread_local Scanline local;
        thread_local Allocator spans;
        bool mine = std::this_thread::get_id() == self;
        Scanline& line = mine ? *caller : local;
        line.reset(ras.min_x(), ras.max_x());
        auto r = make(mine ? *callerSpans : spans, w);
        r.prepare();
        for (int y = from; y < to; ++y)
            if (ras.sweepRow(y, line)) r.render(line);
    });
}

/// A rectangle on whole pixels instead of the rasterizer's rows: each row
/// one span from its left to its right edge, of coverage `alpha` (that of a
/// fully covered pixel), as the sweep would give it.
template <class Scanline, class Allocator, class Make>
void sweepRect(const PixelRect& r, unsigned alpha, Scanline& sl, Allocator& alloc, Written& written, Make make) {
    if (r.x1 >= r.x2 || r.y1 >= r.y2 || alpha == 0) return;
    sl.reset(r.x1, r.x2);
    auto ren = make(alloc, written);
    ren.prepare();
    for (int y = r.y1; y < r.y2; ++y) {
        sl.reset_spans();
        sl.add_span(r.x1, unsigned(r.x2 - r.x1), alpha);
        sl.finalize(y);
        ren.render(sl);
    }
}

/// The rasterizer's coverage, or the pixel rectangle's when it is valid.
template <class Rasterizer, class Scanline, class Allocator, class Make>
void sweepOrRect(Rasterizer& ras, const PixelRect& rect, Scanline& sl, Allocator& alloc, Written& written,
                 Make make) {
    if (rect.valid) sweepRect(rect, ras.apply_gamma(255), sl, alloc, written, make);
    else sweep(ras, sl, alloc, written, make);
}

/// Sweeps the rasterizer's rows straight into row sinks made by `make()`
/// (SolidRows), in bands for a large path.
template <class Rasterizer, class Make>
void sweepRows(Rasterizer& ras, Written& written, Make make) {
    if (!ras.rewind_scanlines()) return;
    forBands(ras, written, [&](int from, int to, Written& w) {
        auto sink = make(w);
        for (int y = from; y < to; ++y) {
            sink.row(y);
            ras.sweepRow(y, sink);
        }
    });
}

/// A solid colour's coverage through the span blenders.
template <class Rasterizer, class Scanline, class Allocator, class Renderer>
void renderSolid(Rasterizer& ras, const PixelRect& rect, Scanline& sl, Allocator& spans, Renderer& rb, agg::rgba8 c,
                 Written& written) {
    if (rect.valid)
        sweepRect(rect, ras.apply_gamma(255), sl, spans, written,
                  [&rb, c](Allocator&, Written& w) { return SolidSpans<Renderer>(rb, c, w); });
    else
        sweepRows(ras, written, [&rb, c](Written& w) { return SolidRows<Renderer>(rb, c, w); });
}

/// A span generator made from a paint (GradientSpans, MappedGradientSpans)
/// and the renderer over it and a span allocator (GeneratedSpans, or
/// another of its form).
template <class Renderer, class Allocator, class Generator,
          template <class, class, class, bool> class Spans = GeneratedSpans>
class PaintSpansRenderer {
public:
    PaintSpansRenderer(Renderer& rb, Allocator& alloc, const AggKit::Paint& p, Written& w)
        : gen_(p), spans_(rb, alloc, gen_, w) {}
    PaintSpansRenderer(const PaintSpansRenderer&) = delete;
    void prepare() { spans_.prepare(); }
    template <class Scanline>
    void render(const Scanline& sl) {
        spans_.render(sl);
    }

private:
    Generator gen_;
    Spans<Renderer, Allocator, Generator, false> spans_;
};

template <class Renderer, class Allocator, bool Radial,
          template <class, class, class, bool> class Spans = GeneratedSpans>
using GradientRenderer = PaintSpansRenderer<Renderer, Allocator, GradientSpans<Radial>, Spans>;
template <class Renderer, class Allocator, template <class, class, class, bool> class Spans = GeneratedSpans>
using MappedRenderer = PaintSpansRenderer<Renderer, Allocator, MappedGradientSpans, Spans>;

/// A gradient paint's coverage through the span blenders.
template <bool Radial, class Rasterizer, class Scanline, class Allocator, class Renderer>
void renderGradient(Rasterizer& ras, const PixelRect& rect, Scanline& sl, Allocator& spans, Renderer& rb,
                    const AggKit::Paint& p, Written& written) {
    sweepOrRect(ras, rect, sl, spans, written, [&rb, &p](Allocator& a, Written& w) {
        return GradientRenderer<Renderer, Allocator, Radial>(rb, a, p, w);
    });
}

/// A mapped gradient's coverage through the span blenders.
template <class Rasterizer, class Scanline, class Allocator, class Renderer>
void renderMapped(Rasterizer& ras, const PixelRect& rect, Scanline& sl, Allocator& spans, Renderer& rb,
                  const AggKit::Paint& p, Written& written) {
    sweepOrRect(ras, rect, sl, spans, written, [&rb, &p](Allocator& a, Written& w) {
        return MappedRenderer<Renderer, Allocator>(rb, a, p, w);
    });
}

}  // namespace vellum::fast
