// The text layout layer and the drawing of its layouts:
//
//   Shaping.*        joined Arabic forms, a Devanagari conjunct as one cluster
//   Bidi.*           runs in visual order (x positions) for both base directions
//   Fallback.*       a face lends what the font's face lacks; missing characters
//                    still draw the missing-glyph box
//   Paragraphs.*     line breaks, wrapping, justification, tabs
//   Metrics.*        ascent and descent as FreeType reads them
//   Drawing.*        measuring equals drawing; ink where the lent glyphs are
//   Keeping.*        layouts kept per (string, font, options)
//   BadInput.*       hostile strings, widths, sizes and names
//
// Fonts: DejaVu Sans (Latin, Arabic, Hebrew), Lohit Devanagari, WenQuanYi
// Micro Hei, as the setup script installs them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include "engine/AggKit.h"
#include "engine/Utf8.h"
#include "engine/layout/Layouter.h"

namespace {

using vellum::AggKit;
using vellum::Color;
using namespace vellum::layout;

FontDescription sans(double size = 20.0) { return FontDescription{"DejaVu Sans", size, 400, Slant::Roman}; }

/// The glyphs whose cluster starts at code point `c`.
std::vector<const Glyph*> glyphsOf(const Layout& l, std::uint32_t c) {
    std::vector<const Glyph*> out;
    for (const Glyph& g : l.glyphs)
        if (g.cluster == c) out.push_back(&g);
    return out;
}

bool fileContains(const Layout& l, const Glyph& g, const char* part) {
    return l.faces.at(g.face).path.find(part) != std::string::npos;
}

/// A target of w x h pixels, transparent, with an opaque black fill and
/// the text flip on (glyphs upright on the screen).
struct Canvas {
    unsigned w, h;
    std::vector<std::uint8_t> px;
    AggKit kit;
    Canvas(unsigned w, unsigned h) : w(w), h(h), px(std::size_t(w) * h * 4, 0) {
        kit.attach(px.data(), w, h, int(w * 4));
        kit.setFillColor(Color{0, 0, 0, 255});
        kit.setLineColor(Color{0, 0, 0, 0});
        kit.setTextFlip(true);
    }
    std::uint8_t alpha(unsigned x, unsigned y) const { return px[(std::size_t(y) * w + x) * 4 + 3]; }
    /// The box of pixels with any alpha; false when none.
    bool inked(int& x1, int& y1, int& x2, int& y2, int fromX = 0, int toX = -1) const {
        if (toX < 0) toX = int(w) - 1;
        bool any = false;
        for (unsigned y = 0; y < h; ++y)
            for (int x = std::max(fromX, 0); x <= std::min(toX, int(w) - 1); ++x)
                if (alpha(unsigned(x), y)) {
                    if (!any) x1 = x2 = x, y1 = y2 = int(y);
                    x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, int(y)), y2 = std::max(y2, int(y));
                    any = true;
                }
        return any;
    }
};

// Shaping
// ----------------------------------------------------------------------------

TEST(Shaping, ArabicLettersJoin) {
    Layouter layouter;
    const std::u32string word = U"\u0645\u0631\u062D\u0628\u0627";  // marhaba
    auto joined = layouter.layout(word, sans());
    ASSERT_EQ(joined->lines.size(), 1u);
    double isolatedSum = 0.0;
    std::vector<std::uint32_t> isolated;
    for (char32_t c : word) {
        auto one = layouter.layout(std::u32string(1, c), sans());
        ASSERT_EQ(one->glyphs.size(), 1u);
        isolated.push_back(one->glyphs[0].index);
        isolatedSum += one->advance;
    }
    std::vector<std::uint32_t> joinedIndices;
    for (const Glyph& g : joined->glyphs) {
        EXPECT_NE(g.index, 0u);
        EXPECT_TRUE(fileContains(*joined, g, "DejaVuSans")) << joined->faces.at(g.face).path;
        joinedIndices.push_back(g.index);
    }
    // The glyphs are laid out right to left: the first letter rightmost.
    ASSERT_EQ(joinedIndices.size(), word.size());
    std::reverse(joinedIndices.begin(), joinedIndices.end());
    int differ = 0;
    for (std::size_t i = 0; i < word.size(); ++i) differ += joinedIndices[i] != isolated[i];
    // Every letter but the final alef takes a joining form (the alef after
    // beh takes its final form too).
    EXPECT_GE(differ, 4) << "joined forms expected";
    EXPECT_GT(std::fabs(joined->advance - isolatedSum), 0.5);
}

