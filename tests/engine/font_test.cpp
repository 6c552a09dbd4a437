// The glyph engine: face resolution, what the glyph maker adds to AGG's
// FreeType engine (missing codes, synthetic bold and slant), outline
// scaling, and many faces in turn. Uses the DejaVu Sans file fontconfig
// finds for the family.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include "engine/glyph/FontEngine.h"
#include "engine/glyph/GlyphBitmap.h"

namespace {

using vellum::FaceFile;
using vellum::FontEngine;
using vellum::FontRequest;

/// Gives fontconfig's process-wide state back when the tests end, so the
/// leak checker sees only what the engine itself keeps.
class FontconfigEnvironment : public ::testing::Environment {
public:
    void TearDown() override { FcFini(); }
};
const auto* const fontconfigEnvironment = ::testing::AddGlobalTestEnvironment(new FontconfigEnvironment);

std::string sansFile() { return vellum::resolveFace("DejaVu Sans", false, false).path; }

TEST(FaceResolution, FilesNamesAndStyles) {
    std::string sans = sansFile();
    ASSERT_FALSE(sans.empty());
    struct Row {
        std::string name;
        bool bold, italic;
        bool found, embolden, slant;
        unsigned index;
    } rows[] = {
        {sans, false, false, true, false, false, 0},
        {sans, true, true, true, true, true, 0},  // the file's face is regular
        {sans + ":0", true, false, true, true, false, 0},
        {sans + ":7", false, false, true, false, false, 0},  // no such face in the file: a face name
        {"DejaVu Sans", true, false, true, false, false, 0},  // a real bold face
    };
    for (const Row& r : rows) {
        FaceFile f = vellum::resolveFace(r.name.c_str(), r.bold, r.italic);
        EXPECT_EQ(!f.path.empty(), r.found) << r.name;
        EXPECT_EQ(f.embolden, r.embolden) << r.name;
        EXPECT_EQ(f.slant, r.slant) << r.name;
        EXPECT_EQ(f.index, r.index) << r.name;
    }
    // A family that matches nothing gets fontconfig's default face.
    EXPECT_FALSE(vellum::resolveFace("NoSuchFamilyAtAll", false, false).path.empty());
}

/// The advance of `code` in units of the requested height.
double advance(FontEngine& e, unsigned code) {
    const agg::glyph_cache* g = e.glyph(code);
    return g ? g->advance_x * e.scale() : -1.0;
}

TEST(FontEngine, NoFontMissingCodesAndWideCodes) {
    FontEngine e;
    EXPECT_EQ(e.glyph('H'), nullptr);
    std::string sans = sansFile();
    e.select({sans.c_str(), 20.0, false, false, false, true});
    EXPECT_NE(e.glyph('H'), nullptr);
    EXPECT_EQ(e.glyph(0xE000), nullptr);   // a private-use code the face lacks
    EXPECT_EQ(e.glyph(0x1004B), nullptr);  // beyond 16 bits: not 'K' (0x004B)
    const agg::glyph_cache* smile = e.glyph(0x1F600);
    ASSERT_NE(smile, nullptr);                // beyond 16 bits, in the face
    EXPECT_EQ(e.glyph(0x1F600), smile);       // made once, then served
    const agg::glyph_cache* bmp = e.glyph(0xF600);
    EXPECT_TRUE(bmp == nullptr || bmp->glyph_index != smile->glyph_index);
    EXPECT_EQ(e.glyph(0x110000), nullptr);    // no code point
    e.select({sans.c_str(), 0.0, false, false, false, true});
    EXPECT_EQ(e.glyph('H'), nullptr);
    e.select({sans.c_str(), 1e9, false, false, false, true});
    EXPECT_EQ(e.glyph('H'), nullptr);
}

TEST(FontEngine, OutlinesScaleWithTheHeight) {
    FontEngine e;
    std::string sans = sansFile();
    e.select({sans.c_str(), 100.0, false, false, true, false});
    double h100 = advance(e, 'H');
    e.select({sans.c_str(), 0.01, false, false, true, false});
    double h001 = advance(e, 'H');
    ASSERT_GT(h100, 0.0);
    EXPECT_NEAR(h001 * 10000.0, h100, 1e-9);
    const agg::glyph_cache* g = e.glyph('H');
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->data_type, agg::glyph_data_outline);
}

