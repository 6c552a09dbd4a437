// Cell steps: AGG's rasterizer_cells_aa::line and render_hline, step for
// step and in the same integer arithmetic, written once for the three
// places that gather cells: the cell store (CellStore.h), the coverage grid
// (CoverageGrid.cpp) and dense bands (DenseBands.cpp). Each gives the steps
// a sink that says what a cell is to it:
//
//   s.cell(ex, ey)        makes cell (ex, ey) the current one (AGG's
//                         set_curr_cell; contributions that follow go to it)
//   s.step(ex, ey, incr)  the next cell of the row, ex = the last one's + incr
//   s.touch(lo, hi)       cells lo ... hi (lo <= hi) of the current row are
//                         about to get contributions
//   s.add(cover, area)    adds to the current cell
//
// AGG sets the cover and area of the cells a vertical line crosses; those
// cells are always fresh, so adding gives the same sums. The products and
// quotients are taken in `Wide` (AGG's 64-bit long long; int where the
// caller's bounds keep them in 32 bits) and the steps' remainders in `Step`
// (AGG's int; long long where the caller wants them exact however tall the
// line). Lines 16384 pixels wide or more are split by the callers before
// they get here.
#pragma once

#include "agg_basics.h"

namespace vellum {

template <class Wide, class Step>
class CellSteps {
public:
    static constexpr int kShift = agg::poly_subpixel_shift;
    static constexpr int kScale = agg::poly_subpixel_scale;
    static constexpr int kMask = agg::poly_subpixel_mask;

    /// The cells of the line (x1, y1) - (x2, y2) (24.8 fixed point), as
    /// AGG's line gives them, in the same order.
    template <class Sink>
    [[gnu::always_inline]] static inline void line(Sink& s, int x1, int y1, int x2, int y2) {
        lineRows<false>(s, x1, y1, x2, y2, 0, 0);
    }

    /// The cells the line has on rows top ... bottom only, with the values
    /// AGG's line gives them: a line starting above those rows gets its
    /// position on the first of them from the closed form of AGG's row
    /// stepping (the same integers), not by stepping there.
    template <class Sink>
    [[gnu::always_inline]] static inline void lineOnRows(Sink& s, int x1, int y1, int x2, int y2, int top,
                                                         int bottom) {
        lineRows<true>(s, x1, y1, x2, y2, top, bottom);
    }

