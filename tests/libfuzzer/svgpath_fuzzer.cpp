// Coverage-guided fuzzing - SVG path data and path geometry
//
// Each input is a knob byte and then path data: read, and when it reads,
// asked for its bounds (of the fill and of a stroke), hit tests of the fill
// under both rules and of the stroke at points around its bounds, and its
// length; then drawn, filled and stroked, into a small target through the
// engine's own path steps. The knob byte picks the stroke width and the
// transformation of the drawing.
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/AggKit.h"
#include "engine/path/SvgPath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::uint8_t knobs = data[0];
    std::vector<vellum::PathStep> path;
    vellum::SvgPathError err;
    bool ok = vellum::parseSvgPath(reinterpret_cast<const char*>(data + 1), size - 1, path, err);
    if (!ok && (err.expected == nullptr || err.offset > size - 1)) __builtin_trap();
    static const double widths[] = {0, 1, 0.001, 7.5, 1e6, 1e300, 3, 40};
    double width = widths[knobs & 7];
    double b[4];
    if (vellum::pathBounds(path, 0, b)) {
        double s[4];
        vellum::pathBounds(path, width, s);
        for (int i = 0; i < 9; ++i) {
            double x = b[0] + (b[2] - b[0]) * (i % 3) / 2.0, y = b[1] + (b[3] - b[1]) * (i / 3) / 2.0;
            volatile bool in = vellum::pathFillContains(path, x, y, i & 1);
            in = vellum::pathStrokeContains(path, x, y, width);
            (void)in;
        }
    }
    volatile double length = vellum::pathLength(path);
    (void)length;
    if (path.size() > 4096) return 0;
    std::vector<std::uint8_t> pixels(40 * 30 * 4);
    vellum::AggKit k;
    k.attach(pixels.data(), 40, 30, 40 * 4);
    if (knobs & 8) {
        static const double m[][6] = {{1, 0, 0, 1, 0, 0}, {0.1, 0, 0, 0.1, 0, 0}, {3, 1, -1, 3, 5, 5}, {1e5, 0, 0, 1e5, 0, 0}};
        const double* t = m[(knobs >> 4) & 3];
        k.setTransformations({t[0], t[1], t[2], t[3], t[4], t[5]});
    }
    k.setLineWidth(width);
    k.resetPath();
    for (const vellum::PathStep& p : path) {
        switch (p.kind) {
            case vellum::PathStep::Move: k.moveTo(p.x, p.y); break;
            case vellum::PathStep::Line: k.lineTo(p.x, p.y); break;
            case vellum::PathStep::Quad: k.quadricCurveTo(p.x1, p.y1, p.x, p.y); break;
            case vellum::PathStep::Cubic: k.cubicCurveTo(p.x1, p.y1, p.x2, p.y2, p.x, p.y); break;
            default: k.closePolygon(); break;
        }
    }
    k.drawPath(knobs & 64 ? vellum::DrawPathFlag::FillAndStroke : vellum::DrawPathFlag::FillOnly);
    return 0;
}
