// AggKit - Path rendering and compositing
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "agg_math.h"
#include "agg_renderer_scanline.h"

#include "engine/AggKit.h"
#include "engine/CompSpanRender.h"
#include "engine/GlyphRun.h"
#include "engine/OutOfMemory.h"
#include "engine/SpanRender.h"

namespace vellum {

// AggKit - Safe geometry
// ----------------------------------------------------------------------------

namespace {

/// Paths whose screen coordinates stay within this are flattened and
/// stroked as they are; farther geometry goes through the sanitized copy.
constexpr double kCurveLimit = 16777216.0;  // 2^24
/// Approximation scales beyond this would make flattening and round joins
/// produce unbounded numbers of points.
constexpr double kScaleLimit = 1099511627776.0;  // 2^40
/// The widest stroke, as width times approximation scale (screen pixels x 2).
constexpr double kStrokeLimit = 8388608.0;  // 2^23
/// Width times approximation scale for the round joins and caps of strokes
/// beyond that: some 280 points a full turn instead of some 12,900.
constexpr double kOverRangeArcs = 4096.0;
/// A join value the stroker knows no name for: it draws a plain bevel.
constexpr int kUnknownJoin = 5;

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

bool scaleOk(double s) { return s >= 0.0 && s <= kScaleLimit; }

/// The last stage before the rasterizer: drops vertices that are not finite
/// (a dropped move-to makes the next kept vertex a move-to) and clamps the
/// others to the rasterizer's range, so no vertex overflows its cells.
template <class Source>
class RasterSafe {
public:
    explicit RasterSafe(Source& s) : src_(s) {}
    void rewind(unsigned id) {
        src_.rewind(id);
        pendingMove_ = false;
    }
    unsigned vertex(double* x, double* y) {
        for (;;) {
            unsigned cmd = src_.vertex(x, y);
            if (!agg::is_vertex(cmd)) return cmd;
            if (!finite(*x, *y)) {
                if (agg::is_move_to(cmd)) pendingMove_ = true;
                continue;
            }
            if (pendingMove_) {
                cmd = agg::path_cmd_move_to;
                pendingMove_ = false;
            }
            // Finite here: the comparisons clamp as fmin and fmax would.
            *x = clampRaster(*x);
            *y = clampRaster(*y);
            return cmd;
        }
    }

private:
    Source& src_;
    bool pendingMove_ = false;
};

/// Entry i of the coverage table is floor(255 * f(i / 255) + 0.5) with
/// f(x) = min(1, masterAlpha * x^gamma), never below 0 (NaN counts as 0).
struct CoverageCurve {
    double alpha, gamma;
    double operator()(double x) const {
        double y = alpha * std::pow(x, gamma);
        if (!(y > 0.0)) return 0.0;
        return y > 1.0 ? 1.0 : y;
    }
};

/// The system's compositing numbers 0 to 23, by AGG's operation names.
constexpr agg::comp_op_e kCompOps[24] = {
    agg::comp_op_clear,       agg::comp_op_src,         agg::comp_op_dst,        agg::comp_op_src_over,
    agg::comp_op_dst_over,    agg::comp_op_src_in,      agg::comp_op_dst_in,     agg::comp_op_src_out,
    agg::comp_op_dst_out,     agg::comp_op_src_atop,    agg::comp_op_dst_atop,   agg::comp_op_xor,
    agg::comp_op_plus,        agg::comp_op_multiply,    agg::comp_op_screen,     agg::comp_op_overlay,
    agg::comp_op_darken,      agg::comp_op_lighten,     agg::comp_op_color_dodge, agg::comp_op_color_burn,
    agg::comp_op_hard_light,  agg::comp_op_soft_light,  agg::comp_op_difference, agg::comp_op_exclusion,
};

/// Rounds half away from zero into a range that keeps all gradient
/// arithmetic inside 64 bits; NaN gives 0.
std::int64_t roundClamped(double v, double limit) {
    if (!(v == v)) return 0;
    v = std::fmax(-limit, std::fmin(limit, v));
    return std::int64_t(v < 0.0 ? v - 0.5 : v + 0.5);
}

/// AGG's forward-adjusted integer line interpolator, in 64 bits.
class Dda {
public:
    Dda(std::int64_t y1, std::int64_t y2, std::int64_t count)
        : cnt_(count <= 0 ? 1 : count), lft_((y2 - y1) / cnt_), rem_((y2 - y1) % cnt_), mod_(rem_), y_(y1) {
        if (mod_ <= 0) {
            mod_ += count;
            rem_ += count;
            --lft_;
        }
        mod_ -= count;
    }
    void operator++() {
        mod_ += rem_;
        y_ += lft_;
        if (mod_ > 0) {
            mod_ -= cnt_;
            ++y_;
        }
    }
    std::int64_t y() const { return y_; }

private:
    std::int64_t cnt_, lft_, rem_, mod_, y_;
};

/// The colour of a gradient pixel: its centre mapped into gradient space
/// (exactly at both ends of each span, linearly between, in 1/256), the
/// gradient value t in 1/16 (the x coordinate, or the distance from the
/// origin by AGG's fast square root), and the table entry
/// (t - D1) * 256 / max(1, D2 - D1), clamped to 0 ... 255. The arithmetic of
/// AGG's linear interpolator and gradient span, widened so that no matrix
/// or distance overflows.
class GradientSpan {
public:
    explicit GradientSpan(const AggKit::Paint& p)
        : paint_(p), d1_(roundClamped(16.0 * p.d1, kD)), d2_(roundClamped(16.0 * p.d2, kD)) {}
    void prepare() {}
    void generate(agg::rgba8* span, int x, int y, unsigned len) {
        std::int64_t dd = d2_ - d1_;
        if (dd < 1) dd = 1;
        double x0 = x + 0.5, y0 = y + 0.5;
        double ax = x0, ay = y0, bx = x0 + len, by = y0;
        paint_.matrix.transform(&ax, &ay);
        paint_.matrix.transform(&bx, &by);
        Dda lx(roundClamped(ax * 256.0, kC), roundClamped(bx * 256.0, kC), len);
        Dda ly(roundClamped(ay * 256.0, kC), roundClamped(by * 256.0, kC), len);
        do {
            std::int64_t gx = lx.y() >> 4, gy = ly.y() >> 4;
            std::int64_t t = paint_.kind == PaintKind::Radial ? distance(gx, gy) : gx;
            std::int64_t d = (t - d1_) * 256 / dd;
            if (d < 0) d = 0;
            if (d > 255) d = 255;
            *span++ = paint_.table[d];
            ++lx;
            ++ly;
        } while (--len);
    }

private:
    static constexpr double kC = 17179869184.0;  // 2^34: coordinates in 1/256
    static constexpr double kD = 1099511627776.0;  // 2^40: distances in 1/16
    static std::int64_t distance(std::int64_t x, std::int64_t y) {
        std::uint64_t s = std::uint64_t(x * x) + std::uint64_t(y * y);
        if (s <= 0xFFFFFFFFu) return agg::fast_sqrt(unsigned(s));
        return std::int64_t(std::sqrt(double(s)));
    }
    const AggKit::Paint& paint_;
    std::int64_t d1_, d2_;
};

/// Paints the coverage of `ras` (a rasterizer, a fill along pixel boundaries
/// or stored glyph scanlines) with paint `p`: through the fast paths (when
/// `fastPaths` and not under a clip mask), else through AGG's renderers.
/// `rect`, when valid, is a fill on whole pixels that the rasterizer does
/// not hold.
template <class Source, class Scanline, class Renderer, class Solid>
void paint(Source& ras, Scanline& sl, agg::span_allocator<agg::rgba8>& spans, Renderer& rb, Solid& solid,
           const AggKit::Paint& p, agg::rgba8 solidColor, PixelWatch& watch, const fast::PixelRect& rect,
           bool fastPaths) {
    constexpr bool plain = std::is_same_v<Renderer, RendererPlain>;
    constexpr bool comp = std::is_same_v<Renderer, RendererComp>;
    bool gradient = p.gradient();
    // The fast paths write the target's rows themselves: not under a clip
    // mask, which the watched pixel formats apply; their damage is reported
    // to the watch as the pixel formats would.
    if (plain && fastPaths && !watch.mask()) {
        fast::Written w;
        if constexpr (std::is_same_v<Source, Rasterizer>) {
            // Rows swept on demand, in bands for large paths; solid paint
            // straight from the sweep.
            if (p.kind == PaintKind::Radial) fast::renderGradient<true>(ras, rect, sl, spans, rb, p, w);
            else if (p.kind == PaintKind::Linear) fast::renderGradient<false>(ras, rect, sl, spans, rb, p, w);
            else if (p.kind == PaintKind::Mapped) fast::renderMapped(ras, rect, sl, spans, rb, p, w);
            else fast::renderSolid(ras, rect, sl, spans, rb, solidColor, w);
        } else if (p.kind == PaintKind::Radial) {
            fast::GradientSpans<true> gen(p);
            fast::GeneratedSpans<Renderer, agg::span_allocator<agg::rgba8>, fast::GradientSpans<true>> r(rb, spans, gen, w);
            agg::render_scanlines(ras, sl, r);
        } else if (p.kind == PaintKind::Linear) {
            fast::GradientSpans<false> gen(p);
            fast::GeneratedSpans<Renderer, agg::span_allocator<agg::rgba8>, fast::GradientSpans<false>> r(rb, spans, gen, w);
            agg::render_scanlines(ras, sl, r);
        } else if (p.kind == PaintKind::Mapped) {
            MappedGradientSpans gen(p);
            fast::GeneratedSpans<Renderer, agg::span_allocator<agg::rgba8>, MappedGradientSpans> r(rb, spans, gen, w);
            agg::render_scanlines(ras, sl, r);
        } else if constexpr (std::is_same_v<Source, fast::Rectilinear>) {
            ras.blendSolid(rb, solidColor, w);
        } else {
            fast::SolidSpans<Renderer> r(rb, solidColor, w);
            agg::render_scanlines(ras, sl, r);
        }
        watch.damage(w);
    } else if (comp && fastPaths && !watch.mask()) {
        // The other blend modes: the compositing operation's span blenders.
        fast::Written w;
        if constexpr (comp) {
            if constexpr (std::is_same_v<Source, Rasterizer>)
                fast::renderComp(ras, rect, sl, spans, rb, p, solidColor, w);
            else
                fast::renderCompScanlines(ras, sl, spans, rb, p, solidColor, w);
        }
        watch.damage(w);
    } else if (p.kind == PaintKind::Mapped) {
        MappedGradientSpans gen(p);
        agg::renderer_scanline_aa<Renderer, agg::span_allocator<agg::rgba8>, MappedGradientSpans> r(rb, spans, gen);
        agg::render_scanlines(ras, sl, r);
    } else if (gradient) {
        GradientSpan gen(p);
        agg::renderer_scanline_aa<Renderer, agg::span_allocator<agg::rgba8>, GradientSpan> r(rb, spans, gen);
        agg::render_scanlines(ras, sl, r);
    } else {
        solid.color(solidColor);
        agg::render_scanlines(ras, sl, solid);
    }
}

}  // namespace

// AggKit - drawPath
// ----------------------------------------------------------------------------

// Fills the sanitized copy when the path holds geometry the converters
// cannot take as it is: vertices that are not finite (in world or screen
// space), beyond the world limit, or beyond the curve limit on screen, or
// approximation scales out of range. Returns whether the copy is to be used.
bool AggKit::buildSafePath() {
    bool needed = !scaleOk(curve_.approximation_scale()) || !scaleOk(stroke_.approximation_scale());
    unsigned n = path_.total_vertices();
    for (unsigned i = 0; i < n && !needed; ++i) {
        double x, y;
        if (!agg::is_vertex(path_.vertex(i, &x, &y))) continue;
        if (!finite(x, y) || std::fabs(x) > kWorldLimit || std::fabs(y) > kWorldLimit) needed = true;
        mtx_.transform(&x, &y);
        if (!finite(x, y) || std::fabs(x) > kCurveLimit || std::fabs(y) > kCurveLimit) needed = true;
    }
    if (!needed) return false;
    safePath_.remove_all();
    bool pendingMove = false;
    for (unsigned i = 0; i < n; ++i) {
        double x, y;
        unsigned cmd = path_.vertex(i, &x, &y);
        if (!agg::is_vertex(cmd)) {
            if (agg::is_end_poly(cmd)) safePath_.end_poly(agg::get_close_flag(cmd) | agg::path_cmd_end_poly);
            continue;
        }
        double sx = x, sy = y;
        mtx_.transform(&sx, &sy);
        if (!finite(x, y) || std::fabs(x) > kWorldLimit || std::fabs(y) > kWorldLimit || !finite(sx, sy)) {
            if (agg::is_move_to(cmd)) pendingMove = true;
            continue;
        }
        if (agg::is_move_to(cmd) || pendingMove) safePath_.move_to(x, y);
        else safePath_.line_to(x, y);
        pendingMove = false;
    }
    return true;
}

// A fill that is a rectangle on whole pixels, drawn through the span
// renderers, or any other whose edges all run along pixel boundaries, needs
// no rasterizer: records it for the next render and returns true. The
// latter only while the coverage table gives an uncovered pixel nothing
// (the rasterizer paints such pixels between its cells otherwise), and
// while its cells stay within what the fast paths take (Rasterizer::kCellLimit).
bool AggKit::fillOnWholePixels(bool safe) {
    pixelRect_ = {};
    rectilinear_.drop();
    if (safe || !fastPaths()) return false;
    if (!watch_.mask()) {
        pixelRect_ = fast::pixelRectangle(fillPipeline_, kRasterLimit, rasClip_.x1, rasClip_.y1, rasClip_.x2, rasClip_.y2);
        if (pixelRect_.valid) return true;
    }
    return ras_.apply_gamma(0) == 0 &&
           rectilinear_.build(fillPipeline_, kRasterLimit, rasClip_.x1, rasClip_.y1, rasClip_.x2, rasClip_.y2, evenOdd_,
                              ras_.apply_gamma(Rasterizer::aa_mask), Rasterizer::kCellLimit);
}

void AggKit::addFill(bool safe) {
    if (safe) {
        RasterSafe<decltype(safeFill_)> src(safeFill_);
        ras_.add_path(src);
    } else {
        RasterSafe<FillPipeline> src(fillPipeline_);
        ras_.add_path(src);
    }
}

void AggKit::addStroke(bool safe) {
    // The stroker takes the cap and join as given where it knows them. Other
    // values are handed over as ones it reads the same way and its enums can
    // hold: butt ends, and 5 for joins, which takes its fallback bevel (not
    // bevel_join, whose near-straight corners it draws as miters).
    int cap = int(lineCap_), join = int(lineJoin_);
    auto aggCap = cap >= 0 && cap <= 2 ? agg::line_cap_e(cap) : agg::butt_cap;
    auto aggJoin = agg::line_join_e(join >= 0 && join <= 4 ? join : kUnknownJoin);
    // The matrix's scale (the stroker's own may hold a wide stroke's below).
    double scale = curve_.approximation_scale();
    if (!scaleOk(scale)) scale = scale > kScaleLimit ? kScaleLimit : 1.0;
    double width = lineWidth_;
    if (width * scale > kStrokeLimit) {
        // Wider than the rasterizer's range on screen: drawn at that width,
        // with round joins and caps flattened as for a stroke of modest
        // width, since their arcs lie beyond any target.
        width = kStrokeLimit / scale;
        scale = kOverRangeArcs / width;
    }
    if (width > kWorldLimit) width = kWorldLimit;
    // What lies far from the clip box changes none of its pixels, and the
    // fast paths leave it out (the reference strokes all of it): unless
    // the coverage table gives uncovered pixels some alpha, for the sweep
    // then paints between any two cells of a row, also those that
    // geometry far outside folds onto the box's edges.
    const Reach* reach = nullptr;
    if (fastPaths() && ras_.apply_gamma(0) == 0) {
        reach_.set(mtx_, rasClip_.x1, rasClip_.y1, rasClip_.x2, rasClip_.y2);
        reach = &reach_;
    }
    if (dashStroke_.prepare(dash_, safe, width, aggCap, aggJoin, scale, reach)) {
        auto add = [this](auto& end) {
            RasterSafe<std::remove_reference_t<decltype(end)>> src(end);
            ras_.add_path(src);
        };
        if (safe) add(dashStroke_.safeEnd());
        else add(dashStroke_.curveEnd());
        return;
    }
    if (safe) {
        safeStroke_.width(width);
        safeStroke_.line_cap(aggCap);
        safeStroke_.line_join(aggJoin);
        safeStroke_.approximation_scale(scale);
        RasterSafe<decltype(safeStrokeEnd_)> src(safeStrokeEnd_);
        ras_.add_path(src);
    } else {
        stroke_.width(width);
        stroke_.line_cap(aggCap);
        stroke_.line_join(aggJoin);
        stroke_.approximation_scale(scale);
        if (fastPaths()) {
            // The same vertices, made at once.
            fastStroke_.style(width, aggCap, aggJoin, scale);
            fastStroke_.reach(reach);
            RasterSafe<decltype(fastStrokePipeline_)> src(fastStrokePipeline_);
            ras_.add_path(src);
        } else {
            RasterSafe<StrokePipeline> src(strokePipeline_);
            ras_.add_path(src);
        }
    }
}

bool AggKit::startCoverage() {
    ++rasResets_;  // the rasterizer is reset with a new clip box either way
    // No target (or a withdrawn one) leaves no pixel whatever the clip box:
    // the same answer as below, at once.
    if (rbuf_.width() == 0 || rbuf_.height() == 0) {
        // Drawing on and on without a target finds it so already.
        if (!ras_.shutAndEmpty()) ras_.clip_box(0.0, 0.0, 0.0, 0.0);
        rasClip_ = {};
        return false;
    }
    // The rasterizer gathers coverage inside the clip box and the target
    // only: the same pixels, and work bounded by the target's size however
    // far the clip box reaches. Vertices reach the rasterizer clamped to its
    // range, so a box that ends beyond it is cut there too: its 24.8 fixed
    // point could not hold the edge of a target millions of pixels wide.
    double w = std::fmin(rbuf_.width(), kRasterLimit), h = std::fmin(rbuf_.height(), kRasterLimit);
    double x1 = std::fmax(0.0, std::fmin(clip_.x1, clip_.x2)), x2 = std::fmin(w, std::fmax(clip_.x1, clip_.x2));
    double y1 = std::fmax(0.0, std::fmin(clip_.y1, clip_.y2)), y2 = std::fmin(h, std::fmax(clip_.y1, clip_.y2));
    // An empty clip box (or one off the target): no pixel can change, so
    // the path is neither flattened, stroked nor rasterized; the paint steps
    // still run, painting nothing.
    bool noPixels = !(x1 < x2) || !(y1 < y2);
    if (noPixels) x2 = x1 = y2 = y1 = 0.0;
    ras_.clip_box(x1, y1, x2, y2);  // also resets it, start point included
    rasClip_ = {x1, y1, x2, y2};
    return !noPixels;
}

void AggKit::drawPath(DrawPathFlag flag) {
    if (deferredFailed_.load(std::memory_order_relaxed)) {
        // A path handed to the workers earlier could not have its memory.
        settleDrawing();
        deferredFailed_.store(false);
        throw OutOfMemory("draw the path");
    }
    if (deferring_ && deferPath(flag)) return;
    settleDrawing();
    try {
        drawPathSteps(flag);
    } catch (const std::bad_alloc&) {
        dropPathWork();
        throw OutOfMemory("draw the path");
    }
}

void AggKit::dropPathWork() noexcept {
    ras_.release();
    curves_.release();
    fastStroke_.release();
    safePath_.free_all();
    pixelRect_.valid = false;
    rectilinear_.drop();
}

void AggKit::drawPathSteps(DrawPathFlag flag) {
    bool noPixels = !startCoverage();
    unsigned resets = rasResets_;
    // Flags outside the four draw nothing.
    const bool fills = flag == DrawPathFlag::FillOnly || flag == DrawPathFlag::FillAndStroke;
    const bool strokes = flag == DrawPathFlag::StrokeOnly || flag == DrawPathFlag::FillAndStroke;
    bool fill = fills && fill_.color.a != 0;
    bool fillWithLine = flag == DrawPathFlag::FillWithLineColor && line_.color.a != 0;
    bool stroke = strokes && line_.color.a != 0 && lineWidth_ > 0.0;
    if (!fill && !fillWithLine && !stroke) return;
    bool safe = !noPixels && buildSafePath();
    // The stroke takes the curves the fill flattened (none are, where no
    // pixel can change).
    if (!noPixels) curves_.keep(fastPaths());
    if (fill || fillWithLine) {
        unsigned runs = outsideRuns_;
        if (!noPixels && !fillOnWholePixels(safe)) addFill(safe);
        render(fill);
        if (outsideRuns_ != runs) {
            // Code run after the fill may have changed the path, the line
            // paint, the clip box or the target: the stroke is decided and
            // gathered afresh from the state as it is now, and never from
            // curves flattened for the fill.
            curves_.keep(false);
            stroke = strokes && line_.color.a != 0 && lineWidth_ > 0.0;
            if (stroke) {
                noPixels = !startCoverage();
                resets = rasResets_;
                safe = !noPixels && buildSafePath();
            }
        }
    }
    if (stroke) {
        // Without pixels nothing was added: unless a script run by the fill
        // used the rasterizer meanwhile, it is as startCoverage left it.
        if (!noPixels || rasResets_ != resets) ras_.reset();
        // A width that is not finite strokes nothing.
        if (!noPixels && std::isfinite(lineWidth_)) addStroke(safe);
        render(false);
    }
    curves_.keep(false);
}

void AggKit::render(bool fill) {
    // Where no pixel can change (startCoverage found no target or an empty
    // clip box) the rasterizer holds nothing: there is nothing to paint.
    if (rasClip_.x1 < rasClip_.x2) {
        const Paint& p = fill ? fill_ : line_;
        auto draw = [&](auto& coverage, const fast::PixelRect& rect) {
            if (isCompositing(blendMode_))
                paint(coverage, sl_, spans_, rbComp_, solidComp_, p, paintColor(p.color), watch_, rect, fastPaths());
            else paint(coverage, sl_, spans_, rbPlain_, solidPlain_, p, paintColor(p.color), watch_, rect, fastPaths());
        };
        if (rectilinear_.valid()) draw(rectilinear_, fast::PixelRect{});
        else draw(ras_, pixelRect_);
    }
    pixelRect_.valid = false;
    rectilinear_.drop();
}

void AggKit::paintCoverage(GlyphCoverage& coverage, GlyphCoverage::embedded_scanline& sl) {
    settleDrawing();
    const fast::PixelRect none;
    if (isCompositing(blendMode_))
        paint(coverage, sl, spans_, rbComp_, solidComp_, fill_, paintColor(fill_.color), watch_, none, fastPaths());
    else paint(coverage, sl, spans_, rbPlain_, solidPlain_, fill_, paintColor(fill_.color), watch_, none, fastPaths());
}

// Solid paint under BlendAlpha on the fast paths, no clip mask: the paint of
// glyph runs gives the pixels and damage of paintCoverage glyph by glyph.
fast::GlyphRun* AggKit::glyphRunPaint() {
    if (!fastPaths() || isCompositing(blendMode_) || watch_.mask() || fill_.gradient())
        return nullptr;
    if (!glyphRun_) glyphRun_ = std::make_unique<fast::GlyphRun>();
    return glyphRun_.get();
}

void AggKit::paintGlyphRun(fast::GlyphRun& run) {
    if (deferring_ && !run.empty() && deferGlyphs(run)) {
        run.clear();
        return;
    }
    settleDrawing();
    fast::Written w;
    run.render(rbPlain_, paintColor(fill_.color), w);
    run.clear();
    watch_.damage(w);
}

// AggKit - line style, coverage and blend mode
// ----------------------------------------------------------------------------

void AggKit::setLineWidth(double w) {
    lineWidth_ = w;
    if (std::isfinite(w)) stroke_.width(w);
}

void AggKit::setLineCap(LineCap c) { lineCap_ = c; }

void AggKit::setLineJoin(LineJoin j) { lineJoin_ = j; }

void AggKit::setFillEvenOdd(bool on) {
    evenOdd_ = on;
    ras_.filling_rule(on ? agg::fill_even_odd : agg::fill_non_zero);
}

void AggKit::setMasterAlpha(double a) {
    masterAlpha_ = a;
    applyCoverageTable();
}

void AggKit::setAntiAliasGamma(double g) {
    gamma_ = g;
    applyCoverageTable();
}

void AggKit::applyCoverageTable() { ras_.gamma(CoverageCurve{masterAlpha_, gamma_}); }

void AggKit::setBlendMode(BlendMode m) {
    blendMode_ = m;
    if (isCompositing(m)) {
        pixComp_.comp_op(kCompOps[int(m)]);
        pixCompPre_.comp_op(kCompOps[int(m)]);
    }
}

}  // namespace vellum
