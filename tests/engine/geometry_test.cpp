// Geometry: the world-to-screen matrix and its conversions, the path
// commands, and the outlines the shapes leave in the path.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <random>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agg_bezier_arc.h"
#include "engine/AggKit.h"

using vellum::AggKit;
using vellum::Direction;
using vellum::ViewportOption;

namespace {

/// An engine whose approximation scales the test can read.
struct Probe : AggKit {
    // The scales are read from the converters curve_ and stroke_ inherited from AggKit, which code
    // outside the class hierarchy cannot reach; checks of the scales therefore use a Probe and not
    // a plain kit.
    double curveScale() const { return curve_.approximation_scale(); }
    double strokeScale() const { return stroke_.approximation_scale(); }
};

struct Entry {
    unsigned cmd;
    double x, y;
};

// Copies the stored commands as they are: a curve shows as its control points, not as the line
// segments it would be flattened into. The copy stays as it was when the kit's path changes later.
std::vector<Entry> entries(const AggKit& k) {
    std::vector<Entry> out;
    const auto& p = k.path();
    for (unsigned i = 0; i < p.total_vertices(); ++i) {
        Entry e;
        e.cmd = p.vertex(i, &e.x, &e.y);
        out.push_back(e);
    }
    return out;
}

/// The path as text: one "cmd x y" per entry (commands: M L C3 C4 E, E+ closed).
std::string dump(const AggKit& k) {
    std::ostringstream s;
    for (const Entry& e : entries(k)) {
        // The mask strips flags such as the closing one, so the command can be compared by itself;
        // is_closed needs the unmasked value to tell E+ from E.
        unsigned c = e.cmd & agg::path_cmd_mask;
        const char* name = c == agg::path_cmd_move_to   ? "M"
                           : c == agg::path_cmd_line_to ? "L"
                           : c == agg::path_cmd_curve3  ? "C3"
                           : c == agg::path_cmd_curve4  ? "C4"
                           : c == agg::path_cmd_end_poly ? (agg::is_closed(e.cmd) ? "E+" : "E")
                                                         : "?";
        // The stream prints six significant digits, enough for the small round coordinates
        // compared this way; comparisons to the last bit go through samePath. An end-of-polygon
        // entry prints the 0 0 stored with it.
        s << name << " " << e.x << " " << e.y << "; ";
    }
    return s.str();
}

std::pair<double, double> toScreen(const AggKit& k, double x, double y) {
    k.worldToScreen(x, y);
    return {x, y};
}

void expectPoint(std::pair<double, double> p, double x, double y, const char* what) {
    EXPECT_NEAR(p.first, x, 1e-9) << what;
    EXPECT_NEAR(p.second, y, 1e-9) << what;
}

void expectSameMatrix(const AggKit& a, const AggKit& b) {
    vellum::Transformations ta = a.transformations(), tb = b.transformations();
    const double* pa = &ta.sx;
    const double* pb = &tb.sx;
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(pa[i], pb[i], 1e-12) << "field " << i;
}

}  // namespace

// Geometry - the matrix
// ----------------------------------------------------------------------------

TEST(Transform, WorldEndCommandsComposeBeforeTheMatrix) {
    // The later command acts on the point first. Translate, then scale: 1 * 2 + 10 = 12. Scale,
    // then translate: (1 + 10) * 2 = 22.
    AggKit a;
    a.translate(10, 0);
    a.scale(2, 2);
    expectPoint(toScreen(a, 1, 1), 12, 2, "translate, then scale");
    AggKit b;
    b.scale(2, 2);
    b.translate(10, 0);
    expectPoint(toScreen(b, 1, 1), 22, 2, "scale, then translate");
    AggKit r;
    r.rotate(90);
    expectPoint(toScreen(r, 1, 0), 0, 1, "rotate takes degrees");
    AggKit s;
    s.skew(0.5, 0);
    expectPoint(toScreen(s, 0, 1), std::tan(0.5), 1, "skew takes radians");
}

