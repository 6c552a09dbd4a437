// Fills whose edges all run along pixel boundaries: the scanlines the
// rectilinear coverage gives are the rasterizer's, span for span and cover
// for cover (L, U and frame shapes, overlapping and coincident contours,
// spikes, open contours, edges beyond the clip box, random ones); only such
// paths qualify; and through the engine every blend mode, paint, coverage
// table, clip box, clip path and target layout gives the reference pipeline's
// bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "agg_path_storage.h"
#include "agg_scanline_u.h"

#include "engine/AggKit.h"
#include "engine/raster/Rasterizer.h"
#include "engine/raster/Rectilinear.h"

namespace {

using vellum::AggKit;
using vellum::Color;
using vellum::Rasterizer;
using vellum::fast::Rectilinear;

// The coordinate bound given to Rectilinear::build. The tests place it between 2000000, which the
// "far" shape uses and which must qualify, and 3e6, which must be refused.
constexpr double kLimit = vellum::kRasterLimit;

/// Calls f(op, x, y) for each command of a path written as
/// "M x y L x y ... Z" (Z closes, E ends a polygon without closing it).
template <class F>
void readPath(const std::string& text, F f) {
    // Tokens are separated by white space, so letters and numbers need spaces between them. An
    // empty text makes no calls at all.
    std::istringstream in(text);
    std::string op;
    while (in >> op) {
        double x = 0, y = 0;
        // Only M and L are followed by numbers; Z and E reach f with x and y at 0.
        if (op == "M" || op == "L") in >> x >> y;
        f(op[0], x, y);
    }
}

// Keeps E apart from Z: end_poly sets the close flag by default, and passing the bare command
// leaves it out, so the contour ends open.
agg::path_storage pathOf(const std::string& text) {
    agg::path_storage p;
    readPath(text, [&p](char op, double x, double y) {
        if (op == 'M') p.move_to(x, y);
        else if (op == 'L') p.line_to(x, y);
        else if (op == 'Z') p.close_polygon();
        else if (op == 'E') p.end_poly(agg::path_cmd_end_poly);
    });
    return p;
}

/// Every scanline of a coverage source as text: "y: x+len(covers) ...".
template <class Source>
std::string scanlines(Source& src) {
    std::ostringstream out;
    // The unpacked scanline keeps one cover per pixel, so each can be printed, and its 32-bit form
    // keeps wide coordinates whole.
    agg::scanline32_u8 sl;
    // A source with nothing to sweep gives an empty string, so two empty results compare equal.
    if (!src.rewind_scanlines()) return out.str();
    // The x range is known once rewinding has succeeded, and the scanline must be sized to it
    // before the first sweep.
    sl.reset(src.min_x(), src.max_x());
    while (src.sweep_scanline(sl)) {
        out << sl.y() << ":";
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n; --n, ++span) {
            // Start and length are part of the text, so the same covers split into different spans
            // count as a difference.
            out << " " << span->x << "+" << span->len << "(";
            for (int i = 0; i < span->len; ++i) out << (i ? "," : "") << int(span->covers[i]);
            out << ")";
        }
        out << "\n";
    }
    return out.str();
}

// The clip box is x1, y1, x2, y2 in whole pixels; alpha and gamma feed Curve.
struct Setting {
    double clip[4];
    bool evenOdd;
    double alpha, gamma;
};

/// The coverage table the engine builds from master alpha and gamma.
struct Curve {
    double alpha, gamma;
    double operator()(double x) const {
        double y = alpha * std::pow(x, gamma);
        // Written as !(y > 0.0) so that NaN also becomes 0; above 1 the value is cut to 1. With
        // alpha 0.6 and gamma 2.2, x = 0.5 gives about 0.6 * 0.218 = 0.13.
        return !(y > 0.0) ? 0.0 : (y > 1.0 ? 1.0 : y);
    }
};

