// The rasterizer's cell sort: AGG's own (cells counted and laid out row by
// row, then each row put in x order by AGG's qsort_cells), with the rows of
// a large path sorted in bands on the worker pool. Each band sorts only its
// own rows, with the same function, so the order is the same as one pass.
#include <array>

#include "agg_rasterizer_cells_aa.h"

#include "engine/raster/CellStore.h"
#include "engine/workers/Parallel.h"

namespace {

/// Paths with fewer cells are sorted on the calling thread.
constexpr std::size_t kParallelCells = std::size_t(1) << 16;
/// Rows of at most this many cells are sorted by a plain insertion sort.
constexpr unsigned kShortRow = 12;

}  // namespace

namespace vellum {

void CellStore::sort_cells(bool fastPaths) {
    if (sorted_) return;

    addCurrCell();
    curr_.x = std::numeric_limits<int>::max();
    curr_.y = std::numeric_limits<int>::max();
    curr_.cover = 0;
    curr_.area = 0;

    if (numCells_ == 0) return;

    if (sortedCapacity_ < numCells_) {
        sortedCells_.reset();
        sortedCapacity_ = 0;
        sortedCells_.reset(new const cell_type*[numCells_ + 16]);
        sortedCapacity_ = numCells_ + 16;
    }
    sortedY_.assign(std::size_t(std::int64_t(maxY_) - minY_ + 1), Row{0, 0});

    // Cells per row, then each row's first index, then the pointers by row.
    std::size_t left = numCells_;
    for (std::size_t b = 0; left; ++b) {
        const cell_type* cell = blocks_[b];
        std::size_t k = left > kBlockSize ? kBlockSize : left;
        left -= k;
        for (; k; --k, ++cell) sortedY_[std::size_t(cell->y - minY_)].start++;
    }
    std::size_t start = 0;
    for (Row& row : sortedY_) {
        std::size_t v = row.start;
        row.start = start;
        start += v;
    }
    left = numCells_;
    for (std::size_t b = 0; left; ++b) {
        const cell_type* cell = blocks_[b];
        std::size_t k = left > kBlockSize ? kBlockSize : left;
        left -= k;
        for (; k; --k, ++cell) {
            Row& row = sortedY_[std::size_t(cell->y - minY_)];
            sortedCells_[row.start + row.num] = cell;
            ++row.num;
        }
    }

    unsigned rows = unsigned(sortedY_.size());
    // Short rows (most rows of thin strokes) by insertion sort in place,
    // long ones by AGG's sort. Cells of equal x may come out in another
    // order than AGG's; the sweep sums them, so the coverage is the same.
    auto sortRows = [this, fastPaths](unsigned from, unsigned to) {
        for (unsigned i = from; i < to; ++i) {
            const Row& row = sortedY_[i];
            const cell_type** c = sortedCells_.get() + row.start;
            if (fastPaths && row.num <= kShortRow) {
                for (unsigned j = 1; j < row.num; ++j) {
                    const cell_type* v = c[j];
                    unsigned k = j;
                    for (; k && c[k - 1]->x > v->x; --k) c[k] = c[k - 1];
                    c[k] = v;
                }
            } else if (row.num) {
                agg::qsort_cells(const_cast<cell_type**>(c), row.num);
            }
        }
    };
    unsigned threads = fast::threadCount();
    if (fastPaths && threads > 1 && numCells_ >= kParallelCells && rows >= 2 * threads) {
        // About equal numbers of cells per band, four bands per thread.
        std::array<unsigned, 4 * fast::kMaxThreads + 1> bounds;
        unsigned bands = fast::splitByWeight(
            rows, 4 * threads, [this](unsigned i) { return sortedY_[i].num + 1; }, bounds.data());
        fast::parallelFor(bands, [&](unsigned b) { sortRows(bounds[b], bounds[b + 1]); });
    } else {
        sortRows(0, rows);
    }
    sorted_ = true;
}

}  // namespace vellum
