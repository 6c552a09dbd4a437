// What text drawn by character (engine/Text.cpp) and by layout
// (engine/LayoutText.cpp) share: where the pen starts, the pen's range for
// raster glyphs, and a glyph's outline turned about the anchor.
#pragma once

#include "agg_basics.h"
#include "agg_trans_affine.h"

#include <cmath>

#include "engine/AggKit.h"

namespace vellum {

/// Raster pens beyond this many pixels place no glyph (the cache rounds pen
/// positions to int).
constexpr double kPenLimit = 1073741824.0;  // 2^30

/// The offset that aligns an extent of `size` by its start (0), its end or
/// its centre.
inline double alignOffset(TextAlign a, double size) {
    if (a == TextAlign::RightOrTop) return -size;
    if (a == TextAlign::Center) return -size * 0.5;
    return 0.0;
}

/// Where the pen starts for text anchored at (x, y): moved by the
/// alignment offsets (ay upwards unless `flip`), truncated when `roundOff`,
/// then moved by (dx, dy).
inline void penStart(double x, double y, double ax, double ay, bool flip, bool roundOff, double dx, double dy,
                     double& sx, double& sy) {
    if (flip) ay = -ay;
    sx = x + ax;
    sy = y + ay;
    if (roundOff) {
        sx = std::trunc(sx);
        sy = std::trunc(sy);
    }
    sx += dx;
    sy += dy;
}

/// A vertex source through a matrix; commands without a vertex give (0, 0).
template <class Source>
struct Turned {
    Source& source;
    const agg::trans_affine& matrix;
    void rewind(unsigned id) { source.rewind(id); }
    unsigned vertex(double* x, double* y) {
        *x = *y = 0.0;
        unsigned cmd = source.vertex(x, y);
        if (agg::is_vertex(cmd)) matrix.transform(x, y);
        return cmd;
    }
};

}  // namespace vellum
