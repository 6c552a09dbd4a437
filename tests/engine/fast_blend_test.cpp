// The span blenders of every instruction set the processor has (each
// target Highway compiled them for), against
// their scalar references (AGG's plain-view blender), over every 8-bit
// input of each channel operation:
//   lerp(p, q, alpha) with alpha = ca:          p, q, ca       (2^24)
//   alpha = multiply(ca, cover), then the blend: p, ca, cover  (2^24)
//   the same for spans of per-pixel colours, with and without covers,
// and every span length and offset around the vector widths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "SimdTargets.h"
#include "SpanInputs.h"

#include "engine/simd/Blend.h"

using vellum::fast::SpanBlenders;

namespace {

using spaninputs::fillDst;
using spaninputs::kSpan;

/// The span blenders of every instruction set the processor has, by name.
std::vector<SpanBlenders> vectorSets(std::vector<const char*>& names) {
    // each() runs the callback once per instruction set with dispatch narrowed to it, so
    // spanBlenders() gives that set's functions. They are kept by value and called later with no
    // restriction in force; out[i] and names[i] belong together.
    std::vector<SpanBlenders> out;
    simdtargets::each([&](const char* name) {
        out.push_back(vellum::fast::spanBlenders());
        names.push_back(name);
    });
    return out;
}

/// The first differing pixel, reported with its inputs; true when equal.
bool sameSpan(const char* set, const char* what, const std::uint8_t* got, const std::uint8_t* want,
              const std::uint8_t* dst, unsigned n, const char* inputs) {
    if (std::memcmp(got, want, 4 * n) == 0) return true;
    for (unsigned i = 0; i < n; ++i)
        if (std::memcmp(got + 4 * i, want + 4 * i, 4)) {
            ADD_FAILURE() << set << " " << what << " " << inputs << " pixel " << i << " dst {" << int(dst[4 * i]) << ","
                          << int(dst[4 * i + 1]) << "," << int(dst[4 * i + 2]) << "," << int(dst[4 * i + 3])
                          << "} got {" << int(got[4 * i]) << "," << int(got[4 * i + 1]) << "," << int(got[4 * i + 2])
                          << "," << int(got[4 * i + 3]) << "} want {" << int(want[4 * i]) << "," << int(want[4 * i + 1])
                          << "," << int(want[4 * i + 2]) << "," << int(want[4 * i + 3]) << "}";
            break;
        }
    return false;
}

/// Runs the vector and the reference operation on copies of the n pixels
/// at dst and compares the results; the inputs are printf'd into the report.
template <class Fast, class Reference, class... Args>
bool agree(const char* set, const char* what, const std::uint8_t* dst, unsigned n, Fast fast, Reference reference,
           const char* format, Args... args) {
    // Both start from the same bytes and dst itself stays untouched, so the report can show the
    // pixel before the blend. All n pixels are compared, also those outside the span a caller
    // blends, which catches writes before or past it.
    std::vector<std::uint8_t> got(dst, dst + 4 * n), want(dst, dst + 4 * n);
    fast(got.data());
    reference(want.data());
    char inputs[96];
    std::snprintf(inputs, sizeof inputs, format, args...);
    return sameSpan(set, what, got.data(), want.data(), dst, n, inputs);
}

}  // namespace

TEST(FastBlend, SolidSpanEveryDestinationColourAndAlpha) {
    std::vector<const char*> names;
    auto sets = vectorSets(names);
    std::uint8_t dst[4 * kSpan], covers[kSpan];
    // With full cover the blend's alpha is the colour's own, which leaves p, q and ca as the
    // inputs.
    std::memset(covers, 255, sizeof covers);
    for (std::size_t s = 0; s < sets.size(); ++s) {
        // One failure ends the loops for this set only: a broken blender gives one report instead
        // of up to 65536, and the next set starts with ok true again.
        bool ok = true;
        for (unsigned q = 0; q < 256 && ok; ++q) {
            fillDst(dst, q);
            for (unsigned a = 0; a < 256 && ok; ++a) {
                // q, q ^ 0xA5 and 255 - q each run through all 256 values as q does, so every
                // colour channel meets every alpha while the three differ within a pixel. For q =
                // 16 they are 16, 181 and 239.
                agg::rgba8 c(std::uint8_t(q), std::uint8_t(q ^ 0xA5), std::uint8_t(255 - q), std::uint8_t(a));
                ok = agree(
                    names[s], "solid", dst, kSpan, [&](std::uint8_t* got) { sets[s].solid(got, kSpan, c, covers); },
                    [&](std::uint8_t* want) { vellum::fast::blendSolidSpanScalar(want, kSpan, c, covers); },
                    "q=%u ca=%u cover=255", q, a);
            }
        }
    }
}