TEST(Transform, ViewportAlignments) {
    // World 0..100 square into a wide (200 x 100) and a tall (100 x 200)
    // screen: meet keeps scale 1 and shifts by the free space times align.
    const double ax[10] = {0, 0, 0.5, 1, 0, 0.5, 1, 0, 0.5, 1};
    // Index 0 is a filler, so that an option's number is its index; 1 to 9 run through x first and
    // then y. Option 6 has ax 1 and ay 0.5: the wide screen has 100 units of free width, so world
    // 0 goes to x = 100; the tall one has them in height, so world 0 goes to y = 50.
    const double ay[10] = {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1};
    for (int o = 1; o <= 9; ++o) {
        AggKit wide, tall;
        wide.viewport(0, 0, 100, 100, 0, 0, 200, 100, ViewportOption(o));
        tall.viewport(0, 0, 100, 100, 0, 0, 100, 200, ViewportOption(o));
        std::string what = "opt " + std::to_string(o);
        expectPoint(toScreen(wide, 0, 0), 100 * ax[o], 0, what.c_str());
        expectPoint(toScreen(wide, 100, 100), 100 * ax[o] + 100, 100, what.c_str());
        expectPoint(toScreen(tall, 0, 0), 0, 100 * ay[o], what.c_str());
        expectPoint(toScreen(tall, 100, 100), 100, 100 * ay[o] + 100, what.c_str());
    }
    // Numbers outside 1 to 9 stretch: each axis gets its own scale, here 2 in x and 1 in y, and no
    // free space is left to align.
    for (int o : {0, 12, -1}) {
        AggKit wide;
        wide.viewport(0, 0, 100, 100, 0, 0, 200, 100, ViewportOption(o));
        std::string what = "stretch, opt " + std::to_string(o);
        expectPoint(toScreen(wide, 0, 0), 0, 0, what.c_str());
        expectPoint(toScreen(wide, 100, 100), 200, 100, what.c_str());
    }
    AggKit def;
    def.viewport(0, 0, 100, 100, 0, 0, 200, 100);
    expectPoint(toScreen(def, 0, 0), 50, 0, "default XMidYMid");
    expectPoint(toScreen(def, 100, 100), 150, 100, "default XMidYMid");
}

TEST(Transform, DegenerateViewportOnlyTranslates) {
    AggKit a;
    // A world width of 0 allows no scale. One such side is enough to drop the scaling of both
    // axes, while the shift to the screen's origin (10, 10) stays.
    a.viewport(0, 0, 0, 100, 10, 10, 200, 200);
    expectPoint(toScreen(a, 0, 0), 10, 10, "origin");
    expectPoint(toScreen(a, 1, 1), 11, 11, "scale 1");
}

TEST(Transform, ViewportActsAtTheScreenEnd) {
    AggKit a, b;
    a.rotate(30);
    a.viewport(0, 0, 100, 50, 5, 5, 300, 400, ViewportOption::XMaxYMid);
    b.viewport(0, 0, 100, 50, 5, 5, 300, 400, ViewportOption::XMaxYMid);
    b.rotate(30);
    expectSameMatrix(a, b);
    // Two viewports compose: the second maps the output of the first.
    AggKit c;
    // The first viewport takes 10 to 100 and the second takes that 100 to 150; in the other order
    // 10 would become 60 and then 600.
    c.viewport(0, 0, 10, 10, 0, 0, 100, 100, ViewportOption::Anisotropic);
    c.viewport(0, 0, 100, 100, 50, 50, 150, 150, ViewportOption::Anisotropic);
    expectPoint(toScreen(c, 10, 10), 150, 150, "two viewports");
}

