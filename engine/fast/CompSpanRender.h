// Scanline renderers for the compositing views that hand each span to a
// compositing operation's span blenders: the spans, clipping and colours of
// AGG's renderer_scanline_aa_solid and renderer_scanline_aa over
// renderer_base and pixfmt_custom_blend_rgba, so the same pixels.
#pragma once

#include "engine/fast/Comp.h"
#include "engine/fast/SpanRender.h"

namespace vellum::fast {

/// One colour through a compositing operation: solid spans as
/// blend_solid_hspan, runs of one coverage as blend_hline.
template <class Renderer>
class CompSolidSpans {
public:
    CompSolidSpans(Renderer& rb, const CompSpans& op, agg::rgba8 c, Written& w)
        : rb_(rb), op_(op), c_(compColor(c)), w_(w) {}
    void prepare() {}
    template <class Scanline>
    void render(const Scanline& sl) {
        int y = sl.y();
        forEachSpan(sl, [&](int x, int len, const std::uint8_t* covers, bool solid) {
            int skip;
            if (!clipSpan(rb_, x, y, len, skip)) return;
            w_.add(x, y, len);
            std::uint8_t* p = pixelAt(rb_, x, y);
            if (solid) op_.cover(p, unsigned(len), c_, *covers);
            else op_.solid(p, unsigned(len), c_, covers + skip);
        });
    }

private:
    Renderer& rb_;
    const CompSpans& op_;
    agg::rgba8 c_;
    Written& w_;
};

/// Colours from a span generator through a compositing operation: straight
/// colours (the compositing view) or premultiplied ones (the premultiplied
/// compositing view, for images). The generator sees the whole span, before
/// clipping, as AGG's renderer gives it.
template <class Renderer, class Allocator, class Generator, bool Premultiplied = false>
class CompGeneratedSpans {
public:
    CompGeneratedSpans(Renderer& rb, const CompSpans& op, Allocator& alloc, Generator& gen, Written& w)
        : rb_(rb), op_(op), alloc_(alloc), gen_(gen), w_(w) {}
    void prepare() { gen_.prepare(); }
    template <class Scanline>
    void render(const Scanline& sl) {
        int y = sl.y();
        forEachSpan(sl, [&](int x, int len, const std::uint8_t* covers, bool solid) {
            agg::rgba8* colors = alloc_.allocate(unsigned(len));
            gen_.generate(colors, x, y, unsigned(len));
            int skip;
            if (!clipSpan(rb_, x, y, len, skip)) return;
            w_.add(x, y, len);
            const std::uint8_t* cv = solid ? nullptr : covers + skip;
            if constexpr (Premultiplied) op_.colorPre(pixelAt(rb_, x, y), unsigned(len), colors + skip, cv, *covers);
            else op_.color(pixelAt(rb_, x, y), unsigned(len), colors + skip, cv, *covers);
        });
    }

private:
    Renderer& rb_;
    const CompSpans& op_;
    Allocator& alloc_;
    Generator& gen_;
    Written& w_;
};

/// A gradient span generator and the compositing renderer over it.
template <class Renderer, class Allocator, bool Radial>
class CompGradientRenderer {
public:
    CompGradientRenderer(Renderer& rb, const CompSpans& op, Allocator& alloc, const AggKit::Paint& p, Written& w)
        : gen_(p), spans_(rb, op, alloc, gen_, w) {}
    CompGradientRenderer(const CompGradientRenderer&) = delete;
    void prepare() { spans_.prepare(); }
    template <class Scanline>
    void render(const Scanline& sl) {
        spans_.render(sl);
    }

private:
    GradientSpans<Radial> gen_;
    CompGeneratedSpans<Renderer, Allocator, GradientSpans<Radial>> spans_;
};

/// Paint `p` (solid colour c, or a gradient) through the compositing view
/// renderer rb's operation: from a rasterizer, swept on demand (in bands for
/// large paths) or from the pixel rectangle when it is valid.
template <class Rasterizer, class Scanline, class Allocator, class Renderer>
void renderComp(Rasterizer& ras, const PixelRect& rect, Scanline& sl, Allocator& spans, Renderer& rb,
                const AggKit::Paint& p, agg::rgba8 c, Written& written) {
    const CompSpans& op = compSpans(rb.ren().comp_op());
    if (p.kind == 2)
        sweepOrRect(ras, rect, sl, spans, written, [&rb, &op, &p](Allocator& a, Written& w) {
            return CompGradientRenderer<Renderer, Allocator, true>(rb, op, a, p, w);
        });
    else if (p.kind == 1)
        sweepOrRect(ras, rect, sl, spans, written, [&rb, &op, &p](Allocator& a, Written& w) {
            return CompGradientRenderer<Renderer, Allocator, false>(rb, op, a, p, w);
        });
    else
        sweepOrRect(ras, rect, sl, spans, written,
                    [&rb, &op, c](Allocator&, Written& w) { return CompSolidSpans<Renderer>(rb, op, c, w); });
}

/// The same for stored scanlines (glyph coverage), on the calling thread.
template <class Source, class Scanline, class Allocator, class Renderer>
void renderCompScanlines(Source& src, Scanline& sl, Allocator& spans, Renderer& rb, const AggKit::Paint& p,
                         agg::rgba8 c, Written& w) {
    const CompSpans& op = compSpans(rb.ren().comp_op());
    if (p.kind == 2) {
        GradientSpans<true> gen(p);
        CompGeneratedSpans<Renderer, Allocator, GradientSpans<true>> r(rb, op, spans, gen, w);
        agg::render_scanlines(src, sl, r);
    } else if (p.kind == 1) {
        GradientSpans<false> gen(p);
        CompGeneratedSpans<Renderer, Allocator, GradientSpans<false>> r(rb, op, spans, gen, w);
        agg::render_scanlines(src, sl, r);
    } else {
        CompSolidSpans<Renderer> r(rb, op, c, w);
        agg::render_scanlines(src, sl, r);
    }
}

}  // namespace vellum::fast
