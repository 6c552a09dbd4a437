// Paths handed to the worker pool: the pixels and damage of drawing with
// setDeferredDrawing(true) equal those of drawing each path at once, for
// the benchmark scenes' kinds of shapes, for paths that overlap often, for
// several objects drawing into one buffer and into overlapping views of it,
// and for every change of state between paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/AggKit.h"
#include "engine/workers/DrawQueue.h"

namespace {

using vellum::AggKit;
using vellum::BlendMode;
using vellum::Color;

/// The scenes' generator (bench/Scenes.cpp's): a 32-bit LCG.
struct Lcg {
    std::uint32_t s;
    // The state wraps modulo 2^32 as unsigned arithmetic does, and the new state is itself the
    // value returned, so a seed fixes the whole sequence.
    std::uint32_t next() { return s = s * 1664525u + 1013904223u; }
    double uni(double a, double b) { return a + (b - a) * (next() / 4294967296.0); }
    // The top byte, since the low bits of a generator with a power-of-two modulus repeat after
    // short periods.
    std::uint8_t byte() { return std::uint8_t(next() >> 24); }
    Color rgb(std::uint8_t a) {
        std::uint8_t r = byte(), g = byte(), b = byte();
        return Color{r, g, b, a};
    }
};

/// Up to three engines drawing into one buffer: 0 and 1 the whole target,
/// 2 a view of it that starts (w / 4, h / 4) in.
struct Set {
    std::vector<std::uint8_t> px;
    // Declared after px and so destroyed before it: an object with paths still queued is gone
    // before its pixels are freed.
    AggKit kit[3];
    int w, h;
    // px is sized from the parameters, not from w and h, which are declared later and not yet set
    // when it is built.
    Set(int width, int height, bool deferred) : px(std::size_t(width) * height * 4, 0), w(width), h(height) {
        for (int i = 0; i < 2; ++i) kit[i].attach(px.data(), w, h, 4 * w);
        // The view keeps the whole buffer's stride, so its rows step through the same memory. For
        // 120 x 90 it starts (22 * 120 + 30) * 4 = 10680 bytes in and is 60 x 45.
        kit[2].attach(px.data() + (std::size_t(h / 4) * w + w / 4) * 4, w / 2, h / 2, 4 * w);
        for (AggKit& k : kit) k.setDeferredDrawing(deferred);
    }
};

enum class Scene { Lines, Shapes, Gradients, Polygon, StateChanges, SharedBuffer };

/// Draws scene `scene` (seed `seed`) on `set`; the same calls for any set.
void draw(Set& set, Scene scene, std::uint32_t seed, int count) {
    Lcg r{seed};
    double W = set.w, H = set.h;
    AggKit& a = set.kit[0];
    a.clear(Color{255, 255, 255, 255});
    switch (scene) {
        case Scene::Lines:
            a.setLineWidth(1.5);
            a.setLineCap(vellum::LineCap::Round);
            for (int i = 0; i < count; ++i) {
                double x = r.uni(0, W), y = r.uni(0, H), dx = r.uni(-70, 70), dy = r.uni(-70, 70);
                // Alpha 200 lets what lies below show through, so two overlapping lines drawn in
                // the wrong order would change the pixels.
                a.setLineColor(r.rgb(200));
                a.line(x, y, x + dx, y + dy);
            }
            break;
        case Scene::Shapes:
            a.setLineWidth(1);
            for (int i = 0; i < count; ++i) {
                double x = r.uni(0, W), y = r.uni(0, H), rx = r.uni(5, 40), ry = r.uni(5, 40);
                a.setFillColor(r.rgb(128));
                a.setLineColor(r.rgb(255));
                if (i % 2) a.ellipse(x, y, rx, ry);
                else a.roundedRect(x, y, x + rx * 2, y + ry * 2, r.uni(2, 12));
            }
            break;
        case Scene::Gradients:
            a.setLineColor(Color{0, 0, 0, 0});
            for (int i = 0; i < count; ++i) {
                double x = r.uni(0, W), y = r.uni(0, H), s = r.uni(5, 60);
                Color c1 = r.rgb(255), c2 = r.rgb(96);
                if (i % 2) {
                    a.fillLinearGradient(x, y, x + 2 * s, y + s, c1, c2);
                    a.rectangle(x, y, x + 2 * s, y + s);
                } else {
                    a.fillRadialGradient(x, y, s, c1, c2);
                    a.ellipse(x, y, s, s);
                }
            }
            break;
        case Scene::Polygon: {
            // Paths large enough to be drawn at once between small ones.
            for (int round = 0; round < 3; ++round) {
                std::vector<double> xy;
                double x = r.uni(0, W), y = r.uni(0, H);
                // A random walk: each vertex is at most 20 from the last on either axis and
                // clamped to the target, which makes the outline cross itself often.
                for (int i = 0; i < 6000; ++i) {
                    x = std::fmin(W, std::fmax(0, x + r.uni(-20, 20)));
                    y = std::fmin(H, std::fmax(0, y + r.uni(-20, 20)));
                    xy.push_back(x), xy.push_back(y);
                }
                a.setFillEvenOdd(round % 2 == 0);
                a.setFillColor(r.rgb(100));
                a.setLineColor(r.rgb(150));
                a.setLineWidth(2);
                // The count passed is that of the doubles in xy, 12000, not that of its 6000
                // vertices.
                a.polygon(xy.data(), unsigned(xy.size()));
                for (int i = 0; i < count / 3; ++i) {
                    a.setLineColor(r.rgb(220));
                    a.line(r.uni(0, W), r.uni(0, H), r.uni(0, W), r.uni(0, H));
                }
                a.polyline(xy.data(), 400);
            }
            break;
        }
        case Scene::StateChanges:
            for (int i = 0; i < count; ++i) {
                double x = r.uni(0, W), y = r.uni(0, H);
                // One change of state before each path. Nothing is reset between scene steps, so
                // earlier settings stay in force, and a queued path has to be drawn with the state
                // it was issued under, not the one set by the time a worker reaches it.
                switch (r.next() % 9) {
                    case 0: a.setBlendMode(BlendMode(r.next() % 25)); break;
                    case 1: a.setMasterAlpha(r.uni(0.2, 1)); break;
                    case 2: a.setAntiAliasGamma(r.uni(0.5, 2)); break;
                    // The first corner lies in the lower half of both ranges and the second in the
                    // upper half, so the box is never inverted and holds the target's centre.
                    case 3: a.setClipBox(r.uni(0, W / 2), r.uni(0, H / 2), r.uni(W / 2, W), r.uni(H / 2, H)); break;
                    case 4:
                        // A skew keeps the approximation scales the last scale gave.
                        if (r.next() % 2) a.rotate(r.uni(-30, 30));
                        else a.skew(r.uni(-0.5, 0.5), r.uni(-0.5, 0.5));
                        break;
                    case 5:
                        if (r.next() % 2) a.resetTransformations();
                        else a.scale(r.uni(0.5, 2), r.uni(0.5, 2));
                        break;
                    case 6: a.setPipeline(r.next() % 2 ? vellum::Pipeline::Fast : vellum::Pipeline::Reference); break;
                    case 7: a.setLineJoin(vellum::LineJoin(r.next() % 4)); break;
                    default: a.setLineWidth(r.uni(0.5, 9)); break;
                }
                a.setFillColor(r.rgb(r.byte()));
                a.setLineColor(r.rgb(r.byte()));
                if (i % 3 == 0) a.star(x, y, r.uni(3, 10), r.uni(10, 30), r.uni(0, 90), 5 + int(r.next() % 6));
                else if (i % 3 == 1) a.curve(x, y, x + r.uni(-40, 40), y + r.uni(-40, 40), x + r.uni(-40, 40), y);
                else a.triangle(x, y, x + r.uni(-30, 30), y + 20, x - 20, y + r.uni(-30, 30));
                // Every 50th path is followed by a clear, which has to cover the paths queued
                // before it and none queued after.
                if (i % 50 == 49) a.clearClipBox(r.rgb(255));
            }
            break;
        case Scene::SharedBuffer:
            // Three objects take turns, two over the whole buffer and one
            // through a view that starts inside it.
            for (AggKit& k : set.kit) k.setLineWidth(3);
            for (int i = 0; i < count; ++i) {
                AggKit& k = set.kit[r.next() % 3];
                k.setFillColor(r.rgb(160));
                k.setLineColor(r.rgb(255));
                // Centres lie within w / 2 by h / 2, the view's size. In the buffer's coordinates,
                // at width 120, objects 0 and 1 centre their ellipses at x from 0 to 60 and the
                // view from 30 to 90, so the three keep drawing over one another.
                double x = r.uni(0, W / 2), y = r.uni(0, H / 2);
                k.ellipse(x, y, r.uni(3, 20), r.uni(3, 20));
            }
            break;
    }
    // All three are settled, since each may hold queued paths and the caller reads the pixels and
    // the damage next.
    for (AggKit& k : set.kit) k.settleDrawing();
}

struct Case {
    const char* name;
    Scene scene;
    int w, h, count;
};

// The packed cases put a similar number of paths on far fewer pixels: 3000 lines on 96 x 64 are
// about 96 times as dense as 4000 on 1024 x 768, so a path nearly always overlaps others.
const Case cases[] = {
    {"lines", Scene::Lines, 1024, 768, 4000},
    {"lines packed", Scene::Lines, 96, 64, 3000},
    {"shapes", Scene::Shapes, 1024, 768, 2000},
    {"shapes packed", Scene::Shapes, 80, 60, 2000},
    {"gradients", Scene::Gradients, 1024, 768, 1000},
    {"gradients packed", Scene::Gradients, 100, 70, 1000},
    {"large paths between small ones", Scene::Polygon, 300, 200, 300},
    {"state changes between paths", Scene::StateChanges, 160, 120, 3000},
    {"three objects on one buffer", Scene::SharedBuffer, 120, 90, 3000},
};

}  // namespace

