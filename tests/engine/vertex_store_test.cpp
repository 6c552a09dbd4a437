// The current path's vertex store answers as AGG's block storage does: the
// same path operations, in random order, on a path over each store, give the
// same answers and the same vertices, bit for bit, commands cut to 8 bits
// included, across growth past AGG's block of 256 and after copies.
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "agg_path_storage.h"
#include "engine/path/VertexStore.h"

namespace {

using vellum::PathStore;

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

::testing::AssertionResult sameStore(const PathStore& got, const agg::path_storage& want) {
    const auto& g = got.vertices();
    const auto& w = want.vertices();
    if (g.total_vertices() != w.total_vertices())
        return ::testing::AssertionFailure() << g.total_vertices() << " vertices, not " << w.total_vertices();
    double gx = 0, gy = 0, wx = 0, wy = 0;
    if (g.last_vertex(&gx, &gy) != w.last_vertex(&wx, &wy) || (w.total_vertices() && (!same(gx, wx) || !same(gy, wy))))
        return ::testing::AssertionFailure() << "last vertex";
    if (g.prev_vertex(&gx, &gy) != w.prev_vertex(&wx, &wy) || (w.total_vertices() > 1 && (!same(gx, wx) || !same(gy, wy))))
        return ::testing::AssertionFailure() << "previous vertex";
    if (g.last_command() != w.last_command() || !same(g.last_x(), w.last_x()) || !same(g.last_y(), w.last_y()))
        return ::testing::AssertionFailure() << "last command or coordinates";
    for (unsigned i = 0; i < w.total_vertices(); ++i) {
        unsigned gc = g.vertex(i, &gx, &gy), wc = w.vertex(i, &wx, &wy);
        if (gc != wc || g.command(i) != w.command(i) || !same(gx, wx) || !same(gy, wy))
            return ::testing::AssertionFailure() << "vertex " << i << ": " << gc << " " << gx << " " << gy << ", AGG's "
                                                 << wc << " " << wx << " " << wy;
    }
    return ::testing::AssertionSuccess();
}

TEST(VertexStore, AnswersAsAggsBlockStorage) {
    std::mt19937 rng(20261224);
    std::uniform_real_distribution<double> coord(-1e4, 1e4);
    for (unsigned round = 0; round < 12; ++round) {
        PathStore ours;
        agg::path_storage aggs;
        // Paths grow past several of AGG's blocks.
        for (unsigned step = 0; step < 1500; ++step) {
            const double x = coord(rng), y = coord(rng), x2 = coord(rng), y2 = coord(rng);
            const unsigned n = aggs.total_vertices();
            const unsigned i = n ? rng() % n : 0, j = n ? rng() % n : 0;
            // Commands beyond 8 bits are kept as AGG keeps them: cut.
            const unsigned cmd = rng() % 600;
            switch (rng() % 16) {
                case 0: ours.move_to(x, y), aggs.move_to(x, y); break;
                case 1: case 2: case 3: ours.line_to(x, y), aggs.line_to(x, y); break;
                case 4: ours.curve3(x, y, x2, y2), aggs.curve3(x, y, x2, y2); break;
                case 5: ours.curve4(x, y, x2, y2, y, x), aggs.curve4(x, y, x2, y2, y, x); break;
                case 6: ours.close_polygon(), aggs.close_polygon(); break;
                case 7: ours.line_rel(x, y), aggs.line_rel(x, y); break;
                case 8: ours.vertices().add_vertex(x, y, cmd), aggs.vertices().add_vertex(x, y, cmd); break;
                case 9:
                    if (n) ours.modify_vertex(i, x, y, cmd), aggs.modify_vertex(i, x, y, cmd);
                    break;
                case 10:
                    if (n) ours.modify_command(i, cmd), aggs.modify_command(i, cmd);
                    break;
                case 11:
                    if (n) ours.vertices().swap_vertices(i, j), aggs.vertices().swap_vertices(i, j);
                    break;
                case 12:
                    if (n) ours.modify_vertex(i, x, y), aggs.modify_vertex(i, x, y);
                    break;
                case 13: ours.flip_x(-x, x), aggs.flip_x(-x, x); break;
                case 14:
                    if (rng() % 50 == 0) ours.remove_all(), aggs.remove_all();
                    break;
                default: {
                    // A copy of each, and each store copied onto a used one.
                    PathStore copy(ours);
                    PathStore used;
                    used.move_to(1, 2);
                    used = copy;
                    ASSERT_TRUE(sameStore(used, aggs)) << "copy, round " << round << " step " << step;
                    break;
                }
            }
            ASSERT_TRUE(sameStore(ours, aggs)) << "round " << round << " step " << step;
        }
        ours.free_all();
        aggs.free_all();
        ASSERT_TRUE(sameStore(ours, aggs)) << "freed";
        ours.line_to(1, 1), aggs.line_to(1, 1);
        ASSERT_TRUE(sameStore(ours, aggs)) << "after free_all";
    }
}

// A figure rewritten in place: the commands are compared whole, and the
// coordinates written through the pointer are the path's vertices.
TEST(VertexStore, FigureInPlace) {
    PathStore p;
    const agg::int8u cmd[] = {agg::path_cmd_move_to, agg::path_cmd_line_to, agg::path_cmd_line_to,
                              agg::path_cmd_line_to, agg::path_cmd_line_to, agg::path_cmd_line_to,
                              agg::path_cmd_line_to, agg::path_cmd_line_to, agg::path_cmd_line_to, 0x4F};
    EXPECT_TRUE(p.vertices().holdsCommands(cmd, 0));
    EXPECT_FALSE(p.vertices().holdsCommands(cmd, 10));
    for (unsigned i = 0; i < 10; ++i) p.vertices().add_vertex(0, 0, cmd[i]);
    EXPECT_TRUE(p.vertices().holdsCommands(cmd, 10));
    EXPECT_FALSE(p.vertices().holdsCommands(cmd, 9)) << "a shorter figure";
    for (unsigned k = 0; k < 10; ++k) {
        // One command different, in the first eight or in the tail.
        p.modify_command(k, cmd[k] + 1);
        EXPECT_FALSE(p.vertices().holdsCommands(cmd, 10)) << "command " << k;
        p.modify_command(k, cmd[k]);
    }
    double* xy = p.vertices().coordinates();
    for (unsigned i = 0; i < 20; ++i) xy[i] = i * 0.5;
    for (unsigned i = 0; i < 10; ++i) {
        double x, y;
        EXPECT_EQ(p.vertex(i, &x, &y), cmd[i]);
        EXPECT_EQ(x, i * 1.0);
        EXPECT_EQ(y, i * 1.0 + 0.5);
    }
}

}  // namespace
