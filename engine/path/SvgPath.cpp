// SVG path data and path geometry
#include "engine/path/SvgPath.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "agg_bezier_arc.h"
#include "agg_conv_curve.h"
#include "agg_path_storage.h"

namespace vellum {

// SvgPath - reading
// ----------------------------------------------------------------------------

namespace {

// Turns SVG path data into absolute steps, then answers geometry questions about them. The parser
// pulls numbers, flags and command letters from a cursor over the raw bytes and keeps the current
// point, subpath start and last control point, so shorthand commands come out as plain steps. The
// geometry functions share no state: they pass the steps through an AGG path, which is flattened
// to polylines, and then measure those straight segments. The flattening scale therefore sets how
// closely bounds, hit tests and length follow a curve.
constexpr double kPi = 3.141592653589793;

// Cursor over a byte range that need not end in a zero, so each read is checked against the end
// first. A failed read may still have passed blanks and a comma, which makes offset() point at the
// offending byte itself.
class Reader {
public:
    Reader(const char* data, std::size_t n) : p_(data), start_(data), end_(data + n) {}

    void skipBlanks() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r' || *p_ == '\f')) ++p_;
    }
    /// Blanks, at most one comma, blanks.
    void skipSeparator() {
        skipBlanks();
        if (p_ < end_ && *p_ == ',') {
            ++p_;
            skipBlanks();
        }
    }
    bool atEnd() {
        skipBlanks();
        return p_ >= end_;
    }
    /// Whether a number may start here (after blanks and a comma).
    bool numberNext() {
        // The separator is consumed even when the answer is no. That is harmless before number(),
        // which skips separators itself.
        skipSeparator();
        return p_ < end_ && (std::strchr("+-.0123456789", *p_) != nullptr && *p_ != '\0');
    }
    bool number(double& v) {
        skipSeparator();
        const char* q = p_;
        // A sign or a second point ends the number before it, so "10-5" reads as 10 and -5, and
        // "1.5.5" as 1.5 and .5.
        if (q < end_ && (*q == '+' || *q == '-')) ++q;
        bool digits = false;
        while (q < end_ && *q >= '0' && *q <= '9') ++q, digits = true;
        if (q < end_ && *q == '.') {
            ++q;
            while (q < end_ && *q >= '0' && *q <= '9') ++q, digits = true;
        }
        // A lone sign or point is no number; the cursor has not moved past it, so the error offset
        // names its first byte.
        if (!digits) return false;
        if (q < end_ && (*q == 'e' || *q == 'E')) {
            // The exponent is taken only if a digit follows it. In "1e" the number is 1 and the
            // "e" is left for the next read.
            const char* e = q + 1;
            if (e < end_ && (*e == '+' || *e == '-')) ++e;
            if (e < end_ && *e >= '0' && *e <= '9') {
                while (e < end_ && *e >= '0' && *e <= '9') ++e;
                q = e;
            }
        }
        // The copy gives strtod a terminated string holding just the scanned characters, so it
        // cannot run past the data or accept forms the scan refuses, such as "inf" or hexadecimal.
        std::string text(p_, q);
        v = std::strtod(text.c_str(), nullptr);
        // A value too large for a double, such as 1e999, counts as not understood, and the cursor
        // stays at its start.
        if (!std::isfinite(v)) return false;
        p_ = q;
        return true;
    }
    bool flag(bool& f) {
        skipSeparator();
        // Exactly one character is taken, so flags may touch what follows: "0110 5" gives the
        // flags 0 and 1, then the numbers 10 and 5.
        if (p_ < end_ && (*p_ == '0' || *p_ == '1')) {
            f = *p_++ == '1';
            return true;
        }
        return false;
    }
    char command() { return p_ < end_ ? *p_ : '\0'; }
    // Has no end check: call it only after command() returned a character other than '\0'.
    void advance() { ++p_; }
    std::size_t offset() const { return std::size_t(p_ - start_); }

private:
    const char* p_;
    const char* start_;
    const char* end_;
};

}  // namespace