TEST(FastBlend, SolidSpanEveryDestinationAlphaAndCover) {
    std::vector<const char*> names;
    auto sets = vectorSets(names);
    std::uint8_t dst[4 * kSpan], covers[kSpan];
    // Cover follows the pixel index, so one call checks a whole range of covers against one p and
    // one alpha.
    for (unsigned i = 0; i < kSpan; ++i) covers[i] = std::uint8_t(i);
    for (std::size_t s = 0; s < sets.size(); ++s) {
        bool ok = true;
        for (unsigned p = 0; p < 256 && ok; ++p) {
            for (unsigned i = 0; i < kSpan; ++i) {
                // Every pixel has the same value p here, since the index is taken by the cover.
                // The third channel runs the opposite way, so that a mix-up of channels can show.
                dst[4 * i] = dst[4 * i + 1] = dst[4 * i + 3] = std::uint8_t(p);
                dst[4 * i + 2] = std::uint8_t(255 - p);
            }
            for (unsigned a = 0; a < 256 && ok; ++a) {
                agg::rgba8 c(std::uint8_t(a * 7), std::uint8_t(p), std::uint8_t(255 - a), std::uint8_t(a));
                ok = agree(
                    names[s], "solid", dst, kSpan, [&](std::uint8_t* got) { sets[s].solid(got, kSpan, c, covers); },
                    [&](std::uint8_t* want) { vellum::fast::blendSolidSpanScalar(want, kSpan, c, covers); },
                    "p=%u ca=%u cover=index", p, a);
            }
        }
    }
}

TEST(FastBlend, ConstantCoverEveryDestinationAlphaAndCover) {
    std::vector<const char*> names;
    auto sets = vectorSets(names);
    std::uint8_t dst[4 * kSpan], covers[kSpan];
    for (std::size_t s = 0; s < sets.size(); ++s) {
        bool ok = true;
        for (unsigned a = 0; a < 256 && ok; ++a) {
            fillDst(dst, a);
            for (unsigned cover = 0; cover < 256 && ok; ++cover) {
                agg::rgba8 c(std::uint8_t(cover), std::uint8_t(a * 3), std::uint8_t(255 - cover), std::uint8_t(a));
                // The reference takes an array of covers, so the one value is spread over it to
                // match the fast form's single argument.
                std::memset(covers, int(cover), sizeof covers);
                // The span ends up to 8 pixels short, so the leftovers after whole vectors vary
                // too. For cover 20 it is 20 % 9 = 2 short, and those two pixels have to come out
                // unchanged.
                ok = agree(
                    names[s], "cover", dst, kSpan,
                    [&](std::uint8_t* got) { sets[s].cover(got, kSpan - (cover % 9), c, std::uint8_t(cover)); },
                    [&](std::uint8_t* want) {
                        vellum::fast::blendSolidSpanScalar(want, kSpan - (cover % 9), c, covers);
                    },
                    "ca=%u cover=%u", a, cover);
            }
        }
    }
}