TEST(FontEngine, SyntheticBoldWidensByATwentyFourth) {
    FontEngine e;
    std::string sans = sansFile();
    for (bool outline : {false, true}) {
        e.select({sans.c_str(), 48.0, false, false, outline, false});
        double regular = advance(e, 'o');
        const agg::glyph_cache* g = e.glyph('o');
        ASSERT_NE(g, nullptr);
        int regularWidth = g->bounds.x2 - g->bounds.x1;
        e.select({sans.c_str(), 48.0, true, false, outline, false});
        EXPECT_NEAR(advance(e, 'o'), regular + 2.0, 1e-9) << "outline " << outline;
        g = e.glyph('o');
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->data_type, outline ? agg::glyph_data_outline : agg::glyph_data_gray8);
        EXPECT_GT(g->bounds.x2 - g->bounds.x1, regularWidth) << "outline " << outline;
    }
}

TEST(FontEngine, SlantLeansTheTopForwardEitherWayUp) {
    std::string sans = sansFile();
    for (bool flip : {false, true}) {
        FontEngine e;
        e.flip(flip);
        e.select({sans.c_str(), 40.0, false, false, false, false});
        const agg::glyph_cache* g = e.glyph('l');
        ASSERT_NE(g, nullptr);
        int upright = g->bounds.x2;
        e.select({sans.c_str(), 40.0, false, true, false, false});
        g = e.glyph('l');
        ASSERT_NE(g, nullptr);
        EXPECT_GT(g->bounds.x2, upright + 4) << "flip " << flip;
    }
}

// Faces by the dozen: the engine's tables start afresh rather than fill up,
// and every face still gives the same glyphs afterwards.
TEST(FontEngine, ManyFacesInTurn) {
    FontEngine e;
    std::string sans = sansFile();
    std::size_t slash = sans.rfind('/');
    e.select({sans.c_str(), 18.0, false, false, false, true});
    double first = advance(e, 'W');
    for (int i = 1; i <= 100; ++i) {
        std::string spelling = sans.substr(0, slash + 1);
        for (int k = 0; k < i; ++k) spelling += "./";
        spelling += sans.substr(slash + 1);
        e.select({spelling.c_str(), 10.0 + i % 40, i % 3 == 0, i % 5 == 0, i % 2 == 1, true});
        ASSERT_GT(advance(e, 'W'), 0.0) << "face " << i;
    }
    e.select({sans.c_str(), 18.0, false, false, false, true});
    EXPECT_EQ(advance(e, 'W'), first);
}

}  // namespace

TEST(FontEngine, KerningKeptPerFontIsFreeTypesOwn) {
    // Every pair of printable ASCII codes and some beyond, asked twice (the
    // second time from the kept pairs) and in two fonts in turn: the values
    // AGG's FreeType engine gives for the same face, size and form.
    std::string sans = sansFile();
    struct Form {
        double height;
        bool outline, hinting, flip;
    };
    const Form forms[] = {{14.0, false, true, true}, {9.5, false, false, false}, {37.0, true, true, true}};
    std::vector<std::uint32_t> codes;
    for (std::uint32_t c = 32; c < 127; ++c) codes.push_back(c);
    for (std::uint32_t c : {0xE9u, 0x416u, 0x414u, 0x3A5u, 0x1F600u}) codes.push_back(c);
    FontEngine e;
    for (int round = 0; round < 2; ++round) {
        for (const Form& f : forms) {
            agg::font_engine_freetype_int32 ref(4);
            ref.resolution(72);
            ref.flip_y(f.flip);
            ref.hinting(f.hinting);
            ASSERT_TRUE(ref.load_font(sans.c_str(), 0, f.outline ? agg::glyph_ren_outline : agg::glyph_ren_agg_gray8));
            ref.height(f.outline ? FontEngine::kOutlineEm : f.height);
            e.flip(f.flip);
            e.select({sans.c_str(), f.height, false, false, f.outline, f.hinting});
            int differing = 0;
            for (std::uint32_t a : codes) {
                for (std::uint32_t b : codes) {
                    ASSERT_TRUE(e.glyph(a) && e.glyph(b));
                    double x = 0.0, y = 0.0, rx = 0.0, ry = 0.0;
                    e.addKerning(x, y);
                    ASSERT_TRUE(ref.prepare_glyph(a));
                    unsigned first = ref.glyph_index();
                    ASSERT_TRUE(ref.prepare_glyph(b));
                    ref.add_kerning(first, ref.glyph_index(), &rx, &ry);
                    if (x != rx || y != ry) ++differing;
                }
            }
            EXPECT_EQ(differing, 0) << "height " << f.height << " round " << round;
        }
    }
}