// Each turn of the loop reads one command's full set of arguments before it adds a step, so a
// failure leaves only whole steps in the output. Empty or blank data succeeds with no steps.
bool parseSvgPath(const char* data, std::size_t length, std::vector<PathStep>& out, SvgPathError& err) {
    out.clear();
    Reader r(data, length);
    double cx = 0, cy = 0;          // current point
    double sx = 0, sy = 0;          // subpath start
    // Meaningful only while the previous command was a curve of the matching family; `last` tells
    // whether it was.
    double lastCtrlX = 0, lastCtrlY = 0;
    char last = '\0';               // previous command (upper case)
    bool open = false;              // a subpath has started
    // Kept between turns so that further arguments without a letter repeat the command.
    char cmd = '\0';
    auto fail = [&](const char* what) {
        err.offset = r.offset();
        err.expected = what;
        return false;
    };
    // Drawing commands call this before they move the current point, because the inserted Move
    // must carry the old one. It covers data that begins without M and commands that follow Z: "M1
    // 1 L5 1 Z L9 9" gets a second Move to (1, 1) before the last line.
    auto ensureStart = [&]() {
        if (!open) {
            out.push_back({PathStep::Move, 0, 0, 0, 0, cx, cy});
            sx = cx;
            sy = cy;
            open = true;
        }
    };
    while (!r.atEnd()) {
        char c = r.command();
        // strchr also finds the terminator of its own list, so a zero byte in the data has to be
        // ruled out separately.
        if (std::strchr("MmZzLlHhVvCcSsQqTtAa", c) && c != '\0') {
            r.advance();
            cmd = c;
        } else if (cmd == '\0' || cmd == 'Z' || cmd == 'z' || !r.numberNext()) {
            return fail("command");
        }
        // Lower-case letters lie above the upper-case ones in ASCII, 32 apart: 'c' is 99 and
        // becomes 67, 'C'.
        bool rel = cmd >= 'a';
        char up = char(rel ? cmd - 32 : cmd);
        // Taken once per command, so all points of a relative curve are measured from its start
        // and not from each other.
        double ox = rel ? cx : 0, oy = rel ? cy : 0;
        double v[7];
        switch (up) {
            case 'Z':
                // A second Z in a row finds no open subpath and adds nothing.
                if (open) {
                    out.push_back({PathStep::Close});
                    cx = sx;
                    cy = sy;
                    open = false;
                }
                break;
            case 'M':
                if (!r.number(v[0]) || !r.number(v[1])) return fail("number");
                cx = ox + v[0];
                cy = oy + v[1];
                out.push_back({PathStep::Move, 0, 0, 0, 0, cx, cy});
                sx = cx;
                sy = cy;
                open = true;
                // "m1 2 3 4" from the origin thus gives a Move to (1, 2) and a Line to (4, 6).
                // `up` was set earlier, so this turn is still recorded as M.
                cmd = rel ? 'l' : 'L';  // further pairs are lines
                break;
            case 'L':
                if (!r.number(v[0]) || !r.number(v[1])) return fail("number");
                ensureStart();
                cx = ox + v[0];
                cy = oy + v[1];
                out.push_back({PathStep::Line, 0, 0, 0, 0, cx, cy});
                break;
            case 'H':
                if (!r.number(v[0])) return fail("number");
                ensureStart();
                cx = ox + v[0];
                out.push_back({PathStep::Line, 0, 0, 0, 0, cx, cy});
                break;
            case 'V':
                if (!r.number(v[0])) return fail("number");
                ensureStart();
                cy = oy + v[0];
                out.push_back({PathStep::Line, 0, 0, 0, 0, cx, cy});
                break;
            case 'C':
            case 'S': {
                int n = up == 'C' ? 6 : 4;
                for (int i = 0; i < n; ++i)
                    if (!r.number(v[i])) return fail("number");
                ensureStart();
                double x1, y1;
                int k = 0;
                if (up == 'C') {
                    x1 = ox + v[0];
                    y1 = oy + v[1];
                    k = 2;
                } else if (last == 'C' || last == 'S') {
                    // Mirrors the previous second control point through the current point, which
                    // must not have been updated yet: at (10, 10) with the last control at (8, 6)
                    // the new one is (12, 14).
                    x1 = 2 * cx - lastCtrlX;
                    y1 = 2 * cy - lastCtrlY;
                } else {
                    // With no cubic just before, there is nothing to mirror and the first control
                    // point falls on the start.
                    x1 = cx;
                    y1 = cy;
                }
                // k skips the explicit first control point, so C and S share the code for the
                // remaining four values.
                double x2 = ox + v[k], y2 = oy + v[k + 1];
                cx = ox + v[k + 2];
                cy = oy + v[k + 3];
                out.push_back({PathStep::Cubic, x1, y1, x2, y2, cx, cy});
                lastCtrlX = x2;
                lastCtrlY = y2;
                break;
            }
            case 'Q':
            case 'T': {
                int n = up == 'Q' ? 4 : 2;
                for (int i = 0; i < n; ++i)
                    if (!r.number(v[i])) return fail("number");
                ensureStart();
                double x1, y1;
                int k = 0;
                if (up == 'Q') {
                    x1 = ox + v[0];
                    y1 = oy + v[1];
                    k = 2;
                } else if (last == 'Q' || last == 'T') {
                    x1 = 2 * cx - lastCtrlX;
                    y1 = 2 * cy - lastCtrlY;
                } else {
                    x1 = cx;
                    y1 = cy;
                }
                cx = ox + v[k];
                cy = oy + v[k + 1];
                out.push_back({PathStep::Quad, x1, y1, 0, 0, cx, cy});
                // T stores its mirrored point too, so a chain of T commands keeps reflecting from
                // one to the next.
                lastCtrlX = x1;
                lastCtrlY = y1;
                break;
            }
            case 'A': {
                bool large, sweep;
                if (!r.number(v[0]) || !r.number(v[1]) || !r.number(v[2])) return fail("number");
                if (!r.flag(large) || !r.flag(sweep)) return fail("flag");
                if (!r.number(v[3]) || !r.number(v[4])) return fail("number");
                ensureStart();
                double x = ox + v[3], y = oy + v[4];
                double rx = std::fabs(v[0]), ry = std::fabs(v[1]);
                // Leaves only the switch: `last` is still updated below, and a Move added by
                // ensureStart stays.
                if (x == cx && y == cy) break;  // an arc to its own start draws nothing
                // An arc with a vanishing radius is drawn as a straight line.
                if (rx < 1e-30 || ry < 1e-30) {
                    out.push_back({PathStep::Line, 0, 0, 0, 0, x, y});
                } else {
                    agg::bezier_arc_svg arc(cx, cy, rx, ry, v[2] * kPi / 180.0, large, sweep, x, y);
                    const double* p = arc.vertices();
                    // The first pair is the arc's start, already the current point, so the loop
                    // begins at index 2. One curve gives n = 8 and a single pass at i = 2, since 7
                    // < 8; the next, at 8, stops.
                    unsigned n = arc.num_vertices();  // doubles: 2 * (1 + 3 * curves)
                    std::size_t before = out.size();
                    if (arc.radii_ok())
                        for (unsigned i = 2; i + 5 < n; i += 6)
                            out.push_back({PathStep::Cubic, p[i], p[i + 1], p[i + 2], p[i + 3], p[i + 4], p[i + 5]});
                    // When no curve came out, a line keeps the path connected to the end point,
                    // and also guarantees that back() below is this arc's own step.
                    if (out.size() == before) out.push_back({PathStep::Line, 0, 0, 0, 0, x, y});
                    // The last curve ends exactly at the given end point.
                    out.back().x = x;
                    out.back().y = y;
                }
                cx = x;
                cy = y;
                break;
            }
        }
        // Set after every completed command, so any command between two curves stops S or T from
        // mirroring an old control point.
        last = up;
    }
    return true;
}