TEST(Transform, ConversionsAndDistances) {
    AggKit a;
    // The factor differs from 1 by 2.66e-8, far more than the tolerance of 1e-10, so a plain 1
    // would fail here. On the next line a negative distance comes back positive.
    EXPECT_NEAR(a.worldToScreenDistance(1), 1.0000000266, 1e-10);
    EXPECT_NEAR(a.worldToScreenDistance(-3), 3 * 1.0000000266, 1e-9);
    a.setTransformations({2, 1, -1, 3, 7, -4});
    double x = 3, y = -2;
    a.worldToScreen(x, y);
    a.screenToWorld(x, y);
    EXPECT_NEAR(x, 3, 1e-12);
    EXPECT_NEAR(y, -2, 1e-12);
    AggKit s;
    s.scale(4, 4);
    EXPECT_NEAR(s.worldToScreenDistance(1), 4 * 1.0000000266, 1e-9);
    EXPECT_NEAR(s.screenToWorldDistance(4), 1.0000000266, 1e-9);
    // Scaling by zero leaves a matrix without an inverse; the way back gives infinity or NaN and
    // reports no error, so callers have to expect such numbers.
    s.scale(0, 0);
    x = 1, y = 1;
    s.screenToWorld(x, y);
    EXPECT_FALSE(std::isfinite(x));
    EXPECT_FALSE(std::isfinite(s.screenToWorldDistance(1)));
}

TEST(Transform, InBoxTruncatesTowardZero) {
    std::vector<std::uint8_t> mem(10 * 10 * 4);
    AggKit a;
    EXPECT_FALSE(a.inBox(0, 0)) << "no target";
    a.attach(mem.data(), 10, 10, 40);
    // Half a pixel to the left makes the truncation visible: world 0 goes to -0.5 and becomes
    // column 0, where rounding down would give -1. World 10.5 goes to 10, one past the last
    // column.
    a.translate(-0.5, 0);
    EXPECT_TRUE(a.inBox(0, 3)) << "-0.5 truncates to 0";
    EXPECT_FALSE(a.inBox(-0.5, 3)) << "-1.0 lies outside";
    EXPECT_TRUE(a.inBox(9.9, 9.9));
    EXPECT_FALSE(a.inBox(10.5, 5));
    a.setClipBox(2, 2, 5, 5);
    EXPECT_TRUE(a.inBox(5.9, 5.9)) << "bounds included";
    EXPECT_FALSE(a.inBox(6.5, 5));
    EXPECT_FALSE(a.inBox(1e300, 5));
}

TEST(Transform, ApproximationScalesFollowOnlySomeCommands) {
    Probe p;
    EXPECT_EQ(p.curveScale(), 1.0);
    p.rotate(45);
    p.skew(0.3, 0.1);
    p.translate(100, 100);
    EXPECT_EQ(p.curveScale(), 1.0) << "rotate, skew and translate leave it";
    // A fresh kit has scale 1, yet a reset gives about 2, twice the scale of the identity: the
    // value depends on which command last refreshed it, not on the matrix alone.
    p.resetTransformations();
    EXPECT_NEAR(p.curveScale(), 2.0000000532, 1e-10);
    EXPECT_NEAR(p.strokeScale(), 2.0000000532, 1e-10);
    p.scale(3, 3);
    EXPECT_NEAR(p.curveScale(), 6 * 1.0000000266, 1e-9);
    p.setTransformations({1, 0, 0, 1, 0, 0});
    EXPECT_NEAR(p.curveScale(), 2.0000000532, 1e-10);
    p.viewport(0, 0, 1, 1, 0, 0, 10, 10);
    EXPECT_NEAR(p.curveScale(), 20 * 1.0000000266, 1e-8);
    // Non-finite matrices keep the scales finite numbers.
    for (double v : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        p.setTransformations({v, 0, 0, v, 0, 0});
        EXPECT_TRUE(std::isfinite(p.curveScale())) << v;
        EXPECT_TRUE(std::isfinite(p.strokeScale())) << v;
        EXPECT_GE(p.curveScale(), 0.0) << v;
    }
}

// Geometry - the path
// ----------------------------------------------------------------------------

