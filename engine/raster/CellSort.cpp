// The rasterizer's cell sort: AGG's own (cells counted and laid out row by
// row, then each row put in x order by AGG's qsort_cells), with the rows of
// a large path sorted in bands on the worker pool. Each band sorts only its
// own rows, with the same function, so the order is the same as one pass.
#include <array>

#include "engine/raster/Rasterizer.h"
#include "engine/workers/Parallel.h"

namespace {

/// Paths with fewer cells are sorted on the calling thread.
constexpr unsigned kParallelCells = 1u << 16;
/// Rows of at most this many cells are sorted by a plain insertion sort.
constexpr unsigned kShortRow = 12;

}  // namespace

thread_local bool vellum::cellSortFast = true;

template <>
void agg::rasterizer_cells_aa<vellum::WideCell>::sort_cells() {
    if (m_sorted) return;

    add_curr_cell();
    m_curr_cell.x = std::numeric_limits<int>::max();
    m_curr_cell.y = std::numeric_limits<int>::max();
    m_curr_cell.cover = 0;
    m_curr_cell.area = 0;

    if (m_num_cells == 0) return;

    m_sorted_cells.allocate(m_num_cells, 16);
    m_sorted_y.allocate(m_max_y - m_min_y + 1, 16);
    m_sorted_y.zero();

    // Cells per row, then each row's first index, then the pointers by row.
    cell_type** block = m_cells;
    unsigned left = m_num_cells;
    while (left) {
        const cell_type* cell = *block++;
        unsigned k = left > cell_block_size ? unsigned(cell_block_size) : left;
        left -= k;
        for (; k; --k, ++cell) m_sorted_y[cell->y - m_min_y].start++;
    }
    unsigned start = 0;
    for (unsigned i = 0; i < m_sorted_y.size(); ++i) {
        unsigned v = m_sorted_y[i].start;
        m_sorted_y[i].start = start;
        start += v;
    }
    block = m_cells;
    left = m_num_cells;
    while (left) {
        cell_type* cell = *block++;
        unsigned k = left > cell_block_size ? unsigned(cell_block_size) : left;
        left -= k;
        for (; k; --k, ++cell) {
            sorted_y& row = m_sorted_y[cell->y - m_min_y];
            m_sorted_cells[row.start + row.num] = cell;
            ++row.num;
        }
    }

    unsigned rows = m_sorted_y.size();
    // Short rows (most rows of thin strokes) by insertion sort in place,
    // long ones by AGG's sort. Cells of equal x may come out in another
    // order than AGG's; the sweep sums them, so the coverage is the same.
    bool fast = vellum::cellSortFast;
    auto sortRows = [this, fast](unsigned from, unsigned to) {
        for (unsigned i = from; i < to; ++i) {
            const sorted_y& row = m_sorted_y[i];
            cell_type** c = m_sorted_cells.data() + row.start;
            if (fast && row.num <= kShortRow) {
                for (unsigned j = 1; j < row.num; ++j) {
                    cell_type* v = c[j];
                    unsigned k = j;
                    for (; k && c[k - 1]->x > v->x; --k) c[k] = c[k - 1];
                    c[k] = v;
                }
            } else if (row.num) {
                qsort_cells(c, row.num);
            }
        }
    };
    unsigned threads = vellum::fast::threadCount();
    if (fast && threads > 1 && m_num_cells >= kParallelCells && rows >= 2 * threads) {
        // About equal numbers of cells per band, four bands per thread.
        std::array<unsigned, 4 * vellum::fast::kMaxThreads + 1> bounds;
        unsigned bands = vellum::fast::splitByWeight(
            rows, 4 * threads, [this](unsigned i) { return m_sorted_y[i].num + 1; }, bounds.data());
        vellum::fast::parallelFor(bands, [&](unsigned b) { sortRows(bounds[b], bounds[b + 1]); });
    } else {
        sortRows(0, rows);
    }
    m_sorted = true;
}
