// Drawing with the fast paths against the reference pipeline (AGG's own
// blenders, renderers and the engine's reference gradient span), byte for
// byte, on geometry the scene tests do not reach: gradients under turned,
// skewed, huge and tiny transformations, degenerate and enormous gradient
// lengths, master alpha and gamma, clip boxes; raster text. The fast paths
// draw on every instruction set the processor has.
#include <sched.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SimdTargets.h"

#include "engine/AggKit.h"
#include "engine/glyph/FontEngine.h"
#include "engine/workers/Parallel.h"

namespace {

using vellum::AggKit;
using vellum::Color;

// The width 67 is 4 * 16 + 3, no whole number of blocks of 2, 4, 8 or 16 pixels, so code that
// works in such blocks meets a remainder in each full row.
constexpr unsigned kW = 67, kH = 45;

/// The target's bytes after `draw`, on the fast or the reference pipeline.
std::vector<std::uint8_t> render(bool fast, const std::function<void(AggKit&)>& draw) {
    std::vector<std::uint8_t> px(kW * kH * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 7 + i / 251);
    {
        AggKit a;
        a.setPipeline(fast ? vellum::Pipeline::Fast : vellum::Pipeline::Reference);
        a.attach(px.data(), kW, kH, int(kW * 4));
        draw(a);
    }
    return px;
}

/// The fast paths' pixels on every instruction set the processor has,
/// against the reference mode's.
void expectSame(const char* what, const std::function<void(AggKit&)>& draw) {
    std::vector<std::uint8_t> r = render(false, draw);
    bool ok = true;
    simdtargets::each([&](const char* set) {
        if (!ok) return;
        std::vector<std::uint8_t> f = render(true, draw);
        ASSERT_EQ(f.size(), r.size());
        for (std::size_t i = 0; i < f.size(); i += 4)
            if (std::memcmp(&f[i], &r[i], 4)) {
                ADD_FAILURE() << what << " (" << set << "): pixel (" << (i / 4) % kW << ", " << (i / 4) / kW
                              << ") fast {" << int(f[i]) << "," << int(f[i + 1]) << "," << int(f[i + 2]) << ","
                              << int(f[i + 3]) << "} reference {" << int(r[i]) << "," << int(r[i + 1]) << ","
                              << int(r[i + 2]) << "," << int(r[i + 3]) << "}";
                ok = false;
                return;
            }
    });
}

const Color kA{250, 20, 90, 255}, kB{10, 200, 240, 70}, kC{0, 0, 0, 0};

}  // namespace

// Seven transformations, six lengths and two gradient kinds make 84 comparisons. Each sets a
// second gradient on the same kit, so state left over from the first would show in the triangle.
TEST(FastPaths, GradientsUnderEveryKindOfTransformation) {
    struct Case {
        const char* name;
        std::function<void(AggKit&)> transform;
    } cases[] = {
        {"identity", [](AggKit&) {}},
        {"turned", [](AggKit& a) { a.rotate(33.0); }},
        {"skewed", [](AggKit& a) { a.skew(0.4, -0.2); }},
        {"grown", [](AggKit& a) { a.scale(40.0, 25.0); }},
        {"shrunk", [](AggKit& a) { a.scale(0.01, 0.02); }},
        {"moved far", [](AggKit& a) { a.translate(-1e6, 3e5); }},
        {"mirrored", [](AggKit& a) { a.scale(-1.0, 1.0); a.translate(-60.0, 0.0); }},
    };
    for (const Case& c : cases)
        for (double len : {0.0, 1e-3, 3.0, 57.0, 1e5, 1e9})
            for (int kind = 0; kind < 2; ++kind) {
                std::string what = std::string(c.name) + (kind ? " radial " : " linear ") + std::to_string(len);
                expectSame(what.c_str(), [&](AggKit& a) {
                    c.transform(a);
                    a.setLineColor(kC);
                    // Length 0 puts both ends of the linear gradient on (5, 7) and gives the
                    // radial one radius 0, where a division by the length has nothing to divide
                    // by; 1e9 is the other end, where the colour hardly changes across the target.
                    if (kind) a.fillRadialGradient(30, 20, len, kA, kB);
                    else a.fillLinearGradient(5, 7, 5 + len, 7 + len / 3, kA, kB);
                    a.ellipse(30, 20, 40, 28);
                    // Untransformed, the rectangle sticks out of the target on the left, right and
                    // top, and its lower edge at 12.5 cuts a pixel row in half, so spans are both
                    // clipped and partly covered.
                    a.rectangle(-10, -5, 80, 12.5);
                    if (kind) a.fillRadialGradient(30, 20, len, kB, kA, kA);
                    else a.fillLinearGradient(60, 40, 0, 0, kB, kA, 0.3);
                    a.triangle(0, 44, 66, 30, 20, 2);
                });
            }
}

