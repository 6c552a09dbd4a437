// Paths as steps in absolute coordinates, read from SVG path data, and the
// geometry scripts ask of them: bounds, hit tests of the fill and of the
// stroke, and length. Knows AGG only.
#pragma once

#include <cstddef>
#include <vector>

namespace vellum {

/// One step of a path. Quad uses (x1, y1) as its control point, Cubic
/// (x1, y1) and (x2, y2); Close ends the subpath (its coordinates unused).
struct PathStep {
    enum Kind : int { Move = 0, Line = 1, Quad = 2, Cubic = 3, Close = 4 };
    int kind = Move;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0;
};

/// Why SVG path data could not be read: the offset of the first byte not
/// understood and what was expected there ("number", "command", "flag").
struct SvgPathError {
    std::size_t offset = 0;
    const char* expected = nullptr;
};

/// Reads SVG path data (M L H V C S Q T A Z in either case, numbers
/// separated by blanks or commas or not at all where the syntax allows it,
/// arc flags as single digits) into `out`, replacing what it held. Arcs
/// become cubic curves (at most four per arc), H and V lines, S and T
/// curves with their reflected control points. A command after Z starts at
/// the closed subpath's first point. False, with `err` set, at the first
/// byte not understood: `out` then holds the steps read before it.
bool parseSvgPath(const char* data, std::size_t length, std::vector<PathStep>& out, SvgPathError& err);

/// The bounds {x1, y1, x2, y2} of the path's curves as flattened, or of its
/// stroke of `width` (round joins and caps) when width > 0. False for a
/// path without a vertex.
bool pathBounds(const std::vector<PathStep>& path, double width, double* bounds);

/// Whether (x, y) lies in the path's fill (each subpath closed), under the
/// even-odd rule or the non-zero winding rule; a point on an edge lies in
/// it.
bool pathFillContains(const std::vector<PathStep>& path, double x, double y, bool evenOdd);

/// Whether (x, y) lies within width / 2 of the path's line (its stroke
/// with round joins and caps; closed subpaths include their closing edge).
bool pathStrokeContains(const std::vector<PathStep>& path, double x, double y, double width);

/// The length of the path's line (closing edges included).
double pathLength(const std::vector<PathStep>& path);

}  // namespace vellum
