// The curve cache: while keeping, every pass over the path after the first
// gives the converter's own vertex stream, bit for bit, commands included,
// and a pass cut short is not kept.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "agg_bezier_arc.h"
#include "agg_conv_curve.h"
#include "agg_path_storage.h"
#include "agg_rounded_rect.h"
#include "engine/path/CurveCache.h"

namespace {

using Curves = agg::conv_curve<agg::path_storage>;

struct V {
    double x, y;
    unsigned cmd;
    bool operator==(const V& o) const {
        return cmd == o.cmd && std::memcmp(&x, &o.x, sizeof x) == 0 && std::memcmp(&y, &o.y, sizeof y) == 0;
    }
};

template <class Source>
std::vector<V> stream(Source& s, unsigned limit = ~0u) {
    std::vector<V> out;
    s.rewind(0);
    for (;;) {
        V v{-1.0, -1.0, 0};
        v.cmd = s.vertex(&v.x, &v.y);
        out.push_back(v);
        if (agg::is_stop(v.cmd) || out.size() >= limit) break;
    }
    // Past the end: still stop, x and y untouched.
    if (agg::is_stop(out.back().cmd)) {
        V v{-2.0, -2.0, 0};
        v.cmd = s.vertex(&v.x, &v.y);
        out.push_back(v);
    }
    return out;
}

TEST(CurveCache, ReplaysTheConvertersVertices) {
    std::vector<agg::path_storage> paths(4);
    agg::bezier_arc arc(100.3, 50.7, 33.1, 12.9, 0.0, 6.283185307179586);
    paths[0].concat_path(arc);
    paths[0].close_polygon();
    agg::rounded_rect rr(10.5, 20.25, 90.75, 61.0, 7.5);
    rr.normalize_radius();
    rr.approximation_scale(2.0);
    paths[1].concat_path(rr);
    paths[2].move_to(1, 1);
    paths[2].curve3(40, 90, 80, 1);
    paths[2].line_to(5, 60);
    paths[2].curve4(10, 10, 70, 70, 3, 3);
    paths[2].end_poly(agg::path_flags_close);
    paths[2].move_to(300, 300);
    paths[2].line_to(310, 320);
    for (double scale : {0.25, 1.0, 7.0}) {
        for (agg::path_storage& p : paths) {
            Curves direct(p), cached(p);
            direct.approximation_scale(scale);
            cached.approximation_scale(scale);
            vellum::fast::CurveCache<Curves> cache(cached);
            std::vector<V> want = stream(direct);
            cache.keep(true);
            // A pass cut short is not kept; the next records from the start.
            EXPECT_EQ(stream(cache, 3), std::vector<V>(want.begin(), want.begin() + std::min<size_t>(3, want.size())));
            for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(stream(cache), want) << "pass " << pass << " scale " << scale;
            cache.keep(false);
            EXPECT_EQ(stream(cache), want) << "not keeping, scale " << scale;
        }
    }
}

}  // namespace
