// Dense bands: which lines reach each band, and a band's cells gathered
// by AGG's rasterizer_cells_aa::line and render_hline, step for step, on
// the band's rows only.
#include "engine/raster/DenseBands.h"

#include <algorithm>
#include <climits>
#include <new>

#include "agg_basics.h"

namespace vellum::fast {

namespace {

constexpr int kShift = agg::poly_subpixel_shift;
constexpr int kScale = agg::poly_subpixel_scale;
constexpr int kMask = agg::poly_subpixel_mask;
/// A line reaching at most this many bands is listed in each.
constexpr int kListedBands = 4;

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
    std::size_t rows = kBandBytes / (std::size_t(w) * sizeof(Cell));
    rows_ = int(std::clamp<std::size_t>(rows, 1, kMaxBandRows));
    x0_ = x1;
    y0_ = y1;
    width_ = int(w);
    height_ = int(h);
    bands_ = int((h + rows_ - 1) / rows_);

    bandStart_.assign(std::size_t(bands_) + 1, 0);
    std::uint64_t cells = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Line& l = lines[i];
        int ey1 = l.y1 >> kShift, ey2 = l.y2 >> kShift;
        int ex1 = l.x1 >> kShift, ex2 = l.x2 >> kShift;
        cells += std::uint64_t(ex1 < ex2 ? ex2 - ex1 : ex1 - ex2) + std::uint64_t(ey1 < ey2 ? ey2 - ey1 : ey1 - ey2) + 1;
        int b1 = ((ey1 < ey2 ? ey1 : ey2) - y0_) / rows_, b2 = ((ey1 < ey2 ? ey2 : ey1) - y0_) / rows_;
        if (b2 - b1 < kListedBands)
            for (int b = b1; b <= b2; ++b) ++bandStart_[std::size_t(b) + 1];
        else
            long_.push_back(std::uint32_t(i));
    }
    for (int b = 0; b < bands_; ++b) bandStart_[std::size_t(b) + 1] += bandStart_[std::size_t(b)];
    bandLines_.resize(bandStart_[std::size_t(bands_)]);
    std::vector<std::uint32_t> fill(bandStart_.begin(), bandStart_.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const Line& l = lines[i];
        int ey1 = l.y1 >> kShift, ey2 = l.y2 >> kShift;
        int b1 = ((ey1 < ey2 ? ey1 : ey2) - y0_) / rows_, b2 = ((ey1 < ey2 ? ey2 : ey1) - y0_) / rows_;
        if (b2 - b1 < kListedBands)
            for (int b = b1; b <= b2; ++b) bandLines_[fill[std::size_t(b)]++] = std::uint32_t(i);
    }
    lines_ = lines;
    n_ = n;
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
    Buffer& b = threadBuffer<Buffer>();
    b = Buffer();
}

