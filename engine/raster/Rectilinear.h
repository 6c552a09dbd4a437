// Fills whose edges all run along pixel boundaries, without the rasterizer:
// a path (on screen) of horizontal and vertical edges only, every vertex on
// a pixel corner, any number of contours, overlapping or not, in either
// orientation. Each pixel is then covered wholly or not at all: its
// coverage is the winding number of the vertical edges left of it, read by
// the fill rule, and a horizontal edge adds nothing. The rows come out as
// the rasterizer's sweep gives them (each run of covered pixels one span,
// of the coverage table's value for a full pixel, cut to its clip box), so
// every renderer that reads them paints the same pixels.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "agg_basics.h"

#include "engine/simd/Blend.h"

namespace vellum::fast {

class Rectilinear {
public:
    /// Reads the path `vs` as the rasterizer would (each contour closed back
    /// to its start, a line-to before any move-to starting at the origin)
    /// and keeps its coverage inside the clip box [cx1, cx2) x [cy1, cy2):
    /// true when every edge is horizontal or vertical, every vertex whole
    /// and within +-limit, the clip box whole and not empty, and the
    /// rasterizer would have held all the path's cells (at most maxCells).
    /// `alpha` is the coverage of a full pixel; the coverage table must give
    /// an empty pixel none.
    template <class VertexSource>
    bool build(VertexSource& vs, double limit, double cx1, double cy1, double cx2, double cy2, bool evenOdd,
               unsigned alpha, std::size_t maxCells);

    /// Whether the last build succeeded (and the coverage was not dropped).
    bool valid() const { return valid_; }
    void drop() { valid_ = false; }

    // The rasterizer's scanline interface, for AGG's render_scanlines.
    bool rewind_scanlines() {
        band_ = 0;
        y_ = bands_.empty() ? 0 : bands_[0].y1;
        return !bands_.empty() && alpha_ != 0;
    }
    int min_x() const { return minX_; }
    int max_x() const { return maxX_; }
    template <class Scanline>
    bool sweep_scanline(Scanline& sl) {
        while (band_ < bands_.size()) {
            const Band& b = bands_[band_];
            if (y_ >= b.y2) {
                if (++band_ < bands_.size()) y_ = bands_[band_].y1;
                continue;
            }
            sl.reset_spans();
            for (std::size_t i = b.first; i < b.first + b.count; ++i) sl.add_span(runs_[i].x, runs_[i].len, alpha_);
            sl.finalize(y_++);
            return true;
        }
        return false;
    }

    /// Blends colour c over every covered pixel inside the clip box of
    /// renderer `rb` (a renderer_base of the plain view), with the coverage
    /// of a full pixel, and adds each run it writes to `written`.
    template <class Renderer, class Written>
    void blendSolid(Renderer& rb, agg::rgba8 c, Written& written) const {
        if (alpha_ == 0 || c.a == 0) return;
        auto cut = [&rb](const Run& r, int& x1, int& x2) {
            x1 = r.x < rb.xmin() ? rb.xmin() : r.x;
            std::int64_t end = std::int64_t(r.x) + r.len - 1;
            x2 = end > rb.xmax() ? rb.xmax() : int(end);
            return x1 <= x2;
        };
        for (const Band& b : bands_) {
            int y1 = b.y1 < rb.ymin() ? rb.ymin() : b.y1;
            int y2 = b.y2 - 1 > rb.ymax() ? rb.ymax() : b.y2 - 1;
            if (y1 > y2) continue;
            const Run* runs = runs_.data() + b.first;
            int x1, x2;
            for (std::size_t i = 0; i < b.count; ++i)
                if (cut(runs[i], x1, x2)) {
                    written.add(x1, y1, x2 - x1 + 1);
                    written.add(x1, y2, x2 - x1 + 1);
                }
            for (int y = y1; y <= y2; ++y) {
                std::uint8_t* row = rb.ren().row_ptr(y);
                for (std::size_t i = 0; i < b.count; ++i)
                    if (cut(runs[i], x1, x2))
                        blendSolidCover(row + 4 * std::ptrdiff_t(x1), unsigned(x2 - x1 + 1), c, std::uint8_t(alpha_));
            }
        }
    }

private:
    /// A vertical edge cut to the clip box: rows y1 ... y2 - 1 at pixel
    /// boundary x, winding +1 downwards, -1 upwards.
    struct Edge {
        int x, y1, y2, dir;
    };
    /// Rows y1 ... y2 - 1 covered by the same runs.
    struct Band {
        int y1, y2;
        std::size_t first, count;
    };
    struct Run {
        int x;
        unsigned len;
    };

    bool edge(int x1, int y1, int x2, int y2);
    /// Finds the runs of covered pixels of every row from the edges.
    void sweepEdges();

    std::vector<Edge> edges_, active_, entering_, merged_;
    std::vector<int> rows_;
    std::vector<Band> bands_;
    std::vector<Run> runs_;
    int cx1_ = 0, cy1_ = 0, cx2_ = 0, cy2_ = 0;
    bool evenOdd_ = false;
    unsigned alpha_ = 0;
    std::size_t cells_ = 0, maxCells_ = 0;
    int minX_ = 0, maxX_ = 0;
    std::size_t band_ = 0;
    int y_ = 0;
    bool valid_ = false;
};

template <class VertexSource>
bool Rectilinear::build(VertexSource& vs, double limit, double cx1, double cy1, double cx2, double cy2, bool evenOdd,
                        unsigned alpha, std::size_t maxCells) {
    valid_ = false;
    auto whole = [limit](double v) { return std::isfinite(v) && std::fabs(v) <= limit && v == std::floor(v); };
    if (!whole(cx1) || !whole(cy1) || !whole(cx2) || !whole(cy2) || !(cx1 < cx2) || !(cy1 < cy2)) return false;
    cx1_ = int(cx1);
    cy1_ = int(cy1);
    cx2_ = int(cx2);
    cy2_ = int(cy2);
    evenOdd_ = evenOdd;
    alpha_ = alpha;
    cells_ = 0;
    maxCells_ = maxCells;
    edges_.clear();
    // The rasterizer's states: no move-to yet, after a move-to, after a
    // line-to (a contour to close), after a close.
    enum { Initial, MoveTo, LineTo, Closed } status = Initial;
    int startX = 0, startY = 0, x = 0, y = 0;
    vs.rewind(0);
    for (;;) {
        double vx, vy;
        unsigned cmd = vs.vertex(&vx, &vy);
        if (agg::is_stop(cmd)) break;
        if (agg::is_vertex(cmd)) {
            if (!whole(vx) || !whole(vy)) return false;
            int ix = int(vx), iy = int(vy);
            if (agg::is_move_to(cmd)) {
                if (status == LineTo && !edge(x, y, startX, startY)) return false;
                startX = x = ix;
                startY = y = iy;
                status = MoveTo;
            } else {
                if (!edge(x, y, ix, iy)) return false;
                x = ix;
                y = iy;
                status = LineTo;
            }
        } else if (agg::is_close(cmd) && status == LineTo) {
            if (!edge(x, y, startX, startY)) return false;
            x = startX;
            y = startY;
            status = Closed;
        }
    }
    if (status == LineTo && !edge(x, y, startX, startY)) return false;
    sweepEdges();
    valid_ = true;
    return true;
}

}  // namespace vellum::fast
