// The gradient spans alone: linear and radial spans of the lengths and
// slopes the gradient scene S3 draws (boxes and discs of 10 to 150 pixels),
// generated through GradientSpans on every instruction set the processor
// has, interleaved round by round; the minimum of each in nanoseconds a
// pixel, and the ratio to the widest set.
//
//   gradient_bench [--rounds N] [--simd AVX2]   (one instruction set only)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hwy/targets.h"

#include "engine/AggKit.h"
#include "engine/GradientSpans.h"
#include "engine/simd/Simd.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Span {
    int x, y;
    unsigned len;
    int paint;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    const char* only = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--simd")) only = argv[i + 1];
    }
    // 64 paints of each kind: boxes 10-150 wide along x, discs of radius
    // 5-60, and the spans across them row by row.
    std::uint32_t s = 7;
    auto uni = [&s](double a, double b) {
        s = s * 1664525u + 1013904223u;
        return a + (b - a) * (s / 4294967296.0);
    };
    std::vector<vellum::AggKit::Paint> linear, radial;
    std::vector<Span> linearSpans, radialSpans;
    for (int i = 0; i < 64; ++i) {
        vellum::AggKit::Paint p(vellum::Color{});
        for (unsigned k = 0; k < 256; ++k) p.table[k] = agg::rgba8(k, 255 - k, k / 2, 255);
        double x = uni(0, 900), y = uni(0, 700), w = uni(10, 150), h = uni(10, 150);
        p.matrix = agg::trans_affine_translation(-x, -y);
        p.d1 = 0, p.d2 = w;
        linear.push_back(p);
        for (int r = 0; r < int(h); ++r) linearSpans.push_back({int(x), int(y) + r, unsigned(w), i});
        double cx = uni(0, 1024), cy = uni(0, 768), rad = uni(5, 60);
        p.matrix = agg::trans_affine_translation(-cx, -cy);
        p.d1 = 0, p.d2 = rad;
        radial.push_back(p);
        for (int r = -int(rad); r < int(rad); ++r) {
            unsigned half = unsigned(std::sqrt(std::max(0.0, rad * rad - double(r) * r)));
            if (half) radialSpans.push_back({int(cx) - int(half), int(cy) + r, 2 * half, i});
        }
    }
    std::vector<agg::rgba8> out(512);
    auto run = [&](bool isRadial) {
        const auto& spans = isRadial ? radialSpans : linearSpans;
        const auto& paints = isRadial ? radial : linear;
        long pixels = 0;
        unsigned sum = 0;
        auto t0 = Clock::now();
        // One generator a shape, as the renderer makes them, for its spans.
        for (std::size_t i = 0; i < spans.size();) {
            std::size_t j = i;
            auto draw = [&](auto& gen) {
                for (; j < spans.size() && spans[j].paint == spans[i].paint; ++j) {
                    gen.generate(out.data(), spans[j].x, spans[j].y, spans[j].len);
                    sum += out[spans[j].len / 2].r;
                    pixels += spans[j].len;
                }
            };
            if (isRadial) {
                vellum::fast::GradientSpans<true> gen(paints[spans[i].paint]);
                draw(gen);
            } else {
                vellum::fast::GradientSpans<false> gen(paints[spans[i].paint]);
                draw(gen);
            }
            i = j;
        }
        double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        if (sum == 0xFFFFFFFFu) std::printf(" ");
        return ns / double(pixels);
    };
    std::vector<std::int64_t> targets;
    for (std::int64_t t : hwy::SupportedAndGeneratedTargets())
        if (!only || !std::strcmp(hwy::TargetName(t), only)) targets.push_back(t);
    if (targets.empty()) {
        std::fprintf(stderr, "gradient_bench: no instruction set %s here\n", only);
        return 1;
    }
    std::vector<double> lin(targets.size(), 1e30), rad(targets.size(), 1e30);
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < targets.size(); ++i) {
            vellum::fast::useTarget(targets[i]);
            lin[i] = std::min(lin[i], run(false));
            rad[i] = std::min(rad[i], run(true));
        }
    std::printf("gradient spans (S3's sizes), min of %d rounds, ns a pixel: linear %zu spans, radial %zu spans\n",
                rounds, linearSpans.size(), radialSpans.size());
    for (std::size_t i = 0; i < targets.size(); ++i)
        std::printf("  %-8s linear %6.3f (%.2fx)  radial %6.3f (%.2fx)\n", hwy::TargetName(targets[i]), lin[i],
                    lin[i] / lin[0], rad[i], rad[i] / rad[0]);
    return 0;
}
