// Row sweep: one row of dense cells (one per pixel) and its bitmap of
// touched cells swept as AGG's sweep_scanline sweeps a row of sorted cells,
// for the coverage grid and dense bands alike.
//
// The row is read from its first to its last touched cell through the
// bitmap, a word of 64 cells at a time: each touched cell with a
// contribution gives its pixel the coverage of the running cover less its
// area, as AGG's cell does; the pixels between (touched or not) take the
// running cover, as AGG's spans between cells do. Swept cells and their
// bits are zeroed, so the buffer serves the next path.
#pragma once

#include <cstdint>

namespace vellum::fast {

/// Sweeps words lo ... hi of a row's bitmap `bits` over its cells `row`
/// (cells have cover and area members), pixel x of the row being x0 + x,
/// into scanline (or row sink) `sl`: alpha(area) gives a pixel's coverage
/// from its doubled signed area.
template <class Cell, class Scanline, class Alpha>
[[gnu::always_inline]] inline void sweepBits(std::uint64_t* bits, Cell* row, int lo, int hi, int x0, Scanline& sl,
                                             const Alpha& alpha) {
    constexpr std::int64_t kCoverToArea = std::int64_t(1) << 9;
    std::int64_t cover = 0;
    int next = -1;  // the first pixel after the last cell
    int last = -1;  // the last touched cell
    for (int w = lo; w <= hi; ++w) {
        std::uint64_t m = bits[w];
        bits[w] = 0;
        while (m) {
            int x = w * 64 + __builtin_ctzll(m);
            m &= m - 1;
            last = x;
            Cell c = row[x];
            if ((c.cover | c.area) == 0) continue;
            row[x] = Cell{0, 0};
            if (next < 0) next = x;
            if (x > next && cover) {
                unsigned a = alpha(cover * kCoverToArea);
                if (a) sl.add_span(x0 + next, unsigned(x - next), a);
            }
            cover += c.cover;
            unsigned a = alpha(cover * kCoverToArea - c.area);
            if (a) sl.add_cell(x0 + x, a);
            next = x + 1;
        }
    }
    if (next >= 0 && last >= next && cover) {
        unsigned a = alpha(cover * kCoverToArea);
        if (a) sl.add_span(x0 + next, unsigned(last + 1 - next), a);
    }
}

/// Marks cells x1 ... x2 (x1 <= x2) touched in a row's bitmap.
[[gnu::always_inline]] inline void touchBits(std::uint64_t* bits, int x1, int x2) {
    int w1 = x1 >> 6, w2 = x2 >> 6;
    if (w1 == w2) {
        bits[w1] |= (~std::uint64_t(0) >> (63 - (x2 - x1))) << (x1 & 63);
        return;
    }
    bits[w1] |= ~std::uint64_t(0) << (x1 & 63);
    for (int w = w1 + 1; w < w2; ++w) bits[w] = ~std::uint64_t(0);
    bits[w2] |= ~std::uint64_t(0) >> (63 - (x2 & 63));
}

}  // namespace vellum::fast
