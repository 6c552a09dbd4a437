// The fast stroker against agg::conv_stroke: the same vertex stream, bit for
// bit, commands included, for random figures (open and closed, several per
// path, with coincident and collinear points, paths that go on after a
// close or start without a move-to) under every cap, join, width sign and
// approximation scale.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agg_conv_stroke.h"
#include "agg_path_storage.h"
#include "engine/stroke/Stroke.h"

namespace {

struct Lcg {
    std::uint32_t s;
    std::uint32_t next() { return s = s * 1664525u + 1013904223u; }
    double uni(double a, double b) { return a + (b - a) * (next() / 4294967296.0); }
};

/// A vertex source's whole stream: every command, and the coordinates (by
/// their bits) of every vertex. (What conv_stroke leaves in x and y with an
/// end-polygon or the stop is whatever its source last wrote there; no
/// stage reads it.)
template <class Source>
std::vector<std::uint64_t> stream(Source& s) {
    std::vector<std::uint64_t> out;
    s.rewind(0);
    for (unsigned guard = 0; guard < 1000000; ++guard) {
        double x = -7.0, y = -7.0;
        unsigned cmd = s.vertex(&x, &y);
        out.push_back(cmd);
        if (agg::is_vertex(cmd)) {
            std::uint64_t bx, by;
            std::memcpy(&bx, &x, 8);
            std::memcpy(&by, &y, 8);
            out.push_back(bx);
            out.push_back(by);
        }
        if (agg::is_stop(cmd)) break;
    }
    return out;
}

/// A random path: figures of random length, some closed, some points
/// repeated or collinear, some on whole numbers.
agg::path_storage randomPath(std::uint32_t seed) {
    Lcg g{seed};
    agg::path_storage p;
    int figures = 1 + int(g.next() % 3);
    double x = g.uni(0, 100), y = g.uni(0, 100);
    for (int f = 0; f < figures; ++f) {
        unsigned kind = g.next() % 8;
        if (kind != 0 || f > 0) p.move_to(x, y);  // kind 0 of the first: no move-to
        int n = int(g.next() % 12);
        for (int i = 0; i < n; ++i) {
            unsigned step = g.next() % 10;
            if (step == 0) {
                // the same point again
            } else if (step == 1) {
                x += 3;  // straight on, when the last step was horizontal too
            } else if (step == 2) {
                x = double(int(g.uni(0, 100)));
                y = double(int(g.uni(0, 100)));
            } else if (step == 3) {
                x += g.uni(-1e-9, 1e-9);
            } else {
                x = g.uni(0, 100);
                y = g.uni(0, 100);
            }
            p.line_to(x, y);
        }
        unsigned end = g.next() % 4;
        if (end == 0) p.close_polygon();
        else if (end == 1) p.end_poly(agg::path_flags_none);
        if (kind == 1) p.line_to(g.uni(0, 100), g.uni(0, 100));  // going on after the end
    }
    return p;
}

TEST(FastStroke, TheVerticesOfConvStroke) {
    const agg::line_cap_e caps[] = {agg::butt_cap, agg::square_cap, agg::round_cap};
    const int joins[] = {agg::miter_join, agg::miter_join_revert, agg::round_join, agg::bevel_join,
                         agg::miter_join_round, 5};
    const double widths[] = {1.0, 1.5, 2.0, 0.01, 40.0, -3.0, 0.0};
    const double scales[] = {1.0, 0.25, 2.0, 100.0, 0.0};
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        agg::path_storage path = randomPath(seed);
        for (agg::line_cap_e cap : caps)
            for (int join : joins)
                for (double w : widths)
                    for (double s : scales) {
                        agg::conv_stroke<agg::path_storage> ref(path);
                        ref.width(w);
                        ref.line_cap(cap);
                        ref.line_join(agg::line_join_e(join));
                        ref.approximation_scale(s);
                        vellum::fast::Stroke<agg::path_storage> mine(path);
                        mine.style(w, cap, agg::line_join_e(join), s);
                        ASSERT_EQ(stream(mine), stream(ref))
                            << "seed " << seed << " cap " << cap << " join " << join << " width " << w << " scale " << s;
                    }
    }
}

TEST(FastStroke, ShapesOfTheEngine) {
    // Closed curves flattened into many short segments, strokes of width 1
    // and 1.5 (the benchmark scenes' figures).
    for (int k = 0; k < 50; ++k) {
        Lcg g{std::uint32_t(1000 + k)};
        agg::path_storage p;
        double cx = g.uni(0, 1024), cy = g.uni(0, 768), rx = g.uni(5, 40), ry = g.uni(5, 40);
        int n = 8 + int(g.next() % 60);
        for (int i = 0; i < n; ++i) {
            double a = 6.283185307179586 * i / n;
            if (i == 0) p.move_to(cx + rx * std::cos(a), cy + ry * std::sin(a));
            else p.line_to(cx + rx * std::cos(a), cy + ry * std::sin(a));
        }
        p.close_polygon();
        for (double w : {1.0, 1.5}) {
            agg::conv_stroke<agg::path_storage> ref(p);
            ref.width(w);
            ref.line_cap(agg::round_cap);
            ref.line_join(agg::round_join);
            vellum::fast::Stroke<agg::path_storage> mine(p);
            mine.style(w, agg::round_cap, agg::round_join, 1.0);
            ASSERT_EQ(stream(mine), stream(ref)) << "shape " << k << " width " << w;
        }
    }
}

