// Scanline renderers for the compositing views that hand each span to a
// compositing operation's span blenders: the spans, clipping and colours of
// AGG's renderer_scanline_aa_solid and renderer_scanline_aa over
// renderer_base and pixfmt_custom_blend_rgba, so the same pixels.
#pragma once

#include "engine/simd/Comp.h"
#include "engine/SpanRender.h"

namespace vellum::fast {

/// One colour through the compositing operation of renderer rb's pixel
/// format: solid spans as blend_solid_hspan, runs of one coverage as
/// blend_hline.
template <class Renderer>
class CompSolidSpans {
public:
    CompSolidSpans(Renderer& rb, agg::rgba8 c, Written& w)
        : rb_(rb), op_(compSpans(rb.ren().comp_op())), c_(compColor(c)), w_(w) {}
    void prepare() {}
    template <class Scanline>
    void render(const Scanline& sl) {
        forEachClippedSpan(rb_, w_, sl, [&](std::uint8_t* p, unsigned len, const std::uint8_t* covers, bool solid) {
            if (solid) op_.cover(p, len, c_, *covers);
            else op_.solid(p, len, c_, covers);
        });
    }

private:
    Renderer& rb_;
    const CompSpans& op_;
    agg::rgba8 c_;
    Written& w_;
};

/// Colours from a span generator through the compositing operation of
/// renderer rb's pixel format: straight colours (the compositing view) or
/// premultiplied ones (the premultiplied compositing view, for images).
template <class Renderer, class Allocator, class Generator, bool Premultiplied = false>
class CompGeneratedSpans {
public:
    CompGeneratedSpans(Renderer& rb, Allocator& alloc, Generator& gen, Written& w)
        : rb_(rb), op_(compSpans(rb.ren().comp_op())), alloc_(alloc), gen_(gen), w_(w) {}
    void prepare() { gen_.prepare(); }
    template <class Scanline>
    void render(const Scanline& sl) {
        blendGenerated(rb_, alloc_, gen_, w_, sl, Premultiplied ? op_.colorPre : op_.color);
    }

private:
    Renderer& rb_;
    const CompSpans& op_;
    Allocator& alloc_;
    Generator& gen_;
    Written& w_;
};

/// Paint `p` (solid colour c, or a gradient) through the compositing view
/// renderer rb's operation: from a rasterizer, swept on demand (in bands for
/// large paths) or from the pixel rectangle when it is valid.
template <class Rasterizer, class Scanline, class Allocator, class Renderer>
void renderComp(Rasterizer& ras, const PixelRect& rect, Scanline& sl, Allocator& spans, Renderer& rb,
                const AggKit::Paint& p, agg::rgba8 c, Written& written) {
    if (p.kind == PaintKind::Radial)
        sweepOrRect(ras, rect, sl, spans, written, [&rb, &p](Allocator& a, Written& w) {
            return GradientRenderer<Renderer, Allocator, true, CompGeneratedSpans>(rb, a, p, w);
        });
    else if (p.kind == PaintKind::Linear)
        sweepOrRect(ras, rect, sl, spans, written, [&rb, &p](Allocator& a, Written& w) {
            return GradientRenderer<Renderer, Allocator, false, CompGeneratedSpans>(rb, a, p, w);
        });
    else if (p.kind == PaintKind::Mapped)
        sweepOrRect(ras, rect, sl, spans, written, [&rb, &p](Allocator& a, Written& w) {
            return MappedRenderer<Renderer, Allocator, CompGeneratedSpans>(rb, a, p, w);
        });
    else
        sweepOrRect(ras, rect, sl, spans, written,
                    [&rb, c](Allocator&, Written& w) { return CompSolidSpans<Renderer>(rb, c, w); });
}

/// The same for stored scanlines (glyph coverage), on the calling thread.
template <class Source, class Scanline, class Allocator, class Renderer>
void renderCompScanlines(Source& src, Scanline& sl, Allocator& spans, Renderer& rb, const AggKit::Paint& p,
                         agg::rgba8 c, Written& w) {
    if (p.kind == PaintKind::Radial) {
        GradientRenderer<Renderer, Allocator, true, CompGeneratedSpans> r(rb, spans, p, w);
        agg::render_scanlines(src, sl, r);
    } else if (p.kind == PaintKind::Linear) {
        GradientRenderer<Renderer, Allocator, false, CompGeneratedSpans> r(rb, spans, p, w);
        agg::render_scanlines(src, sl, r);
    } else if (p.kind == PaintKind::Mapped) {
        MappedRenderer<Renderer, Allocator, CompGeneratedSpans> r(rb, spans, p, w);
        agg::render_scanlines(src, sl, r);
    } else {
        CompSolidSpans<Renderer> r(rb, c, w);
        agg::render_scanlines(src, sl, r);
    }
}

}  // namespace vellum::fast
