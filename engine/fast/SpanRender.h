// Scanline renderers for the plain view that hand each span straight to the
// span blenders: the same spans, clipping and colours as AGG's
// renderer_scanline_aa_solid and renderer_scanline_aa over renderer_base,
// so the same pixels.
#pragma once

#include <cstdint>
#include <cstring>

#include "agg_renderer_scanline.h"
#include "agg_span_allocator.h"

#include "engine/fast/Blend.h"
#include "engine/fast/GradientSpans.h"
#include "engine/fast/Parallel.h"

namespace vellum::fast {

/// Clips a span of length len at (x, y) to the renderer's clip box as
/// renderer_base does; returns false when nothing is left. `skip` tells
/// how many leading covers (and colours) were cut off.
template <class Renderer>
bool clipSpan(const Renderer& rb, int& x, int y, int& len, int& skip) {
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

/// One colour through the span blenders.
template <class Renderer>
class SolidSpans {
public:
    SolidSpans(Renderer& rb, agg::rgba8 c) : rb_(rb), c_(c) {}
    void prepare() {}
    template <class Scanline>
    void render(const Scanline& sl) {
        int y = sl.y();
        unsigned n = sl.num_spans();
        typename Scanline::const_iterator span = sl.begin();
        for (;;) {
            int x = span->x, len = span->len, skip;
            const std::uint8_t* covers = span->covers;
            if (len < 0) {
                // A solid span: one cover for all.
                len = -len;
                if (clipSpan(rb_, x, y, len, skip)) blendRun(pixelAt(rb_, x, y), unsigned(len), *covers);
            } else if (clipSpan(rb_, x, y, len, skip)) {
                blendSolidSpan(pixelAt(rb_, x, y), unsigned(len), c_, covers + skip);
            }
            if (--n == 0) break;
            ++span;
        }
    }

private:
    void blendRun(std::uint8_t* p, unsigned len, std::uint8_t cover) {
        std::uint8_t covers[256];
        std::memset(covers, cover, sizeof covers);
        while (len) {
            unsigned k = len < 256 ? len : 256;
            blendSolidSpan(p, k, c_, covers);
            p += 4 * std::size_t(k);
            len -= k;
        }
    }
    Renderer& rb_;
    agg::rgba8 c_;
};

/// Colours from a span generator through the span blenders. The generator
/// sees the whole span, before clipping, as AGG's renderer gives it.
template <class Renderer, class Allocator, class Generator>
class GeneratedSpans {
public:
    GeneratedSpans(Renderer& rb, Allocator& alloc, Generator& gen) : rb_(rb), alloc_(alloc), gen_(gen) {}
    Renderer& renderer() const { return rb_; }
    void prepare() { gen_.prepare(); }
    template <class Scanline>
    void render(const Scanline& sl) {
        int y = sl.y();
        unsigned n = sl.num_spans();
        typename Scanline::const_iterator span = sl.begin();
        for (;;) {
            int x = span->x, len = span->len, skip;
            const std::uint8_t* covers = span->covers;
            bool solid = len < 0;
            if (solid) len = -len;
            agg::rgba8* colors = alloc_.allocate(unsigned(len));
            gen_.generate(colors, x, y, unsigned(len));
            if (clipSpan(rb_, x, y, len, skip))
                blendColorSpan(pixelAt(rb_, x, y), unsigned(len), colors + skip, solid ? nullptr : covers + skip,
                               *covers);
            if (--n == 0) break;
            ++span;
        }
    }

private:
    Renderer& rb_;
    Allocator& alloc_;
    Generator& gen_;
};

/// Paths with at least this many cells are swept in bands on the worker
/// pool; smaller ones on the calling thread.
constexpr unsigned kBandedCells = 1u << 16;

/// Sweeps the rasterizer's rows into scanline renderers: one made by
/// `make()` for all rows on the calling thread, or, for a large path, one
/// per band of rows on the worker pool, each band with its own scanline and
/// writing only its own rows, so the pixels are those of one sweep.
template <class Rasterizer, class Scanline, class Make>
void sweep(Rasterizer& ras, Scanline& sl, Make make) {
    if (!ras.rewind_scanlines()) return;
    int y0 = ras.min_y(), rows = ras.max_y() - y0 + 1;
    unsigned threads = threadCount();
    if (threads > 1 && ras.total_cells() >= kBandedCells && rows >= int(4 * threads)) {
        unsigned bands = 4 * threads;
        parallelFor(bands, [&](unsigned b) {
            int from = y0 + int(std::int64_t(rows) * b / bands), to = y0 + int(std::int64_t(rows) * (b + 1) / bands);
            Scanline local;
            local.reset(ras.min_x(), ras.max_x());
            auto r = make();
            r.prepare();
            for (int y = from; y < to; ++y)
                if (ras.sweepRow(y, local)) r.render(local);
        });
        return;
    }
    sl.reset(ras.min_x(), ras.max_x());
    auto r = make();
    r.prepare();
    while (ras.sweep_scanline(sl)) r.render(sl);
}

/// A solid colour's coverage through the span blenders.
template <class Rasterizer, class Scanline, class Renderer>
void renderSolid(Rasterizer& ras, Scanline& sl, Renderer& rb, agg::rgba8 c) {
    sweep(ras, sl, [&] { return SolidSpans<Renderer>(rb, c); });
}

/// A gradient span generator, its own span store and the renderer over them:
/// one per band.
template <class Renderer, bool Radial>
class GradientBand {
public:
    GradientBand(Renderer& rb, const AggKit::Paint& p) : gen_(p), spans_(rb, alloc_, gen_) {}
    GradientBand(const GradientBand& o) : gen_(o.gen_), spans_(o.spans_.renderer(), alloc_, gen_) {}
    void prepare() { spans_.prepare(); }
    template <class Scanline>
    void render(const Scanline& sl) {
        spans_.render(sl);
    }

private:
    agg::span_allocator<agg::rgba8> alloc_;
    GradientSpans<Radial> gen_;
    GeneratedSpans<Renderer, agg::span_allocator<agg::rgba8>, GradientSpans<Radial>> spans_;
};

/// A gradient paint's coverage through the span blenders.
template <bool Radial, class Rasterizer, class Scanline, class Renderer>
void renderGradient(Rasterizer& ras, Scanline& sl, Renderer& rb, const AggKit::Paint& p) {
    sweep(ras, sl, [&] { return GradientBand<Renderer, Radial>(rb, p); });
}

}  // namespace vellum::fast