TEST(Path, RelativePointsAndLinesAfterClose) {
    AggKit a;
    a.lineRel(10, 5);
    EXPECT_EQ(dump(a), "L 10 5; ");
    a.resetPath();
    a.moveTo(3, 4);
    a.lineTo(6, 8);
    a.closePolygon();
    // After a close there is no point to start from, so relative steps count from (0, 0) and not
    // from (6, 8); horLineTo below takes its y of 0 in the same way.
    a.lineRel(10, 5);
    a.closePolygon();
    a.horLineTo(7);
    EXPECT_EQ(dump(a), "M 3 4; L 6 8; E+ 0 0; L 10 5; E+ 0 0; L 7 0; ");
    a.resetPath();
    a.moveTo(1, 2);
    a.moveRel(1, 1);
    a.horLineRel(3);
    a.verLineRel(-1);
    a.verLineTo(9);
    EXPECT_EQ(dump(a), "M 1 2; M 2 3; L 5 3; L 5 2; L 5 9; ");
    a.resetPath();
    a.moveTo(10, 10);
    // All points of one relative curve count from the point before the curve, not from each other:
    // (3, 4) gives (13, 14). The next curve then counts from (13, 14).
    a.quadricCurveRel(1, 2, 3, 4);
    a.cubicCurveRel(1, 0, 2, 0, 3, 0);
    EXPECT_EQ(dump(a), "M 10 10; C3 11 12; C3 13 14; C4 14 14; C4 15 14; C4 16 14; ");
}

TEST(Path, SmoothCurvesReflectOnlyAfterCurves) {
    AggKit a;
    a.quadricCurveTo(5, 5);
    a.cubicCurveTo(1, 2, 3, 4);
    EXPECT_EQ(dump(a), "") << "no current point";
    a.moveTo(0, 0);
    a.closePolygon();
    a.quadricCurveTo(5, 5);
    EXPECT_EQ(dump(a), "M 0 0; E+ 0 0; ") << "after close";
    a.resetPath();
    a.moveTo(0, 0);
    a.quadricCurveTo(10, 10, 20, 0);
    // The new control point is the last one mirrored in the current point: (2 * 20 - 10, 2 * 0 -
    // 10) = (30, -10).
    a.quadricCurveTo(40, 0);
    EXPECT_EQ(dump(a), "M 0 0; C3 10 10; C3 20 0; C3 30 -10; C3 40 0; ");
    a.resetPath();
    a.moveTo(0, 0);
    a.lineTo(10, 0);
    // The entry before the current point belongs to no curve, so nothing is mirrored and the
    // control point is the current point (10, 0) itself.
    a.quadricCurveTo(20, 0);
    EXPECT_EQ(dump(a), "M 0 0; L 10 0; C3 10 0; C3 20 0; ");
    // Only the entry before the current point is tested: after a curve and
    // a line, the curve's end point is reflected through the line's end.
    a.resetPath();
    a.moveTo(0, 0);
    a.cubicCurveTo(0, 5, 5, 5, 5, 0);
    a.lineTo(8, 0);
    a.cubicCurveTo(20, 0, 30, 0);
    EXPECT_EQ(dump(a), "M 0 0; C4 0 5; C4 5 5; C4 5 0; L 8 0; C4 11 0; C4 20 0; C4 30 0; ");
    a.resetPath();
    a.moveTo(1, 1);
    a.cubicCurveRel(0, 2, 2, 2, 2, 0);
    // The mirrored point is absolute, (2 * 3 - 3, 2 * 1 - 3) = (3, -1); only the points given in
    // the call are added to the current point (3, 1).
    a.cubicCurveRel(2, -2, 4, 0);
    EXPECT_EQ(dump(a), "M 1 1; C4 1 3; C4 3 3; C4 3 1; C4 3 -1; C4 5 -1; C4 7 1; ");
}