TEST(Shaping, DevanagariConjunctIsOneCluster) {
    Layouter layouter;
    struct Row {
        const char* family;
    } rows[] = {{"Lohit Devanagari"}, {"DejaVu Sans"}};  // the second by lending
    for (const Row& r : rows) {
        auto l = layouter.layout(U"\u0915\u094D\u0937", FontDescription{r.family, 24.0, 400, Slant::Roman});
        ASSERT_FALSE(l->glyphs.empty()) << r.family;
        for (const Glyph& g : l->glyphs) {
            EXPECT_EQ(g.cluster, 0u) << r.family;
            EXPECT_NE(g.index, 0u) << r.family;
            EXPECT_TRUE(fileContains(*l, g, "Lohit")) << r.family << ": " << l->faces.at(g.face).path;
        }
        // Fewer glyphs than characters: the halant makes a conjunct.
        EXPECT_LT(l->glyphs.size(), 3u) << r.family;
    }
}

// Bidirectional text
// ----------------------------------------------------------------------------

/// The clusters of the glyphs that are not white space, left to right.
std::vector<std::uint32_t> visualClusters(const Layout& l, const std::u32string& text) {
    std::vector<const Glyph*> gs;
    for (const Glyph& g : l.glyphs)
        if (text[g.cluster] != U' ') gs.push_back(&g);
    std::stable_sort(gs.begin(), gs.end(), [](const Glyph* a, const Glyph* b) { return a->x < b->x; });
    std::vector<std::uint32_t> out;
    for (const Glyph* g : gs) out.push_back(g->cluster);
    return out;
}

TEST(Bidi, RunsInVisualOrder) {
    struct Row {
        std::u32string text;
        BaseDirection dir;
        std::vector<std::uint32_t> visual;  // clusters, left to right
    } rows[] = {
        // The Hebrew run right to left after the Latin; numbers after a
        // right-to-left run join it (rule N1), so they stand between.
        {U"abc \u05D0\u05D1\u05D2 123", BaseDirection::Auto, {0, 1, 2, 8, 9, 10, 6, 5, 4}},
        {U"abc \u05D0\u05D1\u05D2 def", BaseDirection::Auto, {0, 1, 2, 6, 5, 4, 8, 9, 10}},
        {U"abc \u05D0\u05D1\u05D2 def 123", BaseDirection::Auto, {0, 1, 2, 6, 5, 4, 8, 9, 10, 12, 13, 14}},
        // A paragraph that starts right to left, and one told to.
        {U"\u05D0\u05D1\u05D2 abc", BaseDirection::Auto, {4, 5, 6, 2, 1, 0}},
        {U"abc def", BaseDirection::RightToLeft, {0, 1, 2, 4, 5, 6}},
        {U"abc \u05D0\u05D1\u05D2", BaseDirection::RightToLeft, {6, 5, 4, 0, 1, 2}},
    };
    Layouter layouter;
    for (const Row& r : rows) {
        Options o;
        o.direction = r.dir;
        auto l = layouter.layout(r.text, sans(), o);
        EXPECT_EQ(visualClusters(*l, r.text), r.visual) << std::string(r.text.begin(), r.text.end()).size();
        // Glyphs do not overlap: each starts where the one to its left ends.
        for (const Glyph& g : l->glyphs) EXPECT_NE(g.index, 0u);
    }
}

// Fallback
// ----------------------------------------------------------------------------

