// Dense bands against AGG's cell store: the clipped lines of random paths
// (self-intersecting, both fill rules, coverage tables, large sums in
// 32-bit cells, windings past 32-bit sums, paths wider than a band and taller than many, cut by clip boxes),
// gathered band by band and swept, give every span and every cover that the
// rasterizer on AGG's cells gives, swept whole or in pieces on several
// threads at once.
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agg_rasterizer_scanline_aa.h"
#include "agg_rasterizer_sl_clip.h"
#include "agg_scanline_u.h"
#include "engine/raster/DenseBands.h"
#include "engine/raster/Rasterizer.h"

namespace {

using vellum::Rasterizer;
using vellum::fast::DenseBands;

struct Lcg {
    std::uint32_t s;
    double uni(double a, double b) {
        s = s * 1664525u + 1013904223u;
        return a + (b - a) * (s / 4294967296.0);
    }
};

struct Table {
    double base, slope, power;
    double operator()(double x) const {
        double y = base + slope * std::pow(x, power);
        return y < 0 ? 0 : y > 1 ? 1 : y;
    }
};

/// The clipper's lines, split as the rasterizer splits very wide ones.
struct Lines {
    std::vector<DenseBands::Line> lines;
    void line(int ax, int ay, int bx, int by) {
        constexpr long long wide = 16384LL << agg::poly_subpixel_shift;
        long long dx = (long long)bx - ax;
        if (dx >= wide || dx <= -wide) {
            int cx = (int)(((long long)ax + bx) >> 1), cy = (int)(((long long)ay + by) >> 1);
            line(ax, ay, cx, cy);
            line(cx, cy, bx, by);
            return;
        }
        lines.push_back({ax, ay, bx, by});
    }
};

struct Case {
    int vertices;
    double w, h, ox, oy;
    bool snap;
    bool evenOdd;
    Table table;
    double clip[4];
    int windings;  // the figure drawn this many times over
};

/// The path of a case: moves and lines in subpixels, as the rasterizer gets them.
std::vector<std::pair<bool, std::pair<double, double>>> figure(const Case& c, std::uint32_t seed) {
    std::vector<std::pair<bool, std::pair<double, double>>> v;
    Lcg g{seed};
    for (int i = 0; i < c.vertices; ++i) {
        double x = c.ox + g.uni(0, c.w), y = c.oy + g.uni(0, c.h);
        if (c.snap) x = std::floor(x) + 0.5, y = std::floor(y) + 0.5;
        v.push_back({i == 0 || i == c.vertices / 2, {x, y}});
    }
    return v;
}

std::string spans(const agg::scanline_u8& sl) {
    std::ostringstream out;
    out << "y " << sl.y() << ':';
    auto span = sl.begin();
    for (unsigned n = sl.num_spans(); n; --n, ++span) {
        out << " [" << span->x;
        for (int i = 0; i < span->len; ++i) out << ' ' << int(span->covers[i]);
        out << ']';
    }
    return out.str();
}

/// The reference: every row the rasterizer on AGG's cells sweeps.
std::vector<std::string> reference(const Case& c, std::uint32_t seed, int& y1, int& y2) {
    Rasterizer ras;
    ras.fastPaths(false);
    ras.clip_box(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
    ras.filling_rule(c.evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
    ras.gamma(c.table);
    auto v = figure(c, seed);
    for (int k = 0; k < c.windings; ++k)
        for (auto& p : v) p.first ? ras.move_to_d(p.second.first, p.second.second) : ras.line_to_d(p.second.first, p.second.second);
    std::vector<std::string> rows;
    agg::scanline_u8 sl;
    if (!ras.rewind_scanlines()) return rows;
    y1 = ras.min_y();
    y2 = ras.max_y();
    sl.reset(ras.min_x(), ras.max_x());
    for (int y = y1; y <= y2; ++y) rows.push_back(ras.sweepRow(y, sl) ? spans(sl) : std::string());
    return rows;
}

/// The same rows from dense bands, swept by `threads` threads each taking
/// an interleaved share of pieces of `piece` rows.
std::vector<std::string> dense(const Case& c, std::uint32_t seed, int& y1, int& y2, unsigned threads, int piece) {
    Rasterizer alpha;  // the coverage arithmetic, with the case's rule and table
    alpha.filling_rule(c.evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
    alpha.gamma(c.table);
    agg::rasterizer_sl_clip_int clip;
    clip.clip_box(agg::rasterizer_sl_clip_int::conv_type::upscale(c.clip[0]),
                  agg::rasterizer_sl_clip_int::conv_type::upscale(c.clip[1]),
                  agg::rasterizer_sl_clip_int::conv_type::upscale(c.clip[2]),
                  agg::rasterizer_sl_clip_int::conv_type::upscale(c.clip[3]));
    Lines lines;
    auto v = figure(c, seed);
    int sx = 0, sy = 0;
    bool open = false;
    auto close = [&] {
        if (open) clip.line_to(lines, sx, sy);
        open = false;
    };
    for (int k = 0; k < c.windings; ++k)
        for (auto& p : v) {
            int x = agg::iround(p.second.first * double(agg::poly_subpixel_scale));
            int y = agg::iround(p.second.second * double(agg::poly_subpixel_scale));
            if (p.first) {
                close();
                clip.move_to(sx = x, sy = y);
            } else {
                clip.line_to(lines, x, y);
                open = true;
            }
        }
    close();
    std::vector<std::string> rows;
    if (lines.lines.empty()) return rows;
    int ax = std::numeric_limits<int>::max(), ay = ax, bx = std::numeric_limits<int>::min(), by = bx;
    for (auto& l : lines.lines) {
        ax = std::min({ax, l.x1, l.x2});
        bx = std::max({bx, l.x1, l.x2});
        ay = std::min({ay, l.y1, l.y2});
        by = std::max({by, l.y1, l.y2});
    }
    y1 = ay >> agg::poly_subpixel_shift;
    y2 = by >> agg::poly_subpixel_shift;
    DenseBands bands;
    EXPECT_TRUE(bands.prepare(lines.lines.data(), lines.lines.size(), ax >> agg::poly_subpixel_shift, y1,
                              bx >> agg::poly_subpixel_shift, y2));
    bands.startSweep();
    rows.assign(std::size_t(y2 - y1 + 1), std::string());
    auto work = [&](unsigned t) {
        agg::scanline_u8 sl;
        sl.reset(ax >> agg::poly_subpixel_shift, bx >> agg::poly_subpixel_shift);
        auto a = [&alpha](std::int64_t area) { return alpha.calculate_alpha(area); };
        for (int from = y1 + int(t) * piece; from <= y2; from += int(threads) * piece)
            for (int y = from; y < from + piece && y <= y2; ++y)
                if (bands.sweepRow(y, sl, a)) rows[std::size_t(y - y1)] = spans(sl);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    for (auto& th : pool) th.join();
    EXPECT_FALSE(bands.failed());
    // Swept again after a new start, the same.
    bands.startSweep();
    work(0);
    return rows;
}

const Table kIdentity{0, 1, 1}, kCurve{0, 0.6, 2.2}, kSteep{0, 1.4, 0.5};

TEST(DenseBands, SweepAsAggsCellsForEveryPath) {
    const std::vector<Case> cases = {
        {12, 60, 60, 500, 300, false, false, kIdentity, {0, 0, 1024, 768}, 1},
        {40, 900, 700, 50, 30, false, false, kIdentity, {0, 0, 1024, 768}, 1},
        {40, 900, 700, 50, 30, false, true, kCurve, {0, 0, 1024, 768}, 1},
        {400, 1900, 1000, 10, 40, false, false, kSteep, {0, 0, 1920, 1080}, 1},
        {400, 1900, 1000, 10, 40, false, true, kIdentity, {0, 0, 1920, 1080}, 1},
        {3000, 1920, 1080, 0, 0, false, false, kIdentity, {0, 0, 1920, 1080}, 1},
        {60, 900, 700, 100, 100, true, false, kIdentity, {0, 0, 1024, 768}, 1},
        {60, 900, 700, 100, 100, true, true, kCurve, {0, 0, 1024, 768}, 1},
        // Cut by the target's edges and by a clip box.
        {80, 1400, 1000, -200, -150, false, false, kIdentity, {0, 0, 1024, 768}, 1},
        {80, 1400, 1000, -200, -150, false, true, kIdentity, {130.3, 90.7, 700.2, 600}, 1},
        // Wider than a band's cells (bands of one row), and very wide lines.
        {30, 60000, 300, 10, 20, false, false, kIdentity, {0, 0, 70000, 400}, 1},
        {30, 60000, 300, 10, 20, false, true, kCurve, {0, 0, 70000, 400}, 1},
        // Tall and thin: lines reaching many bands.
        {30, 8, 3000, 300, 10, false, false, kIdentity, {0, 0, 1024, 4000}, 1},
        {30, 8, 3000, 300, 10, true, true, kIdentity, {0, 0, 1024, 4000}, 1},
        // Windings past what 32-bit sums hold.
        {5, 10, 10, 100, 100, false, false, kIdentity, {0, 0, 1024, 768}, 17000},
        {5, 10, 10, 100, 100, false, true, kCurve, {0, 0, 1024, 768}, 17001},
        // Two triangles wound over one pixel, or a few: large sums in paths
        // of 32-bit sums (16,380 lines) and just beyond (16,386, 64-bit).
        {6, 0.9, 0.9, 100.05, 100.05, false, false, kIdentity, {0, 0, 1024, 768}, 2730},
        {6, 0.9, 0.9, 100.05, 100.05, false, true, kCurve, {0, 0, 1024, 768}, 2731},
        {6, 3.9, 2.9, 100.05, 100.05, false, false, kIdentity, {0, 0, 1024, 768}, 2730},
        // Nothing inside the clip box.
        {20, 50, 50, 2000, 100, false, false, kIdentity, {0, 0, 1024, 768}, 1},
    };
    const struct {
        unsigned threads;
        int piece;
    } sweeps[] = {{1, 1 << 20}, {3, 7}, {4, 100}};
    int n = 0;
    for (const Case& c : cases) {
        for (std::uint32_t seed = 1; seed <= 4; ++seed, ++n) {
            int ry1 = 0, ry2 = -1;
            std::vector<std::string> want = reference(c, seed, ry1, ry2);
            for (auto s : sweeps) {
                int dy1 = 0, dy2 = -1;
                std::vector<std::string> got = dense(c, seed, dy1, dy2, s.threads, s.piece);
                ASSERT_EQ(got.size(), want.size()) << "case " << n << " seed " << seed;
                if (want.empty()) continue;
                ASSERT_EQ(dy1, ry1) << "case " << n;
                for (std::size_t i = 0; i < want.size(); ++i)
                    ASSERT_EQ(got[i], want[i]) << "case " << n << " seed " << seed << " threads " << s.threads
                                               << " row " << ry1 + int(i);
            }
        }
    }
}

// Lines down and up the right of one pixel, twice as many down as up,
// and one more: its cover and area sums are large but cancel to a coverage
// of 1. Paths of up to 16,383 lines have 32-bit sums, larger ones 64-bit,
// whose area sum here passes what 32 bits hold: both give AGG's cells'
// coverage.
TEST(DenseBands, LargeSumsInOnePixel) {
    for (int up : {5460, 5461, 20000})
        for (bool evenOdd : {false, true}) {
            Rasterizer ref;
            ref.fastPaths(false);
            ref.clip_box(0, 0, 1024, 768);
            ref.filling_rule(evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
            std::vector<DenseBands::Line> lines;
            auto add = [&](int x, int y1, int y2) {
                lines.push_back({x, y1, x, y2});
                ref.edge_d(x / 256.0, y1 / 256.0, x / 256.0, y2 / 256.0);
            };
            for (int k = 0; k < 2 * up + 1; ++k) add(100 * 256 + 255, 100 * 256, 101 * 256);
            for (int k = 0; k < up; ++k) add(100 * 256 + 254, 101 * 256, 100 * 256);
            agg::scanline_u8 sl;
            ASSERT_TRUE(ref.rewind_scanlines());
            std::vector<std::string> want, got;
            sl.reset(ref.min_x(), ref.max_x());
            for (int y = ref.min_y(); y <= ref.max_y(); ++y) want.push_back(ref.sweepRow(y, sl) ? spans(sl) : "");
            DenseBands bands;
            ASSERT_TRUE(bands.prepare(lines.data(), lines.size(), 100, ref.min_y(), 100, ref.max_y()));
            bands.startSweep();
            auto a = [&ref](std::int64_t area) { return ref.calculate_alpha(area); };
            for (int y = ref.min_y(); y <= ref.max_y(); ++y) got.push_back(bands.sweepRow(y, sl, a) ? spans(sl) : "");
            EXPECT_EQ(got, want) << lines.size() << " lines, even-odd " << evenOdd;
        }
}

}  // namespace