/// Compares the two sources' scanlines for one path; false (with a
/// failure) when they differ or the path does not qualify.
bool sameScanlines(const std::string& what, agg::path_storage& path, const Setting& s) {
    Rasterizer ras;
    // The clip box has to come before the path, because setting it drops whatever path the
    // rasterizer already holds.
    ras.clip_box(s.clip[0], s.clip[1], s.clip[2], s.clip[3]);
    ras.filling_rule(s.evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
    ras.gamma(Curve{s.alpha, s.gamma});
    ras.add_path(path);
    Rectilinear rect;
    // Edges on pixel boundaries cover a pixel wholly or not at all, so one cover value is enough:
    // what the rasterizer's own table makes of 255. The cell limit is also the rasterizer's, so
    // both sources work under the same bound.
    bool built = rect.build(path, kLimit, s.clip[0], s.clip[1], s.clip[2], s.clip[3], s.evenOdd,
                            ras.apply_gamma(255), Rasterizer::kCellLimit);
    EXPECT_TRUE(built) << what;
    // An unbuilt object has no scanlines to compare, so the failure above is reported alone and
    // the caller goes on with its next path.
    if (!built) return false;
    std::string want = scanlines(ras), got = scanlines(rect);
    EXPECT_EQ(want, got) << what;
    return want == got;
}

// Besides the full box these hold one cut into the shapes, one reaching below zero, a single
// pixel, a single column and a single row. The last has alpha 0, so even covered pixels get cover
// 0.
const Setting kSettings[] = {
    {{0, 0, 40, 30}, false, 1.0, 1.0},   {{0, 0, 40, 30}, true, 1.0, 1.0},   {{5, 4, 22, 19}, false, 1.0, 1.0},
    {{5, 4, 22, 19}, true, 0.6, 2.2},    {{-9, -7, 9, 7}, false, 0.5, 1.0},  {{0, 0, 1, 1}, true, 1.0, 0.4},
    {{11, 0, 12, 30}, false, 1.0, 1.0},  {{0, 13, 40, 14}, true, 1.0, 1.0}, {{0, 0, 40, 30}, false, 0.0, 1.0},
};

/// Shapes by name: L, U, frames in both orientations, overlaps, spikes,
/// contours the rasterizer closes itself, edges far beyond the clip box.
const char* const kShapes[][2] = {
    {"L", "M 2 2 L 12 2 L 12 6 L 6 6 L 6 16 L 2 16 Z"},
    {"L reversed", "M 2 2 L 2 16 L 6 16 L 6 6 L 12 6 L 12 2 Z"},
    {"U", "M 2 2 L 6 2 L 6 12 L 14 12 L 14 2 L 18 2 L 18 18 L 2 18 Z"},
    {"frame, inner the same way", "M 3 3 L 30 3 L 30 25 L 3 25 Z M 8 7 L 20 7 L 20 15 L 8 15 Z"},
    {"frame, inner the other way", "M 3 3 L 30 3 L 30 25 L 3 25 Z M 8 7 L 8 15 L 20 15 L 20 7 Z"},
    {"frame as one contour", "M 3 3 L 30 3 L 30 25 L 3 25 L 3 7 L 8 7 L 8 15 L 20 15 L 20 7 L 3 7 Z"},
    {"overlapping", "M 2 2 L 20 2 L 20 12 L 2 12 Z M 10 6 L 30 6 L 30 20 L 10 20 Z M 14 0 L 16 0 L 16 28 L 14 28 Z"},
    {"coincident three times", "M 4 4 L 14 4 L 14 9 L 4 9 Z M 4 4 L 14 4 L 14 9 L 4 9 Z M 14 9 L 4 9 L 4 4 L 14 4 Z"},
    {"side by side", "M 2 2 L 8 2 L 8 9 L 2 9 Z M 8 2 L 15 2 L 15 9 L 8 9 Z M 15 9 L 22 9 L 22 2 L 15 2 Z"},
    {"spike out, right", "M 2 2 L 10 2 L 10 6 L 25 6 L 10 6 L 10 12 L 2 12 Z"},
    {"spike out, up", "M 2 8 L 6 8 L 6 1 L 6 8 L 12 8 L 12 14 L 2 14 Z"},
    {"spike out, down", "M 2 2 L 12 2 L 12 8 L 7 8 L 7 20 L 7 8 L 2 8 Z"},
    {"spike in", "M 2 2 L 16 2 L 16 16 L 9 16 L 9 5 L 9 16 L 2 16 Z"},
    {"zero area", "M 5 5 L 15 5 L 5 5 Z M 7 2 L 7 20 L 7 2 Z"},
    {"open, closed by the rasterizer", "M 2 2 L 12 2 L 12 10 L 2 10"},
    {"ended without a close", "M 2 2 L 12 2 L 12 10 L 2 10 E M 20 4 L 26 4 L 26 9 L 20 9 E"},
    {"line-to first: from the origin", "L 0 10 L 10 10 L 10 0"},
    {"line-to after a close", "M 4 4 L 12 4 L 12 12 L 4 12 Z L 4 20 L 16 20 L 16 4"},
    {"beyond every side", "M -50 -40 L 90 -40 L 90 70 L -50 70 Z M -20 10 L 60 10 L 60 12 L -20 12 Z"},
    {"negative", "M -8 -6 L 3 -6 L 3 -1 L -3 -1 L -3 4 L -8 4 Z"},
    {"far", "M -2000000 -2000000 L 2000000 -2000000 L 2000000 5 L -2000000 5 Z"},
    {"on the clip box edges", "M 5 4 L 22 4 L 22 19 L 5 19 Z M 11 13 L 12 13 L 12 14 L 11 14 Z"},
    {"one pixel", "M 0 0 L 1 0 L 1 1 L 0 1 Z"},
    {"empty", ""},
};

}  // namespace

