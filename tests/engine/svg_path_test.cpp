// SVG path data and path geometry: the steps each command makes, the
// refusals with their offsets, and bounds, hit tests and lengths against
// computed values.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/path/SvgPath.h"

namespace {

using vellum::PathStep;

// Feeds path strings to the parser and checks what comes out. Good data goes through parse, and
// its steps are compared as text or handed to the bounds, length and hit-test functions, whose
// answers are held against values worked out by hand. Bad data goes to the parser directly, since
// parse reports a refusal as a test failure.
std::vector<PathStep> parse(const char* d) {
    std::vector<PathStep> out;
    vellum::SvgPathError e;
    EXPECT_TRUE(vellum::parseSvgPath(d, std::strlen(d), out, e)) << d << " at " << e.offset;
    return out;
}

/// The steps as text: kind letter and end point (control points of curves too).
std::string text(const std::vector<PathStep>& p) {
    std::string s;
    // The longest step, a cubic, has six %g numbers of at most 13 characters each, so it fits. %g
    // keeps six significant digits, which hides tiny rounding differences.
    char b[160];
    for (const PathStep& q : p) {
        switch (q.kind) {
            case PathStep::Move: std::snprintf(b, sizeof b, "M%g,%g ", q.x, q.y); break;
            case PathStep::Line: std::snprintf(b, sizeof b, "L%g,%g ", q.x, q.y); break;
            case PathStep::Quad: std::snprintf(b, sizeof b, "Q%g,%g,%g,%g ", q.x1, q.y1, q.x, q.y); break;
            case PathStep::Cubic:
                std::snprintf(b, sizeof b, "C%g,%g,%g,%g,%g,%g ", q.x1, q.y1, q.x2, q.y2, q.x, q.y);
                break;
            default: std::snprintf(b, sizeof b, "Z "); break;
        }
        s += b;
    }
    return s;
}

TEST(SvgPath, EveryCommandAbsoluteAndRelative) {
    // S mirrors the last control point (3,4) about the end point (5,6), giving (7,8); T turns
    // (1,2) about (3,4) into (5,6). With no curve before them, both use the current point. In
    // "-1.5.5e1-2 3" a second decimal point or a sign starts a new number: -1.5, 5, -2, 3, and the
    // second pair becomes a line.
    struct Case {
        const char* data;
        const char* steps;
    } cases[] = {
        {"M 1 2 L 3 4", "M1,2 L3,4 "},
        {"m 1 2 l 3 4", "M1,2 L4,6 "},
        {"M1 2 3 4 5 6", "M1,2 L3,4 L5,6 "},
        {"m1 2 3 4", "M1,2 L4,6 "},
        {"M 0 0 H 5 V 7 h -1 v -2", "M0,0 L5,0 L5,7 L4,7 L4,5 "},
        {"M0,0C1,2,3,4,5,6S9,10,11,12", "M0,0 C1,2,3,4,5,6 C7,8,9,10,11,12 "},
        {"M0 0c1 2 3 4 5 6s4 4 6 6", "M0,0 C1,2,3,4,5,6 C7,8,9,10,11,12 "},
        {"M0 0 S 3 4 5 6", "M0,0 C0,0,3,4,5,6 "},
        {"M0 0 Q 1 2 3 4 T 9 9", "M0,0 Q1,2,3,4 Q5,6,9,9 "},
        {"M0 0 q 1 2 3 4 t 6 5", "M0,0 Q1,2,3,4 Q5,6,9,9 "},
        {"M0 0 T 4 4", "M0,0 Q0,0,4,4 "},
        {"M 1 1 L 5 1 Z L 2 2", "M1,1 L5,1 Z M1,1 L2,2 "},
        {"M 1 1 L 5 1 z m 1 1", "M1,1 L5,1 Z M2,2 "},
        {"M0 0 A 0 5 0 0 1 4 4", "M0,0 L4,4 "},
        {"M0 0 A 5 5 0 0 1 0 0", "M0,0 "},
        {"M-1.5.5e1-2 3", "M-1.5,5 L-2,3 "},
        {"  ", ""},
        {"L 3 4", "M0,0 L3,4 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(parse(c.data)), c.steps) << c.data;
    }
}

TEST(SvgPath, ArcsBecomeCurvesEndingAtTheEndPoint) {
    // The chord of 20 is the full diameter, so the large-arc flag makes no difference and the
    // sweep flag alone picks the side.
    std::vector<PathStep> p = parse("M 0 0 A 10 10 0 0 1 20 0");
    ASSERT_GE(p.size(), 2u);
    for (std::size_t i = 1; i < p.size(); ++i) EXPECT_EQ(p[i].kind, PathStep::Cubic);
    // Compared exactly: the last curve must carry the end point as given, not one recomputed with
    // rounding.
    EXPECT_EQ(p.back().x, 20.0);
    EXPECT_EQ(p.back().y, 0.0);
    // Half a circle of radius 10 above the chord (sweep 1 in a y-down world goes through y < 0).
    double b[4];
    ASSERT_TRUE(vellum::pathBounds(p, 0, b));
    EXPECT_NEAR(b[1], -10.0, 0.01);
    EXPECT_NEAR(vellum::pathLength(p), 10 * 3.141592653589793, 0.01);
}

// Offsets count bytes from 0. Data that ends too soon is refused at its length ("M 0" at 3), a bad
// token at its first byte: the flag 2 at 14, or 1e400, too large for a double, at 2.
TEST(SvgPath, RefusalsSayWhereAndWhat) {
    struct Case {
        const char* data;
        std::size_t offset;
        const char* expected;
    } cases[] = {
        {"X", 0, "command"},     {"M 0", 3, "number"},      {"M 0 0 L", 7, "number"},
        {"1 2", 0, "command"},   {"M 0 0 Z 1 2", 8, "command"}, {"M 0 0 A 1 1 0 2 0 1 1", 14, "flag"},
        {"M 0 0 L 1 e", 10, "number"}, {"M 1e400 0", 2, "number"},
    };
    for (const Case& c : cases) {
        std::vector<PathStep> out;
        vellum::SvgPathError e;
        EXPECT_FALSE(vellum::parseSvgPath(c.data, std::strlen(c.data), out, e)) << c.data;
        EXPECT_EQ(e.offset, c.offset) << c.data;
        EXPECT_STREQ(e.expected, c.expected) << c.data;
    }
}

TEST(SvgPath, HitTestsInsideOutsideAndOnEdges) {
    std::vector<PathStep> tri = parse("M 0 0 L 100 0 L 100 100 Z");
    // Both squares run the same way round, so (15,15) has winding number 2: filled by the non-zero
    // rule, a hole by even-odd.
    std::vector<PathStep> ring = parse("M 0 0 H 30 V 30 H 0 Z M 10 10 H 20 V 20 H 10 Z");
    struct Case {
        const std::vector<PathStep>* path;
        double x, y;
        bool evenOdd;
        double stroke;
        bool inside;
    } cases[] = {
        {&tri, 80, 20, false, 0, true},   {&tri, 20, 80, false, 0, false}, {&tri, 50, 0, false, 0, true},
        {&tri, 100, 50, false, 0, true},  {&tri, 50, 50, false, 0, true},  {&tri, 0, 0, false, 0, true},
        {&tri, -0.01, 0, false, 0, false}, {&tri, 100.01, 50, false, 0, false},
        {&ring, 15, 15, false, 0, true},  {&ring, 15, 15, true, 0, false}, {&ring, 5, 5, true, 0, true},
        {&ring, 31, 15, true, 0, false},
        {&tri, 50, -1, false, 2, true},   {&tri, 50, -1.01, false, 2, false}, {&tri, 50, 20, false, 2, false},
        {&tri, 50, 52, false, 4, true},   {&tri, 50, 53, false, 4, false},
    };
    for (const Case& c : cases) {
        // A stroke of 0 selects the fill test. Otherwise half the width is the limit: for width 4,
        // (50,52) lies 2 / sqrt(2) = 1.41 from the slanted edge and is inside, (50,53) lies 2.12
        // away and is outside.
        bool got = c.stroke > 0 ? vellum::pathStrokeContains(*c.path, c.x, c.y, c.stroke)
                                : vellum::pathFillContains(*c.path, c.x, c.y, c.evenOdd);
        EXPECT_EQ(got, c.inside) << c.x << "," << c.y << " evenodd " << c.evenOdd << " stroke " << c.stroke;
    }
}

TEST(SvgPath, BoundsOfTheStrokeAndEmptyPaths) {
    double b[4];
    // The box grows by half the width on all four sides, past the line's ends too, so x runs from
    // -2 to 12.
    ASSERT_TRUE(vellum::pathBounds(parse("M 0 0 L 10 0"), 4, b));
    EXPECT_NEAR(b[0], -2, 1e-9);
    EXPECT_NEAR(b[1], -2, 1e-9);
    EXPECT_NEAR(b[2], 12, 1e-9);
    EXPECT_NEAR(b[3], 2, 1e-9);
    EXPECT_FALSE(vellum::pathBounds(parse(""), 0, b));
    EXPECT_EQ(vellum::pathLength(parse("")), 0.0);
    // The closing edge counts: 5 out and 5 back.
    EXPECT_NEAR(vellum::pathLength(parse("M 0 0 L 3 4 Z")), 10.0, 1e-9);
}

}  // namespace