TEST(FontEngine, CapitalHeightOncePerFont) {
    std::string sans = sansFile();
    FontEngine e;
    int h = -1;
    EXPECT_FALSE(e.capitalHeight(h));  // no font
    e.select({sans.c_str(), 20.0, false, false, false, true});
    ASSERT_TRUE(e.capitalHeight(h));
    const agg::glyph_cache* g = e.glyph('H');
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(h, g->bounds.y2 - g->bounds.y1);
    e.select({sans.c_str(), 40.0, false, false, false, true});
    int h40 = 0;
    ASSERT_TRUE(e.capitalHeight(h40));
    EXPECT_GT(h40, h);
    e.select({sans.c_str(), 20.0, false, false, false, true});
    int again = 0;
    ASSERT_TRUE(e.capitalHeight(again));
    EXPECT_EQ(again, h);
}

TEST(FontEngine, CoverageIsAggsOwn) {
    // Coverage glyphs are made here from AGG's outlines as AGG's engine makes
    // them itself: the same scanlines and bounds, byte for byte.
    std::string sans = sansFile();
    FontEngine e;
    agg::font_engine_freetype_int32 reference(2);
    reference.resolution(72);
    for (bool flip : {false, true}) {
        for (bool hinting : {true, false}) {
            for (double height : {7.3, 12.0, 14.0, 40.0, 100.0}) {
                e.flip(flip);
                e.select({sans.c_str(), height, false, false, false, hinting});
                reference.flip_y(flip);
                reference.hinting(hinting);
                ASSERT_TRUE(reference.load_font(sans.c_str(), 0, agg::glyph_ren_agg_gray8));
                ASSERT_TRUE(reference.height(height));
                for (unsigned code = 0x20; code < 0x180; ++code) {
                    const agg::glyph_cache* g = e.glyph(code);
                    ASSERT_EQ(g != nullptr, reference.prepare_glyph(code) && reference.glyph_index() != 0) << code;
                    if (!g) continue;
                    std::vector<agg::int8u> bytes(reference.data_size());
                    reference.write_glyph_to(bytes.data());
                    ASSERT_EQ(FontEngine::scanlineBytes(g), bytes.size()) << code;
                    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), g->data)) << code;
                    EXPECT_EQ(g->bounds.x1, reference.bounds().x1) << code;
                    EXPECT_EQ(g->bounds.y1, reference.bounds().y1) << code;
                    EXPECT_EQ(g->bounds.x2, reference.bounds().x2) << code;
                    EXPECT_EQ(g->bounds.y2, reference.bounds().y2) << code;
                    EXPECT_EQ(g->advance_x, reference.advance_x()) << code;
                }
            }
        }
    }
}

