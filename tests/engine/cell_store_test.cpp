// The rasterizer's cell store: the cells AGG's store gathers, sorted as it
// sorts them, for paths within AGG's limit; every cell of a path beyond it
// (AGG's drops the cells after 1,024 blocks of 4,096); the memory of a large
// path given back at the next reset.
#include <algorithm>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "agg_rasterizer_cells_aa.h"
#include "engine/AggKit.h"
#include "engine/raster/CellStore.h"

namespace {

using vellum::AggKit;
using vellum::CellStore;
using vellum::WideCell;

using Cells = std::vector<std::tuple<int, int, std::int64_t, std::int64_t>>;

/// Row by row, each row's cells in x order (cells of equal x by cover and
/// area: the sweep sums them, so their order is free).
template <class Store>
Cells sortedCells(Store& s) {
    Cells out;
    if (s.total_cells() == 0) return out;
    for (int y = s.min_y(); y <= s.max_y(); ++y) {
        Cells row;
        const WideCell* const* c = s.scanline_cells(unsigned(y));
        for (unsigned n = s.scanline_num_cells(unsigned(y)); n; --n, ++c)
            row.emplace_back(y, (*c)->x, (*c)->cover, (*c)->area);
        std::sort(row.begin(), row.end());
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

TEST(CellStore, GathersAndSortsTheCellsOfAggsStore) {
    // Lines in 24.8 fixed point: short and long, steep and flat, vertical,
    // horizontal, within one cell, and chains of them, as the clipper
    // hands them over.
    std::mt19937 rng(7);
    auto coord = [&](int range) { return int(rng() % unsigned(range * 256)) - range * 128; };
    for (int range : {2, 40, 600}) {
        for (bool fastPaths : {false, true}) {
            CellStore ours;
            agg::rasterizer_cells_aa<WideCell> aggs;
            for (int round = 0; round < 2; ++round) {
                ours.reset();
                aggs.reset();
                int x = coord(range), y = coord(range);
                for (int i = 0; i < 3000; ++i) {
                    int nx = coord(range), ny = coord(range);
                    if (i % 7 == 0) nx = x;
                    if (i % 11 == 0) ny = y;
                    ours.line(x, y, nx, ny);
                    aggs.line(x, y, nx, ny);
                    x = nx;
                    y = ny;
                }
                ours.sort_cells(fastPaths);
                aggs.sort_cells();
                ASSERT_EQ(ours.total_cells(), aggs.total_cells()) << "range " << range;
                EXPECT_EQ(ours.min_x(), aggs.min_x());
                EXPECT_EQ(ours.min_y(), aggs.min_y());
                EXPECT_EQ(ours.max_x(), aggs.max_x());
                EXPECT_EQ(ours.max_y(), aggs.max_y());
                EXPECT_EQ(sortedCells(ours), sortedCells(aggs)) << "range " << range << " fast " << fastPaths;
            }
        }
    }
}

TEST(CellStore, KeepsEveryCellAndGivesBackTheBlocksBeyondAggsLimit) {
    // A vertical line of one cell a row, 32,768 cells beyond AGG's limit.
    constexpr int rows = (1 << 22) + (1 << 15);
    CellStore s;
    s.line(128, 0, 128, rows << 8);
    s.sort_cells(true);
    EXPECT_EQ(s.total_cells(), unsigned(rows));
    EXPECT_EQ(s.scanline_num_cells(unsigned(rows - 1)), 1u) << "the last row has its cell";
    EXPECT_GT(s.blocks(), CellStore::kKeptBlocks);
    s.reset();
    EXPECT_EQ(s.blocks(), CellStore::kKeptBlocks);
    s.release();
    EXPECT_EQ(s.blocks(), 0u);
}

/// The pixels of 1365 x 1365 disjoint circles of radius 1.2 at a 3-pixel
/// pitch on a 4096 x 4096 target (some 30 million cells), gathered into
/// `paths` paths of whole rows of circles.
std::vector<std::uint8_t> circles(int paths) {
    constexpr int side = 4096, n = 1365;
    std::vector<std::uint8_t> mem(std::size_t(side) * side * 4);
    AggKit k;
    k.attach(mem.data(), side, side, side * 4);
    k.setLineWidth(0);
    int per = (n + paths - 1) / paths;
    for (int r0 = 0; r0 < n; r0 += per) {
        k.resetPath();
        for (int r = r0; r < std::min(n, r0 + per); ++r)
            for (int c = 0; c < n; ++c) k.addEllipse(c * 3 + 1.5, r * 3 + 1.5, 1.2, 1.2, vellum::Direction::CW);
        k.drawPath(vellum::DrawPathFlag::FillOnly);
    }
    return mem;
}

TEST(CellStore, OnePathOfMillionsOfCellsDrawsAsTwentyPathsDo) {
    std::vector<std::uint8_t> one = circles(1), twenty = circles(20);
    ASSERT_EQ(one.size(), twenty.size());
    std::size_t row = std::size_t(4096) * 4, firstDiff = one.size();
    for (std::size_t i = 0; i < one.size(); ++i)
        if (one[i] != twenty[i]) {
            firstDiff = i;
            break;
        }
    EXPECT_EQ(firstDiff, one.size()) << "first difference in row " << firstDiff / row;
    // The last row of circles is there (centre of the circle at 4093.5, 4093.5).
    std::size_t centre = std::size_t(4093) * row + 4093 * 4;
    EXPECT_EQ(one[centre + 3], 255);
}

}  // namespace
