// The coverage grid: the cells of a small path gathered in a dense array,
// one cell per pixel of its bounding box, instead of AGG's cell list.
//
// Each line goes through the steps of AGG's rasterizer_cells_aa::line, in
// the same integer arithmetic, but every contribution is added straight to
// its pixel's cell: there is no current cell to flush, no block store and no
// sort. A pixel's cover and area are the sums of the contributions AGG would
// have spread over the cells of that pixel, so the sweep gives each pixel
// the coverage AGG's does. Rows are swept from their leftmost to their
// rightmost touched cell through a bitmap of touched cells (RowSweep.h);
// runs of untouched cells in between take the running cover, as AGG's
// spans between cells do.
//
// Sums are 32-bit: a line adds at most 256 to a cell's cover and 2 x 256 x
// 256 to its area, so a path of at most kMaxLines lines cannot overflow.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/raster/CellSteps.h"
#include "engine/raster/RowSweep.h"

namespace vellum::fast {

class CoverageGrid {
public:
    /// A line in the rasterizer's 24.8 fixed point, as its clipper gives it.
    struct Line {
        int x1, y1, x2, y2;
    };
    /// Paths of more lines, or whose box holds more pixels than kMaxCells,
    /// keep AGG's cell list.
    static constexpr std::size_t kMaxLines = 4096;
    static constexpr std::size_t kMaxCells = std::size_t(1) << 16;
    static constexpr std::size_t kMaxSide = 4096;

    CoverageGrid() = default;
    CoverageGrid(const CoverageGrid&) = delete;
    CoverageGrid& operator=(const CoverageGrid&) = delete;

    /// Gathers the cells of `lines` over the pixel box (x1, y1) ... (x2, y2)
    /// (inclusive, that of the lines' end points). False, with nothing
    /// gathered, when the box is too large or the lines too many for AGG to
    /// keep all their cells within `cellLimit`.
    bool build(const Line* lines, std::size_t n, int x1, int y1, int x2, int y2, std::uint64_t cellLimit);

    /// Zeroes the cells gathered and not swept; the grid is ready for the
    /// next path.
    void clear();

    bool empty() const { return h_ == 0; }

    /// Fills scanline (or row sink) `sl` with the coverage of row y, as
    /// AGG's sweep would: alpha(area) gives a pixel's coverage from its
    /// doubled signed area. False when the row has none. The row's cells
    /// are zeroed as they are read: a row is swept once after a build.
    template <class Scanline, class Alpha>
    bool sweepRow(int y, Scanline& sl, const Alpha& alpha) {
        sl.reset_spans();
        unsigned r = unsigned(y - y0_);
        if (r < unsigned(h_))
            sweepBits(bits_.data() + std::size_t(r) * unsigned(words_), cells_.data() + std::size_t(r) * unsigned(w_), 0,
                      words_ - 1, x0_, sl, alpha);
        if (!sl.num_spans()) return false;
        sl.finalize(y);
        return true;
    }

private:
    struct Cell {
        std::int32_t cover;
        std::int32_t area;
    };

    // The cell steps' sink, in 32 bits (see build): pixel (x, y) is the
    // one contributions go to, the cells of its row marked in the row's
    // bitmap as they are touched.
    using Steps = CellSteps<int, int>;
    friend Steps;
    void cell(int x, int y) {
        curRow_ = y - y0_;
        cur_ = cells_.data() + std::size_t(curRow_) * unsigned(w_) + (x - x0_);
        curBits_ = bits_.data() + std::size_t(curRow_) * unsigned(words_);
    }
    void step(int, int, int incr) { cur_ += incr; }
    void touch(int x1, int x2) {
        x1 -= x0_;
        x2 -= x0_;
        touchBits(curBits_, x1, x2);
    }
    void add(int cover, int area) {
        cur_->cover += cover;
        cur_->area += area;
    }

    std::vector<Cell> cells_;
    std::vector<std::uint64_t> bits_;  // each row's touched cells, words_ words a row
    std::uint64_t* curBits_ = nullptr;
    Cell* cur_ = nullptr;
    int curRow_ = 0;
    int x0_ = 0, y0_ = 0, w_ = 0, h_ = 0, words_ = 0;
};

}  // namespace vellum::fast
