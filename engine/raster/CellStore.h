// CellStore: the rasterizer's cells, gathered as AGG's rasterizer_cells_aa
// gathers them (the same line and hline steps, the same cells in the same
// order), in blocks of 4,096 cells, as many blocks as the path needs: a path
// is never cut short. A block that cannot be had throws std::bad_alloc with
// the store left to be reset; after a reset it holds at most kKeptBlocks
// blocks for the next path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "agg_basics.h"

namespace vellum {

/// One cell of the rasterizer: AGG's cell_aa with 64-bit sums.
struct WideCell {
    int x;
    int y;
    std::int64_t cover;
    std::int64_t area;

    void initial() {
        x = std::numeric_limits<int>::max();
        y = std::numeric_limits<int>::max();
        cover = 0;
        area = 0;
    }
    void style(const WideCell&) {}
    int not_equal(int ex, int ey, const WideCell&) const {
        return int((unsigned(ex) - unsigned(x)) | (unsigned(ey) - unsigned(y)));
    }
};

class CellStore {
public:
    using cell_type = WideCell;
    static constexpr unsigned kBlockShift = 12;
    static constexpr std::size_t kBlockSize = std::size_t(1) << kBlockShift;
    static constexpr std::size_t kBlockMask = kBlockSize - 1;
    /// Blocks a reset keeps for the next path (AGG's whole limit).
    static constexpr std::size_t kKeptBlocks = 1024;
    /// Cells a row index can count: a path needing more throws
    /// std::bad_alloc (it would need some 100 GB first).
    static constexpr std::size_t kMaxCells = std::numeric_limits<unsigned>::max();

    CellStore() {
        curr_.initial();
        style_.initial();
    }
    ~CellStore() { release(); }
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;

    void reset() {
        numCells_ = 0;
        currBlock_ = 0;
        currPtr_ = nullptr;
        curr_.initial();
        style_.initial();
        sorted_ = false;
        minX_ = minY_ = std::numeric_limits<int>::max();
        maxX_ = maxY_ = std::numeric_limits<int>::min();
        trim(kKeptBlocks);
    }
    /// Resets and gives back every block and the sorted index.
    void release() {
        reset();
        trim(0);
        sortedCells_.reset();
        sortedCapacity_ = 0;
        std::vector<Row>().swap(sortedY_);
    }

    void line(int x1, int y1, int x2, int y2);

    int min_x() const { return minX_; }
    int min_y() const { return minY_; }
    int max_x() const { return maxX_; }
    int max_y() const { return maxY_; }

    /// Puts the cells in order, row by row and by x within a row; on the
    /// fast paths short rows by insertion and the rows of large paths on
    /// the worker pool. See CellSort.cpp.
    void sort_cells(bool fastPaths);

    unsigned total_cells() const { return unsigned(numCells_); }
    unsigned scanline_num_cells(unsigned y) const { return sortedY_[y - unsigned(minY_)].num; }
    const cell_type* const* scanline_cells(unsigned y) const {
        return sortedCells_.get() + sortedY_[y - unsigned(minY_)].start;
    }
    bool sorted() const { return sorted_; }

    /// The blocks held (for tests).
    std::size_t blocks() const { return blocks_.size(); }

private:
    struct Row {
        std::size_t start;
        unsigned num;
    };

    void trim(std::size_t keep) {
        while (blocks_.size() > keep) {
            delete[] blocks_.back();
            blocks_.pop_back();
        }
    }
    // A block that cannot be had (or recorded) leaves the store as it was.
    void allocateBlock() {
        if (currBlock_ >= blocks_.size()) {
            std::unique_ptr<cell_type[]> block(new cell_type[kBlockSize]);
            blocks_.push_back(block.get());
            block.release();
        }
        currPtr_ = blocks_[currBlock_++];
    }
    void addCurrCell() {
        if (curr_.area | curr_.cover) {
            if ((numCells_ & kBlockMask) == 0) {
                if (numCells_ >= kMaxCells) throw std::bad_alloc();
                allocateBlock();
            }
            *currPtr_++ = curr_;
            ++numCells_;
        }
    }
    void setCurrCell(int x, int y) {
        if (curr_.not_equal(x, y, style_)) {
            addCurrCell();
            curr_.style(style_);
            curr_.x = x;
            curr_.y = y;
            curr_.cover = 0;
            curr_.area = 0;
        }
    }
    void renderHline(int ey, int x1, int y1, int x2, int y2);

    std::vector<cell_type*> blocks_;
    std::size_t currBlock_ = 0;
    std::size_t numCells_ = 0;
    cell_type* currPtr_ = nullptr;
    std::unique_ptr<const cell_type*[]> sortedCells_;
    std::size_t sortedCapacity_ = 0;
    std::vector<Row> sortedY_;
    cell_type curr_;
    cell_type style_;
    int minX_ = std::numeric_limits<int>::max();
    int minY_ = std::numeric_limits<int>::max();
    int maxX_ = std::numeric_limits<int>::min();
    int maxY_ = std::numeric_limits<int>::min();
    bool sorted_ = false;
};

// CellStore - Gathering
// ----------------------------------------------------------------------------
// AGG's render_hline and line, step for step, with the same int arithmetic
// added to the 64-bit sums.

inline void CellStore::renderHline(int ey, int x1, int y1, int x2, int y2) {
    constexpr int kShift = agg::poly_subpixel_shift;
    constexpr int kScale = agg::poly_subpixel_scale;
    constexpr int kMask = agg::poly_subpixel_mask;
    int ex1 = x1 >> kShift;
    int ex2 = x2 >> kShift;
    int fx1 = x1 & kMask;
    int fx2 = x2 & kMask;

    int delta, p, first;
    long long dx;
    int incr, lift, mod, rem;

    if (y1 == y2) {
        setCurrCell(ex2, ey);
        return;
    }
    if (ex1 == ex2) {
        delta = y2 - y1;
        curr_.cover += delta;
        curr_.area += (fx1 + fx2) * delta;
        return;
    }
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
        mod += dx;
    }
    curr_.cover += delta;
    curr_.area += (fx1 + first) * delta;