TEST(FastBlend, ColorSpanEveryDestinationColourAlphaAndCover) {
    std::vector<const char*> names;
    auto sets = vectorSets(names);
    std::uint8_t dst[4 * kSpan], covers[kSpan];
    agg::rgba8 colors[kSpan];
    for (std::size_t s = 0; s < sets.size(); ++s) {
        bool ok = true;
        for (unsigned q = 0; q < 256 && ok; ++q) {
            fillDst(dst, q);
            for (unsigned a = 0; a < 256 && ok; ++a) {
                // Pixel i: destination i, colour q, alpha a, cover (i + a) mod 256,
                // then alpha i with cover 255, cover a and covers all 255:
                // every (p, q, alpha, cover) pairing the span form can meet.
                for (unsigned i = 0; i < kSpan; ++i) {
                    colors[i] = agg::rgba8(std::uint8_t(q), std::uint8_t(q + i), std::uint8_t(a ^ i), std::uint8_t(a));
                    covers[i] = std::uint8_t(i + a);
                }
                // Form 0 passes the cover array, form 1 no array and cover 255, form 2 no array
                // and cover a, form 3 an array of 255s. The order matters: alphas become the pixel
                // index from form 1 on, and the covers are overwritten only in the last.
                for (int form = 0; form < 4 && ok; ++form) {
                    if (form == 3) std::memset(covers, 255, kSpan);
                    const std::uint8_t* cv = form == 0 || form == 3 ? covers : nullptr;
                    std::uint8_t cover = form == 1 ? 255 : std::uint8_t(a);
                    if (form > 0)
                        for (unsigned i = 0; i < kSpan; ++i) colors[i].a = std::uint8_t(i);
                    ok = agree(
                        names[s], "color", dst, kSpan,
                        [&](std::uint8_t* got) { sets[s].color(got, kSpan, colors, cv, cover); },
                        [&](std::uint8_t* want) { vellum::fast::blendColorSpanScalar(want, kSpan, colors, cv, cover); },
                        "q=%u a=%u form=%d", q, a, form);
                }
            }
        }
    }
}

TEST(FastBlend, PremultipliedColorSpanEveryDestinationColourAlphaAndCover) {
    // Premultiplied colours, valid or not (q above a wraps as AGG's does).
    std::vector<const char*> names;
    auto sets = vectorSets(names);
    std::uint8_t dst[4 * kSpan], covers[kSpan];
    agg::rgba8 colors[kSpan];
    for (std::size_t s = 0; s < sets.size(); ++s) {
        bool ok = true;
        for (unsigned u = 0; u < 256 && ok; ++u) {
            fillDst(dst, u);
            for (unsigned v = 0; v < 256 && ok; ++v) {
                // form 0: colour q = u, alpha v, cover 255 (p, q, a);
                // form 1: alpha u, cover v, colour from both (p, a, cover).
                for (int form = 0; form < 2 && ok; ++form) {
                    for (unsigned i = 0; i < kSpan; ++i) {
                        // Form 1 derives the colour from both loop values, wrapping past 255: u =
                        // 200 and v = 100 give 44, below the alpha of 200, while u = 10 and v = 20
                        // give 30, above the alpha of 10.
                        std::uint8_t q = form ? std::uint8_t(u + v) : std::uint8_t(u);
                        colors[i] = agg::rgba8(q, std::uint8_t(q ^ i), std::uint8_t(255 - q),
                                               form ? std::uint8_t(u) : std::uint8_t(v));
                        covers[i] = form ? std::uint8_t(v) : 255;
                    }
                    // Form 0 passes no covers at all, so the constant 255 applies and the path
                    // without an array is run; form 1 gives the same cover v to every pixel.
                    ok = agree(
                        names[s], "premultiplied", dst, kSpan,
                        [&](std::uint8_t* got) { sets[s].colorPre(got, kSpan, colors, form ? covers : nullptr, 255); },
                        [&](std::uint8_t* want) {
                            vellum::fast::blendColorSpanPreScalar(want, kSpan, colors, form ? covers : nullptr, 255);
                        },
                        "u=%u v=%u form=%d", u, v, form);
                }
            }
        }
    }
}