TEST(Rectilinear, ScanlinesOfShapesAreTheRasterizers) {
    for (const auto& shape : kShapes)
        for (std::size_t s = 0; s < std::size(kSettings); ++s) {
            // Built afresh for each setting, so no reading position is carried over from the
            // comparison before.
            agg::path_storage p = pathOf(shape[1]);
            sameScanlines(std::string(shape[0]) + ", setting " + std::to_string(s), p, kSettings[s]);
        }
}

TEST(Rectilinear, ScanlinesOfRandomPolygonsAreTheRasterizers) {
    // Random walks of alternately horizontal and vertical steps, one to
    // four contours, over and beyond the clip box.
    std::uint32_t seed = 12345;
    // Both ends are included: rnd(1, 4) gives 1 to 4. The low 8 bits are dropped because in such a
    // generator they repeat after short periods. The fixed seed makes a failing "random 17" the
    // same path in every run.
    auto rnd = [&seed](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + int((seed >> 8) % unsigned(hi - lo + 1));
    };
    for (int n = 0; n < 400; ++n) {
        agg::path_storage p;
        std::ostringstream text;
        int contours = rnd(1, 4);
        for (int c = 0; c < contours; ++c) {
            // Coordinates reach from -6 to 45 and 35, past each side of the 40 x 30 box that
            // several settings use.
            int x0 = rnd(-6, 45), y0 = rnd(-6, 35), x = x0, y = y0;
            p.move_to(x, y);
            // An even count, so the walk ends on a vertical step and the next edge may be
            // horizontal.
            int steps = 2 * rnd(1, 6);
            for (int i = 0; i < steps; ++i) {
                if (i % 2 == 0) x = rnd(-6, 45);
                else y = rnd(-6, 35);
                p.line_to(x, y);
            }
            // Returns to the starting column, which leaves a vertical closing edge. A walk from
            // (3, 4) that ends at (10, 20) goes on to (3, 20) and closes along x = 3. Without this
            // line the closing edge would usually be diagonal and the path would not qualify.
            p.line_to(x0, y);
            // A contour without an explicit close is closed by the rasterizer itself, and build
            // has to treat it the same way.
            if (rnd(0, 1)) p.close_polygon();
        }
        // The settings take turns: with nine of them, polygon 10 gets setting 1.
        sameScanlines("random " + std::to_string(n), p, kSettings[n % std::size(kSettings)]);
    }
}

