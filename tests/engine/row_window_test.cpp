// The row window: an object that writes rows y0 ... y1 - 1 only gives each
// of them the bytes drawing on the whole target gives, and leaves every
// other row as it was, for every window of a small target, on both
// pipelines, for fills and strokes across the window's edges, gradients,
// blend modes, a clip path, a clear, and a path large enough to be
// gathered in dense bands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/AggKit.h"

namespace {

using vellum::AggKit;
using vellum::Color;
using vellum::Pipeline;

// Draws the same things with and without a row window and compares the bytes. Rendering starts
// from the fixed pattern of ground; for each pipeline the picture made without a window is what
// rows inside the window must match, and the bare pattern is what rows outside must match. The
// small target makes it practical to try all 703 windows (37 * 38 / 2) per drawing and pipeline.
constexpr unsigned kW = 41, kH = 37;

/// What is already there: bytes that differ from row to row.
std::vector<std::uint8_t> ground() {
    std::vector<std::uint8_t> px(kW * kH * 4);
    // One row down is 164 bytes on, which adds 164 * 37 + 11 = 6079, or 191 modulo 256, to a
    // colour byte. As 191 is odd, no two of the 37 rows share a colour byte in the same column, so
    // a misplaced row shows.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t((i * 37 + i / (kW * 4) * 11) & 0xFF);
    for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;  // opaque: premultiplied whatever the colour
    return px;
}

struct Drawing {
    const char* name;
    std::function<void(AggKit&)> draw;
};

const std::vector<Drawing>& drawings() {
    static const std::vector<Drawing> all = {
        {"ellipse filled and stroked", [](AggKit& a) {
             a.setFillColor(Color{200, 40, 90, 180});
             a.setLineColor(Color{10, 120, 30, 200});
             a.setLineWidth(3.5);
             a.ellipse(20.25, 18.5, 17.75, 13.125);
         }},
        {"mitred polyline", [](AggKit& a) {
             a.setLineColor(Color{0, 0, 255, 160});
             a.setLineWidth(6);
             a.setLineJoin(vellum::LineJoin::Miter);
             const double xy[] = {2, 3, 38.5, 17.25, 4.5, 33, 30, 1.5};
             a.polyline(xy, 4);
         }},
        {"linear gradient star, even-odd", [](AggKit& a) {
             a.setFillEvenOdd(true);
             a.fillLinearGradient(0, 0, 41, 37, Color{255, 0, 0, 255}, Color{0, 0, 255, 120});
             a.setLineColor(Color{0, 0, 0, 0});
             a.star(20, 18, 17, 7, 10, 7);
         }},
        {"radial gradient, turned, multiply", [](AggKit& a) {
             a.rotate(23);
             // The mode is picked by number, so renumbering the enumerators would change this case
             // without a compile error.
             a.setBlendMode(vellum::BlendMode(13));
             a.fillRadialGradient(22, 10, 15, Color{255, 255, 0, 255}, Color{0, 128, 255, 90});
             a.setLineColor(Color{0, 0, 0, 0});
             a.roundedRect(8, -6, 36, 26, 5);
         }},
        {"clip path, then a fill", [](AggKit& a) {
             a.resetPath();
             a.moveTo(20, 1);
             a.lineTo(40, 36);
             a.lineTo(1, 30);
             a.closePolygon();
             // The clip has to be set before the ellipse is drawn. At y = 10 the triangle covers
             // about x = 14 to 25, the ellipse about 3.5 to 36.5, so the clip cuts both sides.
             a.clipToPath();
             a.setFillColor(Color{90, 200, 10, 220});
             a.setLineColor(Color{0, 0, 0, 0});
             a.ellipse(20, 18, 19, 16);
         }},
        {"clear, half transparent", [](AggKit& a) { a.clear(Color{30, 60, 90, 128}); }},
        {"large path: dense bands", [](AggKit& a) {
             a.setFillColor(Color{120, 30, 200, 200});
             a.setLineColor(Color{0, 0, 0, 0});
             std::vector<double> xy;
             for (int i = 0; i < 20000; ++i) {
                 // Neighbouring points lie less than a pixel apart and the curve stays within x =
                 // 1 to 40 and y = 0.5 to 36.5, so the short edges crowd into few pixels.
                 double t = i * 0.0031;
                 xy.push_back(20.5 + 19.5 * std::sin(t * 7.0));
                 xy.push_back(18.5 + 18.0 * std::cos(t * 5.0));
             }
             a.polygon(xy.data(), unsigned(xy.size() / 2));
         }},
    };
    return all;
}

std::vector<std::uint8_t> render(const Drawing& d, Pipeline p, int y0, int y1, bool window) {
    // A fresh buffer and kit for each call keep one drawing's clip, transform or colours from
    // reaching the next.
    std::vector<std::uint8_t> px = ground();
    AggKit a;
    a.setPipeline(p);
    if (window) a.setRowWindow(y0, y1);
    a.attach(px.data(), kW, kH, int(kW * 4));
    d.draw(a);
    return px;
}

}  // namespace

TEST(RowWindow, EveryWindowWritesItsRowsAsTheWholeTargetDoesAndNoOther) {
    const std::vector<std::uint8_t> before = ground();
    for (Pipeline p : {Pipeline::Fast, Pipeline::Reference}) {
        for (const Drawing& d : drawings()) {
            const std::vector<std::uint8_t> whole = render(d, p, 0, 0, false);
            // If a drawing changed nothing, whole would equal before and the checks below could
            // not tell a working window from an ignored one.
            ASSERT_NE(whole, before) << d.name << " draws nothing";
            for (int y0 = 0; y0 < int(kH); ++y0)
                for (int y1 = y0 + 1; y1 <= int(kH); ++y1) {
                    std::vector<std::uint8_t> band = render(d, p, y0, y1, true);
                    for (int y = 0; y < int(kH); ++y) {
                        // y1 is exclusive: for y0 = 5 and y1 = 8, rows 5, 6 and 7 come from whole,
                        // rows 4 and 8 from before.
                        const std::uint8_t* want = (y >= y0 && y < y1 ? whole : before).data() + y * kW * 4;
                        const std::uint8_t* got = band.data() + y * kW * 4;
                        for (unsigned i = 0; i < kW * 4; ++i)
                            if (got[i] != want[i]) {
                                FAIL() << d.name << (p == Pipeline::Fast ? " (fast)" : " (reference)") << ", rows "
                                       << y0 << " to " << y1 - 1 << ": row " << y << " byte " << i << " is "
                                       << int(got[i]) << ", expected " << int(want[i]);
                            }
                    }
                }
        }
    }
}

TEST(RowWindow, AWindowOffTheTargetWritesNothing) {
    const std::vector<std::uint8_t> before = ground();
    for (const Drawing& d : drawings()) {
        // Both windows touch the target without holding a row of it: 37 to 41 begins just below
        // the last row, -9 to -1 ends just above row 0.
        EXPECT_EQ(render(d, Pipeline::Fast, int(kH), int(kH) + 5, true), before) << d.name;
        EXPECT_EQ(render(d, Pipeline::Fast, -9, 0, true), before) << d.name;
    }
}
