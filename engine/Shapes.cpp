// AggKit - Shapes
//
// One call, one figure: each shape empties the current path, builds its
// outline there in world coordinates and draws it at once. The outline stays
// in the path for a following drawPath.
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "agg_bezier_arc.h"
#include "agg_rounded_rect.h"
#include "engine/AggKit.h"

namespace vellum {

namespace {


/// A flattened quarter turn of radius r at approximation scale s takes about
/// (pi / 2) * sqrt(r * s) steps; r * s at this bound gives some 4000 steps
/// per corner, a corner millions of pixels wide.
constexpr double kMaxCornerRadiusTimesScale = 6.5e6;

/// The common factor that makes two radii fit a side of length `side`
/// (1 when they already fit).
double fitFactor(double side, double r1, double r2) {
    double sum = r1 + r2;
    return sum > side && sum > 0.0 ? side / sum : 1.0;
}

// A shape writes its figure into the path as remove_all and add_vertex
// would. Where the path holds a figure of the same commands already (the
// same kind of shape drawn again) only the coordinates are written: the
// shape finds them with figureCoordinates; else it makes the figure with
// newFigure and starts again. The second step is a call of its own, so that
// the first keeps the shape's numbers where they arrived.

/// The coordinates of `path` (x and y of vertex i at 2i and 2i + 1) when it
/// holds exactly the `n` commands cmd[i], rewound; else nullptr.
double* figureCoordinates(PathStore& path, const agg::int8u* cmd, unsigned n) {
    VertexStore& store = path.vertices();
    if (!store.holdsCommands(cmd, n)) return nullptr;
    path.rewind(0);
    return store.coordinates();
}

/// Empties `path` and adds the `n` commands cmd[i], each at (0, 0).
[[gnu::noinline]] void newFigure(PathStore& path, const agg::int8u* cmd, unsigned n) {
    path.remove_all();
    for (unsigned i = 0; i < n; ++i) path.vertices().add_vertex(0.0, 0.0, cmd[i]);
}

/// What close_polygon appends after a figure's last vertex, at (0, 0).
constexpr agg::int8u kClose = unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close);
constexpr agg::int8u kMove = agg::path_cmd_move_to, kLine = agg::path_cmd_line_to;
constexpr agg::int8u kLineCmds[] = {kMove, kLine};
constexpr agg::int8u kPolygon3Cmds[] = {kMove, kLine, kLine, kClose};
constexpr agg::int8u kPolygon4Cmds[] = {kMove, kLine, kLine, kLine, kClose};

/// AGG's whole ellipse, the bezier arc from 0 through 2 pi, closed: the
/// vertices of the arc around centre (cx, cy) with radii (rx, ry) are
/// (cx + rx * tx, cy + ry * ty), where the terms depend on the angles alone.
/// The terms are read once from AGG's own arc around the centre -0.0 with
/// radii 1 (-0.0 + 1 * t is t itself, signed zeros included), so that each
/// vertex is AGG's, bit for bit, without the sines and cosines of each call.
struct WholeEllipse {
    static constexpr unsigned kArc = 13;        // a move and four curves of three points
    static constexpr unsigned kTotal = kArc + 1;  // and the close, as close_polygon adds it
    double t[2 * kArc];  ///< tx and ty of vertex i at 2i and 2i + 1
    agg::int8u cmd[kTotal];

    WholeEllipse() {
        agg::bezier_arc arc(-0.0, -0.0, 1.0, 1.0, 0.0, 2.0 * agg::pi);
        arc.rewind(0);
        for (unsigned i = 0; i < kArc; ++i) cmd[i] = agg::int8u(arc.vertex(&t[2 * i], &t[2 * i + 1]));
        cmd[kArc] = kClose;
    }
};

const WholeEllipse kWholeEllipse;

}  // namespace

void AggKit::line(double x1, double y1, double x2, double y2) {
    double* xy = figureCoordinates(path_, kLineCmds, 2);
    if (!xy) {
        newFigure(path_, kLineCmds, 2);
        return AggKit::line(x1, y1, x2, y2);
    }
    xy[0] = x1, xy[1] = y1, xy[2] = x2, xy[3] = y2;
    drawPath(DrawPathFlag::StrokeOnly);
}

void AggKit::triangle(double x1, double y1, double x2, double y2, double x3, double y3) {
    double* xy = figureCoordinates(path_, kPolygon3Cmds, 4);
    if (!xy) {
        newFigure(path_, kPolygon3Cmds, 4);
        return AggKit::triangle(x1, y1, x2, y2, x3, y3);
    }
    xy[0] = x1, xy[1] = y1, xy[2] = x2, xy[3] = y2, xy[4] = x3, xy[5] = y3, xy[6] = 0.0, xy[7] = 0.0;
    drawPath(DrawPathFlag::FillAndStroke);
}

void AggKit::rectangle(double x1, double y1, double x2, double y2) {
    double* xy = figureCoordinates(path_, kPolygon4Cmds, 5);
    if (!xy) {
        newFigure(path_, kPolygon4Cmds, 5);
        return AggKit::rectangle(x1, y1, x2, y2);
    }
    xy[0] = x1, xy[1] = y1, xy[2] = x2, xy[3] = y1, xy[4] = x2, xy[5] = y2, xy[6] = x1, xy[7] = y2;
    xy[8] = 0.0, xy[9] = 0.0;
    drawPath(DrawPathFlag::FillAndStroke);
}

void AggKit::roundedRect(double x1, double y1, double x2, double y2, double r) {
    roundedRect(x1, y1, x2, y2, r, r, r, r);
}