TEST(FastPaths, SolidPaintWithCoverageTablesAndClipBoxes) {
    for (double alpha : {1.0, 0.5, 0.0})
        for (double gamma : {1.0, 0.4, 2.2})
            for (int clip = 0; clip < 3; ++clip) {
                std::string what = "alpha " + std::to_string(alpha) + " gamma " + std::to_string(gamma) + " clip " +
                                   std::to_string(clip);
                expectSame(what.c_str(), [&](AggKit& a) {
                    if (clip == 1) a.setClipBox(3.5, 2, 40, 30.7);
                    // A box far wider than the target, but only from y = 10 to 11: its x range has
                    // to be cut to the target's, and a thin strip is left to draw in.
                    if (clip == 2) a.setClipBox(-100, 10, 1000, 11);
                    a.clear(Color{20, 40, 60, 128});
                    a.setMasterAlpha(alpha);
                    a.setAntiAliasGamma(gamma);
                    a.setFillColor(Color{255, 255, 0, 255});
                    a.setLineColor(Color{0, 0, 255, 200});
                    a.setLineWidth(4.5);
                    a.rectangle(2, 2, 60, 40);
                    a.ellipse(33, 22, 50, 9);
                    a.line(-5, 50, 80, -4);
                });
            }
}

TEST(FastPaths, LargePathsSweptInBandsGiveOneSweepsPixels) {
    // A random walk of 60,000 vertices: far more cells than the banded sweep
    // and the banded sort start at, over every row of the target.
    std::vector<double> walk;
    std::uint32_t s = 7;
    auto uni = [&s](double a, double b) {
        s = s * 1664525u + 1013904223u;
        return a + (b - a) * (s / 4294967296.0);
    };
    double x = 200, y = 150;
    for (int i = 0; i < 60000; ++i) {
        x = std::fmin(420.0, std::fmax(-20.0, x + uni(-5, 5)));
        y = std::fmin(320.0, std::fmax(-20.0, y + uni(-5, 5)));
        walk.push_back(x);
        walk.push_back(y);
    }
    constexpr unsigned w = 401, h = 301;
    for (int paint = 0; paint < 3; ++paint)
        for (bool evenOdd : {false, true}) {
            std::vector<std::uint8_t> out[2];
            for (int mode = 0; mode < 2; ++mode) {
                out[mode].assign(w * h * 4, 90);
                AggKit a;
                a.setPipeline(mode == 0 ? vellum::Pipeline::Fast : vellum::Pipeline::Reference);
                a.attach(out[mode].data(), w, h, int(w * 4));
                a.setFillEvenOdd(evenOdd);
                a.setLineColor(Color{200, 40, 40, 200});
                a.setLineWidth(1.5);
                if (paint == 0) a.setFillColor(Color{30, 90, 200, 160});
                if (paint == 1) a.fillLinearGradient(0, 0, 400, 300, kA, kB);
                if (paint == 2) a.fillRadialGradient(200, 150, 180, kB, kA);
                a.polygon(walk.data(), unsigned(walk.size()));
            }
            EXPECT_TRUE(out[0] == out[1]) << "paint " << paint << " even-odd " << evenOdd;
        }
    EXPECT_LE(vellum::fast::threadCount(), vellum::fast::kMaxThreads);
}

/// Binds this process to its first allowed processor, as taskset -c binds
/// one, and exits with 0 when the pool then counts one thread.
[[noreturn]] void exitWithOneProcessor() {
    cpu_set_t all, one;
    CPU_ZERO(&one);
    if (sched_getaffinity(0, sizeof all, &all) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &all)) {
                CPU_SET(c, &one);
                break;
            }
    }
    sched_setaffinity(0, sizeof one, &one);
    std::exit(vellum::fast::threadCount() == 1 ? 0 : 1);
}