TEST(Rectilinear, OnlyPathsAlongPixelBoundariesQualify) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // clipX1 is the left side of a box ending at x = 40, so 40 makes it empty. The two limits
    // stand on either side of the cells needed: the rectangle has two vertical edges over the five
    // rows from y = 2 to 7, 10 cells in all, so 10 is enough and 9 is not.
    struct Case {
        const char* name;
        std::vector<double> xy;  // a closed polygon
        double clipX1;
        std::size_t cells;
        bool qualifies;
    } cases[] = {
        {"rectilinear", {2, 2, 9, 2, 9, 7, 2, 7}, 0, Rasterizer::kCellLimit, true},
        {"a diagonal edge", {2, 2, 9, 2, 9, 7}, 0, Rasterizer::kCellLimit, false},
        {"a diagonal closing edge", {2, 2, 9, 2, 9, 7, 3, 7}, 0, Rasterizer::kCellLimit, false},
        {"a vertex off the pixel corners", {2, 2, 9.5, 2, 9.5, 7, 2, 7}, 0, Rasterizer::kCellLimit, false},
        {"NaN", {2, 2, nan, 2, nan, 7, 2, 7}, 0, Rasterizer::kCellLimit, false},
        {"infinity", {2, 2, inf, 2, inf, 7, 2, 7}, 0, Rasterizer::kCellLimit, false},
        {"beyond the rasterizer's range", {2, 2, 3e6, 2, 3e6, 7, 2, 7}, 0, Rasterizer::kCellLimit, false},
        {"a clip box off the pixel corners", {2, 2, 9, 2, 9, 7, 2, 7}, 0.5, Rasterizer::kCellLimit, false},
        {"an empty clip box", {2, 2, 9, 2, 9, 7, 2, 7}, 40, Rasterizer::kCellLimit, false},
        {"more cells than the rasterizer holds", {2, 2, 9, 2, 9, 7, 2, 7}, 0, 9, false},
        {"as many as it holds", {2, 2, 9, 2, 9, 7, 2, 7}, 0, 10, true},
    };
    for (const Case& c : cases) {
        agg::path_storage p;
        for (std::size_t i = 0; i < c.xy.size(); i += 2) {
            if (i == 0) p.move_to(c.xy[i], c.xy[i + 1]);
            else p.line_to(c.xy[i], c.xy[i + 1]);
        }
        // The closing edge counts too: in one case only the edge from (3, 7) back to (2, 2) is
        // diagonal.
        p.close_polygon();
        Rectilinear rect;
        EXPECT_EQ(c.qualifies, rect.build(p, kLimit, c.clipX1, 0, 40, 30, false, 255, c.cells)) << c.name;
        // valid() has to agree with what build returned, for refused paths as well.
        EXPECT_EQ(c.qualifies, rect.valid()) << c.name;
    }
}

namespace {

/// The engine's drawing of `draw` on a w x h target (rows bottom-up when
/// `flipped`), on the fast or the reference pipeline: the whole buffer.
std::vector<std::uint8_t> render(bool fast, unsigned w, unsigned h, bool flipped,
                                 const std::function<void(AggKit&)>& draw) {
    // Each row has 8 spare bytes. The whole buffer is compared, so a pipeline that writes past the
    // end of a row shows up unless the other does exactly the same.
    std::size_t stride = 4 * std::size_t(w) + 8;
    std::vector<std::uint8_t> px(stride * h);
    // A varied backdrop gives the blend modes different destination bytes to work on. Byte 100 is
    // 1300 + 1 = 1301, which wraps to 21.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 13 + i / 97);
    {
        AggKit a;
        a.setPipeline(fast ? vellum::Pipeline::Fast : vellum::Pipeline::Reference);
        // The pointer is the start of the memory in both layouts; the sign of the stride alone
        // says that the rows run bottom-up.
        a.attach(px.data(), w, h, flipped ? -int(stride) : int(stride));
        draw(a);
    }
    return px;
}

void expectSame(const std::string& what, unsigned w, unsigned h, bool flipped,
                const std::function<void(AggKit&)>& draw) {
    // The callback runs twice, each time on a new engine and an identical backdrop, so it must set
    // up all the state it relies on and must not keep any between runs.
    std::vector<std::uint8_t> f = render(true, w, h, flipped, draw), r = render(false, w, h, flipped, draw);
    for (std::size_t i = 0; i < f.size(); ++i)
        if (f[i] != r[i]) {
            // Only the first difference is reported. For a width of 37 the stride is 156, so byte
            // 320 is row 2, pixel 2.
            ADD_FAILURE() << what << ": byte " << i << " fast " << int(f[i]) << " reference " << int(r[i]);
            return;
        }
}

/// Draws every shape of kShapes as the current path, filled.
void drawShapes(AggKit& a) {
    for (const auto& shape : kShapes) {
        // Each shape starts from an empty path, which also matters for the shapes that begin with
        // a line-to.
        a.resetPath();
        // Here E closes the contour just as Z does, unlike in pathOf.
        readPath(shape[1], [&a](char op, double x, double y) {
            if (op == 'M') a.moveTo(x, y);
            else if (op == 'L') a.lineTo(x, y);
            else a.closePolygon();
        });
        a.drawPath(vellum::DrawPathFlag::FillOnly);
    }
}

// One opaque and one translucent colour, so the alpha of the gradients varies along with their
// colour.
const Color kA{250, 20, 90, 255}, kB{10, 200, 240, 70};

}  // namespace