TEST(Path, ArcFallbacks) {
    AggKit a;
    a.arcTo(5, 5, 0, false, true, 50, 50);
    EXPECT_EQ(dump(a), "M 50 50; ") << "no current point";
    a.resetPath();
    a.moveTo(0, 0);
    a.arcTo(0, 5, 0, false, true, 50, 50);
    EXPECT_EQ(dump(a), "M 0 0; L 50 50; ") << "zero radius";
    a.resetPath();
    a.moveTo(0, 0);
    a.arcTo(5, 5, 0, false, true, 0, 0);
    EXPECT_EQ(dump(a), "M 0 0; ") << "end point is the current point";
    a.resetPath();
    a.moveTo(0, 0);
    // Half the chord is 50 radii long, and its square, 2500, is beyond the limit of 10, so a line
    // stands in. In the next case 15 / 10 squared is 2.25, under the limit, and the radius grows
    // by the factor 1.5.
    a.arcTo(1, 1, 0, false, true, 100, 0);
    EXPECT_EQ(dump(a), "M 0 0; L 100 0; ") << "radius correction above 10";
    // Radii slightly too small are scaled up: a half circle of radius 15.
    a.resetPath();
    a.moveTo(0, 0);
    a.arcTo(10, 10, 0, false, true, 30, 0);
    std::vector<Entry> e = entries(a);
    ASSERT_EQ(e.size(), 7u);
    for (unsigned i = 1; i < e.size(); ++i) EXPECT_EQ(e[i].cmd, unsigned(agg::path_cmd_curve4)) << i;
    EXPECT_EQ(e.back().x, 30);
    EXPECT_EQ(e.back().y, 0);
    // Negative radii behave as their absolute values.
    AggKit b;
    b.moveTo(0, 0);
    b.arcTo(-10, -10, 0, false, true, 30, 0);
    EXPECT_EQ(dump(a), dump(b));
    // arcRel resolves the end point against the current point.
    AggKit c;
    c.moveTo(10, 10);
    // Both calls hit a fallback: a step of (0, 0) ends at the current point and adds nothing, then
    // zero radii give a straight line to (15, 15).
    c.arcRel(5, 5, 0, false, true, 0, 0);
    c.arcRel(0, 0, 0, false, false, 5, 5);
    EXPECT_EQ(dump(c), "M 10 10; L 15 15; ");
}

TEST(Path, EllipseDirectionAndCloseIdempotence) {
    AggKit a;
    a.closePolygon();
    EXPECT_EQ(dump(a), "") << "nothing to close";
    a.addEllipse(0, 0, 10, 5, Direction::CCW);
    std::vector<Entry> ccw = entries(a);
    // A move, four cubic segments of three entries each and the close: 1 + 12 + 1.
    ASSERT_EQ(ccw.size(), 14u);
    EXPECT_EQ(ccw[0].cmd, unsigned(agg::path_cmd_move_to));
    EXPECT_EQ(ccw[0].x, 10);
    EXPECT_EQ(ccw[0].y, 0);
    EXPECT_GT(ccw[1].y, 0) << "counter-clockwise runs towards +y";
    EXPECT_TRUE(agg::is_end_poly(ccw[13].cmd) && agg::is_closed(ccw[13].cmd));
    a.closePolygon();
    EXPECT_EQ(entries(a).size(), 14u) << "a second close adds nothing";
    // Numbers that are no named direction turn towards -y. The move to (1, 1) stays in front,
    // since addEllipse appends to the path where the ellipse shape starts it afresh; that makes 15
    // entries.
    for (int dir : {0, 7, -1}) {
        AggKit b;
        b.moveTo(1, 1);
        b.addEllipse(0, 0, 10, 5, Direction(dir));
        std::vector<Entry> e = entries(b);
        ASSERT_EQ(e.size(), 15u) << dir;
        EXPECT_EQ(e[1].cmd, unsigned(agg::path_cmd_move_to)) << "a new subpath";
        EXPECT_LT(e[2].y, 0) << "dir " << dir << " runs towards -y";
    }
}

// Geometry - shapes
// ----------------------------------------------------------------------------