TEST(FastPathsDeathTest, WorkersAreCountedFromTheAffinityMask) {
    // In a process of its own: the count is taken once.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithOneProcessor(), ::testing::ExitedWithCode(0), "");
}

// Nine rectangles, three clip settings, three paints and four styles make 324 comparisons. Style 0
// has an opaque outline, 1 master alpha, 2 even-odd filling, 3 a transformation; outside style 0
// the line colour has alpha 0.
TEST(FastPaths, RectanglesOnWholePixelsGiveTheRasterizersPixels) {
    // Corners in every order and orientation, inside, across and beyond the
    // target, empty, through a transformation that keeps them whole; under
    // whole and fractional clip boxes, coverage tables and every paint.
    const double rects[][8] = {
        {3, 4, 40, 4, 40, 30, 3, 30},      {40, 30, 3, 30, 3, 4, 40, 4},   {3, 4, 3, 30, 40, 30, 40, 4},
        {-10, -6, 90, -6, 90, 70, -10, 70}, {60, 2, 80, 2, 80, 20, 60, 20}, {5, 5, 5, 5, 5, 5, 5, 5},
        {7, 9, 20, 9, 20, 9, 7, 9},        {0, 0, 67, 0, 67, 45, 0, 45},   {10, 10, 11, 10, 11, 11, 10, 11},
    };
    for (const auto& r : rects)
        for (int clip = 0; clip < 3; ++clip)
            for (int paint = 0; paint < 3; ++paint)
                for (int style = 0; style < 4; ++style) {
                    std::string what = "rect " + std::to_string(r[0]) + "," + std::to_string(r[1]) + " clip " +
                                       std::to_string(clip) + " paint " + std::to_string(paint) + " style " +
                                       std::to_string(style);
                    expectSame(what.c_str(), [&](AggKit& a) {
                        if (clip == 1) a.setClipBox(5, 6, 50, 33);
                        if (clip == 2) a.setClipBox(5.5, 6, 50, 33.25);
                        if (style == 1) a.setMasterAlpha(0.6);
                        if (style == 2) a.setFillEvenOdd(true);
                        if (style == 3) {
                            // The later command acts on the point first, so x becomes x / 2 + 2
                            // and y becomes y + 1: the corner (40, 30) lands on (22, 31), while x
                            // = 3 lands on 3.5, so this style has edges on half pixels too.
                            a.translate(2, 1);
                            a.scale(0.5, 1.0);
                        }
                        a.setLineColor(style == 0 ? Color{0, 0, 0, 255} : kC);
                        a.setFillColor(Color{40, 160, 90, paint == 0 ? std::uint8_t(255) : std::uint8_t(140)});
                        if (paint == 1) a.fillLinearGradient(0, 0, 60, 20, kA, kB);
                        if (paint == 2) a.fillRadialGradient(30, 20, 25, kB, kA);
                        // As a polygon (four points), and closed by a fifth point on the first.
                        a.polygon(r, 8);
                        double five[10];
                        std::memcpy(five, r, sizeof r);
                        five[8] = r[0] + 1;
                        five[9] = r[1];
                        a.polygon(five, 10);
                        five[8] = r[0];
                        a.polygon(five, 10);
                        // Takes the opposite corners r[0], r[1] and r[4], r[5], moved by 1 and 2:
                        // the first rectangle becomes (4, 6) to (39, 28). For the row that is all
                        // fives the corners change places, (6, 7) to (4, 3).
                        a.rectangle(r[0] + 1, r[1] + 2, r[4] - 1, r[5] - 2);
                    });
                }
}

