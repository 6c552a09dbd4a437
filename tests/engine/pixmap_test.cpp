// AggPixmap pixel arithmetic over every colour byte and alpha, compared
// with the rounded reference formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pixmap/AggPixmap.h"

using vellum::AggPixmap;

namespace {

/// One row of 256 x 256 pixels: pixel i holds colour c = i % 256 in bytes
/// 0 to 2 and alpha a = i / 256.
std::vector<std::uint8_t> everyPair() {
    std::vector<std::uint8_t> px(256 * 256 * 4);
    for (int i = 0; i < 256 * 256; ++i) {
        auto c = std::uint8_t(i % 256), a = std::uint8_t(i / 256);
        px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = c;
        px[4 * i + 3] = a;
    }
    return px;
}

}  // namespace

TEST(Pixmap, PremultiplyRoundsToNearest) {
    auto px = everyPair();
    // A single row of 65536 pixels, so the stride is the whole buffer and one call covers all the
    // pairs.
    AggPixmap v(px.data(), 256 * 256, 1, 256 * 256 * 4);
    v.premultiply();
    for (int i = 0; i < 256 * 256; ++i) {
        int c = i % 256, a = i / 256;
        // Adding a half before floor rounds to nearest: c = 100 with a = 128 is 50.2 and gives 50.
        int want = int(std::floor(c * a / 255.0 + 0.5));
        ASSERT_EQ(px[4 * i], want) << "c=" << c << " a=" << a;
        ASSERT_EQ(px[4 * i + 2], want) << "c=" << c << " a=" << a;
        ASSERT_EQ(px[4 * i + 3], a);
    }
}

TEST(Pixmap, DemultiplyRoundsAndSaturates) {
    auto px = everyPair();
    AggPixmap v(px.data(), 256 * 256, 1, 256 * 256 * 4);
    v.demultiply();
    for (int i = 0; i < 256 * 256; ++i) {
        int c = i % 256, a = i / 256;
        // The zero test comes first and keeps alpha 0 out of the division. Colours at or above
        // alpha saturate, and c = 100 with a = 200 is 127.5, which becomes 128.
        int want = c * a == 0 ? 0 : c >= a ? 255 : int(std::floor(c * 255.0 / a + 0.5));  // ties up
        ASSERT_EQ(px[4 * i + 1], want) << "c=" << c << " a=" << a;
        ASSERT_EQ(px[4 * i + 3], a);
    }
}

TEST(Pixmap, SubImageOfBottomUpViewKeepsItsLogicalRows) {
    std::vector<std::uint8_t> mem(400);
    AggPixmap v(mem.data(), 10, 10, -40);
    // With a stride of -40 the top row lies last in memory, at 9 * 40 = 360.
    EXPECT_EQ(v.row(0), mem.data() + 360);
    // The size is cut to the 5 pixels left on each axis. Column 5 starts 20 bytes into a row.
    AggPixmap s = v.subImage(5, 5, 100, 100);
    EXPECT_EQ(s.width, 5u);
    EXPECT_EQ(s.height, 5u);
    EXPECT_EQ(s.row(0), v.row(5) + 20);
    // buffer is the lowest address, here the last row, so the view can be rebuilt from its own
    // fields as below.
    EXPECT_EQ(s.buffer, s.row(4));
    AggPixmap again(s.buffer, s.width, s.height, s.stride);
    EXPECT_EQ(again.row(0), s.row(0));
}

// A bottom-up view whose rows would lie below address zero names no memory:
// it has no row 0 and no pixels, and its helpers touch nothing.
TEST(Pixmap, RowsWrappingTheAddressSpaceGiveNoPixels) {
    auto* top = reinterpret_cast<std::uint8_t*>(~std::uintptr_t(0));
    struct Case {
        unsigned w, h;
        int stride;
        bool pixels;
    } cases[] = {{5, 5, -20, false}, {1, 2, -1, false}, {5, 1, -20, true}, {1, 1, -2147483647 - 1, true}};
    for (const Case& c : cases) {
        AggPixmap v(top, c.w, c.h, c.stride);
        EXPECT_EQ(v.hasPixels(), c.pixels) << c.w << "x" << c.h << " stride " << c.stride;
        if (!c.pixels) {
            EXPECT_EQ(v.firstRow, nullptr);
            v.clear();
            v.premultiply();
            EXPECT_EQ(v.subImage(0, 0, 1, 1).hasPixels(), false);
        }
    }
}
