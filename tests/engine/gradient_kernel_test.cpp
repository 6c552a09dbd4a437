// The gradient span kernels against AGG's own arithmetic: its table square
// root over every input the kernels take, the table index over every
// gradient value of every length they take, and whole spans against
// agg::span_gradient over agg::span_interpolator_linear; and the colour
// tables the spans read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "agg_array.h"
#include "agg_math.h"
#include "agg_span_gradient.h"
#include "agg_span_interpolator_linear.h"

#include "engine/AggKit.h"
#include "engine/color/Color.h"
#include "engine/simd/GradientKernel.h"
#include "engine/GradientSpans.h"

#include "SimdTargets.h"

namespace {

using vellum::fast::DdaLanes;
using vellum::fast::GradientIndex;
using vellum::fast::GradientKernels;

/// Table entry i is a colour that tells i.
agg::rgba8 entry(unsigned i) { return agg::rgba8(i, 255 - i, i ^ 0x5A, 255); }

}  // namespace

TEST(GradientKernels, FastSqrtOfEveryValueUpTo2To30) {
    // The kernels of every instruction set the processor has (none on the
    // scalar target).
    for (const simdtargets::Target& target : simdtargets::checked()) {
        simdtargets::Only only(target.bits);
        const vellum::fast::GradientKernels* k = vellum::fast::gradientKernels();
        if (!k) continue;
        SCOPED_TRACE(target.name);
        constexpr std::uint32_t kTop = 1u << 30;
        // Unoptimised builds check every 61st value, every value within 64 of a
        // power of two (where the kernel's exponent can be off by one) and
        // every table entry at every shift.
    #ifdef __OPTIMIZE__
        constexpr std::uint32_t kStride = 1;
    #else
        constexpr std::uint32_t kStride = 61;
    #endif
        std::vector<std::uint32_t> in, out;
        auto check = [&] {
            out.resize(in.size());
            k->fastSqrt(in.data(), out.data(), unsigned(in.size()));
            for (std::size_t i = 0; i < in.size(); ++i)
                if (out[i] != agg::fast_sqrt(in[i])) {
                    ADD_FAILURE() << "fast_sqrt(" << in[i] << ") = " << agg::fast_sqrt(in[i]) << ", kernel " << out[i];
                    return false;
                }
            in.clear();
            return true;
        };
        for (int bit = 0; bit <= 30; ++bit) {
            std::int64_t p = std::int64_t(1) << bit;
            for (std::int64_t v = p - 64; v <= p + 64; ++v)
                if (v >= 0 && v <= kTop) in.push_back(std::uint32_t(v));
        }
        for (std::uint32_t m = 0; m < 1024; ++m)
            for (int b = 0; b <= 10; ++b) in.push_back(m << (2 * b));
        ASSERT_TRUE(check());
        for (std::uint64_t v = 0; v <= kTop; v += kStride) {
            in.push_back(std::uint32_t(v));
            if (in.size() == (1u << 16) && !check()) return;
        }
        check();
    }
}