    ex1 += incr;
    setCurrCell(ex1, ey);
    y1 += delta;

    if (ex1 != ex2) {
        p = kScale * (y2 - y1 + delta);
        lift = (int)(p / dx);
        rem = (int)(p % dx);
        if (rem < 0) {
            lift--;
            rem += dx;
        }
        mod -= dx;
        while (ex1 != ex2) {
            delta = lift;
            mod += rem;
            if (mod >= 0) {
                mod -= dx;
                delta++;
            }
            curr_.cover += delta;
            curr_.area += kScale * delta;
            y1 += delta;
            ex1 += incr;
            setCurrCell(ex1, ey);
        }
    }
    delta = y2 - y1;
    curr_.cover += delta;
    curr_.area += (fx2 + kScale - first) * delta;
}

inline void CellStore::line(int x1, int y1, int x2, int y2) {
    constexpr int kShift = agg::poly_subpixel_shift;
    constexpr int kScale = agg::poly_subpixel_scale;
    constexpr int kMask = agg::poly_subpixel_mask;
    constexpr long long kDxLimit = 16384LL << kShift;

    long long dx = (long long)x2 - (long long)x1;
    // AGG halves such a line and then draws it whole as well; the
    // rasterizer splits them before they come here.
    if (dx >= kDxLimit || dx <= -kDxLimit) {
        int cx = (int)(((long long)x1 + (long long)x2) >> 1);
        int cy = (int)(((long long)y1 + (long long)y2) >> 1);
        line(x1, y1, cx, cy);
        line(cx, cy, x2, y2);
        return;
    }

    long long dy = (long long)y2 - (long long)y1;
    int ex1 = x1 >> kShift;
    int ex2 = x2 >> kShift;
    int ey1 = y1 >> kShift;
    int ey2 = y2 >> kShift;
    int fy1 = y1 & kMask;
    int fy2 = y2 & kMask;

    int x_from, x_to;
    int rem, mod, lift, delta, first, incr;
    long long p;

    if (ex1 < minX_) minX_ = ex1;
    if (ex1 > maxX_) maxX_ = ex1;
    if (ey1 < minY_) minY_ = ey1;
    if (ey1 > maxY_) maxY_ = ey1;
    if (ex2 < minX_) minX_ = ex2;
    if (ex2 > maxX_) maxX_ = ex2;
    if (ey2 < minY_) minY_ = ey2;
    if (ey2 > maxY_) maxY_ = ey2;

    setCurrCell(ex1, ey1);

    if (ey1 == ey2) {
        renderHline(ey1, x1, fy1, x2, fy2);
        return;
    }

    // A vertical line: one cell a row, with the same cover and area in
    // every row between the ends.
    incr = 1;
    if (dx == 0) {
        int ex = x1 >> kShift;
        int two_fx = (x1 - (ex << kShift)) << 1;
        int area;

        first = kScale;
        if (dy < 0) {
            first = 0;
            incr = -1;
        }
        delta = first - fy1;
        curr_.cover += delta;
        curr_.area += two_fx * delta;

        ey1 += incr;
        setCurrCell(ex, ey1);

        delta = first + first - kScale;
        area = two_fx * delta;
        while (ey1 != ey2) {
            curr_.cover = delta;
            curr_.area = area;
            ey1 += incr;
            setCurrCell(ex, ey1);
        }
        delta = fy2 - kScale + first;
        curr_.cover += delta;
        curr_.area += two_fx * delta;
        return;
    }

    // Several hlines.
    p = (kScale - fy1) * dx;
    first = kScale;
    if (dy < 0) {
        p = fy1 * dx;
        first = 0;
        incr = -1;
        dy = -dy;
    }
    delta = (int)(p / dy);
    mod = (int)(p % dy);
    if (mod < 0) {
        delta--;
        mod += dy;
    }
    x_from = x1 + delta;
    renderHline(ey1, x1, fy1, x_from, first);

    ey1 += incr;
    setCurrCell(x_from >> kShift, ey1);

    if (ey1 != ey2) {
        p = kScale * dx;
        lift = (int)(p / dy);
        rem = (int)(p % dy);
        if (rem < 0) {
            lift--;
            rem += dy;
        }
        mod -= dy;
        while (ey1 != ey2) {
            delta = lift;
            mod += rem;
            if (mod >= 0) {
                mod -= dy;
                delta++;
            }
            x_to = x_from + delta;
            renderHline(ey1, x_from, kScale - first, x_to, first);
            x_from = x_to;

            ey1 += incr;
            setCurrCell(x_from >> kShift, ey1);
        }
    }
    renderHline(ey1, x_from, kScale - first, x2, fy2);
}

}  // namespace vellum
