// Scanline renderers for the plain view that hand each span straight to the
// span blenders: the same spans, clipping and colours as AGG's
// renderer_scanline_aa_solid and renderer_scanline_aa over renderer_base,
// so the same pixels.
#pragma once

#include "agg_renderer_scanline.h"

#include "engine/fast/Blend.h"
#include "engine/fast/GradientSpans.h"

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

/// A gradient paint's coverage through the span blenders.
template <bool Radial, class Rasterizer, class Scanline, class Renderer, class Allocator, class Paint>
void renderGradient(Rasterizer& ras, Scanline& sl, Allocator& spans, Renderer& rb, const Paint& p) {
    GradientSpans<Radial> gen(p);
    GeneratedSpans<Renderer, Allocator, GradientSpans<Radial>> r(rb, spans, gen);
    agg::render_scanlines(ras, sl, r);
}

}  // namespace vellum::fast