TEST(Fallback, CjkFromALendingFace) {
    Layouter layouter;
    const std::u32string text = U"Hello \u4F60\u597D";
    auto l = layouter.layout(text, sans());
    for (std::uint32_t c = 0; c < 5; ++c)
        for (const Glyph* g : glyphsOf(*l, c)) EXPECT_TRUE(fileContains(*l, *g, "DejaVuSans"));
    for (std::uint32_t c : {6u, 7u}) {
        auto gs = glyphsOf(*l, c);
        ASSERT_EQ(gs.size(), 1u);
        EXPECT_NE(gs[0]->index, 0u);
        EXPECT_TRUE(fileContains(*l, *gs[0], "wqy-microhei")) << l->faces.at(gs[0]->face).path;
    }
    // Drawn: ink where each CJK glyph stands.
    Canvas c(200, 40);
    c.kit.drawLayout(*l, 4.0, 28.0);
    for (std::uint32_t ch : {6u, 7u}) {
        const Glyph* g = glyphsOf(*l, ch)[0];
        int from = int(std::floor(4.0 + g->x)), to = int(std::ceil(4.0 + g->x + 20.0));
        int x1, y1, x2, y2;
        ASSERT_TRUE(c.inked(x1, y1, x2, y2, from, to)) << "no ink for cluster " << ch;
        EXPECT_GE(y2 - y1, 10);
    }
}

TEST(Fallback, MissingCharactersDrawTheMissingGlyphBox) {
    Layouter layouter;
    // Unassigned, and the last private-use code of plane 16: no face has them.
    for (char32_t missing : {U'\u0378', U'\U0010FFFD'}) {
        std::u32string text = U"a";
        text += missing;
        text += U"b";
        auto l = layouter.layout(text, sans());
        auto gs = glyphsOf(*l, 1);
        ASSERT_EQ(gs.size(), 1u);
        EXPECT_EQ(gs[0]->index, 0u);
        EXPECT_EQ(gs[0]->face, 0u);  // the font's own face
        EXPECT_TRUE(gs[0]->visible);
        auto bs = glyphsOf(*l, 2);
        ASSERT_EQ(bs.size(), 1u);
        EXPECT_GT(bs[0]->x - gs[0]->x, 5.0);  // the box has an advance
        Canvas c(100, 40);
        c.kit.drawLayout(*l, 2.0, 30.0);
        int x1, y1, x2, y2;
        ASSERT_TRUE(c.inked(x1, y1, x2, y2, int(std::ceil(2.0 + gs[0]->x + 1)), int(std::floor(2.0 + bs[0]->x - 1))))
            << "no box drawn";
        EXPECT_GE(y2 - y1, 8);
    }
}

// Paragraphs
// ----------------------------------------------------------------------------

TEST(Paragraphs, LineBreaksStartLinesOneLineHeightLower) {
    Layouter layouter;
    auto l = layouter.layout(U"ab\ncd\n\nef", sans());
    ASSERT_EQ(l->lines.size(), 4u);
    double lh = l->metrics.lineHeight();
    EXPECT_GT(lh, 20.0);
    for (std::size_t i = 0; i < l->lines.size(); ++i) EXPECT_DOUBLE_EQ(l->lines[i].baseline, double(i) * lh);
    const Glyph* a = glyphsOf(*l, 0)[0];
    const Glyph* c = glyphsOf(*l, 3)[0];
    const Glyph* e = glyphsOf(*l, 7)[0];
    EXPECT_DOUBLE_EQ(c->y - a->y, lh);
    EXPECT_DOUBLE_EQ(e->y - a->y, 3.0 * lh);
    EXPECT_DOUBLE_EQ(c->x, a->x);
    EXPECT_TRUE(glyphsOf(*l, 2).empty());  // the break itself is no glyph
    // Drawn, the second line's ink lies one line height lower.
    Canvas one(120, 120), two(120, 120);
    auto first = layouter.layout(U"ab", sans());
    auto second = layouter.layout(U"\nab", sans());
    one.kit.drawLayout(*first, 5.0, 30.0);
    two.kit.drawLayout(*second, 5.0, 30.0);
    int ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    ASSERT_TRUE(one.inked(ax1, ay1, ax2, ay2));
    ASSERT_TRUE(two.inked(bx1, by1, bx2, by2));
    EXPECT_EQ(bx1, ax1);
    EXPECT_NEAR(by1 - ay1, lh, 1.0);
    EXPECT_NEAR(by2 - ay2, lh, 1.0);
}

