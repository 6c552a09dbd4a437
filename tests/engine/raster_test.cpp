// The rasterizer's coverage sums: a path winding any number of times over a
// pixel gets the coverage the fill rule gives, with no overflow; a path
// starting with a line-to starts from the origin after any reset; and
// drawing where no pixel can change does no geometry work.
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "agg_scanline_u.h"
#include "engine/AggKit.h"
#include "engine/raster/Rasterizer.h"

namespace {

using vellum::AggKit;
using vellum::Rasterizer;

/// Coverage of each pixel (x, y) the rasterizer holds, after the sweep.
std::map<std::pair<int, int>, unsigned> sweep(Rasterizer& ras) {
    std::map<std::pair<int, int>, unsigned> out;
    agg::scanline_u8 sl;
    if (!ras.rewind_scanlines()) return out;
    sl.reset(ras.min_x(), ras.max_x());
    while (ras.sweep_scanline(sl)) {
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n; --n, ++span)
            for (int i = 0; i < span->len; ++i) out[{span->x + i, sl.y()}] = span->covers[i];
    }
    return out;
}

/// The reference: a pixel covered `fraction` / 256 by each of `windings`
/// coincident loops, by the non-zero or even-odd rule.
unsigned expected(std::int64_t windings, std::int64_t fraction, bool evenOdd) {
    std::int64_t c = windings * fraction;
    if (evenOdd) {
        c %= 512;
        if (c > 256) c = 512 - c;
    }
    return unsigned(c > 255 ? 255 : c);
}

TEST(Rasterizer, CoincidentLoopsSumWithoutOverflow) {
    // Square loops from (1, 1) to (3, 3), wound `n` times: pixel (1, 1) is
    // covered whole. The half-covered pixels of the loops shifted by half a
    // pixel take the area branch of the sweep.
    for (bool evenOdd : {false, true}) {
        for (std::int64_t n : {1, 2, 3, 16500, 16501, 32767, 32768, 32769, 65536, 65537, 100001}) {
            for (double shift : {0.0, 0.5}) {
                Rasterizer ras;
                ras.filling_rule(evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
                ras.clip_box(0, 0, 8, 8);
                double a = 1 + shift, b = 3 + shift;
                ras.move_to_d(a, a);
                for (std::int64_t i = 0; i < n; ++i) {
                    ras.line_to_d(b, a);
                    ras.line_to_d(b, b);
                    ras.line_to_d(a, b);
                    ras.line_to_d(a, a);
                }
                auto cov = sweep(ras);
                int px = shift == 0.0 ? 1 : 2;
                unsigned whole = cov.count({px, px}) ? cov[{px, px}] : 0;
                EXPECT_EQ(whole, expected(n, 256, evenOdd)) << "windings " << n << " evenOdd " << evenOdd
                                                            << " shift " << shift;
                if (shift != 0.0) {
                    unsigned half = cov.count({1, 2}) ? cov[{1, 2}] : 0;
                    EXPECT_EQ(half, expected(n, 128, evenOdd)) << "windings " << n << " evenOdd " << evenOdd;
                }
            }
        }
    }
}

TEST(Rasterizer, ResetForgetsTheStartPoint) {
    // The open triangle (5, 0) (5, 4) closed back to its start: from the
    // origin after a reset, whatever the previous path was.
    auto draw = [](Rasterizer& ras) {
        ras.line_to_d(4, 0);
        ras.line_to_d(4, 4);
        return sweep(ras);
    };
    Rasterizer fresh;
    fresh.clip_box(0, 0, 8, 8);
    auto want = draw(fresh);
    ASSERT_FALSE(want.empty());
    Rasterizer used;
    used.clip_box(0, 0, 8, 8);
    used.move_to_d(7, 7);
    used.line_to_d(7, 2);
    used.line_to_d(6, 6);
    sweep(used);
    used.reset();
    EXPECT_EQ(draw(used), want);
    used.move_to_d(1, 7);
    used.line_to_d(3, 7);
    used.clip_box(0, 0, 8, 8);
    EXPECT_EQ(draw(used), want);
}

/// The engine, counting its paint steps and what the rasterizer held then.
struct Counting : AggKit {
    int renders = 0;
    int withCells = 0;
    void render(bool fill) override {
        ++renders;
        if (ras_.rewind_scanlines()) ++withCells;
        AggKit::render(fill);
    }
    /// Vertices of the sanitized copy: a path with a vertex that is not
    /// finite is copied there before flattening.
    unsigned sanitized() const { return safePath_.total_vertices(); }
};

TEST(Render, NoTargetOrEmptyClipBoxDoesNoGeometryWork) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::uint8_t> mem(8 * 8 * 4);
    enum Case { NoTarget, EmptyClipBox, ClipBoxOutside, Withdrawn, Drawable };
    for (Case c : {NoTarget, EmptyClipBox, ClipBoxOutside, Withdrawn, Drawable}) {
        Counting k;
        if (c != NoTarget) k.attach(mem.data(), 8, 8, 32);
        if (c == EmptyClipBox) k.setClipBox(3, 3, 3, 6);
        if (c == ClipBoxOutside) k.setClipBox(10, 10, 20, 20);
        if (c == Withdrawn) k.setTargetLive(false);
        k.setLineWidth(2);
        k.moveTo(1, 1);
        k.lineTo(7, 1);
        k.lineTo(nan, 4);
        k.lineTo(4, 7);
        k.closePolygon();
        k.drawPath();
        bool drawable = c == Drawable;
        EXPECT_EQ(k.renders, 2) << "case " << c << ": both paint steps run";
        EXPECT_EQ(k.withCells, drawable ? 2 : 0) << "case " << c;
        EXPECT_EQ(k.sanitized() > 0, drawable) << "case " << c;
        EXPECT_EQ(k.path().total_vertices(), 5u) << "case " << c << ": the path stays";
    }
}

}  // namespace