TEST(FastPaths, AForkedChildDrawsLargePathsToo) {
    // The child of fork has none of the parent's worker threads.
    std::vector<double> walk;
    for (int i = 0; i < 40000; ++i) {
        walk.push_back(200 + 180 * std::sin(i * 0.37) * std::cos(i * 0.011));
        walk.push_back(150 + 140 * std::cos(i * 0.53));
    }
    auto draw = [&] {
        std::vector<std::uint8_t> px(401 * 301 * 4);
        AggKit a;
        a.attach(px.data(), 401, 301, 401 * 4);
        a.setLineColor(kC);
        a.polygon(walk.data(), unsigned(walk.size()));
        return px[4 * (150 * 401 + 200) + 3];
    };
    draw();  // the pool exists from here on
    // The fork has to follow a drawing in the parent: the child then inherits memory that speaks
    // of worker threads, while only the forking thread goes on in it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // If the child waits for a thread that is not there, SIGALRM ends it after 60 seconds and
        // the parent sees a failure instead of hanging in waitpid.
        alarm(60);
        draw();
        // Leaves without the exit handlers and the buffered output copied from the parent, which
        // would otherwise run or be written a second time.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(FastPaths, DamageAndClipPathsAsThroughThePixelFormats) {
    // The damage rectangle each drawing reports, and drawing under a clip
    // path, are the same in both modes.
    std::vector<double> walk;
    for (int i = 0; i < 30000; ++i) {
        walk.push_back(30 + 25 * std::sin(i * 0.37));
        walk.push_back(20 + 18 * std::cos(i * 0.53));
    }
    std::vector<std::function<void(AggKit&)>> draws = {
        [](AggKit& a) { a.line(3, 4, 50, 30); },
        [](AggKit& a) { a.ellipse(30, 20, 12, 8); },
        [](AggKit& a) { a.rectangle(5, 6, 40, 30); },
        [](AggKit& a) {
            a.setLineColor(kC);  // the fill's damage alone
            const double u[] = {4, 3, 12, 3, 12, 30, 40, 30, 40, 3, 48, 3, 48, 38, 4, 38};
            a.polygon(u, 16);
        },
        [](AggKit& a) {
            a.setLineColor(kC);
            a.setBlendMode(vellum::BlendMode::SrcOver);
            const double l[] = {-4, 3, 12, 3, 12, 30, 70, 30, 70, 50, -4, 50};
            a.polygon(l, 12);
        },
        [](AggKit& a) {
            a.fillLinearGradient(0, 0, 60, 40, kA, kB);
            a.roundedRect(4, 4, 50, 38, 6);
        },
        [](AggKit& a) {
            a.fillRadialGradient(30, 20, 20, kB, kA);
            a.ellipse(30, 20, 25, 18);
        },
        [&](AggKit& a) { a.polygon(walk.data(), unsigned(walk.size())); },
    };
    for (std::size_t d = 0; d < draws.size(); ++d)
        for (bool clipped : {false, true}) {
            vellum::Damage damage[2];
            std::vector<std::uint8_t> out[2];
            for (int mode = 0; mode < 2; ++mode) {
                out[mode].assign(kW * kH * 4, 77);
                AggKit a;
                a.setPipeline(mode == 0 ? vellum::Pipeline::Fast : vellum::Pipeline::Reference);
                a.attach(out[mode].data(), kW, kH, int(kW * 4));
                if (clipped) {
                    a.resetPath();
                    a.addEllipse(33, 22, 20, 15, vellum::Direction::CCW);
                    a.clipToPath();
                }
                a.pixelWatch().takeDamage();
                a.setFillColor(Color{30, 90, 200, 160});
                a.setLineColor(Color{200, 30, 30, 255});
                draws[d](a);
                damage[mode] = a.pixelWatch().takeDamage();
            }
            std::string what = "drawing " + std::to_string(d) + (clipped ? " clipped" : "");
            EXPECT_TRUE(out[0] == out[1]) << what;
            EXPECT_EQ(damage[0].x1, damage[1].x1) << what;
            EXPECT_EQ(damage[0].y1, damage[1].y1) << what;
            EXPECT_EQ(damage[0].x2, damage[1].x2) << what;
            EXPECT_EQ(damage[0].y2, damage[1].y2) << what;
            EXPECT_FALSE(damage[0].empty()) << what;
        }
}