TEST(GradientKernels, TableIndexOfEveryValueForEveryLength) {
    // The kernels of every instruction set the processor has (none on the
    // scalar target).
    for (const simdtargets::Target& target : simdtargets::checked()) {
        simdtargets::Only only(target.bits);
        const vellum::fast::GradientKernels* k = vellum::fast::gradientKernels();
        if (!k) continue;
        SCOPED_TRACE(target.name);
        agg::rgba8 table[256];
        for (unsigned i = 0; i < 256; ++i) table[i] = entry(i);
        std::vector<agg::rgba8> span;
        for (std::int64_t dd = 1; dd <= vellum::fast::kMaxIndexDd; ++dd) {
            std::int64_t d1 = (dd * 37) % 1001 - 500;
            GradientIndex ix;
            ASSERT_TRUE(vellum::fast::gradientIndex(d1, dd, ix));
            // x in 1/256 steps of one gradient unit (16) from t = d1 - 3 to
            // d1 + dd + 3: every t once.
            unsigned len = unsigned(dd + 6);
            DdaLanes lanes;
            vellum::fast::DdaDivision division;
            ASSERT_TRUE(vellum::fast::ddaLanes(16 * (d1 - 3), 16 * (d1 - 3 + len), len, lanes, division));
            span.assign(len, agg::rgba8(0, 0, 0, 0));
            k->linear(span.data(), len, lanes, ix, table);
            for (unsigned i = 0; i < len; ++i) {
                std::int64_t t = d1 - 3 + i, d = (t - d1) * 256 / dd;
                d = d < 0 ? 0 : (d > 255 ? 255 : d);
                if (span[i].r != d || span[i].g != 255 - d) {
                    ADD_FAILURE() << "dd " << dd << " d1 " << d1 << " t " << t << ": index " << d << ", kernel "
                                  << int(span[i].r);
                    return;
                }
            }
        }
        GradientIndex ix;
        EXPECT_FALSE(vellum::fast::gradientIndex(0, vellum::fast::kMaxIndexDd + 1, ix));
        EXPECT_FALSE(vellum::fast::gradientIndex(0, 0, ix));
    }
}

namespace {

/// AGG's own span: span_gradient over span_interpolator_linear.
template <class Function>
void aggSpan(const agg::trans_affine& m, double d1, double d2, const agg::rgba8* table, int x, int y, unsigned len,
             agg::rgba8* out) {
    using Interpolator = agg::span_interpolator_linear<>;
    using Colors = agg::pod_auto_array<agg::rgba8, 256>;
    Colors colors;
    for (unsigned i = 0; i < 256; ++i) colors[i] = table[i];
    Interpolator inter(const_cast<agg::trans_affine&>(m));
    Function f;
    agg::span_gradient<agg::rgba8, Interpolator, Function, Colors> sg(inter, f, colors, d1, d2);
    sg.generate(out, x, y, len);
}

}  // namespace

