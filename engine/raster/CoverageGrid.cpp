// The coverage grid's cell generation: AGG's rasterizer_cells_aa::line and
// render_hline, step for step, with each contribution added to its pixel.
#include "engine/raster/CoverageGrid.h"

#include <climits>
#include <cstring>

#include "agg_basics.h"

namespace vellum::fast {

namespace {

constexpr int kShift = agg::poly_subpixel_shift;
constexpr int kScale = agg::poly_subpixel_scale;
constexpr int kMask = agg::poly_subpixel_mask;

}  // namespace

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
    // The sweep reads up to three cells past a row's last one.
    if (cells_.size() < w * h + 3) cells_.resize(w * h + 3, Cell{0, 0});
    if (rowMin_.size() < h) {
        rowMin_.resize(h, INT_MAX);
        rowMax_.resize(h, INT_MIN);
    }
    for (std::size_t i = 0; i < n; ++i) line(lines[i].x1, lines[i].y1, lines[i].x2, lines[i].y2);
    return true;
}

void CoverageGrid::clear() {
    for (int r = 0; r < h_; ++r) {
        if (rowMin_[r] <= rowMax_[r])
            std::memset(static_cast<void*>(cells_.data() + std::size_t(r) * unsigned(w_) + rowMin_[r]), 0,
                        sizeof(Cell) * unsigned(rowMax_[r] - rowMin_[r] + 1));
        rowMin_[r] = INT_MAX;
        rowMax_[r] = INT_MIN;
    }
    h_ = 0;
}

void CoverageGrid::hline(int ey, int x1, int y1, int x2, int y2) {
    int ex1 = x1 >> kShift;
    int ex2 = x2 >> kShift;
    int fx1 = x1 & kMask;
    int fx2 = x2 & kMask;

    int delta, p, first;
    int dx;
    int incr, lift, mod, rem;

    // A horizontal step moves to the last cell and adds nothing.
    if (y1 == y2) {
        at(ex2, ey);
        touch(ey, ex2, ex2);
        return;
    }
    // All in one cell.
    if (ex1 == ex2) {
        touch(ey, ex1, ex1);
        delta = y2 - y1;
        cur_->cover += delta;
        cur_->area += (fx1 + fx2) * delta;
        return;
    }
    // A run of adjacent cells on the row. Sides of at most kMaxSide pixels
    // keep every product and quotient in 32 bits: the same results as AGG's
    // 64-bit ones.
    if (ex1 < ex2) touch(ey, ex1, ex2);
    else touch(ey, ex2, ex1);
    p = (kScale - fx1) * (y2 - y1);
    first = kScale;
    incr = 1;
    dx = x2 - x1;
    if (dx < 0) {
        p = fx1 * (y2 - y1);
        first = 0;
        incr = -1;
        dx = -dx;
    }
    delta = p / dx;
    mod = p % dx;
    if (mod < 0) {
        delta--;
        mod += dx;
    }
    cur_->cover += delta;
    cur_->area += (fx1 + first) * delta;

    ex1 += incr;
    cur_ += incr;
    y1 += delta;

    if (ex1 != ex2) {
        p = kScale * (y2 - y1 + delta);
        lift = p / dx;
        rem = p % dx;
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
            cur_->cover += delta;
            cur_->area += kScale * delta;
            y1 += delta;
            ex1 += incr;
            cur_ += incr;
        }
    }
    delta = y2 - y1;
    cur_->cover += delta;
    cur_->area += (fx2 + kScale - first) * delta;
}

void CoverageGrid::line(int x1, int y1, int x2, int y2) {
    // Sides of at most kMaxSide pixels: no line is long enough for AGG's
    // split of very long lines, and 32 bits hold what AGG computes in 64.
    int dx = x2 - x1;
    int dy = y2 - y1;
    int ex1 = x1 >> kShift;
    int ey1 = y1 >> kShift;
    int ey2 = y2 >> kShift;
    int fy1 = y1 & kMask;
    int fy2 = y2 & kMask;

    int x_from, x_to;
    int rem, mod, lift, delta, first, incr;
    int p;

    at(ex1, ey1);

    // All on one row.
    if (ey1 == ey2) {
        hline(ey1, x1, fy1, x2, fy2);
        return;
    }

    // Vertical: one cell per row, the same cover and area in every row
    // between the first and the last.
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
        cur_->cover += delta;
        cur_->area += two_fx * delta;
        touch(ey1, ex, ex);

        ey1 += incr;
        at(ex, ey1);
        touch(ey1, ex, ex);

        delta = first + first - kScale;
        area = two_fx * delta;
        while (ey1 != ey2) {
            // AGG's current cell is fresh here: it sets, the grid adds.
            cur_->cover += delta;
            cur_->area += area;
            ey1 += incr;
            at(ex, ey1);
            touch(ey1, ex, ex);
        }
        delta = fy2 - kScale + first;
        cur_->cover += delta;
        cur_->area += two_fx * delta;
        return;
    }

    // Several rows.
    p = (kScale - fy1) * dx;
    first = kScale;
    if (dy < 0) {
        p = fy1 * dx;
        first = 0;
        incr = -1;
        dy = -dy;
    }
    delta = p / dy;
    mod = p % dy;
    if (mod < 0) {
        delta--;
        mod += dy;
    }
    x_from = x1 + delta;
    hline(ey1, x1, fy1, x_from, first);

    ey1 += incr;
    at(x_from >> kShift, ey1);

    if (ey1 != ey2) {
        p = kScale * dx;
        lift = p / dy;
        rem = p % dy;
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
            hline(ey1, x_from, kScale - first, x_to, first);
            x_from = x_to;
            ey1 += incr;
            at(x_from >> kShift, ey1);
        }
    }
    hline(ey1, x_from, kScale - first, x2, fy2);
}

}  // namespace vellum::fast
