// Dense bands: the cells of a large path gathered band by band in a dense
// buffer, one cell per pixel of a band of rows across the path's width,
// instead of AGG's cell list and its sort.
//
// The path's clipped lines are kept as they come. At the sort each band
// learns which lines reach it; a band is gathered when its first row is
// swept: each line that reaches it goes through the steps of AGG's
// rasterizer_cells_aa::line and render_hline, in the same integer
// arithmetic (AGG's 64-bit products included), and every contribution that
// falls on one of the band's rows is added straight to its pixel's cell. A
// line that starts above the band gets its position on the band's first
// row from the closed form of AGG's row stepping (the same integers), not
// by stepping there. A pixel's cover and area are the sums of what AGG
// would have spread over that pixel's cells, so the sweep gives each pixel
// AGG's coverage. Sums are 64-bit: any number of windings.
//
// Rows are swept from their leftmost to their rightmost touched cell
// through a bitmap of touched cells (RowSweep.h); runs in between take the running
// cover, as AGG's spans between cells do. Swept cells are zeroed, so a
// buffer serves band after band. Each sweeping thread has a buffer of its
// own, of at most kBandBytes cells (and its bitmap): the memory stays
// bounded whatever the path's size.
#pragma once

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/raster/CellSteps.h"
#include "engine/raster/CoverageGrid.h"
#include "engine/raster/RowSweep.h"

namespace vellum::fast {

class DenseBands {
public:
    using Line = CoverageGrid::Line;

    /// The cells of a band take at most this many bytes (whole rows; a
    /// band has one row at least).
    static constexpr std::size_t kBandBytes = std::size_t(512) << 10;
    /// At most this many rows in a band (a power of two).
    static constexpr int kMaxBandRows = 64;
    /// Bands of rows of at most this many bitmap words are swept whole;
    /// wider ones keep each row's range of touched words.
    static constexpr int kRangedWords = 64;
    /// Paths of about this many cells or more have their bands swept on
    /// several threads, when there are several (see forBands).
    static constexpr std::uint64_t kSharedCells = std::uint64_t(1) << 13;
    /// Lines times bands up to which, for a path whose bands are shared
    /// out, every band looks at every line instead of a list of its own.
    static constexpr std::uint64_t kScannedLines = std::uint64_t(1) << 17;
    /// Paths of at most this many lines have 32-bit sums: half the memory
    /// a cell.
    static constexpr std::size_t kNarrowLines = 16383;
    /// Paths wider than this many pixels keep AGG's cell store.
    static constexpr std::int64_t kMaxWidth = std::int64_t(1) << 20;

    DenseBands() = default;
    DenseBands(const DenseBands&) = delete;
    DenseBands& operator=(const DenseBands&) = delete;

    /// Takes `lines` (kept by the caller until the next prepare or clear)
    /// over the pixel box (x1, y1) ... (x2, y2), that of their end points,
    /// and learns which band each reaches. False, with nothing kept, when
    /// there is no line or the box is too wide. May throw std::bad_alloc.
    bool prepare(const Line* lines, std::size_t n, int x1, int y1, int x2, int y2);

    /// Forgets the path.
    void clear();
    /// Forgets the path and gives back its memory and that of the calling
    /// thread's buffer.
    void release();

    /// Makes the calling thread's buffer ready, so that a sweep on it
    /// allocates nothing. May throw std::bad_alloc.
    void reserve() const;

    /// A new sweep of the prepared path: rows are gathered afresh.
    void startSweep() { sweep_ = nextSweep_.fetch_add(1, std::memory_order_relaxed) + 1; }

    /// About how many cells AGG would store for the path.
    std::uint64_t cellEstimate() const { return cells_; }

    /// Whether a band could not be gathered for want of memory since the
    /// last prepare (its rows were swept empty).
    bool failed() const { return failed_.load(std::memory_order_relaxed); }

    /// Fills scanline (or row sink) `sl` with the coverage of row y, as
    /// AGG's sweep would: alpha(area) gives a pixel's coverage from its
    /// doubled signed area. False when the row has none. Each row is swept
    /// once per startSweep; rows may be swept on several threads at once.
    template <class Scanline, class Alpha>
    bool sweepRow(int y, Scanline& sl, const Alpha& alpha) const {
        sl.reset_spans();
        if (narrow_) sweepIn(bandOf<NarrowCell>(y), y, sl, alpha);
        else sweepIn(bandOf<Cell>(y), y, sl, alpha);
        if (!sl.num_spans()) return false;
        sl.finalize(y);
        return true;
    }