TEST(FastPaths, GlyphRunsGiveGlyphByGlyphPixelsAndDamage) {
    // Raster text: strings whose glyphs overlap (kerned pairs, slant,
    // stacked marks of no advance), synthetic bold, glyphs too large for a
    // bitmap beside ones that have one, glyphs cut by the clip box and the
    // target's edges, translucent, opaque and invisible colours; pixels and
    // damage as glyph by glyph through AGG's renderer.
    const std::string sans = vellum::resolveFace("DejaVu Sans", false, false).path;
    struct Case {
        const char* what;
        const char* face;
        double height;
        bool bold, italic, flip, hints;
        const char* str;
        double x, y;
        Color color;
        const double* clip;
    };
    const double inner[4] = {9.5, 7.25, 41.0, 30.0}, corner[4] = {0, 0, 3, 3}, none[4] = {5, 5, 5, 5};
    const Color opaque{20, 40, 200, 255}, glass{200, 60, 10, 120};
    const Case cases[] = {
        {"kerned pairs", "DejaVu Sans", 14, false, false, true, true, "AVAWAYLTLTf/j", -3.0, 20.0, glass, nullptr},
        {"opaque", "DejaVu Sans", 14, false, false, true, true, "Tofu, VAWA!", 1.4, 14.6, opaque, nullptr},
        {"stacked marks", "DejaVu Sans", 20, false, false, true, true,
         "e\xcc\x81\xcc\x81\xcc\x81\xcc\x81o\xcc\x88\xcc\x88", 4, 30, glass, nullptr},
        {"synthetic bold", sans.c_str(), 16, true, false, true, true, "Wolf AV", 2, 25, glass, nullptr},
        {"slanted", "DejaVu Sans", 18, false, true, true, false, "fffjjj//", 0, 22, glass, nullptr},
        {"upside down", "DejaVu Sans", 15, false, false, false, true, "Hug Ty", 3, 5, opaque, nullptr},
        {"large beside small", "DejaVu Sans", 600, false, false, true, true, "Wi", -560, 300, glass, nullptr},
        {"clipped", "DejaVu Sans", 14, false, false, true, true, "Mmm Wow q", 2, 20, glass, inner},
        {"corner clip", "DejaVu Sans", 14, false, false, true, true, "jgpq", -4, 4, opaque, corner},
        {"empty clip", "DejaVu Sans", 14, false, false, true, true, "Hello", 2, 20, opaque, none},
        {"edges", "DejaVu Sans", 24, false, false, true, true, "gqjW", 50, 50, glass, nullptr},
        {"invisible", "DejaVu Sans", 14, false, false, true, true, "Damage", 2, 20, Color{9, 9, 9, 0}, nullptr},
        {"beyond the BMP", "DejaVu Sans", 14, false, false, true, true, "a\xf0\x9d\x90\x80" "b", 2, 20, glass, nullptr},
    };
    // A glyph with a bitmap, then one too large for a bitmap over it (the
    // hook of the j under the underscore): the run so far is painted before
    // the large glyph. The pair's junction at x = 33.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    double junction;
    {
        std::vector<std::uint8_t> scratch(kW * kH * 4);
        AggKit a;
        a.attach(scratch.data(), kW, kH, int(kW * 4));
        a.setTextFlip(true);
        a.font("DejaVu Sans", 600);
        junction = 33.0 - a.textWidth("_");
    }
    all.push_back({"bitmap before a large glyph", "DejaVu Sans", 600, false, false, true, true, "_j", junction, -100,
                   glass, nullptr});
    // On every instruction set the processor has.
    for (const simdtargets::Target& t : simdtargets::checked()) {
        simdtargets::Only only(t.bits);
        for (const Case& c : all) {
            vellum::Damage damage[2];
            std::vector<std::uint8_t> out[2];
            for (int mode = 0; mode < 2; ++mode) {
                out[mode].assign(kW * kH * 4, 0);
                for (std::size_t i = 0; i < out[mode].size(); ++i) out[mode][i] = std::uint8_t(i * 13 + i / 97);
                AggKit a;
                a.setPipeline(mode == 0 ? vellum::Pipeline::Fast : vellum::Pipeline::Reference);
                a.attach(out[mode].data(), kW, kH, int(kW * 4));
                if (c.clip) a.setClipBox(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
                a.setTextFlip(c.flip);
                a.setTextHints(c.hints);
                a.font(c.face, c.height, c.bold, c.italic);
                a.setFillColor(c.color);
                a.pixelWatch().takeDamage();
                a.text(c.x, c.y, c.str);
                a.text(c.x + 7.6, c.y + 9.5, c.str);
                damage[mode] = a.pixelWatch().takeDamage();
            }
            EXPECT_TRUE(out[0] == out[1]) << c.what << " (" << t.name << ")";
            EXPECT_EQ(damage[0].x1, damage[1].x1) << c.what << " (" << t.name << ")";
            EXPECT_EQ(damage[0].y1, damage[1].y1) << c.what << " (" << t.name << ")";
            EXPECT_EQ(damage[0].x2, damage[1].x2) << c.what << " (" << t.name << ")";
            EXPECT_EQ(damage[0].y2, damage[1].y2) << c.what << " (" << t.name << ")";
        }
    }
}
