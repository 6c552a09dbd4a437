// The scenes through the engine's C++ interface, without Tcl: fast paths
// against the reference pipeline, interleaved round by round; the minimum of
// each (the least disturbed run) and their ratio. For profiling the engine
// alone. Scene RL, beside S1-S5, is 10,000 random L and U shapes on whole
// pixels (fills that need no rasterizer), and LC the live chart's frame
// (bench/live.tcl): a 1920 x 1080 clear, 31 one-pixel grid lines and five
// 2-pixel polylines of 2000 points each.
//
//   engine_bench [--rounds N] [--scenes S1,S2,...,RL] [--modes fast,reference]
//                [--blendmodes 24,13,...] [--simd AVX2]
//
// --blendmodes draws each scene in each of the blend modes given (0 ... 23
// the compositing operations, 24 the plain blend, the default). --simd runs
// the kernels of one instruction set (Highway's name for it: AVX3, AVX2,
// SSE4, SSSE3, SCALAR, ...) instead of the best the processor has.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hwy/targets.h"

#include "bench/Scenes.h"
#include "engine/AggKit.h"
#include "engine/simd/Blend.h"
#include "engine/simd/Simd.h"

namespace {

vellum::Color color(bench::Rgba c) { return vellum::Color{c.r, c.g, c.b, c.a}; }

void draw(const bench::Scene& s, vellum::AggKit& a) {
    for (const bench::Call& c : s.calls) {
        const double* v = c.v;
        switch (c.op) {
        case bench::Op::Clear: a.clear(color(c.c1)); break;
        case bench::Op::LineWidth: a.setLineWidth(v[0]); break;
        case bench::Op::LineCap: a.setLineCap(vellum::LineCap(int(v[0]))); break;
        case bench::Op::LineColor: a.setLineColor(color(c.c1)); break;
        case bench::Op::FillColor: a.setFillColor(color(c.c1)); break;
        case bench::Op::FillEvenOdd: a.setFillEvenOdd(v[0] != 0); break;
        case bench::Op::Line: a.line(v[0], v[1], v[2], v[3]); break;
        case bench::Op::Ellipse: a.ellipse(v[0], v[1], v[2], v[3]); break;
        case bench::Op::RoundedRect: a.roundedRect(v[0], v[1], v[2], v[3], v[4]); break;
        case bench::Op::Rectangle: a.rectangle(v[0], v[1], v[2], v[3]); break;
        case bench::Op::LinearGradient: a.fillLinearGradient(v[0], v[1], v[2], v[3], color(c.c1), color(c.c2)); break;
        case bench::Op::RadialGradient: a.fillRadialGradient(v[0], v[1], v[2], color(c.c1), color(c.c2)); break;
        case bench::Op::Polygon: a.polygon(c.points.data(), unsigned(c.points.size())); break;
        case bench::Op::Polyline: a.polyline(c.points.data(), unsigned(c.points.size())); break;
        case bench::Op::TextFlip: a.setTextFlip(v[0] != 0); break;
        case bench::Op::Font: a.font(c.text.c_str(), v[0]); break;
        case bench::Op::Text: a.text(v[0], v[1], c.text.c_str()); break;
        default: break;
        }
    }
}

/// 10,000 L and U shapes, corners on whole pixels, of random size and
/// colour (opaque and translucent), some across the target's edges.
bench::Scene rectilinearScene() {
    bench::Scene s;
    s.name = "RL";
    std::uint32_t seed = 20261224;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % unsigned(n));
    };
    bench::Call clear;
    clear.c1 = {255, 255, 255, 255};
    s.calls.push_back(clear);
    bench::Call noLine;
    noLine.op = bench::Op::LineColor;
    noLine.c1 = {0, 0, 0, 0};
    s.calls.push_back(noLine);
    for (int i = 0; i < 10000; ++i) {
        bench::Call fill;
        fill.op = bench::Op::FillColor;
        fill.c1 = {std::uint8_t(next(256)), std::uint8_t(next(256)), std::uint8_t(next(256)),
                   std::uint8_t(next(2) ? 255 : 64 + next(160))};
        s.calls.push_back(fill);
        double x = next(bench::kWidth + 40) - 20, y = next(bench::kHeight + 40) - 20;
        double w = 6 + next(60), h = 6 + next(60), t = 2 + next(int(w) / 3);
        bench::Call shape;
        shape.op = bench::Op::Polygon;
        if (next(2)) shape.points = {x, y, x + t, y, x + t, y + h - t, x + w, y + h - t, x + w, y + h, x, y + h};
        else
            shape.points = {x, y, x + t, y, x + t, y + h - t, x + w - t, y + h - t, x + w - t, y,
                            x + w, y, x + w, y + h, x, y + h};
        s.calls.push_back(shape);
    }
    return s;
}

constexpr int kChartWidth = 1920, kChartHeight = 1080;