TEST(DeferredDraw, PixelsAndDamageAreThoseOfDrawingAtOnce) {
    if (vellum::fast::DrawQueue::workers() == 0) GTEST_SKIP() << "a pool of one draws every path at once";
    for (const Case& c : cases) {
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            Set now(c.w, c.h, false), later(c.w, c.h, true);
            // Without this, an object that went on drawing at once would make both sets alike and
            // the comparison would prove nothing.
            EXPECT_TRUE(later.kit[0].deferredDrawing());
            draw(now, c.scene, seed, c.count);
            draw(later, c.scene, seed, c.count);
            // first keeps the byte index of the first mismatch, as differ++ is 0 only there. The
            // message turns it into a position: byte 10683 at width 120 is pixel 2670, so x 30, y
            // 22.
            std::size_t differ = 0, first = 0;
            for (std::size_t i = 0; i < now.px.size(); ++i)
                if (now.px[i] != later.px[i] && differ++ == 0) first = i;
            EXPECT_EQ(differ, 0u) << c.name << ", seed " << seed << ": first at pixel " << first / 4 % c.w << ", "
                                  << first / 4 / c.w;
            for (int k = 0; k < 3; ++k) {
                vellum::Damage d1 = now.kit[k].pixelWatch().takeDamage();
                vellum::Damage d2 = later.kit[k].pixelWatch().takeDamage();
                EXPECT_TRUE(d1.x1 == d2.x1 && d1.y1 == d2.y1 && d1.x2 == d2.x2 && d1.y2 == d2.y2)
                    << c.name << ", object " << k << ": damage " << d2.x1 << "," << d2.y1 << "-" << d2.x2 << ","
                    << d2.y2 << " instead of " << d1.x1 << "," << d1.y1 << "-" << d1.x2 << "," << d1.y2;
            }
        }
    }
}

TEST(DeferredDraw, AnObjectGoneWaitsForItsPaths) {
    if (vellum::fast::DrawQueue::workers() == 0) GTEST_SKIP() << "a pool of one draws every path at once";
    // Each object is destroyed right after drawing; its buffer is checked
    // against one drawn at once.
    std::vector<std::uint8_t> now(64 * 64 * 4), later(64 * 64 * 4);
    for (int round = 0; round < 50; ++round) {
        for (auto* px : {&now, &later}) {
            std::memset(px->data(), 0, px->size());
            // No settleDrawing() here: the end of the loop body destroys the object while ellipses
            // may still be queued, and the comparison below relies on the destructor having waited
            // for them.
            auto k = std::make_unique<AggKit>();
            k->attach(px->data(), 64, 64, 256);
            k->setDeferredDrawing(px == &later);
            Lcg r{std::uint32_t(round)};
            for (int i = 0; i < 40; ++i) {
                k->setFillColor(r.rgb(200));
                k->ellipse(r.uni(0, 64), r.uni(0, 64), r.uni(2, 30), r.uni(2, 30));
            }
        }
        ASSERT_EQ(now, later) << "round " << round;
    }
}