// Round joins whose turn lies right at one step of the arc, or near no turn
// or a half turn: the joins that get no arc points are found without the
// angles, so these are where a wrong margin would show.
TEST(FastStroke, RoundJoinsAtTheArcStep) {
    const double widths[] = {1.0, 0.3, 7.0, -2.0};
    const double scales[] = {1.0, 0.5, 3.0};
    const double at[] = {1.0 - 1e-3, 1.0 - 1e-6, 1.0 - 1e-7, 1.0 - 2e-7, 1.0 - 1e-9, 1.0 - 1e-12, 1.0,
                         1.0 + 1e-12, 1.0 + 1e-9, 1.0 + 1e-7, 1.0 + 1e-6, 0.5, 1.5, 2.5};
    const double tiny[] = {1e-12, 1e-9, 1e-7, 1e-6, 0.05};
    // One stroker over one path for all cases, as the engine keeps them:
    // its style changes from case to case, or stays.
    agg::path_storage p;
    vellum::fast::Stroke<agg::path_storage> mine(p);
    for (double w : widths)
        for (double s : scales) {
            double h = std::fabs(w / 2);
            double da = std::acos(h / (h + 0.125 / s)) * 2;
            std::vector<double> turns;
            for (double k : at) turns.push_back(k * da);
            for (double t : tiny) {
                turns.push_back(t);
                turns.push_back(3.141592653589793 - t);
            }
            for (double turn : turns)
                for (double side : {1.0, -1.0})
                    for (double heading : {0.0, 1.0, 3.0, -2.0}) {
                        // In along `heading`, out turned by `turn` to one side.
                        p.remove_all();
                        p.move_to(10, 10);
                        p.line_to(10 + 30 * std::cos(heading), 10 + 30 * std::sin(heading));
                        double out = heading + side * turn;
                        p.line_to(10 + 30 * std::cos(heading) + 25 * std::cos(out),
                                  10 + 30 * std::sin(heading) + 25 * std::sin(out));
                        for (agg::line_join_e join : {agg::round_join, agg::miter_join_round}) {
                            agg::conv_stroke<agg::path_storage> ref(p);
                            ref.width(w);
                            ref.line_join(join);
                            ref.approximation_scale(s);
                            mine.style(w, agg::butt_cap, join, s);
                            ASSERT_EQ(stream(mine), stream(ref)) << "width " << w << " scale " << s << " turn "
                                                                 << turn / da << " steps, side " << side
                                                                 << " heading " << heading << " join " << join;
                        }
                    }
        }
}

// Long figures, whose sides are made in runs on the worker pool where
// there are threads: open and closed, several in one path, with repeated
// points, of lengths about the size from which sides are shared out.
TEST(FastStroke, LongFigures) {
    const agg::line_cap_e caps[] = {agg::butt_cap, agg::square_cap, agg::round_cap};
    const int joins[] = {agg::miter_join, agg::miter_join_revert, agg::round_join, agg::bevel_join,
                         agg::miter_join_round, 5};
    const double widths[] = {2.0, 0.5, -3.0};
    const unsigned lengths[] = {1023, 1024, 1025, 1026, 1027, 2000, 5003};
    for (unsigned len : lengths)
        for (int closed = 0; closed < 2; ++closed) {
            Lcg g{len * 2 + unsigned(closed)};
            agg::path_storage p;
            for (int f = 0; f < 2; ++f) {
                double y = g.uni(100, 900);
                p.move_to(0, y);
                for (unsigned i = 1; i < len; ++i) {
                    // A wave across the width, now and then a point again.
                    if (g.next() % 50 != 0) y = y + g.uni(-8, 8);
                    p.line_to(i * 1919.0 / (len - 1), y);
                }
                if (closed) p.close_polygon();
            }
            for (agg::line_cap_e cap : caps)
                for (int join : joins)
                    for (double w : widths) {
                        agg::conv_stroke<agg::path_storage> ref(p);
                        ref.width(w);
                        ref.line_cap(cap);
                        ref.line_join(agg::line_join_e(join));
                        vellum::fast::Stroke<agg::path_storage> mine(p);
                        mine.style(w, cap, agg::line_join_e(join), 1.0);
                        ASSERT_EQ(stream(mine), stream(ref)) << "length " << len << " closed " << closed << " cap "
                                                             << cap << " join " << join << " width " << w;
                    }
        }
}

}  // namespace