TEST(FontEngine, GlyphsFarPastTheirEmGetNoCoverage) {
    // A damaged face (a fuzzer's find, kept as its regression input: a byte
    // of knobs, then the face) whose glyphs, emboldened at 120 pixels, would
    // cover millions of pixels: the scanlines of one took 1.3 GB. Such a
    // glyph counts as missing, raster or bold; outlines are unaffected.
    std::ifstream in(VELLUM_TEST_INPUTS "/font/bold-glyph-far-past-its-em", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1u);
    std::string path = ::testing::TempDir() + "/vellum-damaged-face.ttf";
    std::ofstream(path, std::ios::binary).write(bytes.data() + 1, std::streamsize(bytes.size() - 1));
    FontEngine e;
    for (bool bold : {true, false}) {
        for (double height : {120.0, 72.0, 12.0}) {
            e.select({path.c_str(), height, bold, false, false, true});
            for (unsigned code : {0x48u, 0x41u, 0x67u, 0x79u, 0xE9u, 0x20ACu, 0x20u, 0x66u, 0x69u}) {  // HAgyé€ fi
                const agg::glyph_cache* g = e.glyph(code);
                if (!g || g->data_type != agg::glyph_data_gray8) continue;
                EXPECT_TRUE(vellum::fast::coverageFits(g->bounds.x1, g->bounds.y1, g->bounds.x2, g->bounds.y2))
                    << "code " << code << " bold " << bold << " height " << height << ": " << g->bounds.x1 << " "
                    << g->bounds.y1 << " " << g->bounds.x2 << " " << g->bounds.y2;
            }
        }
    }
    std::remove(path.c_str());
}

TEST(FontEngine, CoverageBitmapsHoldTheScanlinesCovers) {
    // Each pixel of a coverage glyph's bitmap holds its span's cover, and 0
    // where no span lies, rows padded with zeros; glyphs too large for a
    // bitmap keep their scanlines alone.
    std::string sans = sansFile();
    FontEngine e;
    for (bool bold : {false, true}) {
        e.select({sans.c_str(), 14.0, bold, false, false, true});
        for (std::uint32_t code : {0x67u, 0x57u, 0x25u, 0x40u, 0x416u}) {  // g W % @ Zhe
            const agg::glyph_cache* g = e.glyph(code);
            ASSERT_NE(g, nullptr);
            vellum::fast::GlyphBitmap b;
            ASSERT_TRUE(FontEngine::bitmap(g, b)) << code;
            ASSERT_EQ(b.stride % 16, 0);
            ASSERT_GE(b.stride, b.width);
            std::vector<int> seen(std::size_t(b.stride) * std::size_t(b.height), 0);
            agg::serialized_scanlines_adaptor_aa<agg::int8u> spans(g->data, FontEngine::scanlineBytes(g), 0, 0);
            agg::serialized_scanlines_adaptor_aa<agg::int8u>::embedded_scanline sl;
            ASSERT_TRUE(spans.rewind_scanlines());
            int wrong = 0;
            while (spans.sweep_scanline(sl)) {
                auto span = sl.begin();
                for (unsigned n = sl.num_spans(); n > 0; --n, ++span) {
                    int len = span->len < 0 ? -span->len : span->len;
                    for (int i = 0; i < len; ++i) {
                        int x = span->x + i - b.x, y = sl.y() - b.y;
                        ASSERT_TRUE(x >= 0 && x < b.width && y >= 0 && y < b.height) << code;
                        std::size_t at = std::size_t(y) * std::size_t(b.stride) + std::size_t(x);
                        seen[at] = 1;
                        if (b.covers[at] != span->covers[span->len < 0 ? 0 : i]) ++wrong;
                    }
                }
            }
            for (std::size_t i = 0; i < seen.size(); ++i)
                if (!seen[i] && b.covers[i] != 0) ++wrong;
            EXPECT_EQ(wrong, 0) << code << (bold ? " bold" : "");
        }
    }
    e.select({sans.c_str(), 600.0, false, false, false, true});
    vellum::fast::GlyphBitmap b;
    EXPECT_FALSE(FontEngine::bitmap(e.glyph('W'), b));
    EXPECT_TRUE(FontEngine::bitmap(e.glyph('i'), b));
}