// SvgPath - geometry
// ----------------------------------------------------------------------------

namespace {

/// Coordinates beyond this are not flattened as curves: a curve that large
/// would be cut into more pieces than any memory holds.
constexpr double kCurveLimit = 1e7;

/// Whether a curve from (x0, y0) with step p's points lies within kCurveLimit.
bool tame(double x0, double y0, const PathStep& p) {
    // Unused coordinates of a step are 0 and pass. The negated comparison also rejects NaN.
    for (double v : {x0, y0, p.x1, p.y1, p.x2, p.y2, p.x, p.y})
        if (!(std::fabs(v) <= kCurveLimit)) return false;
    return true;
}

/// The steps as an AGG path (Close as close_polygon). Steps with a
/// coordinate that is not finite are left out; curves with coordinates
/// beyond kCurveLimit, their start included, become their control polygons.
void toStorage(const std::vector<PathStep>& path, agg::path_storage& s) {
    // Where a curve starts: the last point given to the storage (after a
    // close, the reader's move to the subpath's start comes first).
    double lastX = 0, lastY = 0;
    for (const PathStep& p : path) {
        if (p.kind != PathStep::Close &&
            !(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.x1) && std::isfinite(p.y1) &&
              std::isfinite(p.x2) && std::isfinite(p.y2)))
            continue;
        // Saved before the update below, because the size check needs the curve's start as well as
        // its own points.
        double x0 = lastX, y0 = lastY;
        if (p.kind != PathStep::Close) {
            lastX = p.x;
            lastY = p.y;
        }
        // A cubic becomes three lines through its control points and a quadratic two, so the end
        // point is still reached exactly.
        if ((p.kind == PathStep::Quad || p.kind == PathStep::Cubic) && !tame(x0, y0, p)) {
            s.line_to(p.x1, p.y1);
            if (p.kind == PathStep::Cubic) s.line_to(p.x2, p.y2);
            s.line_to(p.x, p.y);
            continue;
        }
        switch (p.kind) {
            case PathStep::Move: s.move_to(p.x, p.y); break;
            case PathStep::Line: s.line_to(p.x, p.y); break;
            case PathStep::Quad: s.curve3(p.x1, p.y1, p.x, p.y); break;
            case PathStep::Cubic: s.curve4(p.x1, p.y1, p.x2, p.y2, p.x, p.y); break;
            case PathStep::Close: s.close_polygon(); break;
        }
    }
}