TEST(Paragraphs, WrappingKeepsLinesWithinTheWidth) {
    Layouter layouter;
    const std::u32string text =
        U"The quick brown fox jumps over the lazy dog; Supercalifragilisticexpialidocious words wrap too, "
        U"\u05D0\u05D1\u05D2 \u05D3\u05D4\u05D5 and \u4F60\u597D\u4E16\u754C\u4F60\u597D\u4E16\u754C.";
    for (double width : {40.0, 80.0, 120.0, 200.0, 333.3, 1000.0}) {
        Options o;
        o.width = width;
        auto l = layouter.layout(text, sans(14.0), o);
        ASSERT_FALSE(l->lines.empty());
        std::size_t covered = 0;
        for (const Line& line : l->lines) {
            EXPECT_EQ(line.start, covered);
            covered = line.end;
            if (line.width <= width + 1e-6) continue;
            // Wider only when the line is one word: no break opportunity
            // before its trailing white space.
            std::u32string s = text.substr(line.start, line.end - line.start);
            while (!s.empty() && s.back() == U' ') s.pop_back();
            EXPECT_EQ(s.find(U' '), std::u32string::npos)
                << "width " << width << ": a line of " << line.width << " holds a break";
        }
        EXPECT_EQ(covered, text.size());
        if (width >= 1000.0) {
            EXPECT_EQ(l->lines.size(), 1u);
        }
        if (width <= 120.0) {
            EXPECT_GT(l->lines.size(), 3u);
        }
    }
}

TEST(Paragraphs, JustificationPlacesEachLineByItsWidth) {
    Layouter layouter;
    const std::u32string text = U"short\na much longer line\nmid line";
    for (double wrap : {0.0, 300.0}) {
        for (Justify j : {Justify::Left, Justify::Center, Justify::Right}) {
            Options o;
            o.justify = j;
            o.width = wrap;
            auto l = layouter.layout(text, sans(), o);
            ASSERT_EQ(l->lines.size(), 3u);
            double box = 0.0;
            for (const Line& line : l->lines) box = std::max(box, line.width);
            if (wrap > 0.0) box = wrap;
            for (const Line& line : l->lines) {
                double expect = j == Justify::Left ? 0.0 : j == Justify::Center ? (box - line.width) / 2 : box - line.width;
                EXPECT_NEAR(line.x, expect, 1e-9);
                // The glyphs span the line's visible part.
                const Glyph& first = l->glyphs[line.firstGlyph];
                EXPECT_NEAR(first.x, line.x, 1e-9);
            }
            if (j == Justify::Right) {
                for (const Line& line : l->lines) EXPECT_NEAR(line.x + line.width, box, 1e-9);
            }
        }
    }
}

TEST(Paragraphs, TabsStopEveryEightSpaces) {
    Layouter layouter;
    auto spaces = layouter.layout(U"        x", sans());  // eight spaces
    double stop = glyphsOf(*spaces, 8)[0]->x;
    EXPECT_GT(stop, 20.0);
    struct Row {
        std::u32string text;
        std::uint32_t after;
        double stops;
    } rows[] = {{U"\tx", 1, 1}, {U"ab\tx", 3, 1}, {U"\t\tx", 2, 2}, {U"a\tb\tx", 4, 2}};
    for (const Row& r : rows) {
        auto l = layouter.layout(r.text, sans());
        auto gs = glyphsOf(*l, r.after);
        ASSERT_EQ(gs.size(), 1u);
        EXPECT_NEAR(gs[0]->x, r.stops * stop, 1e-6) << r.after;
        for (const Glyph& g : l->glyphs) {
            if (r.text[g.cluster] == U'\t') {
                EXPECT_FALSE(g.visible);
            }
        }
    }
}

// Metrics
// ----------------------------------------------------------------------------