DenseBands::Buffer* DenseBands::bandOf(int y) const {
    std::int64_t rel = std::int64_t(y) - y0_;
    if (rel < 0 || rel >= height_) return nullptr;
    int band = int(rel / rows_);
    Buffer& b = threadBuffer<Buffer>();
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
template <class Buffer, class Cell>
void fit(Buffer& b, int rows, int width) {
    for (int r = 0; r < b.rows; ++r) {
        if (b.lo[r] > b.hi[r]) continue;
        std::uint64_t* bits = b.bits.data() + std::size_t(r) * unsigned(b.words);
        Cell* row = b.cells.data() + std::size_t(r) * unsigned(b.width);
        for (int w = b.lo[r]; w <= b.hi[r]; ++w) {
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
}

}  // namespace

void DenseBands::reserve() const {
    if (bands_ == 0) return;
    Buffer& b = threadBuffer<Buffer>();
    fit<Buffer, Cell>(b, rows_, width_);
}

void DenseBands::gather(Buffer& b, int band) const {
    fit<Buffer, Cell>(b, rows_, width_);
    b.y0 = y0_ + band * rows_;
    b.rows = std::min(rows_, height_ - band * rows_);
    for (std::uint32_t i = bandStart_[std::size_t(band)]; i < bandStart_[std::size_t(band) + 1]; ++i)
        line(b, lines_[bandLines_[i]]);
    int top = b.y0, bottom = b.y0 + b.rows - 1;
    for (std::uint32_t i : long_) {
        const Line& l = lines_[i];
        int ey1 = l.y1 >> kShift, ey2 = l.y2 >> kShift;
        if ((ey1 < ey2 ? ey2 : ey1) >= top && (ey1 < ey2 ? ey1 : ey2) <= bottom) line(b, l);
    }
    b.owner = this;
    b.sweep = sweep_;
    b.band = band;
}

void DenseBands::touch(Buffer& b, int x1, int x2) {
    if (x1 > x2) std::swap(x1, x2);
    for (int x = x1; x <= x2; ++x) b.curBits[x >> 6] |= std::uint64_t(1) << (x & 63);
    int r = b.curRow;
    if ((x1 >> 6) < b.lo[r]) b.lo[r] = x1 >> 6;
    if ((x2 >> 6) > b.hi[r]) b.hi[r] = x2 >> 6;
}

void DenseBands::hline(Buffer& b, int ey, int x1, int y1, int x2, int y2) const {
    int ex1 = x1 >> kShift;
    int ex2 = x2 >> kShift;
    int fx1 = x1 & kMask;
    int fx2 = x2 & kMask;

    int delta, p, first;
    long long dx;
    int incr, lift, mod, rem;

    // A horizontal step moves to the last cell and adds nothing.
    if (y1 == y2) {
        at(b, ex2 - x0_, ey);
        touch(b, ex2 - x0_, ex2 - x0_);
        return;
    }
    at(b, ex1 - x0_, ey);
    // All in one cell.
    if (ex1 == ex2) {
        touch(b, ex1 - x0_, ex1 - x0_);
        delta = y2 - y1;
        b.cur->cover += delta;
        b.cur->area += (fx1 + fx2) * delta;
        return;
    }
    // A run of adjacent cells on the row.
    touch(b, ex1 - x0_, ex2 - x0_);
    p = (kScale - fx1) * (y2 - y1);
    first = kScale;
    incr = 1;
    dx = (long long)x2 - (long long)x1;
    if (dx < 0) {
        p = fx1 * (y2 - y1);
        first = 0;
        incr = -1;
        dx = -dx;
    }
    delta = (int)(p / dx);
    mod = (int)(p % dx);
    if (mod < 0) {
        delta--;
        mod += int(dx);
    }
    Cell* cur = b.cur;
    cur->cover += delta;
    cur->area += (fx1 + first) * delta;

    ex1 += incr;
    cur += incr;
    y1 += delta;

    if (ex1 != ex2) {
        p = kScale * (y2 - y1 + delta);
        lift = (int)(p / dx);
        rem = (int)(p % dx);
        if (rem < 0) {
            lift--;
            rem += int(dx);
        }
        mod -= int(dx);
        while (ex1 != ex2) {
            delta = lift;
            mod += rem;
            if (mod >= 0) {
                mod -= int(dx);
                delta++;
            }
            cur->cover += delta;
            cur->area += kScale * delta;
            y1 += delta;
            ex1 += incr;
            cur += incr;
        }
    }
    delta = y2 - y1;
    cur->cover += delta;
    cur->area += (fx2 + kScale - first) * delta;
}

void DenseBands::line(Buffer& b, const Line& l) const {
    int x1 = l.x1, y1 = l.y1, x2 = l.x2, y2 = l.y2;
    // Lines 16384 pixels wide or more were split before they were kept.
    long long dx = (long long)x2 - (long long)x1;
    long long dy = (long long)y2 - (long long)y1;
    int ey1 = y1 >> kShift;
    int ey2 = y2 >> kShift;
    int fy1 = y1 & kMask;
    int fy2 = y2 & kMask;
    const int top = b.y0, bottom = b.y0 + b.rows - 1;

    // All on one row.
    if (ey1 == ey2) {
        if (ey1 >= top && ey1 <= bottom) hline(b, ey1, x1, fy1, x2, fy2);
        return;
    }

    int incr = 1;
    // The band's rows among the line's: k steps from the first row (row
    // ey1 + incr * k), k = kLo ... kHi of 0 ... n.
    long long n = dy < 0 ? (long long)ey1 - ey2 : (long long)ey2 - ey1;
    long long kLo, kHi;
    if (dy > 0) {
        kLo = (long long)top - ey1;
        kHi = (long long)bottom - ey1;
    } else {
        kLo = (long long)ey1 - bottom;
        kHi = (long long)ey1 - top;
    }
    if (kLo < 0) kLo = 0;
    if (kHi > n) kHi = n;
    if (kLo > kHi) return;

    // Vertical: one cell per row, the same cover and area in every row
    // between the first and the last.
    if (dx == 0) {
        int ex = x1 >> kShift;
        int two_fx = (x1 - (ex << kShift)) << 1;
        int first = kScale;
        if (dy < 0) {
            first = 0;
            incr = -1;
        }
        int mid = first + first - kScale;
        for (long long k = kLo; k <= kHi; ++k) {
            int ey = int(ey1 + incr * k);
            int delta = k == 0 ? first - fy1 : k == n ? fy2 - kScale + first : mid;
            at(b, ex - x0_, ey);
            touch(b, ex - x0_, ex - x0_);
            b.cur->cover += delta;
            b.cur->area += two_fx * delta;
        }
        return;
    }

    // Several rows.
    long long p = (kScale - fy1) * dx;
    int first = kScale;
    if (dy < 0) {
        p = fy1 * dx;
        first = 0;
        incr = -1;
        dy = -dy;
    }
    long long delta = p / dy;
    long long mod = p % dy;
    if (mod < 0) {
        delta--;
        mod += dy;
    }
    long long xFrom = x1 + delta;
    if (kLo == 0) {
        hline(b, ey1, x1, fy1, int(xFrom), first);
        kLo = 1;
        if (kLo > kHi) return;
    }

    long long lift = 0, rem = 0;
    if (n > 1) {
        p = kScale * dx;
        lift = p / dy;
        rem = p % dy;
        if (rem < 0) {
            lift--;
            rem += dy;
        }
    }
    // AGG steps row by row: after j steps, the carries are
    // floor((mod + j rem) / dy) and the remainder what is left over.
    long long j = kLo - 1;
    if (j > 0) {
        __int128 total = (__int128)mod + (__int128)j * rem;
        long long carries = (long long)(total / dy);
        xFrom += j * lift + carries;
        mod = (long long)(total - (__int128)carries * dy);
    }
    mod -= dy;
    for (long long k = kLo; k <= kHi; ++k) {
        int ey = int(ey1 + incr * k);
        if (k < n) {
            long long step = lift;
            mod += rem;
            if (mod >= 0) {
                mod -= dy;
                step++;
            }
            long long xTo = xFrom + step;
            hline(b, ey, int(xFrom), kScale - first, int(xTo), first);
            xFrom = xTo;
        } else {
            hline(b, ey, int(xFrom), kScale - first, x2, fy2);
        }
    }
}

}  // namespace vellum::fast