TEST(GradientKernels, SpansGiveAggsColours) {
    // Pixels of spans of every length from 1 to 300 across gradients turned,
    // scaled, skewed and mirrored, of lengths from none to beyond the
    // kernels' range, against AGG's span; through the kernels where the
    // numbers fit and pixel by pixel where not.
    // On every instruction set the processor has: the kernels where it has
    // them, the scalar span elsewhere.
    simdtargets::each([](const char* set) {
        vellum::AggKit::Paint p(vellum::Color{});
        for (unsigned i = 0; i < 256; ++i) p.table[i] = entry(i);
        std::uint32_t s = 11;
        auto uni = [&s](double a, double b) {
            s = s * 1664525u + 1013904223u;
            return a + (b - a) * (s / 4294967296.0);
        };
        std::vector<agg::rgba8> ours(300), theirs(300);
        auto compare = [&](int c, bool radial, int x, int y, unsigned len, double d1, double d2) {
            for (unsigned i = 0; i < len; ++i)
                if (ours[i].r != theirs[i].r || ours[i].g != theirs[i].g) {
                    ADD_FAILURE() << set << " case " << c << (radial ? " radial" : " linear") << " span (" << x << ", " << y
                                  << ") len " << len << " d1 " << d1 << " d2 " << d2 << ": pixel " << i << " AGG "
                                  << int(theirs[i].r) << ", ours " << int(ours[i].r);
                    return;
                }
        };
        for (int c = 0; c < 3000; ++c) {
            bool radial = c & 1;
            // Radial distances squared stay within AGG's int.
            double grow = radial ? 2 : 8;
            p.matrix = agg::trans_affine_translation(-uni(-50, 300), -uni(-50, 300));
            int shape = c % 5;
            if (shape == 1) p.matrix *= agg::trans_affine_rotation(uni(-4, 4));
            if (shape == 2) p.matrix *= agg::trans_affine_scaling(uni(0.05, grow), uni(0.05, grow));
            if (shape == 3) p.matrix *= agg::trans_affine_skewing(uni(-1, 1), uni(-1, 1));
            if (shape == 4) p.matrix *= agg::trans_affine_scaling(-1, 1);
            const double lengths[] = {0, 0.02, 3, 40, 150, 255.9, 256, 300, 5000};
            p.d1 = c % 7 == 0 ? uni(0, 30) : 0.0;
            p.d2 = p.d1 + lengths[c % 9];
            int x = int(uni(-100, 400)), y = int(uni(-100, 400));
            unsigned len = 1 + unsigned(uni(0, 300));
            if (radial) {
                vellum::fast::GradientSpans<true>(p).generate(ours.data(), x, y, len);
                aggSpan<agg::gradient_radial>(p.matrix, p.d1, p.d2, p.table, x, y, len, theirs.data());
            } else {
                vellum::fast::GradientSpans<false>(p).generate(ours.data(), x, y, len);
                aggSpan<agg::gradient_x>(p.matrix, p.d1, p.d2, p.table, x, y, len, theirs.data());
            }
            compare(c, radial, x, y, len, p.d1, p.d2);
        }
        // Radial spans whose distances squared pass 2^30 (the kernels' limit)
        // within the span or just beyond it: rows about 2048 pixels from the
        // centre, across and beside it, with the ramp around that distance.
        for (int c = 0; c < 400; ++c) {
            double cy = 2048.0 + (c % 20) * 0.37 - 3.5, cx = (c / 20) * 97.3 - 900;
            p.matrix = agg::trans_affine_translation(-cx, -cy);
            p.d1 = 2000.0 + c * 0.25;
            p.d2 = p.d1 + 150.0;
            int x = -300 + (c * 37) % 200, y = 0;
            unsigned len = 1 + unsigned(c * 13 % 300);
            vellum::fast::GradientSpans<true>(p).generate(ours.data(), x, y, len);
            aggSpan<agg::gradient_radial>(p.matrix, p.d1, p.d2, p.table, x, y, len, theirs.data());
            compare(3000 + c, true, x, y, len, p.d1, p.d2);
        }
    });
}

TEST(GradientTables, TwoColourTablesAreRgba8GradientsOfTheBytes) {
    // Entry i of the two-colour table, from its definition: c1 before the
    // ramp, c2 after it, within it rgba8's gradient of the colours' bytes at
    // (i - s) / (e - s), then converted to linear (or kept exact).
    const double profiles[] = {1.0, 0.3, 0.0, -0.5, 0.999, 2.0, 1e9, -1e9, std::nan("")};
    // In the fast mode (the ramp kernel where the processor has one) and
    // the reference pipeline, for chosen and for random colour pairs.
    std::vector<std::array<vellum::Color, 2>> pairs = {{{{250, 20, 90, 255}, {10, 200, 240, 70}}},
                                                       {{{0, 0, 0, 0}, {255, 255, 255, 255}}},
                                                       {{{7, 130, 255, 96}, {7, 129, 0, 97}}}};
    std::uint32_t seed = 5;
    auto byte = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return std::uint8_t(seed >> 24);
    };
    for (int i = 0; i < 60; ++i)
        pairs.push_back({{{byte(), byte(), byte(), byte()}, {byte(), byte(), byte(), byte()}}});
    for (bool fast : {true, false})
        for (bool exact : {false, true})
            for (double profile : profiles)
                for (const auto& c : pairs)
                    for (int side = 0; side < 2; ++side) {
                        vellum::AggKit a;
                        a.setPipeline(fast ? vellum::Pipeline::Fast : vellum::Pipeline::Reference);
                        a.setExactColors(exact);
                        if (side) a.lineLinearGradient(0, 0, 10, 10, c[0], c[1], profile);
                        else a.fillRadialGradient(0, 0, 10, c[0], c[1], profile);
                        const agg::rgba8* table = side ? a.linePaint().table : a.fillPaint().table;
                        double mm = std::trunc(profile * (side ? 128 : 127));
                        if (mm != mm) mm = 0;
                        int m = int(std::fmax(-1e6, std::fmin(1e6, mm))), s = 128 - m, e = std::max(128 + m, s + 1);
                        auto paint = [exact](agg::rgba8 v) {
                            return vellum::toPaint(vellum::Color{v.r, v.g, v.b, v.a}, exact);
                        };
                        agg::rgba8 b1(c[0].r, c[0].g, c[0].b, c[0].a), b2(c[1].r, c[1].g, c[1].b, c[1].a);
                        for (int i = 0; i < 256; ++i) {
                            agg::rgba8 want =
                                paint(i < s ? b1 : (i >= e ? b2 : b1.gradient(b2, (i - s) * (1.0 / (e - s)))));
                            const agg::rgba8& got = table[i];
                            if (got.r != want.r || got.g != want.g || got.b != want.b || got.a != want.a) {
                                ADD_FAILURE()
                                    << "fast " << fast << " profile " << profile << " exact " << exact << " side "
                                    << side << " entry " << i << ": {" << int(got.r) << "," << int(got.g) << ","
                                    << int(got.b) << "," << int(got.a) << "} want {" << int(want.r) << ","
                                    << int(want.g) << "," << int(want.b) << "," << int(want.a) << "}";
                                return;
                            }
                        }
                    }
}

