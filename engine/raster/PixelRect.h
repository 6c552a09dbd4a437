// Rectangles on whole pixels, filled without the rasterizer: a closed path
// of four axis-parallel edges whose corners all lie on pixel corners covers
// each pixel inside fully and none outside, in one span per row from its
// left to its right edge. The rows are handed to the span renderers as AGG's
// sweep would hand them (same spans, same coverage through the coverage
// table), so the pixels are the same.
#pragma once

#include <cmath>

#include "agg_basics.h"

namespace vellum::fast {

struct PixelRect {
    bool valid = false;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  ///< pixel corners, x1 < x2, y1 < y2 (or empty)
};

/// The rectangle a vertex source draws, when it is one on whole pixels
/// (within +-limit) and the clip box it is cut to lies on whole pixels too;
/// else an invalid one.
template <class VertexSource>
PixelRect pixelRectangle(VertexSource& vs, double limit, double cx1, double cy1, double cx2, double cy2) {
    PixelRect none;
    auto whole = [limit](double v) { return std::isfinite(v) && std::fabs(v) <= limit && v == std::floor(v); };
    if (!whole(cx1) || !whole(cy1) || !whole(cx2) || !whole(cy2)) return none;
    double x[5], y[5];
    int n = 0;
    bool closed = false;
    vs.rewind(0);
    for (;;) {
        double vx, vy;
        unsigned cmd = vs.vertex(&vx, &vy);
        if (agg::is_stop(cmd)) break;
        if (agg::is_end_poly(cmd)) {
            if (closed || n < 4) return none;
            closed = true;
            continue;
        }
        if (closed || !agg::is_vertex(cmd) || (n == 0) != agg::is_move_to(cmd) || n == 5) return none;
        if (!whole(vx) || !whole(vy)) return none;
        x[n] = vx;
        y[n] = vy;
        ++n;
    }
    // Four corners, or five with the last back on the first.
    if (n == 5) {
        if (x[4] != x[0] || y[4] != y[0]) return none;
        n = 4;
    }
    if (n != 4) return none;
    // Edges alternate between horizontal and vertical, in either order.
    bool hFirst = y[0] == y[1];
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        bool horizontal = (i % 2 == 0) == hFirst;
        if (horizontal ? y[i] != y[j] : x[i] != x[j]) return none;
    }
    PixelRect r;
    r.valid = true;
    r.x1 = int(std::fmax(std::fmin(x[0], x[2]), cx1));
    r.x2 = int(std::fmin(std::fmax(x[0], x[2]), cx2));
    r.y1 = int(std::fmax(std::fmin(y[0], y[2]), cy1));
    r.y2 = int(std::fmin(std::fmax(y[0], y[2]), cy2));
    if (r.x1 >= r.x2 || r.y1 >= r.y2) r.x1 = r.x2 = r.y1 = r.y2 = 0;
    return r;
}

}  // namespace vellum::fast