/// The live chart's frame f (bench/live.tcl): five waves across the width.
bench::Scene chartScene(int f) {
    bench::Scene s;
    s.name = "LC";
    auto call = [&s](bench::Op op, double v0 = 0) {
        bench::Call c;
        c.op = op;
        c.v[0] = v0;
        s.calls.push_back(c);
        return &s.calls.back();
    };
    call(bench::Op::Clear)->c1 = {255, 255, 255, 255};
    call(bench::Op::LineWidth, 1);
    call(bench::Op::LineColor)->c1 = {0xDD, 0xDD, 0xDD, 255};
    auto line = [&](double x1, double y1, double x2, double y2) {
        bench::Call* c = call(bench::Op::Line, x1);
        c->v[1] = y1;
        c->v[2] = x2;
        c->v[3] = y2;
    };
    for (int x = 0; x < kChartWidth; x += 96) line(x, 0, x, kChartHeight);
    for (int y = 0; y < kChartHeight; y += 54) line(0, y, kChartWidth, y);
    call(bench::Op::LineWidth, 2);
    const bench::Rgba colors[5] = {{0x1F, 0x77, 0xB4}, {0xFF, 0x7F, 0x0E}, {0x2C, 0xA0, 0x2C}, {0xD6, 0x27, 0x28},
                                   {0x94, 0x67, 0xBD}};
    for (int k = 0; k < 5; ++k) {
        call(bench::Op::LineColor)->c1 = colors[k];
        bench::Call* c = call(bench::Op::Polyline);
        double base = (k + 0.5) * kChartHeight / 5.0;
        for (int i = 0; i < 2000; ++i) {
            c->points.push_back(i * (kChartWidth - 1) / 1999.0);
            c->points.push_back(base + 80.0 * std::sin((i + 7 * f) * 0.031 * (k + 1)) + 20.0 * std::sin(i * 0.37 + k));
        }
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    std::string only, modes = "fast,reference";
    std::vector<int> blendModes;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--scenes")) only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--modes")) modes = argv[i + 1];
        else if (!std::strcmp(argv[i], "--blendmodes"))
            for (const char* m = argv[i + 1]; *m; ++m) {
                char* end;
                long v = std::strtol(m, &end, 10);
                if (end != m && v >= 0 && v <= 24) blendModes.push_back(int(v));
                m = *end ? end : end - 1;
            }
        else if (!std::strcmp(argv[i], "--simd")) {
            bool found = false;
            for (std::int64_t t : hwy::SupportedAndGeneratedTargets())
                if (!std::strcmp(hwy::TargetName(t), argv[i + 1])) {
                    vellum::fast::useTarget(t);
                    found = true;
                }
            if (!found) {
                std::fprintf(stderr, "engine_bench: no instruction set %s here\n", argv[i + 1]);
                return 1;
            }
        }
    }
    if (blendModes.empty()) blendModes.push_back(24);
    std::vector<std::uint8_t> fast(std::size_t(kChartWidth) * 4 * kChartHeight), ref(fast.size());
    std::printf("engine alone, span blenders: %s; min of %d rounds in ms\n", vellum::fast::instructionSet(), rounds);
    for (int n = 1; n <= 7; ++n) {
        bench::Scene s = n <= 5 ? bench::makeScene(n) : n == 6 ? rectilinearScene() : chartScene(3);
        int width = n == 7 ? kChartWidth : bench::kWidth, height = n == 7 ? kChartHeight : bench::kHeight;
        int stride = n == 7 ? kChartWidth * 4 : bench::kStride;
        if (!only.empty() && only.find(s.name) == std::string::npos) continue;
        for (int blendMode : blendModes) {
            // One drawing object per mode for all rounds: the untimed first
            // round fills its glyph cache, as a script's first text call would.
            vellum::AggKit kits[2];
            for (int k = 0; k < 2; ++k) {
                kits[k].attach(k == 0 ? fast.data() : ref.data(), width, height, stride);
                kits[k].setBlendMode(vellum::BlendMode(blendMode));
                kits[k].setPipeline(k == 0 ? vellum::Pipeline::Fast : vellum::Pipeline::Reference);
            }
            double best[2] = {1e300, 1e300};
            for (int r = 0; r <= rounds; ++r)
                for (int mode = 0; mode < 2; ++mode) {
                    if (modes.find(mode == 0 ? "fast" : "reference") == std::string::npos) continue;
                    auto t0 = std::chrono::steady_clock::now();
                    draw(s, kits[mode]);
                    auto t1 = std::chrono::steady_clock::now();
                    double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
                    if (r > 0) best[mode] = std::min(best[mode], ms);
                }
            std::string name = s.name;
            if (blendMode != 24) name += " blendmode " + std::to_string(blendMode);
            std::printf("%s  fast %8.2f  reference %8.2f  ratio %.3f  %s\n", name.c_str(), best[0], best[1],
                        best[0] / best[1], fast == ref ? "identical" : "PIXELS DIFFER");
        }
    }
    return 0;
}