    /// AGG's render_hline: row ey from x1 to x2, y1 and y2 the subpixel
    /// heights within the row; the current cell is that of x1.
    template <class Sink>
    static void hline(Sink& s, int ey, int x1, int y1, int x2, int y2) {
        int ex1 = x1 >> kShift;
        int ex2 = x2 >> kShift;
        int fx1 = x1 & kMask;
        int fx2 = x2 & kMask;

        // A horizontal step moves to the last cell and adds nothing.
        if (y1 == y2) {
            s.cell(ex2, ey);
            s.touch(ex2, ex2);
            return;
        }
        // All in one cell.
        if (ex1 == ex2) {
            s.touch(ex1, ex1);
            int delta = y2 - y1;
            s.add(delta, (fx1 + fx2) * delta);
            return;
        }
        // A run of adjacent cells on the row.
        if (ex1 < ex2) s.touch(ex1, ex2);
        else s.touch(ex2, ex1);
        int p = (kScale - fx1) * (y2 - y1);
        int first = kScale;
        int incr = 1;
        Wide dx = Wide(x2) - Wide(x1);
        if (dx < 0) {
            p = fx1 * (y2 - y1);
            first = 0;
            incr = -1;
            dx = -dx;
        }
        int delta = int(p / dx);
        int mod = int(p % dx);
        if (mod < 0) {
            delta--;
            mod = int(mod + dx);
        }
        s.add(delta, (fx1 + first) * delta);

        ex1 += incr;
        s.step(ex1, ey, incr);
        y1 += delta;

        if (ex1 != ex2) {
            p = kScale * (y2 - y1 + delta);
            int lift = int(p / dx);
            int rem = int(p % dx);
            if (rem < 0) {
                lift--;
                rem = int(rem + dx);
            }
            mod = int(mod - dx);
            while (ex1 != ex2) {
                delta = lift;
                mod += rem;
                if (mod >= 0) {
                    mod = int(mod - dx);
                    delta++;
                }
                s.add(delta, kScale * delta);
                y1 += delta;
                ex1 += incr;
                s.step(ex1, ey, incr);
            }
        }
        delta = y2 - y1;
        s.add(delta, (fx2 + kScale - first) * delta);
    }

private:
    template <bool Rows, class Sink>
    [[gnu::always_inline]] static inline void lineRows(Sink& s, int x1, int y1, int x2, int y2, int top,
                                                       int bottom) {
        Wide dx = Wide(x2) - Wide(x1);
        Wide dy = Wide(y2) - Wide(y1);
        int ex1 = x1 >> kShift;
        int ey1 = y1 >> kShift;
        int ey2 = y2 >> kShift;
        int fy1 = y1 & kMask;
        int fy2 = y2 & kMask;

        // All on one row.
        if (ey1 == ey2) {
            if (Rows && (ey1 < top || ey1 > bottom)) return;
            s.cell(ex1, ey1);
            hline(s, ey1, x1, fy1, x2, fy2);
            return;
        }

        // The rows to give among the line's: k steps from the first row
        // (row ey1 + incr k), k = kLo ... kHi of 0 ... n.
        Wide n = dy < 0 ? Wide(ey1) - ey2 : Wide(ey2) - ey1;
        Wide kLo = 0, kHi = n;
        if (Rows) {
            if (dy > 0) {
                kLo = Wide(top) - ey1;
                kHi = Wide(bottom) - ey1;
            } else {
                kLo = Wide(ey1) - bottom;
                kHi = Wide(ey1) - top;
            }
            if (kLo < 0) kLo = 0;
            if (kHi > n) kHi = n;
            if (kLo > kHi) return;
        }

        int incr = 1;
        int first = kScale;
        if (dy < 0) {
            first = 0;
            incr = -1;
        }

        // Vertical: one cell per row, the same cover and area in every row
        // between the first and the last.
        if (dx == 0) {
            int two_fx = (x1 - (ex1 << kShift)) << 1;
            int mid = first + first - kScale;
            int ey = int(ey1 + incr * kLo);
            for (Wide k = kLo; k <= kHi; ++k, ey += incr) {
                int delta = k == 0 ? first - fy1 : k == n ? fy2 - kScale + first : mid;
                s.cell(ex1, ey);
                s.touch(ex1, ex1);
                s.add(delta, two_fx * delta);
            }
            return;
        }

        // Several rows.
        Wide p = (kScale - fy1) * dx;
        if (dy < 0) {
            p = fy1 * dx;
            dy = -dy;
        }
        Step delta = Step(p / dy);
        Step mod = Step(p % dy);
        if (mod < 0) {
            delta--;
            mod = Step(mod + dy);
        }
        int xFrom = int(x1 + delta);
        Wide k = kLo;
        if (k == 0) {
            s.cell(ex1, ey1);
            hline(s, ey1, x1, fy1, xFrom, first);
            if (kHi == 0) return;
            k = 1;
        }

        Step lift = 0, rem = 0;
        if (n > 1) {
            p = kScale * dx;
            lift = Step(p / dy);
            rem = Step(p % dy);
            if (rem < 0) {
                lift--;
                rem = Step(rem + dy);
            }
        }
        if (Rows && k > 1) {
            // After j steps AGG has carried floor((mod + j rem) / dy) and
            // kept what is left over.
            long long j = (long long)k - 1;
            __int128 total = (__int128)mod + (__int128)j * rem;
            long long carries = (long long)(total / dy);
            xFrom = int(xFrom + j * lift + carries);
            mod = Step(total - (__int128)carries * dy);
        }
        mod = Step(mod - dy);
        int ey = int(ey1 + incr * k);
        Wide end = kHi < n ? kHi + 1 : n;
        for (; k < end; ++k, ey += incr) {
            Step d = lift;
            mod += rem;
            if (mod >= 0) {
                mod = Step(mod - dy);
                d++;
            }
            int xTo = int(xFrom + d);
            s.cell(xFrom >> kShift, ey);
            hline(s, ey, xFrom, kScale - first, xTo, first);
            xFrom = xTo;
        }
        if (kHi == n) {
            s.cell(xFrom >> kShift, ey);
            hline(s, ey, xFrom, kScale - first, x2, fy2);
        }
    }
};

}  // namespace vellum