    int bandRows() const { return rows_; }

private:
    /// A pixel's sums: 64-bit, or 32-bit for a path of at most
    /// kNarrowLines lines (a line adds at most 256 to a cell's cover and
    /// 2 x 256 x 256 to its area, and reaches each cell once).
    template <class Sum>
    struct Sums {
        Sum cover;
        Sum area;
    };
    using Cell = Sums<std::int64_t>;
    using NarrowCell = Sums<std::int32_t>;
    /// A thread's band: its rows' cells, touched-cell bitmaps, and (when
    /// wide) the range of bitmap words each row has touched. It is the cell steps'
    /// sink: contributions go to the current pixel of one of its rows.
    template <class C>
    struct Buffer {
        using CellType = C;
        std::vector<C> cells;
        std::vector<std::uint64_t> bits;
        std::vector<std::int32_t> lo, hi;
        const DenseBands* owner = nullptr;
        std::uint64_t sweep = 0;
        int band = -1;
        int x0 = 0, y0 = 0, rows = 0, width = 0, words = 0;
        C* cur = nullptr;
        std::uint64_t* curBits = nullptr;
        int curRow = 0;
        // Whether rows keep the range of words they touched (wide bands);
        // narrow ones are read whole.
        bool ranged = false;

        /// Pixel (ex, ey) of the path; row ey is one of the band's.
        void cell(int ex, int ey) {
            curRow = ey - y0;
            cur = cells.data() + std::size_t(curRow) * unsigned(width) + (ex - x0);
            curBits = bits.data() + std::size_t(curRow) * unsigned(words);
        }
        void step(int, int, int incr) { cur += incr; }
        /// Marks cells lo ... hi of the current row touched.
        void touch(int lo, int hi) {
            int x1 = lo - x0, x2 = hi - x0;
            touchBits(curBits, x1, x2);
            if (!ranged) return;
            if ((x1 >> 6) < this->lo[curRow]) this->lo[curRow] = x1 >> 6;
            if ((x2 >> 6) > this->hi[curRow]) this->hi[curRow] = x2 >> 6;
        }
        void add(int c, int a) {
            cur->cover += c;
            cur->area += a;
        }
    };
    using Steps = CellSteps<long long, long long>;

    /// The calling thread's buffer holding row y gathered for this sweep;
    /// null when the row has no band or it could not be gathered.
    template <class C>
    Buffer<C>* bandOf(int y) const;
    /// Zeroes what the buffer holds and gathers band `band` into it.
    template <class C>
    void gather(Buffer<C>& b, int band) const;

    /// Row y of a gathered band (none when null) into `sl`.
    template <class B, class Scanline, class Alpha>
    void sweepIn(B* b, int y, Scanline& sl, const Alpha& alpha) const {
        if (!b) return;
        int r = y - b->y0;
        if (!b->ranged) {
            sweepBits(b->bits.data() + std::size_t(r) * unsigned(b->words),
                      b->cells.data() + std::size_t(r) * unsigned(b->width), 0, b->words - 1, x0_, sl, alpha);
        } else if (b->lo[r] <= b->hi[r]) {
            int lo = b->lo[r], hi = b->hi[r];
            b->lo[r] = INT32_MAX;
            b->hi[r] = INT32_MIN;
            sweepBits(b->bits.data() + std::size_t(r) * unsigned(b->words),
                      b->cells.data() + std::size_t(r) * unsigned(b->width), lo, hi, x0_, sl, alpha);
        }
    }

    static std::atomic<std::uint64_t> nextSweep_;

    const Line* lines_ = nullptr;
    std::size_t n_ = 0;
    int x0_ = 0, y0_ = 0, width_ = 0, height_ = 0, rows_ = 1, rowShift_ = 0, bands_ = 0;
    // The lines reaching each band: those reaching few bands listed in
    // each (bandStart_), the others (long_) looked at by every band.
    std::vector<std::uint32_t> bandStart_, bandLines_, long_, fill_;
    bool scanAll_ = false;  // no lists: every band looks at every line
    bool narrow_ = false;   // 32-bit sums
    std::uint64_t cells_ = 0;
    std::uint64_t sweep_ = 0;
    mutable std::atomic<bool> failed_{false};
};

}  // namespace vellum::fast