void AggKit::roundedRect(double x1, double y1, double x2, double y2, double rx, double ry) {
    roundedRect(x1, y1, x2, y2, rx, ry, rx, ry);
}

void AggKit::roundedRect(double x1, double y1, double x2, double y2, double rxBottom, double ryBottom, double rxTop,
                         double ryTop) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Corners 1, 2 lie on the smaller-y edge, 3, 4 on the larger one.
    double rx = std::fabs(rxBottom), ry = std::fabs(ryBottom);
    double rxt = std::fabs(rxTop), ryt = std::fabs(ryTop);
    // Scale all radii by one factor so that the two corners of every side fit
    // it: horizontal radii against the width, vertical ones against the height.
    double w = x2 - x1, h = y2 - y1;
    double k = std::fmin(std::fmin(fitFactor(w, rx, rx), fitFactor(w, rxt, rxt)),
                         std::fmin(fitFactor(h, ry, ryt), 1.0));
    if (k < 1.0) {
        rx *= k, ry *= k, rxt *= k, ryt *= k;
    }

    agg::rounded_rect rr;
    rr.rect(x1, y1, x2, y2);
    rr.radius(rx, ry, rx, ry, rxt, ryt, rxt, ryt);
    // The corners are flattened here, not when rendering: as finely as the
    // magnification asks, but never into more steps than a pixel can show.
    double s = 2.0 * worldToScreenDistance(1.0);
    double rmax = std::fmax(std::fmax(rx, ry), std::fmax(rxt, ryt));
    if (!(s >= 0.0)) s = 1.0;
    if (rmax > 0.0 && s * rmax > kMaxCornerRadiusTimesScale) s = kMaxCornerRadiusTimesScale / rmax;
    // A radius so small (subnormal) that the bound above overflows, or an
    // overflowing magnification with no radius: an infinite scale would make
    // the arc's step zero and its corner endless. The largest finite scale
    // still gives a step, and corners that small are far below a pixel.
    if (s > std::numeric_limits<double>::max()) s = std::numeric_limits<double>::max();
    rr.approximation_scale(s);

    path_.remove_all();
    path_.concat_path(rr);
    drawPath(DrawPathFlag::FillAndStroke);
}

void AggKit::ellipse(double cx, double cy, double rx, double ry) {
    const WholeEllipse& e = kWholeEllipse;
    double* xy = figureCoordinates(path_, e.cmd, e.kTotal);
    if (!xy) {
        newFigure(path_, e.cmd, e.kTotal);
        return AggKit::ellipse(cx, cy, rx, ry);
    }
    // x and y side by side: (cx, cy) + (rx, ry) * (tx, ty), lane for lane
    // the two scalar expressions.
    using Pair = double __attribute__((vector_size(16)));
    const Pair c = {cx, cy}, r = {rx, ry};
#pragma GCC unroll 16
    for (unsigned i = 0; i < e.kArc; ++i) {
        Pair t;
        std::memcpy(&t, &e.t[2 * i], sizeof t);
        const Pair v = c + r * t;
        std::memcpy(&xy[2 * i], &v, sizeof v);
    }
    xy[2 * e.kArc] = xy[2 * e.kArc + 1] = 0.0;
    drawPath(DrawPathFlag::FillAndStroke);
}

void AggKit::arc(double cx, double cy, double rx, double ry, double start, double sweep) {
    agg::bezier_arc arc(cx, cy, rx, ry, start, sweep);
    path_.remove_all();
    path_.concat_path(arc);
    drawPath(DrawPathFlag::StrokeOnly);
}

void AggKit::star(double cx, double cy, double r1, double r2, double startAngle, int numRays) {
    path_.remove_all();
    if (numRays > kMaxStarRays) numRays = kMaxStarRays;
    double a = agg::deg2rad(startAngle);
    double d = numRays > 0 ? agg::pi / numRays : 0.0;
    for (int i = 0; i < numRays; ++i) {
        double x = cx + std::cos(a) * r2, y = cy + std::sin(a) * r2;
        if (i == 0) path_.move_to(x, y);
        else path_.line_to(x, y);
        a += d;
        path_.line_to(cx + std::cos(a) * r1, cy + std::sin(a) * r1);
        a += d;
    }
    path_.close_polygon();
    drawPath(DrawPathFlag::FillAndStroke);
}

void AggKit::curve(double x1, double y1, double x2, double y2, double x3, double y3) {
    path_.remove_all();
    path_.move_to(x1, y1);
    path_.curve3(x2, y2, x3, y3);
    drawPath(DrawPathFlag::StrokeOnly);
}

void AggKit::curve(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    path_.remove_all();
    path_.move_to(x1, y1);
    path_.curve4(x2, y2, x3, y3, x4, y4);
    drawPath(DrawPathFlag::StrokeOnly);
}

void AggKit::polygon(const double* xy, unsigned numPoints) {
    // The closed adaptor ends the point list with a closing end-polygon,
    // even when there are no points; the close after it adds nothing.
    agg::poly_plain_adaptor<double> points(xy, numPoints / 2, true);
    path_.remove_all();
    path_.concat_path(points);
    path_.close_polygon();
    drawPath(DrawPathFlag::FillAndStroke);
}

void AggKit::polyline(const double* xy, unsigned numPoints) {
    agg::poly_plain_adaptor<double> points(xy, numPoints / 2, false);
    path_.remove_all();
    path_.concat_path(points);
    drawPath(DrawPathFlag::StrokeOnly);
}

}  // namespace vellum