TEST(FastBlend, EveryLengthAndOffsetAroundTheVectorWidth) {
    std::vector<const char*> names;
    auto sets = vectorSets(names);
    std::uint8_t dst[4 * 40], covers[40];
    agg::rgba8 colors[40];
    // Every third cover and every fourth alpha is partial and the others are 255, so full and
    // partial pixels sit side by side within one vector. Index 0 has both at 0; products wrap, as
    // 39 * 11 = 429 gives 173.
    for (unsigned i = 0; i < 40; ++i) {
        dst[4 * i] = std::uint8_t(i * 13), dst[4 * i + 1] = std::uint8_t(i * 7), dst[4 * i + 2] = std::uint8_t(200 - i),
                dst[4 * i + 3] = std::uint8_t(i * 5);
        covers[i] = i % 3 ? 255 : std::uint8_t(i * 11);
        colors[i] = agg::rgba8(std::uint8_t(i * 3), 90, std::uint8_t(i), i % 4 ? 255 : std::uint8_t(i * 9));
    }
    for (std::size_t s = 0; s < sets.size(); ++s)
        for (unsigned off = 0; off < 9; ++off)
            for (unsigned len = 0; off + len <= 40; ++len)
                for (std::uint8_t ca : {std::uint8_t(255), std::uint8_t(77)}) {
                    agg::rgba8 c(10, 200, 30, ca);
                    const SpanBlenders& b = sets[s];
                    const char* f = "offset=%u len=%u ca=%u";
                    // The calls blend pixels off to off + len - 1 while agree() compares all 40,
                    // so a vector store that changes pixels beyond either end is a failure. Length
                    // 0 must change nothing.
                    EXPECT_TRUE(agree(
                        names[s], "solid", dst, 40,
                        [&](std::uint8_t* p) { b.solid(p + 4 * off, len, c, covers + off); },
                        [&](std::uint8_t* p) { vellum::fast::blendSolidSpanScalar(p + 4 * off, len, c, covers + off); },
                        f, off, len, unsigned(ca)));
                    EXPECT_TRUE(agree(
                        names[s], "color", dst, 40,
                        [&](std::uint8_t* p) { b.color(p + 4 * off, len, colors + off, covers + off, 255); },
                        [&](std::uint8_t* p) {
                            vellum::fast::blendColorSpanScalar(p + 4 * off, len, colors + off, covers + off, 255);
                        },
                        f, off, len, unsigned(ca)));
                    EXPECT_TRUE(agree(
                        names[s], "premultiplied", dst, 40,
                        [&](std::uint8_t* p) { b.colorPre(p + 4 * off, len, colors + off, covers + off, 255); },
                        [&](std::uint8_t* p) {
                            vellum::fast::blendColorSpanPreScalar(p + 4 * off, len, colors + off, covers + off, 255);
                        },
                        f, off, len, unsigned(ca)));
                }
}

TEST(FastBlend, SolidSpansWithRunsOfZeroCovers) {
    // Glyph rows: runs of zero covers (whole vector steps of them passed
    // over, partial ones blended) at every phase against the vector width.
    std::vector<const char*> names;
    auto sets = vectorSets(names);
    std::uint8_t dst[4 * 64], covers[64];
    for (unsigned i = 0; i < 64; ++i)
        dst[4 * i] = std::uint8_t(i * 29), dst[4 * i + 1] = std::uint8_t(i * 3), dst[4 * i + 2] = std::uint8_t(250 - i),
                dst[4 * i + 3] = std::uint8_t(i * 11);
    // The covers switch between present and zero every run pixels, shifted by phase. With run 4
    // and phase 1, pixels 0 to 2 are covered, 3 to 6 zero, 7 to 10 covered. Where i is a multiple
    // of 3 a present cover is i * 37 + 1 in a byte, which is never zero for i below 64.
    for (std::size_t s = 0; s < sets.size(); ++s)
        for (unsigned run = 1; run <= 17; ++run)
            for (unsigned phase = 0; phase < 9; ++phase)
                for (std::uint8_t ca : {std::uint8_t(255), std::uint8_t(90)}) {
                    // Alternating runs of zeros and of covers (full, partial).
                    for (unsigned i = 0; i < 64; ++i)
                        covers[i] = ((i + phase) / run) % 2 ? 0 : (i % 3 ? 255 : std::uint8_t(i * 37 + 1));
                    agg::rgba8 c(200, 40, 90, ca);
                    const SpanBlenders& b = sets[s];
                    EXPECT_TRUE(agree(
                        names[s], "solid", dst, 64, [&](std::uint8_t* p) { b.solid(p, 64 - phase, c, covers); },
                        [&](std::uint8_t* p) { vellum::fast::blendSolidSpanScalar(p, 64 - phase, c, covers); },
                        "run=%u phase=%u ca=%u", run, phase, unsigned(ca)));
                }
}

