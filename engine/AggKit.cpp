// AggKit - State and target buffer
#include "engine/AggKit.h"
#include "engine/glyph/FontEngine.h"
#include "engine/glyph/GlyphIndex.h"
#include "engine/layout/Layouter.h"
#include "engine/simd/Blend.h"
#include "engine/GlyphRun.h"
#include "engine/workers/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vellum {

AggKit::AggKit() : fonts_(std::make_unique<FontEngine>()) {
    watchPixelFormats();
    bindPixelFormats();
    filterLut_.calculate(agg::image_filter_bilinear(), true);
    fonts_->flip(false);
}

// Paths handed to the workers may still hand their damage to this object.
AggKit::~AggKit() {
    if (deferring_) settleDrawing();
}

void AggKit::attach(std::uint8_t* buffer, unsigned width, unsigned height, int stride) {
    target_.attach(buffer, width, height, stride);
    bindPixelFormats();
    resetClip();
    setClipBox(0.0, 0.0, double(width), double(height));
}

void AggKit::setTargetLive(bool live) {
    if (live == target_.live) return;
    target_.live = live;
    bindPixelFormats();
    applyClipBox();
}

void AggKit::setPipeline(Pipeline p) {
    pipeline_ = p;
    ras_.fastPaths(fastPaths());
}

// Points the rendering buffer (and so all four pixel formats) at the target,
// or at nothing when there is no usable target.
void AggKit::bindPixelFormats() {
    if (target_.hasPixels()) {
        // AGG takes the buffer start and a signed stride, and finds row 0
        // itself when the stride is negative.
        rbuf_.attach(target_.buffer, target_.width, target_.height, target_.stride);
    } else {
        rbuf_.attach(nullptr, 0, 0, 0);
    }
    rbPlain_.reset_clipping(false);
    rbComp_.reset_clipping(false);
    rbPre_.reset_clipping(false);
    rbCompPre_.reset_clipping(false);
}

