// Dense bands: which lines reach each band, and a band's cells gathered
// by AGG's rasterizer_cells_aa::line and render_hline, step for step
// (CellSteps.h), on the band's rows only.
#include "engine/raster/DenseBands.h"

#include <algorithm>
#include <climits>
#include <new>

#include "agg_basics.h"

#include "engine/workers/Parallel.h"

namespace vellum::fast {

namespace {

constexpr int kShift = agg::poly_subpixel_shift;
/// A line reaching at most this many bands is listed in each.
constexpr int kListedBands = 4;

/// About how many cells AGG makes of a line: one per row and column it
/// steps into, and its first.
inline std::uint64_t estimate(const CoverageGrid::Line& l) {
    int ey1 = l.y1 >> kShift, ey2 = l.y2 >> kShift;
    int ex1 = l.x1 >> kShift, ex2 = l.x2 >> kShift;
    return std::uint64_t(ex1 < ex2 ? ex2 - ex1 : ex1 - ex2) + std::uint64_t(ey1 < ey2 ? ey2 - ey1 : ey1 - ey2) + 1;
}

}  // namespace

std::atomic<std::uint64_t> DenseBands::nextSweep_{0};

namespace {

/// Each thread's band buffer, kept from path to path.
template <class Buffer>
Buffer& threadBuffer() {
    static thread_local Buffer b;
    return b;
}

}  // namespace

bool DenseBands::prepare(const Line* lines, std::size_t n, int x1, int y1, int x2, int y2) {
    clear();
    if (n == 0 || x1 > x2 || y1 > y2 || n > UINT32_MAX) return false;
    std::int64_t w = std::int64_t(x2) - x1 + 1, h = std::int64_t(y2) - y1 + 1;
    if (w > kMaxWidth || h > INT_MAX) return false;
    narrow_ = n <= kNarrowLines;
    std::size_t rows = kBandBytes / (std::size_t(w) * (narrow_ ? sizeof(NarrowCell) : sizeof(Cell)));
    // A power of two: a row's band is a shift away.
    rows = std::clamp<std::size_t>(rows, 1, kMaxBandRows);
    rowShift_ = 0;
    while ((std::size_t(2) << rowShift_) <= rows) ++rowShift_;
    rows_ = 1 << rowShift_;
    x0_ = x1;
    y0_ = y1;
    width_ = int(w);
    height_ = int(h);
    bands_ = int((h + rows_ - 1) / rows_);

    lines_ = lines;
    n_ = n;
    // A path whose bands are shared out among threads, of few lines times
    // bands, is not listed: each band looks at every line (on its own
    // thread), which costs the drawing thread nothing.
    std::uint64_t cells = 0;
    scanAll_ = false;
    if (threadCount() > 1 && std::uint64_t(n) * unsigned(bands_) <= kScannedLines) {
        for (std::size_t i = 0; i < n; ++i) cells += estimate(lines[i]);
        scanAll_ = cells >= kSharedCells;
    }
    if (!scanAll_) {
        cells = 0;
        bandStart_.assign(std::size_t(bands_) + 1, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const Line& l = lines[i];
            cells += estimate(l);
            int ey1 = l.y1 >> kShift, ey2 = l.y2 >> kShift;
            int b1 = ((ey1 < ey2 ? ey1 : ey2) - y0_) >> rowShift_, b2 = ((ey1 < ey2 ? ey2 : ey1) - y0_) >> rowShift_;
            if (b2 - b1 < kListedBands)
                for (int b = b1; b <= b2; ++b) ++bandStart_[std::size_t(b) + 1];
            else
                long_.push_back(std::uint32_t(i));
        }
        for (int b = 0; b < bands_; ++b) bandStart_[std::size_t(b) + 1] += bandStart_[std::size_t(b)];
        bandLines_.resize(bandStart_[std::size_t(bands_)]);
        fill_.assign(bandStart_.begin(), bandStart_.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const Line& l = lines[i];
            int ey1 = l.y1 >> kShift, ey2 = l.y2 >> kShift;
            int b1 = ((ey1 < ey2 ? ey1 : ey2) - y0_) >> rowShift_, b2 = ((ey1 < ey2 ? ey2 : ey1) - y0_) >> rowShift_;
            if (b2 - b1 < kListedBands)
                for (int b = b1; b <= b2; ++b) bandLines_[fill_[std::size_t(b)]++] = std::uint32_t(i);
        }
    }
    cells_ = cells;
    failed_.store(false, std::memory_order_relaxed);
    return true;
}

void DenseBands::clear() {
    lines_ = nullptr;
    n_ = 0;
    bands_ = 0;
    height_ = 0;
    cells_ = 0;
    bandStart_.clear();
    bandLines_.clear();
    long_.clear();
}


void DenseBands::release() {
    clear();
    std::vector<std::uint32_t>().swap(bandStart_);
    std::vector<std::uint32_t>().swap(bandLines_);
    std::vector<std::uint32_t>().swap(long_);
    std::vector<std::uint32_t>().swap(fill_);
    threadBuffer<Buffer<Cell>>() = Buffer<Cell>();
    threadBuffer<Buffer<NarrowCell>>() = Buffer<NarrowCell>();
}

template <class C>
DenseBands::Buffer<C>* DenseBands::bandOf(int y) const {
    std::int64_t rel = std::int64_t(y) - y0_;
    if (rel < 0 || rel >= height_) return nullptr;
    int band = int(rel >> rowShift_);
    Buffer<C>& b = threadBuffer<Buffer<C>>();
    if (b.owner == this && b.sweep == sweep_ && b.band == band) return &b;
    try {
        gather(b, band);
    } catch (const std::bad_alloc&) {
        failed_.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    return &b;
}

namespace {

/// Zeroes the cells a buffer's rows still hold (rows gathered and not
/// swept) and their bitmaps, then sizes it for `rows` rows of `width`
/// cells.
template <class Buffer>
void fit(Buffer& b, int rows, int width) {
    using Cell = typename Buffer::CellType;
    for (int r = 0; r < b.rows; ++r) {
        int lo = b.ranged ? b.lo[r] : 0, hi = b.ranged ? b.hi[r] : b.words - 1;
        std::uint64_t* bits = b.bits.data() + std::size_t(r) * unsigned(b.words);
        Cell* row = b.cells.data() + std::size_t(r) * unsigned(b.width);
        for (int w = lo; w <= hi; ++w) {
            for (std::uint64_t m = bits[w]; m; m &= m - 1) row[w * 64 + __builtin_ctzll(m)] = Cell{0, 0};
            bits[w] = 0;
        }
        b.lo[r] = INT32_MAX;
        b.hi[r] = INT32_MIN;
    }
    b.owner = nullptr;
    b.band = -1;
    b.rows = 0;
    int words = (width + 63) / 64;
    std::size_t cells = std::size_t(rows) * unsigned(width), bits = std::size_t(rows) * unsigned(words);
    if (b.lo.size() < std::size_t(rows)) {
        b.lo.resize(std::size_t(rows), INT32_MAX);
        b.hi.resize(std::size_t(rows), INT32_MIN);
    }
    if (b.bits.size() < bits) b.bits.resize(bits, 0);
    if (b.cells.size() < cells) b.cells.resize(cells, Cell{0, 0});
    b.width = width;
    b.words = words;
    b.ranged = words > DenseBands::kRangedWords;
}

}  // namespace

void DenseBands::reserve() const {
    if (bands_ == 0) return;
    if (narrow_) fit(threadBuffer<Buffer<NarrowCell>>(), rows_, width_);
    else fit(threadBuffer<Buffer<Cell>>(), rows_, width_);
}

template <class C>
void DenseBands::gather(Buffer<C>& b, int band) const {
    fit(b, rows_, width_);
    b.y0 = y0_ + band * rows_;
    b.rows = std::min(rows_, height_ - band * rows_);
    b.x0 = x0_;
    int top = b.y0, bottom = b.y0 + b.rows - 1;
    // A line that may reach the band's rows, cut to them.
    auto onRowsIfReaching = [&](const Line& l) {
        int ey1 = l.y1 >> kShift, ey2 = l.y2 >> kShift;
        if ((ey1 < ey2 ? ey2 : ey1) >= top && (ey1 < ey2 ? ey1 : ey2) <= bottom)
            Steps::lineOnRows(b, l.x1, l.y1, l.x2, l.y2, top, bottom);
    };
    // Lines 16384 pixels wide or more were split before they were kept.
    if (scanAll_) {
        for (std::size_t i = 0; i < n_; ++i) onRowsIfReaching(lines_[i]);
    } else {
        for (std::uint32_t i = bandStart_[std::size_t(band)]; i < bandStart_[std::size_t(band) + 1]; ++i) {
            const Line& l = lines_[bandLines_[i]];
            Steps::lineOnRows(b, l.x1, l.y1, l.x2, l.y2, top, bottom);
        }
        for (std::uint32_t i : long_) onRowsIfReaching(lines_[i]);
    }
    b.owner = this;
    b.sweep = sweep_;
    b.band = band;
}

template DenseBands::Buffer<DenseBands::Cell>* DenseBands::bandOf<DenseBands::Cell>(int) const;
template DenseBands::Buffer<DenseBands::NarrowCell>* DenseBands::bandOf<DenseBands::NarrowCell>(int) const;

}  // namespace vellum::fast