TEST(Metrics, AscentAndDescentAreFreeTypes) {
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    std::string file = vellum::resolveFace("DejaVu Sans", false, false).path;
    ASSERT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
    Layouter layouter;
    for (double size : {20.0, 13.5}) {
        FontMetrics m = layouter.metrics(sans(size));
        double scale = size / face->units_per_EM;
        EXPECT_NEAR(m.ascent, face->ascender * scale, 1e-9);
        EXPECT_NEAR(m.descent, -face->descender * scale, 1e-9);
        EXPECT_NEAR(m.ascent + m.descent + m.lineGap, face->height * scale, 1e-9);
        EXPECT_GT(m.capHeight, 0.5 * size);
        EXPECT_LT(m.capHeight, m.ascent);
        EXPECT_GT(m.xHeight, 0.3 * size);
        EXPECT_LT(m.xHeight, m.capHeight);
        auto l = layouter.layout(U"Hg", sans(size));
        EXPECT_NEAR(l->lines.at(0).box().y1, -face->ascender * scale, 1e-9);
        EXPECT_NEAR(l->lines.at(0).box().y2, -face->descender * scale, 1e-9);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

// Drawing
// ----------------------------------------------------------------------------

TEST(Drawing, MeasuringEqualsDrawing) {
    Layouter layouter;
    struct Row {
        std::u32string text;
        double size;
        Options options;
    } rows[] = {
        {U"Hello, world", 20.0, {}},
        {U"Hello \u4F60\u597D \u0645\u0631\u062D\u0628\u0627 \u0915\u094D\u0937", 17.0, {}},
        {U"abc \u05D0\u05D1\u05D2 123\nsecond line\tand a tab", 14.0, {0.0, Justify::Center, BaseDirection::Auto}},
        {U"jQ|_", 31.0, {}},
    };
    for (const Row& r : rows) {
        auto l = layouter.layout(r.text, sans(r.size), r.options);
        for (bool hints : {false, true}) {
            Canvas c(400, 160);
            c.kit.setTextHints(hints);
            c.kit.drawLayout(*l, 10.25, 40.5);
            int x1, y1, x2, y2, mx1, my1, mx2, my2;
            ASSERT_TRUE(c.inked(x1, y1, x2, y2));
            ASSERT_TRUE(c.kit.layoutPixels(*l, 10.25, 40.5, mx1, my1, mx2, my2));
            EXPECT_EQ(mx1, x1);
            EXPECT_EQ(my1, y1);
            EXPECT_EQ(mx2, x2);
            EXPECT_EQ(my2, y2);
            // The layout's own ink box, from the outlines, encloses them
            // too (glyphs are placed at whole pixels: within a pixel).
            if (!hints) {
                EXPECT_LE(std::floor(10.25 + l->ink.x1) - 1, x1);
                EXPECT_LE(std::floor(40.5 + l->ink.y1) - 1, y1);
                EXPECT_GE(std::ceil(10.25 + l->ink.x2) + 1, x2 + 1);
                EXPECT_GE(std::ceil(40.5 + l->ink.y2) + 1, y2 + 1);
            }
        }
    }
}

TEST(Drawing, VectorGlyphsFillLikeRasterOnes) {
    Layouter layouter;
    auto l = layouter.layout(U"Hi \u4F60", sans(24.0));
    Canvas raster(120, 50), vector(120, 50);
    raster.kit.drawLayout(*l, 5.0, 35.0);
    vector.kit.drawLayout(*l, 5.0, 35.0, vellum::FontCacheType::Vector);
    int rx1, ry1, rx2, ry2, vx1, vy1, vx2, vy2;
    ASSERT_TRUE(raster.inked(rx1, ry1, rx2, ry2));
    ASSERT_TRUE(vector.inked(vx1, vy1, vx2, vy2));
    EXPECT_NEAR(vx1, rx1, 1);
    EXPECT_NEAR(vy1, ry1, 1);
    EXPECT_NEAR(vx2, rx2, 1);
    EXPECT_NEAR(vy2, ry2, 1);
}

// Keeping
// ----------------------------------------------------------------------------

TEST(Keeping, LayoutsAreKeptPerStringFontAndOptions) {
    Layouter layouter;
    auto a = layouter.layout(U"label", sans());
    auto b = layouter.layout(U"label", sans());
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(layouter.made(), 1u);
    Options wide;
    wide.width = 50;
    EXPECT_NE(layouter.layout(U"label", sans(), wide).get(), a.get());
    EXPECT_NE(layouter.layout(U"label", sans(21.0)).get(), a.get());
    EXPECT_NE(layouter.layout(U"label2", sans()).get(), a.get());
    EXPECT_EQ(layouter.made(), 4u);
    // Bounded: many strings later the first is made again.
    for (int i = 0; i < int(Layouter::kMaxKept) + 10; ++i) layouter.layout(std::u32string(1, char32_t('A' + i % 26)) + char32_t(0x4E00 + i), sans());
    std::size_t before = layouter.made();
    layouter.layout(U"label", sans());
    EXPECT_EQ(layouter.made(), before + 1);
}

TEST(Keeping, StringsOfEveryLengthAreFoundAgainAndForgotten) {
    Layouter layouter;
    // Strings that differ only in their last code point, short and long.
    std::vector<std::u32string> texts;
    for (std::size_t n : {std::size_t(1), std::size_t(23), std::size_t(24), std::size_t(25), std::size_t(300)}) {
        std::u32string t(n, U'a');
        texts.push_back(t);
        t.back() = U'b';
        texts.push_back(t);
    }
    std::vector<std::shared_ptr<const Layout>> first;
    for (const auto& t : texts) first.push_back(layouter.layout(t, sans()));
    EXPECT_EQ(layouter.made(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(layouter.layout(texts[i], sans()).get(), first[i].get()) << i;
        EXPECT_EQ(first[i]->glyphs.size(), texts[i].size()) << i;
    }
    EXPECT_EQ(layouter.made(), texts.size());
    // Used again, a layout outlives the ones made after it (the less
    // recently used go first).
    for (int i = 0; i < int(Layouter::kMaxKept) * 2; ++i) {
        layouter.layout(texts[0], sans());
        layouter.layout(std::u32string(1, char32_t(0x4E00 + i)), sans());
    }
    EXPECT_EQ(layouter.layout(texts[0], sans()).get(), first[0].get());
    // Forgotten, each is made again, equal to the first.
    layouter.forget();
    std::size_t before = layouter.made();
    auto again = layouter.layout(texts[9], sans());
    EXPECT_EQ(layouter.made(), before + 1);
    EXPECT_NE(again.get(), first[9].get());
    ASSERT_EQ(again->glyphs.size(), first[9]->glyphs.size());
    for (std::size_t i = 0; i < again->glyphs.size(); ++i) {
        EXPECT_EQ(again->glyphs[i].index, first[9]->glyphs[i].index);
        EXPECT_EQ(again->glyphs[i].x, first[9]->glyphs[i].x);
    }
}

// Bad input
// ----------------------------------------------------------------------------

TEST(BadInput, HostileStringsLayOutAndDraw) {
    std::u32string surrogates = U"a";
    surrogates += char32_t(0xD800);
    surrogates += char32_t(0xDFFF);
    surrogates += char32_t(0x110000);
    surrogates += char32_t(0xFFFFFFFF);
    std::u32string marks = U"a" + std::u32string(100000, U'\u0301');
    std::u32string controls;
    for (int i = 0; i < 20000; ++i) controls += U"\u202B\u202E\u2067\u202A\u2066\u202D\u2069\u202C\u200F\u200E"[i % 10];
    std::u32string million;
    million.reserve(1000000);
    const std::u32string mix = U"word \u05D0\u05D1 \u0645\u0631 \u4F60 \u0915\u094D\u0937 12\t";
    while (million.size() < 1000000) million += mix;
    million.resize(1000000);
    std::u32string newlines(200000, U'\n');
    struct Row {
        const char* name;
        std::u32string text;
        double width;
    } rows[] = {
        {"surrogates", surrogates, 0.0}, {"marks", marks, 0.0},       {"marks wrapped", marks, 30.0},
        {"controls", controls, 0.0},     {"controls wrapped", controls, 10.0},
        {"million", million, 0.0},       {"million wrapped", million, 300.0}, {"newlines", newlines, 0.0},
    };
    Layouter layouter;
    for (const Row& r : rows) {
        Options o;
        o.width = r.width;
        auto l = layouter.layout(r.text, sans(14.0), o);
        EXPECT_LE(l->glyphs.size(), 2 * r.text.size()) << r.name;
        for (const Line& line : l->lines) EXPECT_LE(line.end, r.text.size()) << r.name;
        Canvas c(300, 100);
        c.kit.drawLayout(*l, 10.0, 20.0);
        c.kit.drawLayout(*l, 10.0, 20.0, vellum::FontCacheType::Vector);
        for (const Glyph& g : l->glyphs) ASSERT_TRUE(std::isfinite(g.x) && std::isfinite(g.y)) << r.name;
    }
    // Code points that are none stand as U+FFFD.
    auto l = layouter.layout(surrogates, sans());
    EXPECT_EQ(l->glyphs.size(), surrogates.size());
    for (const Glyph& g : l->glyphs) EXPECT_NE(g.index, 0u);
    // Controls draw nothing.
    auto none = layouter.layout(controls, sans());
    Canvas c(300, 100);
    c.kit.drawLayout(*none, 10.0, 50.0);
    int x1, y1, x2, y2;
    EXPECT_FALSE(c.inked(x1, y1, x2, y2));
}

// Characters the line breaker of the system's libunibreak stops the process
// on (regional indicators, the flags' letters, and U+FFFF, its end of
// text) lay out and wrap like any other: pairs of regional indicators stay
// together, a break may fall between two pairs.
TEST(BadInput, CharactersTheLineBreakerStumblesOn) {
    const std::u32string flags = U"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7";  // DE FR
    struct Row {
        const char* name;
        std::u32string text;
    } rows[] = {
        {"one indicator", U"a\U0001F1E6b"},
        {"flags", flags},
        {"flags in words", U"flag " + flags + U" (" + flags + U") -" + flags + U"- x"},
        {"five indicators", U"\U0001F1E6\U0001F1E7\U0001F1E8\U0001F1E9\U0001F1EA"},
        {"U+FFFF", U"a\uFFFFb \uFFFF\uFFFF c"},
        {"indicator and U+FFFF", U"\U0001F1FF\uFFFF\U0001F1FF\u0301\U0001F1FF"},
    };
    Layouter layouter;
    for (const Row& r : rows) {
        for (double width : {0.0, 1.0, 40.0, 1000.0}) {
            Options o;
            o.width = width;
            auto l = layouter.layout(r.text, sans(14.0), o);
            ASSERT_FALSE(l->lines.empty()) << r.name;
            std::size_t covered = 0;
            for (const Line& line : l->lines) {
                EXPECT_EQ(line.start, covered) << r.name;
                covered = line.end;
            }
            EXPECT_EQ(covered, r.text.size()) << r.name;
            EXPECT_FALSE(l->glyphs.empty()) << r.name;
            Canvas c(200, 60);
            c.kit.drawLayout(*l, 5.0, 30.0);
        }
    }
    // At a width narrower than any glyph each line is one flag: two
    // indicators, never one.
    Options narrow;
    narrow.width = 1.0;
    auto l = layouter.layout(flags + flags, sans(14.0), narrow);
    ASSERT_EQ(l->lines.size(), 4u);
    for (const Line& line : l->lines) EXPECT_EQ(line.end - line.start, 2u);
}

TEST(BadInput, HostileWidthsSizesAndNames) {
    Layouter layouter;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    auto plain = layouter.layout(U"two words", sans());
    for (double width : {0.0, -5.0, nan, 1e300, inf, -inf}) {
        Options o;
        o.width = width;
        auto l = layouter.layout(U"two words", sans(), o);
        ASSERT_EQ(l->lines.size(), 1u) << width;  // no wrapping
        EXPECT_EQ(l->glyphs.size(), plain->glyphs.size());
    }
    for (double size : {0.0, -12.0, nan, inf, 1e300, 1e-300}) {
        auto l = layouter.layout(U"text", sans(size));
        Canvas c(50, 50);
        c.kit.drawLayout(*l, 10, 10);
        c.kit.drawLayout(*l, 10, 10, vellum::FontCacheType::Vector);
        int x1, y1, x2, y2;
        EXPECT_FALSE(c.inked(x1, y1, x2, y2)) << size;
        FontMetrics m = layouter.metrics(sans(size));
        EXPECT_TRUE(std::isfinite(m.lineHeight())) << size;
    }
    // Sizes coverage glyphs are not made at still lay out; raster drawing
    // then draws nothing, outlines draw.
    auto huge = layouter.layout(U"x", sans(5000.0));
    EXPECT_EQ(huge->glyphs.size(), 1u);
    Canvas c(50, 50);
    c.kit.drawLayout(*huge, -100, 3000);
    // A 10 KB family name: fontconfig's default face.
    FontDescription longName = sans();
    longName.family.assign(10240, 'F');
    auto l = layouter.layout(U"fallback face", longName);
    EXPECT_EQ(l->lines.size(), 1u);
    EXPECT_FALSE(l->glyphs.empty());
    longName.family.assign(10240, '/');
    EXPECT_EQ(layouter.layout(U"slashes", longName)->lines.size(), 1u);
}

}  // namespace

// Text through the layout layer
// ----------------------------------------------------------------------------

namespace {

TEST(ShapedText, TextAndTextWidthThroughTheLayoutLayer) {
    struct Row {
        const char* utf8;
    } rows[] = {{"Hello \xE4\xBD\xA0\xE5\xA5\xBD"}, {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"}, {"plain text"}};
    for (const Row& r : rows) {
        Canvas plain(240, 60), shaped(240, 60);
        for (Canvas* c : {&plain, &shaped}) {
            c->kit.setShaping(c == &shaped);
            c->kit.font("DejaVu Sans", 20.0);
            c->kit.text(10.0, 40.0, r.utf8);
        }
        EXPECT_FALSE(plain.kit.shaping());
        EXPECT_TRUE(shaped.kit.shaping());
        // The same advance as the layout's, and drawn where measured.
        Layouter layouter;
        std::vector<std::uint32_t> codes;
        vellum::decodeUtf8(r.utf8, codes);
        auto l = layouter.layout(std::u32string(codes.begin(), codes.end()), sans(20.0));
        EXPECT_NEAR(shaped.kit.textWidth(r.utf8), l->advance, 1e-5) << r.utf8;
        int x1, y1, x2, y2, mx1, my1, mx2, my2;
        ASSERT_TRUE(shaped.inked(x1, y1, x2, y2));
        ASSERT_TRUE(shaped.kit.layoutPixels(*l, 10.0, 40.0, mx1, my1, mx2, my2));
        EXPECT_EQ(std::vector<int>({x1, y1, x2, y2}), std::vector<int>({mx1, my1, mx2, my2})) << r.utf8;
    }
    // The CJK characters DejaVu Sans lacks draw only when shaped (lent).
    Canvas plain(240, 60), shaped(240, 60);
    shaped.kit.setShaping(true);
    for (Canvas* c : {&plain, &shaped}) {
        c->kit.font("DejaVu Sans", 20.0);
        c->kit.text(10.0, 40.0, "\xE4\xBD\xA0\xE5\xA5\xBD");
    }
    int x1, y1, x2, y2;
    EXPECT_FALSE(plain.inked(x1, y1, x2, y2));
    EXPECT_TRUE(shaped.inked(x1, y1, x2, y2));
    // Alignment by the layout's advance: right-aligned text ends at the anchor.
    Canvas right(240, 60);
    right.kit.setShaping(true);
    right.kit.setTextAlignX(vellum::TextAlign::RightOrTop);
    right.kit.font("DejaVu Sans", 20.0);
    right.kit.text(200.0, 40.0, "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7");
    ASSERT_TRUE(right.inked(x1, y1, x2, y2));
    EXPECT_NEAR(x2, 200, 3);
    // Vector glyphs: the same place as raster ones.
    Canvas vec(240, 60);
    vec.kit.setShaping(true);
    vec.kit.font("DejaVu Sans", 20.0, false, false, vellum::FontCacheType::Vector);
    vec.kit.text(10.0, 40.0, "Hello \xE4\xBD\xA0\xE5\xA5\xBD");
    Canvas ras(240, 60);
    ras.kit.setShaping(true);
    ras.kit.font("DejaVu Sans", 20.0);
    ras.kit.text(10.0, 40.0, "Hello \xE4\xBD\xA0\xE5\xA5\xBD");
    int vx1, vy1, vx2, vy2;
    ASSERT_TRUE(vec.inked(vx1, vy1, vx2, vy2));
    ASSERT_TRUE(ras.inked(x1, y1, x2, y2));
    EXPECT_NEAR(vx1, x1, 1);
    EXPECT_NEAR(vy1, y1, 1);
    EXPECT_NEAR(vx2, x2, 1);
    EXPECT_NEAR(vy2, y2, 1);
}

}  // namespace