TEST(Shapes, Outlines) {
    AggKit a;
    a.moveTo(99, 99);
    // A shape starts the path afresh, so the move to (99, 99) is gone, and the corners are used in
    // the order given, without sorting.
    a.rectangle(10, 10, 0, 0);
    EXPECT_EQ(dump(a), "M 10 10; L 0 10; L 0 0; L 10 0; E+ 0 0; ");
    a.line(1, 2, 3, 4);
    EXPECT_EQ(dump(a), "M 1 2; L 3 4; ");
    a.triangle(0, 0, 1, 0, 0, 1);
    EXPECT_EQ(dump(a), "M 0 0; L 1 0; L 0 1; E+ 0 0; ");
    a.curve(0, 0, 50, 100, 100, 0);
    EXPECT_EQ(dump(a), "M 0 0; C3 50 100; C3 100 0; ");
    a.curve(0, 0, 1, 1, 2, 1, 3, 0);
    EXPECT_EQ(dump(a), "M 0 0; C4 1 1; C4 2 1; C4 3 0; ");
    const double xy[] = {0, 0, 10, 0, 10, 10, 5};
    a.polygon(xy, 7);
    EXPECT_EQ(dump(a), "M 0 0; L 10 0; L 10 10; E+ 0 0; ") << "odd last number ignored";
    a.polygon(nullptr, 0);
    EXPECT_EQ(dump(a), "E+ 0 0; ");
    a.polyline(xy, 6);
    EXPECT_EQ(dump(a), "M 0 0; L 10 0; L 10 10; ");
    a.ellipse(5, 5, 2, 1);
    EXPECT_EQ(entries(a).size(), 14u);
    a.arc(0, 0, 10, 10, 0, 3.14159);
    std::vector<Entry> e = entries(a);
    EXPECT_EQ(e.size(), 7u) << "half circle: two cubic segments, not closed";
    a.arc(0, 0, 10, 10, 1, 1e-12);
    EXPECT_EQ(entries(a).size(), 2u) << "tiny sweep: one straight segment";
}

