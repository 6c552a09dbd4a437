// Mapped gradients: the gradient value of each form against its geometric
// definition, the spreads against their formulas over a table of values,
// the table index, the focus kept inside the circle, and whole fills of
// each form and spread giving the same bytes on both pipelines and under a
// compositing operation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/AggKit.h"
#include "engine/MappedGradient.h"

namespace {

using vellum::AggKit;
using vellum::Color;
using vellum::GradientForm;
using vellum::GradientSpread;

constexpr double kPi = 3.141592653589793;

AggKit::Paint paintOf(GradientForm form, double d2, double fx = 0, double fy = 0) {
    AggKit::Paint p(Color{0, 0, 0, 255});
    p.kind = vellum::PaintKind::Mapped;
    p.form = form;
    p.d2 = d2;
    p.fx = fx;
    p.fy = fy;
    return p;
}

}  // namespace

TEST(MappedGradient, SpreadsFollowTheirFormulas) {
    for (int i = -4000; i <= 4000; ++i) {
        double t = i / 997.0;
        double pad = vellum::spreadValue(GradientSpread::Pad, t);
        double rep = vellum::spreadValue(GradientSpread::Repeat, t);
        double ref = vellum::spreadValue(GradientSpread::Reflect, t);
        EXPECT_EQ(pad, t) << t;
        EXPECT_NEAR(rep, t - std::floor(t), 1e-12) << t;
        // Reflect: |t| folded into [0, 2], then back from 2.
        double u = std::fmod(std::fabs(t), 2.0);
        EXPECT_NEAR(ref, u > 1.0 ? 2.0 - u : u, 1e-12) << t;
        EXPECT_GE(rep, 0.0);
        EXPECT_LT(rep, 1.0);
        EXPECT_GE(ref, 0.0);
        EXPECT_LE(ref, 1.0);
    }
    EXPECT_EQ(vellum::spreadValue(GradientSpread::Repeat, std::nan("")), 0.0);
}

TEST(MappedGradient, TheIndexIsTheFloorOf256TClamped) {
    for (int i = -300; i <= 600; ++i) {
        double t = i / 256.0 + 1.0 / 512;
        unsigned want = i < 0 ? 0u : i > 255 ? 255u : unsigned(i);
        EXPECT_EQ(vellum::mappedIndex(t), want) << t;
    }
    EXPECT_EQ(vellum::mappedIndex(std::nan("")), 0u);
    EXPECT_EQ(vellum::mappedIndex(HUGE_VAL), 255u);
    EXPECT_EQ(vellum::mappedIndex(-HUGE_VAL), 0u);
}

TEST(MappedGradient, ValuesOfEachFormMatchTheirGeometry) {
    // Linear: the x coordinate over the length.
    AggKit::Paint lin = paintOf(GradientForm::Linear, 40);
    EXPECT_DOUBLE_EQ(vellum::mappedValue(lin, 10, 7), 0.25);
    EXPECT_DOUBLE_EQ(vellum::mappedValue(lin, -40, 3), -1.0);
    // Conic: the part of a turn from the x axis towards the y axis.
    AggKit::Paint con = paintOf(GradientForm::Conic, 1);
    for (int deg = 0; deg < 360; deg += 15) {
        double a = (deg + 0.25) * kPi / 180;
        EXPECT_NEAR(vellum::mappedValue(con, 5 * std::cos(a), 5 * std::sin(a)), (deg + 0.25) / 360.0, 1e-12) << deg;
    }
    // Radial with a focus: 0 at the focus, 1 on the circle in every direction,
    // and the distance over the radius when the focus is the centre.
    AggKit::Paint cen = paintOf(GradientForm::Radial, 20);
    EXPECT_DOUBLE_EQ(vellum::mappedValue(cen, 6, 8), 0.5);
    AggKit::Paint foc = paintOf(GradientForm::Radial, 20, 12, -5);
    EXPECT_EQ(vellum::mappedValue(foc, 12, -5), 0.0);
    for (int deg = 0; deg < 360; deg += 10) {
        double a = deg * kPi / 180;
        EXPECT_NEAR(vellum::mappedValue(foc, 20 * std::cos(a), 20 * std::sin(a)), 1.0, 1e-9) << deg;
        // Half way from the focus to the circle along the ray.
        double mx = (12 + 20 * std::cos(a)) / 2, my = (-5 + 20 * std::sin(a)) / 2;
        EXPECT_NEAR(vellum::mappedValue(foc, mx, my), 0.5, 1e-9) << deg;
    }
}

namespace {

/// Fills a 48 x 40 target with a mapped gradient of `form` and `spread`.
std::vector<std::uint8_t> fill(vellum::Pipeline pipe, GradientForm form, GradientSpread spread, bool comp) {
    AggKit a;
    a.setPipeline(pipe);
    std::vector<std::uint8_t> px(48 * 40 * 4, 0);
    a.attach(px.data(), 48, 40, 48 * 4);
    a.clear(Color{255, 255, 255, 255});
    Color table[256];
    for (int i = 0; i < 256; ++i) table[i] = Color{std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2), 255};
    const double linear[4] = {5, 5, 20, 14};
    const double radial[5] = {24, 20, 10, 30, 18};
    const double conic[3] = {23.5, 19, 30};
    a.fillMappedGradient(form, spread, form == GradientForm::Linear ? linear : form == GradientForm::Radial ? radial : conic,
                         table);
    a.setLineColor(Color{0, 0, 0, 0});
    if (comp) a.setBlendMode(vellum::BlendMode(13));  // multiply
    a.ellipse(24, 20, 22, 18);
    return px;
}

}  // namespace

TEST(MappedGradient, BothPipelinesGiveTheSameBytesForEveryFormAndSpread) {
    for (GradientForm form : {GradientForm::Linear, GradientForm::Radial, GradientForm::Conic})
        for (GradientSpread spread : {GradientSpread::Pad, GradientSpread::Repeat, GradientSpread::Reflect})
            for (bool comp : {false, true}) {
                auto f = fill(vellum::Pipeline::Fast, form, spread, comp);
                auto r = fill(vellum::Pipeline::Reference, form, spread, comp);
                EXPECT_EQ(f, r) << int(form) << " " << int(spread) << " " << comp;
                // Something other than white was painted.
                bool painted = false;
                for (std::size_t i = 0; i < f.size(); ++i) painted = painted || f[i] != 255;
                EXPECT_TRUE(painted);
            }
}

TEST(MappedGradient, AFocusOnOrBeyondTheCircleMovesInsideIt) {
    AggKit a;
    Color table[256] = {};
    struct Case {
        double fx, fy, wantX, wantY;
    } cases[] = {
        {60, 50, 10, 0}, {70, 50, 19.8, 0}, {90, 50, 19.8, 0}, {50, 20, 0, -19.8}, {80, 90, 0.6 * 19.8, 0.8 * 19.8},
        {50, 50, 0, 0},  {std::nan(""), 50, 0, 0},
    };
    // The radius through the identity is 20 within the engine's rounding of
    // its distance conversion.
    for (const Case& c : cases) {
        const double g[5] = {50, 50, 20, c.fx, c.fy};
        a.fillMappedGradient(GradientForm::Radial, GradientSpread::Pad, g, table);
        EXPECT_NEAR(a.fillPaint().fx, c.wantX, 1e-5) << c.fx << " " << c.fy;
        EXPECT_NEAR(a.fillPaint().fy, c.wantY, 1e-5) << c.fx << " " << c.fy;
    }
}