namespace {

/// Truncates toward zero into the int range; NaN gives 0.
int truncate(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

/// Rectangles of at least this many pixels are filled in bands on the
/// worker pool.
constexpr std::uint64_t kParallelFill = std::uint64_t(1) << 19;

/// Fills `rows` rows of `w` pixels from `first`, rows `stride` bytes apart,
/// with the pixel v: in bands on the worker pool when there are many.
void fillRows(std::uint8_t* first, std::ptrdiff_t stride, unsigned w, unsigned rows, std::uint32_t v) {
    auto band = [=](unsigned from, unsigned to) {
        std::uint8_t* row = first + std::ptrdiff_t(from) * stride;
        if (stride == 4 * std::ptrdiff_t(w)) {
            // Rows without gaps between them are one run.
            for (std::uint64_t left = std::uint64_t(to - from) * w; left;) {
                unsigned n = unsigned(std::min<std::uint64_t>(left, std::uint64_t(1) << 30));
                fast::fill32(row, n, v);
                row += 4 * std::ptrdiff_t(n);
                left -= n;
            }
            return;
        }
        for (unsigned y = from; y < to; ++y, row += stride) fast::fill32(row, w, v);
    };
    unsigned threads = fast::threadCount();
    if (threads < 2 || std::uint64_t(w) * rows < kParallelFill || rows < 2 * threads) {
        band(0, rows);
        return;
    }
    unsigned bands = 2 * threads;
    fast::parallelFor(bands, [&](unsigned i) {
        band(unsigned(std::uint64_t(rows) * i / bands), unsigned(std::uint64_t(rows) * (i + 1) / bands));
    });
}

template <class Renderer>
void clipRenderer(Renderer& rb, int x1, int y1, int x2, int y2) {
    // renderer_base orders the corners and intersects with the target;
    // an empty intersection leaves it writing nothing.
    rb.clip_box(x1, y1, x2, y2);
}

}  // namespace

void AggKit::setClipBox(double x1, double y1, double x2, double y2) {
    clip_ = {x1, y1, x2, y2};
    applyClipBox();
}

void AggKit::setRowWindow(int y0, int y1) {
    rowsFrom_ = y0;
    rowsTo_ = y1;
    if (y0 == INT_MIN && y1 == INT_MAX) ras_.rowWindow(INT_MIN, INT_MAX);
    else ras_.rowWindow(y0, y1 - 1);
    applyClipBox();
}

void AggKit::applyClipBox() {
    int ix1 = truncate(clip_.x1), iy1 = truncate(clip_.y1);
    int ix2 = truncate(clip_.x2), iy2 = truncate(clip_.y2);
    if (rowsFrom_ != INT_MIN || rowsTo_ != INT_MAX) {
        // The renderers' rows cut to the window (the rasterizer's box stays):
        // an empty cut lies above the target, which renderer_base keeps empty.
        int lo = std::max(std::min(iy1, iy2), rowsFrom_), hi = std::min(std::max(iy1, iy2), rowsTo_ - 1);
        if (lo > hi) lo = -2, hi = -1;
        iy1 = lo, iy2 = hi;
    }
    clipRenderer(rbPlain_, ix1, iy1, ix2, iy2);
    clipRenderer(rbComp_, ix1, iy1, ix2, iy2);
    clipRenderer(rbPre_, ix1, iy1, ix2, iy2);
    clipRenderer(rbCompPre_, ix1, iy1, ix2, iy2);
    double cx1 = clampRaster(std::fmin(clip_.x1, clip_.x2)), cx2 = clampRaster(std::fmax(clip_.x1, clip_.x2));
    double cy1 = clampRaster(std::fmin(clip_.y1, clip_.y2)), cy2 = clampRaster(std::fmax(clip_.y1, clip_.y2));
    ras_.reset();
    ras_.clip_box(cx1, cy1, cx2, cy2);
    ++rasResets_;
}

void AggKit::clearRow(std::uint8_t* row, agg::rgba8 lc, bool opaque) const {
    unsigned w = rbuf_.width();
    const std::uint8_t px[4] = {lc.b, lc.g, lc.r, 255};
    if (fastPaths()) {
        std::uint32_t v;
        std::memcpy(&v, px, 4);
        if (opaque) fast::fill32(row, w, v);
        else fast::blendSolidRun(row, w, lc);
        return;
    }
    if (opaque) {
        for (unsigned x = 0; x < w; ++x) std::memcpy(row + 4 * std::size_t(x), px, 4);
    } else {
        // The plain view's blend with coverage 255.
        for (unsigned x = 0; x < w; ++x)
            PixfmtPlain::blender_type::blend_pix(row + 4 * std::size_t(x), lc.r, lc.g, lc.b, lc.a);
    }
}

void AggKit::clear(Color c) {
    settleDrawing();
    if (rbuf_.width() == 0 || c.a == 0) return;
    agg::rgba8 lc = paintColor(c);
    // Rows are stepped by address: AGG's int row numbers end at 2**31 - 1,
    // and a target may have more rows than that.
    std::uint8_t* row = rbuf_.row_ptr(0);
    std::int64_t from = 0, to = rbuf_.height();
    bool window = rowsFrom_ != INT_MIN || rowsTo_ != INT_MAX;
    if (window) {
        // The window's rows alone, as the whole clear sets them.
        from = std::max<std::int64_t>(0, rowsFrom_);
        to = std::min<std::int64_t>(rbuf_.height(), rowsTo_);
        if (from >= to) return;
        row += std::ptrdiff_t(from) * rbuf_.stride();
    }
    watch_.damage(0, int(from), rbuf_.width(), unsigned(to - from));
    if (fastPaths()) {
        const std::uint8_t px[4] = {lc.b, lc.g, lc.r, 255};
        std::uint32_t v;
        std::memcpy(&v, px, 4);
        if (c.a == 255) {
            fillRows(row, rbuf_.stride(), rbuf_.width(), unsigned(to - from), v);
            return;
        }
    }
    for (std::int64_t y = from; y < to; ++y, row += rbuf_.stride()) clearRow(row, lc, c.a == 255);
}

void AggKit::clearClipBox(Color c) {
    settleDrawing();
    // An empty clip rectangle is stored inverted, which copy_bar would
    // normalize into a real one: write nothing instead.
    if (rbPlain_.xmin() > rbPlain_.xmax() || rbPlain_.ymin() > rbPlain_.ymax()) return;
    // copy_bar writes inside the renderer's integer clip rectangle only. A
    // colour of alpha 0 clears to (0, 0, 0, 0): colour bytes above an alpha
    // of 0 are no premultiplied pixel.
    agg::rgba8 lc = c.a == 0 ? agg::rgba8(0, 0, 0, 0) : paintColor(c);
    if (fastPaths() && !watch_.mask()) {
        // The bytes copy_hline writes, row by row (bands of them on the
        // worker pool for a large box).
        int x1 = rbPlain_.xmin(), y1 = rbPlain_.ymin();
        unsigned w = unsigned(rbPlain_.xmax() - x1 + 1), h = unsigned(rbPlain_.ymax() - y1 + 1);
        std::uint8_t px[4];
        px[agg::order_bgra::R] = lc.r;
        px[agg::order_bgra::G] = lc.g;
        px[agg::order_bgra::B] = lc.b;
        px[agg::order_bgra::A] = lc.a;
        std::uint32_t v;
        std::memcpy(&v, px, 4);
        watch_.damage(x1, y1, w, h);
        fillRows(rbuf_.row_ptr(y1) + 4 * std::ptrdiff_t(x1), rbuf_.stride(), w, h, v);
        return;
    }
    rbPlain_.copy_bar(rbPlain_.xmin(), rbPlain_.ymin(), rbPlain_.xmax(), rbPlain_.ymax(), lc);
}

}  // namespace vellum
