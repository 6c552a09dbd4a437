// AggKit - Path
//
// The current path: an agg::path_storage in untransformed world
// coordinates, edited command by command. Curves stay control points until
// rendering flattens them.
#include "agg_bezier_arc.h"
#include "engine/AggKit.h"

namespace vellum {

namespace {


}  // namespace

void AggKit::resetPath() { path_.remove_all(); }

void AggKit::moveTo(double x, double y) { path_.move_to(x, y); }

void AggKit::moveRel(double dx, double dy) { path_.move_rel(dx, dy); }

void AggKit::lineTo(double x, double y) { path_.line_to(x, y); }

void AggKit::lineRel(double dx, double dy) { path_.line_rel(dx, dy); }

void AggKit::horLineTo(double x) { path_.hline_to(x); }

void AggKit::horLineRel(double dx) { path_.hline_rel(dx); }

void AggKit::verLineTo(double y) { path_.vline_to(y); }

void AggKit::verLineRel(double dy) { path_.vline_rel(dy); }

void AggKit::arcTo(double rx, double ry, double angle, bool largeArcFlag, bool sweepFlag, double x, double y) {
    // arc_to moves to (x, y) without a current point, draws a line for radii
    // below 1e-30 or beyond the SVG correction limit, and nothing when the end
    // is the current point; bezier_arc_svg makes at most four segments.
    path_.arc_to(rx, ry, agg::deg2rad(angle), largeArcFlag, sweepFlag, x, y);
}

void AggKit::arcRel(double rx, double ry, double angle, bool largeArcFlag, bool sweepFlag, double dx, double dy) {
    path_.arc_rel(rx, ry, agg::deg2rad(angle), largeArcFlag, sweepFlag, dx, dy);
}

void AggKit::quadricCurveTo(double xCtrl, double yCtrl, double xTo, double yTo) { path_.curve3(xCtrl, yCtrl, xTo, yTo); }

void AggKit::quadricCurveTo(double xTo, double yTo) { path_.curve3(xTo, yTo); }

void AggKit::quadricCurveRel(double dxCtrl, double dyCtrl, double dxTo, double dyTo) {
    path_.curve3_rel(dxCtrl, dyCtrl, dxTo, dyTo);
}

void AggKit::quadricCurveRel(double dxTo, double dyTo) { path_.curve3_rel(dxTo, dyTo); }

void AggKit::cubicCurveTo(double xCtrl1, double yCtrl1, double xCtrl2, double yCtrl2, double xTo, double yTo) {
    path_.curve4(xCtrl1, yCtrl1, xCtrl2, yCtrl2, xTo, yTo);
}

void AggKit::cubicCurveTo(double xCtrl2, double yCtrl2, double xTo, double yTo) {
    path_.curve4(xCtrl2, yCtrl2, xTo, yTo);
}

void AggKit::cubicCurveRel(double dxCtrl1, double dyCtrl1, double dxCtrl2, double dyCtrl2, double dxTo, double dyTo) {
    path_.curve4_rel(dxCtrl1, dyCtrl1, dxCtrl2, dyCtrl2, dxTo, dyTo);
}

void AggKit::cubicCurveRel(double dxCtrl2, double dyCtrl2, double dxTo, double dyTo) {
    path_.curve4_rel(dxCtrl2, dyCtrl2, dxTo, dyTo);
}

void AggKit::addEllipse(double cx, double cy, double rx, double ry, Direction dir) {
    double sweep = dir == Direction::CCW ? 2.0 * agg::pi : -2.0 * agg::pi;
    agg::bezier_arc arc(cx, cy, rx, ry, 0.0, sweep);
    path_.concat_path(arc);
    path_.close_polygon();
}

void AggKit::closePolygon() { path_.close_polygon(); }

}  // namespace vellum