struct Point {
    double x, y;
};
struct Polyline {
    std::vector<Point> points;
    bool closed = false;
};

/// The path flattened finely (curves within about 1/precision units).
std::vector<Polyline> flatten(const std::vector<PathStep>& path, double precision = 20.0) {
    agg::path_storage s;
    toStorage(path, s);
    agg::conv_curve<agg::path_storage> curves(s);
    curves.approximation_scale(precision);
    std::vector<Polyline> out;
    curves.rewind(0);
    double x, y;
    unsigned cmd;
    // A move is also a vertex to AGG, so it must be tested first; otherwise every subpath would
    // run on in one polyline.
    while (!agg::is_stop(cmd = curves.vertex(&x, &y))) {
        if (agg::is_move_to(cmd)) {
            out.emplace_back();
            out.back().points.push_back({x, y});
        } else if (agg::is_vertex(cmd)) {
            if (out.empty()) out.emplace_back();
            out.back().points.push_back({x, y});
        } else if (agg::is_end_poly(cmd) && agg::is_closed(cmd) && !out.empty()) {
            out.back().closed = true;
        }
    }
    return out;
}

double segmentDistance(Point a, Point b, double x, double y) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    // Projects the point onto the line and clamps to the segment. For (0, 0) - (10, 0) and the
    // point (12, 5), t is 1.2, cut to 1, and the distance is taken from (10, 0): the root of 29.
    // Coinciding ends give t = 0, the distance to that point.
    double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0.0;
    t = std::fmax(0.0, std::fmin(1.0, t));
    double px = a.x + t * dx - x, py = a.y + t * dy - y;
    return std::sqrt(px * px + py * py);
}

}  // namespace