/// Whether two paths hold the same commands and the same coordinates, bit
/// for bit (any NaN equal to any NaN); else the first difference.
template <class Path>
::testing::AssertionResult samePath(const Path& got, const agg::path_storage& want) {
    // The counts come first, so that one index is valid in both paths below.
    if (got.total_vertices() != want.total_vertices())
        return ::testing::AssertionFailure() << got.total_vertices() << " vertices, not " << want.total_vertices();
    auto same = [](double a, double b) {
        // NaN never equals itself, so it is handled apart. The bytes are compared because == would
        // take 0.0 and -0.0 for equal.
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    for (unsigned i = 0; i < got.total_vertices(); ++i) {
        double gx, gy, wx, wy;
        unsigned gc = got.vertex(i, &gx, &gy), wc = want.vertex(i, &wx, &wy);
        if (gc != wc || !same(gx, wx) || !same(gy, wy))
            return ::testing::AssertionFailure() << "vertex " << i << ": " << gc << " " << gx << " " << gy
                                                 << ", AGG's " << wc << " " << wx << " " << wy;
    }
    return ::testing::AssertionSuccess();
}

// line, triangle, rectangle and ellipse build their figures themselves (the
// ellipse from terms taken once from AGG's arc, the same figure drawn again by
// rewriting coordinates only): whatever the path held before and whatever the
// numbers, the path is the one AGG's own calls build.
TEST(Shapes, FiguresAreAggsWhateverThePathHeld) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const double special[] = {0.0, -0.0, 1.0, -1.0, 0.5, 3.0, -7.25, 1e-310, -1e-310, 1e300, -1e300, inf, -inf, nan};
    std::mt19937 rng(20261224);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    // Each index divisible by 3 gives a special number. The six arguments use round + i, so two of
    // them are special and their places shift: arguments 0 and 3 in round 0, 2 and 5 in round 1, 1
    // and 4 in round 2.
    auto number = [&](unsigned i) { return i % 3 == 0 ? special[rng() % std::size(special)] : wide(rng); };
    // What the path holds before the shape: nothing, each shape itself, and
    // paths of the same commands made by path commands or left open.
    const std::function<void(AggKit&)> before[] = {
        [](AggKit& a) { a.resetPath(); },
        [](AggKit& a) { a.line(1, 2, 3, 4); },
        [](AggKit& a) { a.triangle(1, 2, 3, 4, 5, 6); },
        [](AggKit& a) { a.rectangle(1, 2, 3, 4); },
        [](AggKit& a) { a.ellipse(1, 2, 3, 4); },
        [](AggKit& a) { a.resetPath(); a.moveTo(9, 9); a.lineTo(8, 8); a.lineTo(7, 7); a.lineTo(6, 6); a.closePolygon(); },
        [](AggKit& a) { a.resetPath(); a.moveTo(9, 9); a.lineTo(8, 8); a.lineTo(7, 7); a.lineTo(6, 6); a.lineTo(5, 5); },
        [](AggKit& a) { a.ellipse(1, 2, 3, 4); a.lineRel(1, 1); },
        [](AggKit& a) { a.resetPath(); a.moveTo(1, 1); a.addEllipse(0, 0, 5, 5, Direction::CW); },
    };
    // Each shape, and the path AGG's own calls build for it from numbers v.
    using V = const double*;
    auto polygon = [](agg::path_storage& p, std::initializer_list<std::pair<double, double>> points, bool closed) {
        bool first = true;
        for (auto [x, y] : points) {
            if (first) p.move_to(x, y);
            else p.line_to(x, y);
            first = false;
        }
        if (closed) p.close_polygon();
    };
    struct Shape {
        const char* name;
        std::function<void(AggKit&, V)> draw;
        std::function<void(agg::path_storage&, V)> build;
    };
    const Shape shapes[] = {
        {"line", [](AggKit& a, V v) { a.line(v[0], v[1], v[2], v[3]); },
         [&](agg::path_storage& p, V v) { polygon(p, {{v[0], v[1]}, {v[2], v[3]}}, false); }},
        {"triangle", [](AggKit& a, V v) { a.triangle(v[0], v[1], v[2], v[3], v[4], v[5]); },
         [&](agg::path_storage& p, V v) { polygon(p, {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}}, true); }},
        {"rectangle", [](AggKit& a, V v) { a.rectangle(v[0], v[1], v[2], v[3]); },
         [&](agg::path_storage& p, V v) { polygon(p, {{v[0], v[1]}, {v[2], v[1]}, {v[2], v[3]}, {v[0], v[3]}}, true); }},
        {"ellipse", [](AggKit& a, V v) { a.ellipse(v[0], v[1], v[2], v[3]); },
         [](agg::path_storage& p, V v) {
             // The reference is AGG's arc over a full turn from angle 0, added to an empty path;
             // the close is a separate call because the arc brings none of its own.
             agg::bezier_arc arc(v[0], v[1], v[2], v[3], 0.0, 2.0 * 3.141592653589793);
             p.concat_path(arc);
             p.close_polygon();
         }},
    };
    // 400 rounds, nine earlier states and four shapes make 14,400 comparisons. Kit and reference
    // path are new each time, so the set-up is the only history a shape meets.
    for (unsigned round = 0; round < 400; ++round) {
        double v[6];
        for (unsigned i = 0; i < 6; ++i) v[i] = number(round + i);
        for (const auto& setUp : before) {
            for (const Shape& shape : shapes) {
                AggKit a;
                setUp(a);
                shape.draw(a, v);
                agg::path_storage want;
                shape.build(want, v);
                ASSERT_TRUE(samePath(a.path(), want)) << shape.name << " " << v[0] << " " << v[1] << " " << v[2] << " "
                                                      << v[3] << " " << v[4] << " " << v[5];
            }
        }
    }
}

TEST(Shapes, Star) {
    AggKit a;
    a.star(0, 0, 10, 20, 90, 5);
    std::vector<Entry> e = entries(a);
    // Outer and inner points take turns, 180 / 5 = 36 degrees apart: the first lies at 90 degrees
    // on radius 20, the second at 126 degrees on radius 10. Ten points and the close make 11
    // entries.
    ASSERT_EQ(e.size(), 11u);
    EXPECT_NEAR(e[0].x, 0, 1e-12);
    EXPECT_NEAR(e[0].y, 20, 1e-12);
    EXPECT_NEAR(e[1].x, 10 * std::cos(126 * M_PI / 180), 1e-12);
    EXPECT_NEAR(e[1].y, 10 * std::sin(126 * M_PI / 180), 1e-12);
    EXPECT_TRUE(agg::is_end_poly(e[10].cmd));
    a.star(0, 0, 10, 20, 0, 0);
    EXPECT_EQ(dump(a), "");
    a.star(0, 0, 10, 20, 0, -3);
    EXPECT_EQ(dump(a), "");
}

