// The rasterizer's coverage grid against AGG's cell store: for random paths
// of every size (small ones in the grid, large ones past its limits, some
// crossing them midway), both fill rules, clip boxes cutting them, and
// coverage tables, the swept scanlines (every span, every cover) and the
// cell box are those of the rasterizer on AGG's cells and of stock AGG's
// rasterizer_scanline_aa.
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agg_rasterizer_scanline_aa.h"
#include "agg_scanline_u.h"
#include "engine/raster/Rasterizer.h"

namespace {

using vellum::Rasterizer;

struct Lcg {
    std::uint32_t s;
    double uni(double a, double b) {
        s = s * 1664525u + 1013904223u;
        return a + (b - a) * (s / 4294967296.0);
    }
};

/// A coverage table: entry i is f(i / 255), as the engine builds them.
struct Table {
    double base, slope, power;
    double operator()(double x) const {
        double y = base + slope * std::pow(x, power);
        return y < 0 ? 0 : y > 1 ? 1 : y;
    }
};

struct Case {
    int vertices;
    double w, h;          // the box the vertices fall in
    double ox, oy;        // its corner
    bool snap;            // vertices on half pixels (vertical and horizontal edges)
    bool evenOdd;
    Table table;
    double clip[4];
};

/// Every scanline the rasterizer sweeps, as text: the box, then per row
/// its spans and their covers.
template <class Ras>
std::string swept(Ras& ras) {
    std::ostringstream out;
    agg::scanline_u8 sl;
    if (!ras.rewind_scanlines()) return "empty";
    out << "box " << ras.min_x() << ' ' << ras.min_y() << ' ' << ras.max_x() << ' ' << ras.max_y() << '\n';
    sl.reset(ras.min_x(), ras.max_x());
    while (ras.sweep_scanline(sl)) {
        out << "y " << sl.y() << ':';
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n; --n, ++span) {
            out << " [" << span->x;
            for (int i = 0; i < span->len; ++i) out << ' ' << int(span->covers[i]);
            out << ']';
        }
        out << '\n';
    }
    return out.str();
}

template <class Ras>
void addPath(Ras& ras, const Case& c, std::uint32_t seed) {
    ras.clip_box(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
    ras.filling_rule(c.evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
    ras.gamma(c.table);
    Lcg g{seed};
    for (int i = 0; i < c.vertices; ++i) {
        double x = c.ox + g.uni(0, c.w), y = c.oy + g.uni(0, c.h);
        if (c.snap) x = std::floor(x) + 0.5, y = std::floor(y) + 0.5;
        // A second figure halfway, so that paths hold several.
        if (i == 0 || i == c.vertices / 2) ras.move_to_d(x, y);
        else ras.line_to_d(x, y);
    }
}

const Table kIdentity{0, 1, 1}, kCurve{0, 0.6, 2.2}, kFloor{0.3, 0.7, 1};

TEST(CoverageGrid, SweepsAsAggsCellsForEveryPath) {
    const std::vector<Case> cases = {
        // Small figures, whole and cut by the target's edges or a clip box.
        {3, 20, 20, 100, 100, false, false, kIdentity, {0, 0, 1024, 768}},
        {12, 60, 60, 500, 300, false, false, kIdentity, {0, 0, 1024, 768}},
        {12, 60, 60, 500, 300, false, true, kIdentity, {0, 0, 1024, 768}},
        {40, 80, 80, -30, -30, false, false, kIdentity, {0, 0, 1024, 768}},
        {40, 80, 80, 990, 720, false, true, kIdentity, {0, 0, 1024, 768}},
        {40, 80, 80, 100, 100, false, false, kIdentity, {120.3, 110.7, 150.2, 170}},
        {40, 80, 80, 100, 100, true, false, kIdentity, {0, 0, 1024, 768}},
        {40, 80, 80, 100, 100, true, true, kCurve, {0, 0, 1024, 768}},
        {200, 30, 30, 10, 10, false, false, kCurve, {0, 0, 1024, 768}},
        {200, 30, 30, 10, 10, false, true, kFloor, {0, 0, 1024, 768}},
        {5, 0.4, 0.4, 7.1, 7.1, false, false, kIdentity, {0, 0, 1024, 768}},
        // Thin and long: a wide row, a tall column.
        {30, 3000, 8, 10, 200, false, false, kIdentity, {0, 0, 4096, 768}},
        {30, 6, 700, 300, 10, true, true, kIdentity, {0, 0, 1024, 768}},
        // Past the grid's sides and cells, and past its lines midway.
        {30, 5000, 4, 10, 200, false, false, kIdentity, {0, 0, 8192, 768}},
        {30, 300, 300, 100, 100, false, false, kIdentity, {0, 0, 1024, 768}},
        {3000, 50, 50, 100, 100, false, false, kIdentity, {0, 0, 1024, 768}},
        {6000, 50, 50, 100, 100, false, true, kIdentity, {0, 0, 1024, 768}},
        {6000, 50, 50, 100, 100, true, false, kCurve, {0, 0, 1024, 768}},
        // Nothing inside the clip box.
        {20, 50, 50, 2000, 100, false, false, kIdentity, {0, 0, 1024, 768}},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (std::uint32_t seed = 1; seed <= 12; ++seed, ++n) {
            Rasterizer grid, cells;
            cells.fastPaths(false);
            agg::rasterizer_scanline_aa<> stock;
            addPath(grid, c, seed);
            addPath(cells, c, seed);
            addPath(stock, c, seed);
            std::string want = swept(stock);
            ASSERT_EQ(swept(cells), want) << "case " << n << " seed " << seed << ": AGG's cells";
            ASSERT_EQ(swept(grid), want) << "case " << n << " seed " << seed << ": the grid";
            // Swept again, the same.
            ASSERT_EQ(swept(grid), want) << "case " << n << " seed " << seed << ": the grid, again";
        }
    }
}

TEST(CoverageGrid, ATableGivingCoverageToNoneAfterTheSort) {
    // Swept from the grid, then given a table whose entry 0 is not 0: the
    // next sweep is that of AGG's cells under the new table.
    Case c{40, 60, 60, 100, 100, false, false, kIdentity, {0, 0, 1024, 768}};
    Rasterizer grid;
    agg::rasterizer_scanline_aa<> stock;
    addPath(grid, c, 7);
    addPath(stock, c, 7);
    ASSERT_EQ(swept(grid), swept(stock));
    grid.gamma(kFloor);
    stock.gamma(kFloor);
    EXPECT_EQ(swept(grid), swept(stock));
    // A new path after the sweep starts afresh, in the grid again.
    grid.gamma(kIdentity);
    stock.gamma(kIdentity);
    addPath(grid, c, 8);
    addPath(stock, c, 8);
    EXPECT_EQ(swept(grid), swept(stock));
}

TEST(CoverageGrid, PathsOneAfterAnotherLeaveNothingBehind) {
    // Each path's cells are cleared before the next: a sequence of
    // different boxes in one rasterizer sweeps as fresh rasterizers do.
    Rasterizer ras;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        Lcg g{seed};
        Case c{int(g.uni(3, 60)), g.uni(1, 200), g.uni(1, 200), g.uni(-20, 900), g.uni(-20, 700), seed % 3 == 0,
               seed % 2 == 0, kIdentity, {0, 0, 1024, 768}};
        agg::rasterizer_scanline_aa<> stock;
        addPath(ras, c, seed);
        addPath(stock, c, seed);
        ASSERT_EQ(swept(ras), swept(stock)) << "path " << seed;
    }
}

}  // namespace
