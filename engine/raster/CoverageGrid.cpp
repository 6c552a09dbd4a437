// The coverage grid's cell generation: AGG's rasterizer_cells_aa::line and
// render_hline, step for step (CellSteps.h), with each contribution added
// to its pixel.
#include "engine/raster/CoverageGrid.h"

#include <climits>
#include <cstring>

#include "agg_basics.h"

namespace vellum::fast {

bool CoverageGrid::build(const Line* lines, std::size_t n, int x1, int y1, int x2, int y2, std::uint64_t cellLimit) {
    if (n == 0 || n > kMaxLines || x1 > x2 || y1 > y2) return false;
    std::uint64_t w = std::uint64_t(std::int64_t(x2) - x1) + 1, h = std::uint64_t(std::int64_t(y2) - y1) + 1;
    if (w > kMaxSide || h > kMaxSide || w * h > kMaxCells) return false;
    // A line touches at most w + h - 1 cells: AGG keeps them all.
    if (n * (w + h) > cellLimit) return false;
    x0_ = x1;
    y0_ = y1;
    w_ = int(w);
    h_ = int(h);
    words_ = int((w + 63) / 64);
    if (cells_.size() < w * h) cells_.resize(w * h, Cell{0, 0});
    if (bits_.size() < std::size_t(words_) * h) bits_.resize(std::size_t(words_) * h, 0);
    // Sides of at most kMaxSide pixels: no line is long enough for AGG's
    // split of very long lines, and 32 bits hold what AGG computes in 64.
    for (std::size_t i = 0; i < n; ++i) Steps::line(*this, lines[i].x1, lines[i].y1, lines[i].x2, lines[i].y2);
    return true;
}

void CoverageGrid::clear() {
    for (int r = 0; r < h_; ++r) {
        Cell* row = cells_.data() + std::size_t(r) * unsigned(w_);
        std::uint64_t* bits = bits_.data() + std::size_t(r) * unsigned(words_);
        for (int w = 0; w < words_; ++w) {
            for (std::uint64_t m = bits[w]; m; m &= m - 1) row[w * 64 + __builtin_ctzll(m)] = Cell{0, 0};
            bits[w] = 0;
        }
    }
    h_ = 0;
}

}  // namespace vellum::fast