TEST(FastBlend, RunsAndFills) {
    std::uint8_t got[4 * 600], want[4 * 600];
    for (unsigned i = 0; i < sizeof got; ++i) got[i] = want[i] = std::uint8_t(i * 31);
    std::uint8_t covers[600];
    std::memset(covers, 255, sizeof covers);
    agg::rgba8 c(12, 34, 56, 78);
    // The run form takes no covers and has to equal the span form with covers of 255. It starts at
    // pixel 1 and ends with the buffer, and pixel 0 must stay as it was.
    vellum::fast::blendSolidRun(got + 4, 599, c);
    vellum::fast::blendSolidSpanScalar(want + 4, 599, c, covers);
    EXPECT_EQ(0, std::memcmp(got, want, sizeof got));
    vellum::fast::fill32(got + 1, 300, 0x11223344u);  // unaligned
    for (unsigned i = 0; i < 300; ++i) {
        // Copied out with memcpy, as the words start one byte into the buffer and may not be
        // aligned for a uint32_t read.
        std::uint32_t v;
        std::memcpy(&v, got + 1 + 4 * i, 4);
        ASSERT_EQ(0x11223344u, v) << i;
    }
    // The fill covers bytes 1 to 1200, so bytes 0 and 1201 are its neighbours on either side. want
    // was not filled and still has their values from after the blend.
    EXPECT_EQ(want[0], got[0]);
    EXPECT_EQ(want[1201], got[1201]);
}

TEST(FastBlend, EveryInstructionSetIsDispatchedTo) {
    // Restricting Highway's targets moves the dispatch, so the tests above
    // have run each set; unrestricted, the best the processor has runs.
    const std::vector<simdtargets::Target> targets = simdtargets::all();
    ASSERT_FALSE(targets.empty());
    for (const simdtargets::Target& t : targets) {
        // The restriction lasts as long as this object, so each pass drops it before the next
        // begins and none is left for the check after the loop.
        simdtargets::Only only(t.bits);
        EXPECT_STREQ(t.name, vellum::fast::instructionSet());
    }
    EXPECT_STREQ(targets.front().name, vellum::fast::instructionSet());
    EXPECT_STREQ("SCALAR", targets.back().name);
}

TEST(FastBlend, RunsAndFillsOnEveryInstructionSet) {
    simdtargets::each([](const char* name) {
        // 60 pixels for fills of at most 39: the furthest one ends before byte 3 + 4 * 39 = 159 of
        // 240, and the rest shows a write past the end.
        std::uint8_t got[4 * 60], want[4 * 60];
        for (unsigned i = 0; i < sizeof got; ++i) got[i] = want[i] = std::uint8_t(i * 7);
        const std::uint32_t v = 0x55667788u;
        for (unsigned len = 0; len < 40; ++len) {
            // Neither buffer is reset between lengths, so both keep the earlier fills and each
            // length adds one pixel at the end.
            vellum::fast::fill32(got + 3, len, v);
            for (unsigned i = 0; i < len; ++i) std::memcpy(want + 3 + 4 * i, &v, 4);
            // A failure returns from the lambda only, so it ends the lengths for this set and not
            // the test.
            ASSERT_EQ(0, std::memcmp(got, want, sizeof got)) << name << " len " << len;
        }
    });
}
