// AggKit - Images: painting views through the transformation, and blending
// them pixel for pixel
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "agg_image_accessors.h"
#include "agg_renderer_scanline.h"
#include "agg_span_image_filter_rgba.h"
#include "agg_span_interpolator_linear.h"

#include "engine/AggKit.h"
#include "engine/CompSpanRender.h"
#include "engine/SpanRender.h"

namespace vellum {

// AggKit - Image sources
// ----------------------------------------------------------------------------

namespace {

/// Images are read through the premultiplied format in the target's layout.
using ImageFormat = PixfmtPre;
/// Sample positions outside the image take the nearest edge pixel.
using ImageSource = agg::image_accessor_clone<ImageFormat>;
using Interpolator = agg::span_interpolator_linear<>;

/// Image positions the samplers may be asked for, in pixels. AGG's
/// interpolator and samplers hold positions as ints in 1/256 pixel and take
/// differences of two of them: beyond this they would overflow.
constexpr double kPositionLimit = 4000000.0;

/// ResampleOnZoomOut resamples when one destination pixel spans more image
/// pixels than this in either direction.
constexpr double kZoomOutThreshold = 1.125;

bool finiteMatrix(const agg::trans_affine& m) {
    return std::isfinite(m.sx) && std::isfinite(m.shy) && std::isfinite(m.shx) && std::isfinite(m.sy) &&
           std::isfinite(m.tx) && std::isfinite(m.ty);
}

/// An image side as the int the image rectangle's short forms use.
int sideOf(unsigned n) { return n > unsigned(INT_MAX) ? INT_MAX : int(n); }

/// Whether the image is something to read: live memory with pixels, and
/// sides AGG's int arithmetic holds.
bool readable(const AggPixmap& img) {
    return img.hasPixels() && img.width <= unsigned(INT_MAX / 4) && img.height <= unsigned(INT_MAX);
}

/// Truncates toward zero, clamped far outside any target; NaN gives 0.
std::int64_t truncateWide(double v) {
    constexpr double lim = 4611686018427387904.0;  // 2^62
    if (!(v == v)) return 0;
    return std::int64_t(std::fmax(-lim, std::fmin(lim, v)));
}

}  // namespace

// AggKit - Filter table
// ----------------------------------------------------------------------------

void AggKit::setImageFilter(ImageFilter f) {
    imageFilter_ = f;
    switch (f) {
        case ImageFilter::Bilinear: filterLut_.calculate(agg::image_filter_bilinear(), true); break;
        case ImageFilter::Hanning: filterLut_.calculate(agg::image_filter_hanning(), true); break;
        case ImageFilter::Hermite: filterLut_.calculate(agg::image_filter_hermite(), true); break;
        case ImageFilter::Quadric: filterLut_.calculate(agg::image_filter_quadric(), true); break;
        case ImageFilter::Bicubic: filterLut_.calculate(agg::image_filter_bicubic(), true); break;
        case ImageFilter::Catrom: filterLut_.calculate(agg::image_filter_catrom(), true); break;
        case ImageFilter::Spline16: filterLut_.calculate(agg::image_filter_spline16(), true); break;
        case ImageFilter::Spline36: filterLut_.calculate(agg::image_filter_spline36(), true); break;
        case ImageFilter::Blackman144: filterLut_.calculate(agg::image_filter_blackman144(), true); break;
        default: break;  // NoFilter and unnamed values keep the table
    }
}

// AggKit - Painting
// ----------------------------------------------------------------------------

void AggKit::paintImage(const AggPixmap& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX1,
                        double dstY1, double dstX2, double dstY2) {
    resetPath();
    moveTo(dstX1, dstY1);
    lineTo(dstX2, dstY1);
    lineTo(dstX2, dstY2);
    lineTo(dstX1, dstY2);
    closePolygon();
    paintImageInPath(img, imgX1, imgY1, imgX2, imgY2, dstX1, dstY1, dstX2, dstY2);
}

void AggKit::paintImage(const AggPixmap& img, double dstX1, double dstY1, double dstX2, double dstY2) {
    paintImage(img, 0, 0, sideOf(img.width), sideOf(img.height), dstX1, dstY1, dstX2, dstY2);
}

void AggKit::paintImageInPath(const AggPixmap& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX1,
                              double dstY1, double dstX2, double dstY2) {
    // As paintImage's rectangle, whose corners beyond the world limit leave
    // its path without an area: nothing to show.
    for (double v : {dstX1, dstY1, dstX2, dstY2})
        if (!(std::fabs(v) <= kWorldLimit)) return;
    const double parallelogram[6] = {dstX1, dstY1, dstX2, dstY1, dstX2, dstY2};
    renderImage(img, imgX1, imgY1, imgX2, imgY2, parallelogram);
}

void AggKit::paintImageInPath(const AggPixmap& img, double dstX1, double dstY1, double dstX2, double dstY2) {
    paintImageInPath(img, 0, 0, sideOf(img.width), sideOf(img.height), dstX1, dstY1, dstX2, dstY2);
}

template <class SpanGenerator>
void AggKit::paintSpans(SpanGenerator& gen) {
    bool direct = fastPaths() && !watch_.mask();
    if (isCompositing(blendMode_) && direct) {
        // The compositing operation's span blenders; their damage goes to the watch.
        fast::Written w;
        fast::CompGeneratedSpans<RendererCompPre, agg::span_allocator<agg::rgba8>, SpanGenerator, true> r(
            rbCompPre_, spans_, gen, w);
        agg::render_scanlines(ras_, sl_, r);
        watch_.damage(w);
    } else if (isCompositing(blendMode_)) {
        agg::renderer_scanline_aa<RendererCompPre, agg::span_allocator<agg::rgba8>, SpanGenerator> r(rbCompPre_, spans_,
                                                                                                     gen);
        agg::render_scanlines(ras_, sl_, r);
    } else if (direct) {
        // Written by the span blender itself: its damage goes to the watch.
        fast::Written w;
        fast::GeneratedSpans<RendererPre, agg::span_allocator<agg::rgba8>, SpanGenerator, true> r(rbPre_, spans_, gen, w);
        agg::render_scanlines(ras_, sl_, r);
        watch_.damage(w);
    } else {
        agg::renderer_scanline_aa<RendererPre, agg::span_allocator<agg::rgba8>, SpanGenerator> r(rbPre_, spans_, gen);
        agg::render_scanlines(ras_, sl_, r);
    }
}

void AggKit::renderImage(const AggPixmap& img, int x1, int y1, int x2, int y2, const double* parallelogram) {
    settleDrawing();  // paths handed to the workers first, and the image read after them
    if (!readable(img) || rbuf_.width() == 0) return;
    // Image to world, then to screen; inverted, screen to image.
    agg::trans_affine m(double(x1), double(y1), double(x2), double(y2), parallelogram);
    m *= mtx_;
    m.invert();
    // A degenerate rectangle or parallelogram has no inverse: nothing to show.
    if (!finiteMatrix(m)) return;

    if (!startCoverage()) return;
    addFill(buildSafePath());
    if (!ras_.rewind_scanlines()) return;
    // Every span lies in the cells' bounding box; the interpolator maps the
    // pixel centres from its first pixel to one past its last. A position
    // the samplers cannot hold shows nothing rather than wrapped pixels.
    const double xs[2] = {double(ras_.min_x()), double(ras_.max_x()) + 2.0};
    const double ys[2] = {double(ras_.cells_min_y()), double(ras_.cells_max_y()) + 1.0};
    for (double sx : xs)
        for (double sy : ys) {
            double ix = sx, iy = sy;
            m.transform(&ix, &iy);
            if (!(std::fabs(ix) <= kPositionLimit) || !(std::fabs(iy) <= kPositionLimit)) return;
        }

    RenderingBuffer ibuf(img.buffer, img.width, img.height, img.stride);
    ImageFormat ipf(ibuf);
    ImageSource source(ipf);
    Interpolator interpolator(m);

    bool resample = false;
    if (imageFilter_ != ImageFilter::NoFilter) {
        if (imageResample_ == ImageResample::Always) {
            resample = true;
        } else if (imageResample_ == ImageResample::OnZoomOut) {
            double sx, sy;
            m.scaling_abs(&sx, &sy);
            resample = sx > kZoomOutThreshold || sy > kZoomOutThreshold;
        }
    }

    if (imageFilter_ == ImageFilter::NoFilter) {
        agg::span_image_filter_rgba_nn<ImageSource, Interpolator> gen(source, interpolator);
        paintSpans(gen);
    } else if (resample) {
        agg::span_image_resample_rgba_affine<ImageSource> gen(source, interpolator, filterLut_);
        paintSpans(gen);
    } else if (imageFilter_ == ImageFilter::Bilinear) {
        agg::span_image_filter_rgba_bilinear<ImageSource, Interpolator> gen(source, interpolator);
        paintSpans(gen);
    } else if (filterLut_.diameter() == 2) {
        agg::span_image_filter_rgba_2x2<ImageSource, Interpolator> gen(source, interpolator, filterLut_);
        paintSpans(gen);
    } else {
        agg::span_image_filter_rgba<ImageSource, Interpolator> gen(source, interpolator, filterLut_);
        paintSpans(gen);
    }
}

// AggKit - Blending
// ----------------------------------------------------------------------------

void AggKit::blendImage(AggPixmap& img, double dstX, double dstY, unsigned alpha) {
    blendImage(img, 0, 0, sideOf(img.width), sideOf(img.height), dstX, dstY, alpha);
}

namespace {

/// Reads n pixels (blue, green, red, alpha bytes) as colours.
void readRun(const std::uint8_t* p, unsigned n, agg::rgba8* out) {
    for (unsigned i = 0; i < n; ++i, p += 4) out[i] = agg::rgba8(p[2], p[1], p[0], p[3]);
}

/// The bytes [lo, hi) from the lower of two runs of n pixels to the end of the higher.
struct Range {
    std::uintptr_t lo, hi;
};
Range rowsRange(const std::uint8_t* first, const std::uint8_t* last, unsigned n) {
    auto a = reinterpret_cast<std::uintptr_t>(first), b = reinterpret_cast<std::uintptr_t>(last);
    return {std::min(a, b), std::max(a, b) + 4 * std::uintptr_t(n)};
}

}  // namespace

void AggKit::blendImage(AggPixmap& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX, double dstY,
                        unsigned alpha) {
    settleDrawing();  // paths handed to the workers first, and the image read after them
    const agg::int8u cover = agg::int8u(alpha & 255);
    if (!readable(img) || rbuf_.width() == 0 || cover == 0) return;
    double fx = dstX, fy = dstY;
    worldToScreen(fx, fy);
    if (!std::isfinite(fx) || !std::isfinite(fy)) return;
    const std::int64_t X = truncateWide(fx), Y = truncateWide(fy);

    // Image columns and rows that lie in the image and land in the clip
    // rectangle; image pixel (x, y) goes to (X + x - imgX1, Y + y - imgY1).
    const RendererPre& rb = rbPre_;
    if (rb.xmin() > rb.xmax() || rb.ymin() > rb.ymax()) return;
    std::int64_t xlo = std::max<std::int64_t>({imgX1, 0, rb.xmin() - X + imgX1});
    std::int64_t xhi = std::min<std::int64_t>({imgX2, std::int64_t(img.width) - 1, rb.xmax() - X + imgX1});
    std::int64_t ylo = std::max<std::int64_t>({imgY1, 0, rb.ymin() - Y + imgY1});
    std::int64_t yhi = std::min<std::int64_t>({imgY2, std::int64_t(img.height) - 1, rb.ymax() - Y + imgY1});
    if (xlo > xhi || ylo > yhi) return;
    const unsigned n = unsigned(xhi - xlo + 1);
    const int tx = int(X + xlo - imgX1);
    const int ty0 = int(Y + ylo - imgY1);
    const unsigned rows = unsigned(yhi - ylo + 1);

    auto src = [&](unsigned r) { return img.row(unsigned(ylo) + r) + 4 * std::size_t(xlo); };
    auto dst = [&](unsigned r) { return rbuf_.row_ptr(ty0 + int(r)) + 4 * std::size_t(tx); };

    // Each run is read whole before it is written, so a row may overlap
    // its own source. Rows go in the order that reads every source row
    // before a destination row covers it: from the far end when the
    // destination lies after the source in memory. Views of one memory with
    // different strides have no such order; their source is copied first.
    Range s = rowsRange(src(0), src(rows - 1), n), d = rowsRange(dst(0), dst(rows - 1), n);
    bool overlap = s.lo < d.hi && d.lo < s.hi;
    std::vector<agg::rgba8> copy;
    if (overlap && img.stride != rbuf_.stride()) {
        copy.resize(std::size_t(n) * rows);
        for (unsigned r = 0; r < rows; ++r) readRun(src(r), n, copy.data() + std::size_t(r) * n);
    }
    bool fromFarEnd = reinterpret_cast<std::uintptr_t>(dst(0)) > reinterpret_cast<std::uintptr_t>(src(0));
    bool reverse = overlap && copy.empty() && (fromFarEnd == (img.stride > 0));

    // Runs go to the span blenders of the view (or of the compositing
    // operation) on the fast paths, unless under a clip mask; their damage
    // is recorded here, as the pixel format would record it row by row.
    const bool direct = fastPaths() && !watch_.mask();
    const fast::CompSpans* comp =
        direct && isCompositing(blendMode_) ? &fast::compSpans(pixCompPre_.comp_op()) : nullptr;
    if (direct) watch_.damage(tx, ty0, n, rows);
    agg::rgba8* run = copy.empty() ? spans_.allocate(n) : nullptr;
    for (unsigned i = 0; i < rows; ++i) {
        unsigned r = reverse ? rows - 1 - i : i;
        const agg::rgba8* colors = run;
        if (run) readRun(src(r), n, run);
        else colors = copy.data() + std::size_t(r) * n;
        if (comp) comp->colorPre(dst(r), n, colors, nullptr, cover);
        else if (direct) fast::blendColorSpanPre(dst(r), n, colors, nullptr, cover);
        else if (isCompositing(blendMode_)) pixCompPre_.blend_color_hspan(tx, ty0 + int(r), n, colors, nullptr, cover);
        else pixPre_.blend_color_hspan(tx, ty0 + int(r), n, colors, nullptr, cover);
    }
}

}  // namespace vellum
