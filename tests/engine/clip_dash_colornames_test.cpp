// The companion features' engine pieces: the clip mask blend over every
// input, clip masks of real paths, dash pattern rules and the colour names
// read without a display.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/AggKit.h"
#include "engine/color/ColorNames.h"

namespace {

using vellum::AggKit;
using vellum::Color;
using vellum::DashPattern;

/// old + (now - old) * m / 255, rounded half away from zero.
int maskRef(int old, int now, int m) { return old + int(std::lround((now - old) * m / 255.0)); }

// Old values and masks run through all 256 values; the written value steps by 3, which still
// reaches both ends since 255 = 3 * 85. For old 10, written 20 and mask 128 the reference gives 10
// + round(5.02) = 15.
TEST(ClipMask, BlendMatchesFormulaForEveryInput) {
    for (int m = 0; m < 256; ++m)
        for (int o = 0; o < 256; ++o)
            for (int n = 0; n < 256; n += 3) {
                std::uint8_t now[4] = {std::uint8_t(n), 0, 0, 0}, old[4] = {std::uint8_t(o), 0, 0, 0};
                std::uint8_t mask = std::uint8_t(m);
                vellum::applyMask(now, old, &mask, 1);
                ASSERT_EQ(now[0], maskRef(o, n, m)) << "old " << o << " written " << n << " mask " << m;
            }
}

// A small target whose bytes all start at 7, so a pixel no drawing reached can be told by its
// value. `px` is declared before `kit`: it exists when the constructor attaches it, and it is
// destroyed after the kit.
struct Canvas {
    static constexpr unsigned W = 24, H = 24;
    std::vector<std::uint8_t> px = std::vector<std::uint8_t>(W * H * 4, 7);
    AggKit kit;
    Canvas() { kit.attach(px.data(), W, H, int(4 * W)); }
    const std::uint8_t* at(unsigned x, unsigned y) const { return &px[4 * (y * W + x)]; }
};

TEST(ClipMask, NothingOutsideTheCircleChangesAndDamageIsRecorded) {
    Canvas c;
    c.kit.addEllipse(12, 12, 6, 6, vellum::Direction::CCW);
    c.kit.clipToPath();
    ASSERT_TRUE(c.kit.hasClipPath());
    // Empties the damage gathered so far, so that what is taken below comes from the rectangle
    // alone.
    c.kit.pixelWatch().takeDamage();
    c.kit.setFillColor(Color{255, 0, 0, 255});
    c.kit.rectangle(0, 0, 24, 24);
    for (unsigned y = 0; y < Canvas::H; ++y)
        for (unsigned x = 0; x < Canvas::W; ++x) {
            // Distance from the pixel's centre to the circle's. With radius 6, pixels between 5
            // and 7 may be partly covered by the edge, so they are left unchecked.
            double d = std::hypot(x + 0.5 - 12, y + 0.5 - 12);
            if (d > 7) {
                for (int k = 0; k < 4; ++k) ASSERT_EQ(c.at(x, y)[k], 7) << x << "," << y;
            } else if (d < 5) {
                // Byte 2 is red, which the fill raises from 7 to 255.
                ASSERT_EQ(c.at(x, y)[2], 255) << x << "," << y;
            }
        }
    vellum::Damage d = c.kit.pixelWatch().takeDamage();
    EXPECT_FALSE(d.empty());
    EXPECT_TRUE(c.kit.pixelWatch().takeDamage().empty());
    c.kit.resetClip();
    EXPECT_FALSE(c.kit.hasClipPath());
}

TEST(ClipMask, DamageNotifiesOnceUntilTaken) {
    Canvas c;
    static int calls;
    // The callback is a plain function pointer and can capture nothing, hence the static counter;
    // it is zeroed here because it outlives a repeated run of the test.
    calls = 0;
    c.kit.pixelWatch().setDamageNotify([](void*) { ++calls; }, nullptr);
    c.kit.setFillColor(Color{0, 0, 255, 255});
    c.kit.rectangle(2, 3, 6, 8);
    c.kit.rectangle(10, 10, 12, 12);
    EXPECT_EQ(calls, 1);
    vellum::Damage d = c.kit.pixelWatch().takeDamage();
    // The box starts one pixel outside the first rectangle's corner (2, 3) and reaches far enough
    // right to hold the second as well.
    EXPECT_EQ(d.x1, 1);
    EXPECT_EQ(d.y1, 2);
    EXPECT_GE(d.x2, 12);
    c.kit.clear(Color{0, 0, 0, 255});
    // Taking the damage rearmed the notification, so the clear calls it a second time.
    EXPECT_EQ(calls, 2);
    d = c.kit.pixelWatch().takeDamage();
    EXPECT_EQ(d.x1, 0);
    // Damage bounds are inclusive: a full-width box ends at 23.
    EXPECT_EQ(d.x2, int(Canvas::W) - 1);
}

// The start is the offset reduced into one period: with {10, 5} the period is 15, so 20 gives 5
// and -5 gives 10. Two lengths of 1e308 are finite, but their sum overflows, and the pattern is
// inactive.
TEST(Dash, PatternRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Row {
        std::vector<double> lengths;
        double offset;
        bool active;
        double start;
    } rows[] = {
        {{10, 5}, 0, true, 0},       {{10, 5}, 20, true, 5},     {{10, 5}, -5, true, 10},
        {{4, 2, 6}, 0, true, 0},     {{}, 3, false, 0},          {{0, 0}, 0, false, 0},
        {{1, -1}, 0, false, 0},      {{1, nan}, 0, false, 0},    {{1, inf}, 0, false, 0},
        {{1, 1}, nan, false, 0},     {{1e308, 1e308}, 0, false, 0},
        {{1, 2}, 1e300, true, -1},  // any start inside the period
    };
    for (const Row& r : rows) {
        DashPattern p;
        p.set(r.lengths.data(), unsigned(r.lengths.size()), r.offset);
        EXPECT_EQ(p.active(), r.active) << r.lengths.size() << " lengths, offset " << r.offset;
        // A negative start in a row marks a value not compared exactly; the range check below
        // still covers it.
        if (r.active && r.start >= 0) {
            EXPECT_DOUBLE_EQ(p.start(), r.start);
        }
        if (r.active) {
            EXPECT_TRUE(p.start() >= 0 && p.start() < p.period());
        }
    }
    // The limit of 32 lengths applies after an odd pattern is doubled. One object is reused, so
    // each call must also replace the state the previous one left.
    std::vector<double> many(33, 1.0);
    DashPattern p;
    p.set(many.data(), 32, 0);
    EXPECT_TRUE(p.active());
    p.set(many.data(), 33, 0);
    EXPECT_FALSE(p.active());
    p.set(many.data(), 17, 0);  // odd: repeated to 34
    EXPECT_FALSE(p.active());
    p.set(many.data(), 3, 0);
    EXPECT_EQ(p.lengths().size(), 6u);
}

// Hex forms take one to four digits a channel: one digit is doubled (a gives AA), and of three or
// four the first two count, so 123 gives 12. Digit counts of 2, 5 and 13 are refused.
TEST(ColorNames, NamesAndNumbers) {
    struct Row {
        const char* text;
        bool ok;
        int r, g, b;
    } rows[] = {
        {"red", true, 255, 0, 0},          {"Alice Blue", true, 240, 248, 255}, {"aliceblue", true, 240, 248, 255},
        {"SlateGray3", true, 159, 182, 205}, {"#abc", true, 0xAA, 0xBB, 0xCC}, {"#A1B2C3", true, 0xA1, 0xB2, 0xC3},
        {"#123456789", true, 0x12, 0x45, 0x78}, {"#a1ffb2ffc3ff", true, 0xA1, 0xB2, 0xC3},
        {"#12", false, 0, 0, 0},           {"#12345", false, 0, 0, 0},          {"#ggg", false, 0, 0, 0},
        {"", false, 0, 0, 0},              {"zzz", false, 0, 0, 0},             {"#1234567890abc", false, 0, 0, 0},
    };
    for (const Row& r : rows) {
        // Alpha starts at 77 and must come through a successful parse unchanged, as only red,
        // green and blue are written.
        Color c{1, 2, 3, 77};
        EXPECT_EQ(vellum::parseColorName(r.text, c), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(c, (Color{std::uint8_t(r.r), std::uint8_t(r.g), std::uint8_t(r.b), 77})) << r.text;
        }
    }
}

}  // namespace
