// CellStore: the rasterizer's cells, gathered as AGG's rasterizer_cells_aa
// gathers them (the same line and hline steps, CellSteps.h, the same cells
// in the same order), in blocks of 4,096 cells, as many blocks as the path needs: a path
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

#include "engine/raster/CellSteps.h"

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

    // The cell steps' sink: AGG's current cell.
    using Steps = CellSteps<long long, int>;
    friend Steps;
    void cell(int ex, int ey) { setCurrCell(ex, ey); }
    void step(int ex, int ey, int) { setCurrCell(ex, ey); }
    void touch(int, int) {}
    void add(int cover, int area) {
        curr_.cover += cover;
        curr_.area += area;
    }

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
// AGG's line, with its bounds and its split of very wide lines, over the
// cell steps (CellSteps.h) with the same int arithmetic, added to the
// 64-bit sums.

inline void CellStore::line(int x1, int y1, int x2, int y2) {
    constexpr int kShift = agg::poly_subpixel_shift;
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

    int ex1 = x1 >> kShift;
    int ex2 = x2 >> kShift;
    int ey1 = y1 >> kShift;
    int ey2 = y2 >> kShift;
    if (ex1 < minX_) minX_ = ex1;
    if (ex1 > maxX_) maxX_ = ex1;
    if (ey1 < minY_) minY_ = ey1;
    if (ey1 > maxY_) maxY_ = ey1;
    if (ex2 < minX_) minX_ = ex2;
    if (ex2 > maxX_) maxX_ = ex2;
    if (ey2 < minY_) minY_ = ey2;
    if (ey2 > maxY_) maxY_ = ey2;

    Steps::line(*this, x1, y1, x2, y2);
}

}  // namespace vellum