bool pathBounds(const std::vector<PathStep>& path, double width, double* b) {
    bool any = false;
    auto take = [&](Point p) {
        // The first point seeds both corners, so the caller need not initialise the array; it is
        // left untouched when the result is false.
        if (!any) {
            b[0] = b[2] = p.x;
            b[1] = b[3] = p.y;
            any = true;
        }
        b[0] = std::fmin(b[0], p.x);
        b[1] = std::fmin(b[1], p.y);
        b[2] = std::fmax(b[2], p.x);
        b[3] = std::fmax(b[3], p.y);
    };
    std::vector<Polyline> lines = flatten(path);
    // Written as a negation so that a NaN width also gives the plain bounds.
    if (!(width > 0)) {
        for (const Polyline& l : lines)
            for (Point p : l.points) take(p);
        return any;
    }
    // A stroke with round joins and caps covers every point within width / 2
    // of the line and no other: its bounds are the line's grown by width / 2,
    // found at once whatever the width (cutting its arcs into pieces would
    // take without end for a wide enough pen). A subpath of one point has
    // no stroke.
    for (const Polyline& l : lines) {
        bool drawn = false;
        // Looks for any point that differs from the first; a subpath whose points all coincide
        // adds nothing to the stroke's bounds.
        for (std::size_t i = 1; i < l.points.size() && !drawn; ++i)
            drawn = l.points[i].x != l.points[0].x || l.points[i].y != l.points[0].y;
        if (!drawn) continue;
        for (Point p : l.points) take(p);
    }
    if (any) {
        double h = width / 2.0;
        b[0] -= h;
        b[1] -= h;
        b[2] += h;
        b[3] += h;
    }
    return any;
}

bool pathFillContains(const std::vector<PathStep>& path, double x, double y, bool evenOdd) {
    // Summed over all subpaths, since a hole is made by one subpath inside another. Two nested
    // loops in the same direction give winding 2 and 2 crossings inside both: filled under
    // non-zero, empty under even-odd.
    int winding = 0, crossings = 0;
    for (const Polyline& l : flatten(path)) {
        const std::vector<Point>& p = l.points;
        std::size_t n = p.size();
        if (n < 2) continue;
        for (std::size_t i = 0; i < n; ++i) {
            // The modulo adds the edge from the last point back to the first, so open subpaths are
            // filled as if closed.
            Point a = p[i], b = p[(i + 1) % n];
            if (segmentDistance(a, b, x, y) < 1e-9) return true;  // on an edge
            // Upward edges that the rightward ray crosses count +1, downward -1.
            if ((a.y <= y) != (b.y <= y)) {
                // The ends lie on different sides of y, so the divisor is never zero. In the
                // square (0, 0), (10, 0), (10, 10), (0, 10) with the point (5, 5), the right edge
                // gives t = 0.5 and x = 10 > 5, one crossing; the left edge at x = 0 does not
                // count.
                double t = (y - a.y) / (b.y - a.y);
                if (a.x + t * (b.x - a.x) > x) {
                    ++crossings;
                    winding += b.y > a.y ? 1 : -1;
                }
            }
        }
    }
    return evenOdd ? (crossings & 1) != 0 : winding != 0;
}

bool pathStrokeContains(const std::vector<PathStep>& path, double x, double y, double width) {
    double half = width / 2.0;
    for (const Polyline& l : flatten(path)) {
        const std::vector<Point>& p = l.points;
        if (p.size() == 1 && segmentDistance(p[0], p[0], x, y) <= half) return true;
        for (std::size_t i = 0; i + 1 < p.size(); ++i)
            if (segmentDistance(p[i], p[i + 1], x, y) <= half) return true;
        // With two points the closing edge is the segment already tested.
        if (l.closed && p.size() > 2 && segmentDistance(p.back(), p.front(), x, y) <= half) return true;
    }
    return false;
}

double pathLength(const std::vector<PathStep>& path) {
    double total = 0.0;
    // Ten times the default scale, because the shortfall of each chord against its curve adds up
    // along the path.
    for (const Polyline& l : flatten(path, 200.0)) {
        const std::vector<Point>& p = l.points;
        for (std::size_t i = 0; i + 1 < p.size(); ++i) total += std::hypot(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y);
        // Two points are enough here, unlike in the hit test, because the way back adds length: a
        // closed (0, 0) - (3, 4) measures 10. If the last point already equals the first, this
        // adds 0.
        if (l.closed && p.size() > 1) total += std::hypot(p.front().x - p.back().x, p.front().y - p.back().y);
    }
    return total;
}

}  // namespace vellum
