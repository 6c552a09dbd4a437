// The compositing span blenders. The scalar set is AGG's operations called
// in a run loop: checked against the compositing pixel formats of the
// reference pipeline (AGG's pixfmt_custom_blend_rgba through the engine's
// operation table) for every operation and span form. The vector sets (every
// instruction set Highway compiled them for that the processor has) are checked
// against the scalar set, each operation in tests of its own, over every
// 8-bit input of each channel operation (2^24 each):
//   source colour, source alpha, destination (colour and alpha)   solid spans
//   source alpha, coverage, destination                            solid spans
//   straight colours of every alpha, coverage, destination         colour spans
// with the premultiplied view's colour spans over a fifth of that and runs
// of one coverage over every coverage and a quarter of the alphas; and
// every span length and offset around the vector widths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "SimdTargets.h"
#include "SpanInputs.h"

#include "agg_pixfmt_rgba.h"
#include "agg_rendering_buffer.h"
#include "engine/CompOps.h"
#include "engine/simd/Comp.h"

using vellum::fast::CompSpans;
using vellum::fast::kCompOps;

namespace {

using spaninputs::fillDst;
using spaninputs::kSpan;

const char* const kOpNames[kCompOps] = {
    "clear",  "src",     "dst",     "src-over",    "dst-over",   "src-in",     "dst-in",      "src-out",
    "dst-out", "src-atop", "dst-atop", "xor",        "plus",       "multiply",   "screen",      "overlay",
    "darken", "lighten", "color-dodge", "color-burn", "hard-light", "soft-light", "difference", "exclusion"};

/// The first differing pixel, with its input pixel; true when equal.
::testing::AssertionResult same(const std::uint8_t* got, const std::uint8_t* want, const std::uint8_t* dst,
                                unsigned n) {
    if (std::memcmp(got, want, 4 * std::size_t(n)) == 0) return ::testing::AssertionSuccess();
    for (unsigned i = 0;; ++i)
        if (std::memcmp(got + 4 * i, want + 4 * i, 4)) {
            auto px = [](const std::uint8_t* p) {
                return "{" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
                       std::to_string(p[3]) + "}";
            };
            return ::testing::AssertionFailure() << "pixel " << i << " dst " << px(dst + 4 * i) << " got "
                                                 << px(got + 4 * i) << " want " << px(want + 4 * i);
        }
}

/// One instruction set's blenders of every operation.
struct VectorSet {
    const char* name;
    CompSpans ops[kCompOps];
    bool vector;
};

/// The instruction sets this processor has (each target Highway compiled
/// the kernels for), by name, the scalar target's included.
const std::vector<VectorSet>& vectorSets() {
    static const std::vector<VectorSet> sets = [] {
        std::vector<VectorSet> out;
        simdtargets::each([&](const char* name) {
            VectorSet set{name, {}, vellum::fast::compVectorForms()};
            for (unsigned op = 0; op < kCompOps; ++op) set.ops[op] = vellum::fast::compSpans(op);
            out.push_back(set);
        });
        return out;
    }();
    return sets;
}

/// Runs `form(spans, pixels)` with the scalar set and with each vector set
/// of operation op on copies of the n pixels at dst; false (with a failure
/// naming `inputs`) at the first difference.
template <class Form, class Describe>
bool agree(unsigned op, const std::uint8_t* dst, unsigned n, Form form, Describe inputs) {
    const CompSpans& ref = vellum::fast::compScalarSpans()[op];
    std::vector<std::uint8_t> want(dst, dst + 4 * n);
    form(ref, want.data());
    for (const VectorSet& set : vectorSets()) {
        if (!set.vector) continue;
        std::vector<std::uint8_t> got(dst, dst + 4 * n);
        form(set.ops[op], got.data());
        auto r = same(got.data(), want.data(), dst, n);
        if (!r) {
            ADD_FAILURE() << set.name << " " << kOpNames[op] << " " << inputs() << ": " << r.message();
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(FastComp, ScalarSetIsAggsCompositingViews) {
    using Plain = agg::pixfmt_custom_blend_rgba<vellum::CompOpBlender, agg::rendering_buffer>;
    using Pre = agg::pixfmt_custom_blend_rgba<vellum::CompOpBlenderPre, agg::rendering_buffer>;
    std::uint8_t dst[4 * kSpan], covers[kSpan];
    agg::rgba8 colors[kSpan];
    for (unsigned op = 0; op < kCompOps; ++op) {
        const CompSpans& s = vellum::fast::compScalarSpans()[op];
        for (unsigned salt = 0; salt < 256; salt += 51) {
            fillDst(dst, salt);
            for (unsigned i = 0; i < kSpan; ++i) {
                covers[i] = std::uint8_t(i * 7 + salt);
                colors[i] =
                    agg::rgba8(std::uint8_t(i + salt), std::uint8_t(i * 3), std::uint8_t(salt), std::uint8_t(i ^ salt));
            }
            agg::rgba8 c(std::uint8_t(salt), 200, std::uint8_t(255 - salt), std::uint8_t(salt / 2 + 60));
            for (int form = 0; form < 5; ++form) {
                std::uint8_t got[4 * kSpan], want[4 * kSpan];
                std::memcpy(got, dst, sizeof dst);
                std::memcpy(want, dst, sizeof dst);
                agg::rendering_buffer rb(want, kSpan, 1, 4 * kSpan);
                Plain plain(rb, op);
                Pre pre(rb, op);
                switch (form) {
                case 0:
                    plain.blend_solid_hspan(0, 0, kSpan, c, covers);
                    s.solid(got, kSpan, vellum::fast::compColor(c), covers);
                    break;
                case 1:
                    plain.blend_hline(0, 0, kSpan, c, std::uint8_t(salt));
                    s.cover(got, kSpan, vellum::fast::compColor(c), std::uint8_t(salt));
                    break;
                case 2:
                    plain.blend_color_hspan(0, 0, kSpan, colors, covers, 0);
                    s.color(got, kSpan, colors, covers, 0);
                    break;
                case 3:
                    pre.blend_color_hspan(0, 0, kSpan, colors, nullptr, std::uint8_t(salt));
                    s.colorPre(got, kSpan, colors, nullptr, std::uint8_t(salt));
                    break;
                default:
                    pre.blend_color_hspan(0, 0, kSpan, colors, covers, 255);
                    s.colorPre(got, kSpan, colors, covers, 255);
                }
                ASSERT_TRUE(same(got, want, dst, kSpan)) << kOpNames[op] << " salt " << salt << " form " << form;
            }
        }
    }
}

/// The operations with vector forms (EveryOperationHasVectorForms pins
/// the list): all of them.
std::vector<unsigned> vectorOps() {
    std::vector<unsigned> out;
    for (unsigned op = 0; op < kCompOps; ++op) out.push_back(op);
    return out;
}

/// The exhaustive tests, one operation each.
class FastCompOp : public ::testing::TestWithParam<unsigned> {};

INSTANTIATE_TEST_SUITE_P(EveryOperation, FastCompOp, ::testing::ValuesIn(vectorOps()),
                         [](const ::testing::TestParamInfo<unsigned>& i) {
                             std::string n = kOpNames[i.param];
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

/// "name=value ..." of the inputs, for a failure.
std::string describe(const char* form, unsigned u, unsigned v) {
    return std::string(form) + " u=" + std::to_string(u) + " v=" + std::to_string(v);
}

TEST_P(FastCompOp, SolidEverySourceColourAlphaAndDestination) {
    // u: source colour, v: source alpha, pixel i: destination i; cover 255.
    // Premultiplied or not: AGG's arithmetic takes any bytes.
    const unsigned op = GetParam();
    std::uint8_t dst[4 * kSpan], covers[kSpan];
    std::memset(covers, 255, sizeof covers);
    bool ok = true;
    for (unsigned u = 0; u < 256 && ok; ++u) {
        fillDst(dst, u);
        for (unsigned v = 0; v < 256 && ok; ++v) {
            agg::rgba8 c(std::uint8_t(u), std::uint8_t(u ^ 0xA5), std::uint8_t(255 - u), std::uint8_t(v));
            ok = agree(
                op, dst, kSpan, [&](const CompSpans& s, std::uint8_t* p) { s.solid(p, kSpan, c, covers); },
                [&] { return describe("solid", u, v); });
        }
    }
}

TEST_P(FastCompOp, SolidEverySourceAlphaCoverAndDestination) {
    // u: destination (colour and alpha), v: source alpha, pixel i: coverage i.
    const unsigned op = GetParam();
    std::uint8_t dst[4 * kSpan], covers[kSpan];
    for (unsigned i = 0; i < kSpan; ++i) covers[i] = std::uint8_t(i);
    bool ok = true;
    for (unsigned u = 0; u < 256 && ok; ++u) {
        for (unsigned i = 0; i < kSpan; ++i) {
            dst[4 * i] = dst[4 * i + 3] = std::uint8_t(u);
            dst[4 * i + 1] = std::uint8_t(u / 2);
            dst[4 * i + 2] = std::uint8_t(255 - u);
        }
        for (unsigned v = 0; v < 256 && ok; ++v) {
            agg::rgba8 c = vellum::fast::compColor(
                agg::rgba8(std::uint8_t(v * 7), std::uint8_t(u), std::uint8_t(255 - v), std::uint8_t(v)));
            ok = agree(
                op, dst, kSpan, [&](const CompSpans& s, std::uint8_t* p) { s.solid(p, kSpan, c, covers); },
                [&] { return describe("solid", u, v); });
        }
    }
}

TEST_P(FastCompOp, RunsOfOneCoverEveryCover) {
    // u: coverage, every fourth v: source alpha, pixel i: destination i.
    const unsigned op = GetParam();
    std::uint8_t dst[4 * kSpan];
    bool ok = true;
    for (unsigned u = 0; u < 256 && ok; ++u) {
        fillDst(dst, u);
        for (unsigned v = u % 4; v < 256 && ok; v += 4) {
            agg::rgba8 c =
                vellum::fast::compColor(agg::rgba8(std::uint8_t(u), 99, std::uint8_t(v * 5), std::uint8_t(v)));
            ok = agree(
                op, dst, kSpan, [&](const CompSpans& s, std::uint8_t* p) { s.cover(p, kSpan, c, std::uint8_t(u)); },
                [&] { return describe("cover", u, v); });
        }
    }
}

TEST_P(FastCompOp, ColorSpansEveryColourAlphaAndCover) {
    // Straight colours, premultiplied by the view: u: colour, v: alpha,
    // pixel i: coverage (i + v) mod 256 over destination i. Then, for every
    // fifth u, colours as given (the premultiplied view): alpha i, cover v.
    const unsigned op = GetParam();
    std::uint8_t dst[4 * kSpan], covers[kSpan];
    agg::rgba8 colors[kSpan];
    bool ok = true;
    for (unsigned u = 0; u < 256 && ok; ++u) {
        fillDst(dst, u);
        for (unsigned v = 0; v < 256 && ok; ++v) {
            for (unsigned i = 0; i < kSpan; ++i) {
                colors[i] = agg::rgba8(std::uint8_t(u), std::uint8_t(u + i), std::uint8_t(v ^ i), std::uint8_t(v));
                covers[i] = std::uint8_t(i + v);
            }
            ok = agree(
                op, dst, kSpan, [&](const CompSpans& s, std::uint8_t* p) { s.color(p, kSpan, colors, covers, 0); },
                [&] { return describe("straight", u, v); });
            if (u % 5 || !ok) continue;
            for (unsigned i = 0; i < kSpan; ++i) colors[i].a = std::uint8_t(i);
            ok = agree(
                op, dst, kSpan,
                [&](const CompSpans& s, std::uint8_t* p) { s.colorPre(p, kSpan, colors, nullptr, std::uint8_t(v)); },
                [&] { return describe("premultiplied", u, v); });
        }
    }
}

TEST(FastComp, EveryLengthAndOffsetAroundTheVectorWidth) {
    std::uint8_t dst[4 * 40], covers[40];
    agg::rgba8 colors[40];
    for (unsigned i = 0; i < 40; ++i) {
        dst[4 * i] = std::uint8_t(i * 13), dst[4 * i + 1] = std::uint8_t(i * 7), dst[4 * i + 2] = std::uint8_t(200 - i),
                dst[4 * i + 3] = std::uint8_t(i * 5 + 40);
        covers[i] = i % 3 ? 255 : std::uint8_t(i * 11);
        colors[i] = agg::rgba8(std::uint8_t(i * 3), 90, std::uint8_t(i), i % 4 ? 255 : std::uint8_t(i * 9));
    }
    const agg::rgba8 c(10, 200, 30, 77);
    for (unsigned op = 0; op < kCompOps; ++op)
        for (unsigned off = 0; off < 5; ++off)
            for (unsigned len = 0; off + len <= 40; ++len) {
                std::string at = "offset=" + std::to_string(off) + " len=" + std::to_string(len);
                auto solid = [&](const CompSpans& s, std::uint8_t* p) { s.solid(p + 4 * off, len, c, covers + off); };
                auto cover = [&](const CompSpans& s, std::uint8_t* p) { s.cover(p + 4 * off, len, c, 99); };
                auto color = [&](const CompSpans& s, std::uint8_t* p) {
                    s.color(p + 4 * off, len, colors + off, covers + off, 0);
                };
                auto colorPre = [&](const CompSpans& s, std::uint8_t* p) {
                    s.colorPre(p + 4 * off, len, colors + off, nullptr, 200);
                };
                EXPECT_TRUE(agree(op, dst, 40, solid, [&] { return "solid " + at; }));
                EXPECT_TRUE(agree(op, dst, 40, cover, [&] { return "cover " + at; }));
                EXPECT_TRUE(agree(op, dst, 40, color, [&] { return "color " + at; }));
                EXPECT_TRUE(agree(op, dst, 40, colorPre, [&] { return "premultiplied " + at; }));
            }
}

TEST(FastComp, EveryOperationHasVectorForms) {
    // Every instruction set but the scalar target's has its own forms of
    // every operation; the scalar target's are the scalar set.
    for (const VectorSet& set : vectorSets())
        for (unsigned op = 0; op < kCompOps; ++op) {
            bool listed = false;
            for (unsigned v : vectorOps()) listed = listed || v == op;
            const CompSpans& s = set.ops[op];
            const CompSpans& ref = vellum::fast::compScalarSpans()[op];
            bool own = s.solid != ref.solid && s.cover != ref.cover && s.color != ref.color && s.colorPre != ref.colorPre;
            EXPECT_EQ(set.vector && listed, own) << set.name << " " << kOpNames[op];
            EXPECT_EQ(std::string(set.name) != "SCALAR", set.vector) << set.name;
        }
}