TEST(Rectilinear, EveryBlendModeAndPaintGivesTheReferenceBytes) {
    for (int mode = 0; mode <= 24; ++mode)
        for (int paint = 0; paint < 4; ++paint)
            for (bool evenOdd : {false, true}) {
                std::string what = "mode " + std::to_string(mode) + " paint " + std::to_string(paint) +
                                   (evenOdd ? " even-odd" : " non-zero");
                expectSame(what, 37, 29, false, [&](AggKit& a) {
                    a.setBlendMode(vellum::BlendMode(mode));
                    a.setFillEvenOdd(evenOdd);
                    // Paint 0 is opaque and paint 1 translucent; 2 and 3 are a linear and a radial
                    // gradient.
                    a.setFillColor(paint == 0 ? Color{40, 160, 90, 255} : Color{200, 60, 20, 150});
                    if (paint == 2) a.fillLinearGradient(0, 0, 30, 20, kA, kB);
                    if (paint == 3) a.fillRadialGradient(18, 14, 15, kB, kA);
                    drawShapes(a);
                    // Shapes through the engine's own commands, scaled and
                    // moved by whole pixels, filled and stroked.
                    a.translate(3, -2);
                    // Whole factors and offsets keep whole coordinates whole in whichever order
                    // they combine, so the vertices stay on pixel corners.
                    a.scale(2, 1);
                    a.setLineColor(Color{0, 0, 0, 200});
                    // A U as x, y pairs, with a notch from x = 5 to 9 that reaches down to y = 9.
                    const double u[] = {1, 2, 5, 2, 5, 9, 9, 9, 9, 2, 13, 2, 13, 14, 1, 14};
                    a.polygon(u, 16);
                    a.rectangle(4, 20, 11, 26);
                });
            }
}

TEST(Rectilinear, CoverageTablesClipBoxesClipPathsAndTargetsGiveTheReferenceBytes) {
    // Single-pixel, single-column and single-row targets are included. On the smallest, clip box 1
    // lies wholly outside, and the two pipelines must still leave equal bytes.
    struct Target {
        unsigned w, h;
        bool flipped;
    } targets[] = {{37, 29, false}, {37, 29, true}, {1, 1, false}, {1, 1, true}, {1, 30, false}, {45, 1, true}};
    for (const Target& t : targets)
        for (int style = 0; style < 7; ++style)
            for (int clip = 0; clip < 4; ++clip) {
                std::string what = std::to_string(t.w) + "x" + std::to_string(t.h) + (t.flipped ? " flipped" : "") +
                                   " style " + std::to_string(style) + " clip " + std::to_string(clip);
                expectSame(what, t.w, t.h, t.flipped, [&](AggKit& a) {
                    if (clip == 1) a.setClipBox(5, 4, 22, 19);
                    if (clip == 2) a.setClipBox(-30, -30, 500, 500);
                    if (clip == 3) a.setClipBox(5.5, 4, 22, 19.25);
                    // Rectilinear::build refuses a box off the pixel corners, so this checks that
                    // the fast pipeline matches the reference for such a box too.
                    if (style == 1) a.setMasterAlpha(0.45);
                    if (style == 2) a.setAntiAliasGamma(2.2);
                    // Any number to the power 0 is 1, pow(0, 0) included, so zero coverage maps to
                    // full coverage.
                    if (style == 3) a.setAntiAliasGamma(0.0);  // uncovered pixels get coverage too
                    if (style == 4) a.setMasterAlpha(0.0);
                    if (style == 5) {
                        a.resetPath();
                        a.addEllipse(18, 14, 14, 10, vellum::Direction::CCW);
                        // The rim of the ellipse gives partial coverage, so the clip is more than
                        // a matter of in or out. drawShapes resets the path first, so the ellipse
                        // itself is not filled.
                        a.clipToPath();
                    }
                    if (style == 6) a.fillLinearGradient(0, 0, 30, 20, kA, kB);
                    a.setFillColor(Color{30, 90, 200, 170});
                    drawShapes(a);
                });
            }
}