TEST(GradientTables, Rgba8LerpIsTheRoundedWeightedSum) {
    // The identity the table builder computes its ramps by, over every input.
    for (unsigned p = 0; p < 256; ++p)
        for (unsigned q = 0; q < 256; ++q)
            for (unsigned w = 0; w < 256; ++w) {
                unsigned v = p * (255 - w) + q * w + 128, want = agg::rgba8::lerp(p, q, w);
                if (((v + (v >> 8)) >> 8) != want) {
                    ADD_FAILURE() << "lerp(" << p << ", " << q << ", " << w << ") = " << want;
                    return;
                }
            }
}

TEST(GradientTables, ATableKeptFromTheLastGradientIsThatOfTheNewOne) {
    // One object through a sequence of gradients, each table against that
    // of a fresh object given the same gradient alone.
    const vellum::Color a{250, 20, 90, 255}, b{10, 200, 240, 70}, c{0, 128, 0, 33};
    struct Step {
        bool exact;
        int form;  // 0 linear, 1 radial, 2 three-colour radial
        vellum::Color c1, c2, c3;
        double profile;
    } steps[] = {
        {false, 0, a, b, c, 1.0}, {false, 1, a, b, c, 1.0}, {true, 1, a, b, c, 1.0},  {true, 0, a, b, c, 1.0},
        {true, 2, a, b, c, 1.0},  {true, 2, a, b, c, 1.0},  {false, 2, a, b, c, 1.0}, {false, 2, a, b, a, 1.0},
        {false, 1, a, b, a, 1.0}, {false, 1, a, b, a, 0.3}, {false, 0, b, a, a, 0.3}, {false, 0, b, a, a, std::nan("")},
        {false, 0, b, a, a, std::nan("")}, {false, 0, b, a, a, 0.3},
    };
    auto apply = [](vellum::AggKit& k, const Step& s) {
        k.setExactColors(s.exact);
        if (s.form == 0) k.fillLinearGradient(0, 0, 50, 10, s.c1, s.c2, s.profile);
        if (s.form == 1) k.fillRadialGradient(20, 20, 30, s.c1, s.c2, s.profile);
        if (s.form == 2) k.fillRadialGradient(20, 20, 30, s.c1, s.c2, s.c3);
    };
    vellum::AggKit kept;
    for (std::size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        apply(kept, steps[i]);
        vellum::AggKit fresh;
        apply(fresh, steps[i]);
        for (int e = 0; e < 256; ++e) {
            const agg::rgba8 &got = kept.fillPaint().table[e], &want = fresh.fillPaint().table[e];
            ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b && got.a == want.a)
                << "step " << i << " entry " << e;
        }
    }
}