TEST(Shapes, RoundedRectRadii) {
    AggKit a;
    // One radius too large for the height: all radii shrink by one factor.
    a.roundedRect(0, 0, 100, 20, 50);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const Entry& e : entries(a)) {
        if (!agg::is_vertex(e.cmd)) continue;
        minX = std::fmin(minX, e.x), maxX = std::fmax(maxX, e.x);
        minY = std::fmin(minY, e.y), maxY = std::fmax(maxY, e.y);
    }
    EXPECT_NEAR(minX, 0, 1e-9);
    EXPECT_NEAR(maxX, 100, 1e-9);
    EXPECT_NEAR(minY, 0, 1e-9);
    EXPECT_NEAR(maxY, 20, 1e-9);
    std::vector<Entry> e = entries(a);
    EXPECT_EQ(e[0].cmd, unsigned(agg::path_cmd_move_to));
    EXPECT_NEAR(e[0].x, 0, 1e-9) << "first corner arc starts at angle pi";
    EXPECT_NEAR(e[0].y, 10, 1e-9) << "radius 50 became 10";
    EXPECT_TRUE(agg::is_end_poly(e.back().cmd) && agg::is_closed(e.back().cmd));
    // Elliptical corners that fit the width but not the height are reduced
    // so that the two corners of each side meet at most.
    a.roundedRect(0, 0, 100, 20, 5, 40);
    e = entries(a);
    EXPECT_NEAR(e[0].y, 10, 1e-9) << "vertical radius 40 became 10";
    // Bottom and top radii: corners at y = 0 use 5, those at y = 100 use 20.
    a.roundedRect(0, 100, 100, 0, 5, 5, 20, 20);
    e = entries(a);
    EXPECT_NEAR(e[0].x, 0, 1e-9);
    EXPECT_NEAR(e[0].y, 5, 1e-9);
    bool sawTop = false;
    for (const Entry& v : e)
        if (agg::is_vertex(v.cmd) && std::fabs(v.y - 100) < 1e-9 && std::fabs(v.x - 80) < 1e-9) sawTop = true;
    EXPECT_TRUE(sawTop) << "the top-right corner arc ends at x = 100 - 20";
}

// Geometry - hostile input
// ----------------------------------------------------------------------------

TEST(Geometry, HostileInputStaysBounded) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::uint8_t> mem(16 * 16 * 4);
    AggKit a;
    a.attach(mem.data(), 16, 16, 64);
    a.star(8, 8, 4, 8, 0, INT_MAX);
    // Two points per ray and one close; the cap keeps the path bounded however many rays are asked
    // for.
    EXPECT_EQ(a.path().total_vertices(), 2u * AggKit::kMaxStarRays + 1) << "rays capped";
    for (double v : {nan, inf, -inf, 1e300}) {
        a.roundedRect(0, 0, v, v, v);
        EXPECT_LT(a.path().total_vertices(), 40000u) << v;
        a.roundedRect(0, 0, 1e16, 1e16, 1e15);
        EXPECT_LT(a.path().total_vertices(), 40000u);
        a.ellipse(v, 0, v, v);
        EXPECT_EQ(a.path().total_vertices(), 14u) << v;
        a.arc(0, 0, 5, 5, v, v);
        // At most a full turn: one move and four cubic segments, 1 + 4 * 3 = 13.
        EXPECT_LE(a.path().total_vertices(), 13u) << v;
        a.resetPath();
        a.moveTo(0, 0);
        a.arcTo(v, v, v, true, true, 5, 5);
        a.arcTo(5, 5, 0, true, false, v, v);
        a.addEllipse(0, 0, v, 1, Direction::CW);
        // One entry for the move, at most 12 for each arc and 14 for the ellipse come to 39.
        EXPECT_LT(a.path().total_vertices(), 40u) << v;
        // From here to inBox nothing is expected of the results; the calls only have to return
        // with such numbers in the matrix.
        a.viewport(v, 0, 1, 1, 0, 0, v, 1, ViewportOption::XMidYMid);
        a.scale(v, v);
        a.rotate(v);
        a.inBox(v, v);
        // Without the reset the next value would start under the infinite or NaN matrix this one
        // left behind.
        a.resetTransformations();
    }
}
