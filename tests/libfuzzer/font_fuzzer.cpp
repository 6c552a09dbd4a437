// Coverage-guided fuzzing - font files given by path
//
// Each input is a font file: written to this process's scratch folder and
// selected by path in a new drawing engine, raster and outline, then
// measured and drawn with every alignment into a small target. The first
// byte picks the height, flags and cache kind. An input FreeType does not
// open as a face goes no further: the engine would draw its fallback face,
// which no input changes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/AggKit.h"

namespace {

const std::string& fontPath() {
    static const std::string path = "/tmp/vellum-font-fuzz-" + std::to_string(getpid()) + ".ttf";
    return path;
}

/// Whether FreeType opens the bytes as a face (the format only).
bool isFace(const std::uint8_t* data, std::size_t size) {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) ? nullptr : l;
    }();
    FT_Face face = nullptr;
    if (!library || FT_New_Memory_Face(library, data, FT_Long(size), -1, &face)) return false;
    FT_Done_Face(face);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || !isFace(data + 1, size - 1)) return 0;
    std::uint8_t knobs = data[0];
    {
        std::FILE* f = std::fopen(fontPath().c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    // Heights tiny, fractional, negative and large. A raster glyph costs in
    // proportion to its area, and a damaged face's glyphs may reach far past
    // their em square: the largest height stays moderate, so that such
    // faces do not make every execution slow (the command target draws text
    // of any size).
    static const double heights[] = {12, 1, 0.5, 40, 72, -9, 7.3, 24};
    std::vector<std::uint8_t> pixels(48 * 24 * 4);
    vellum::AggKit k;
    k.attach(pixels.data(), 48, 24, 48 * 4);
    for (int pass = 0; pass < 2; ++pass) {
        auto kind = ((knobs >> 7) ^ pass) ? vellum::FontCacheType::Vector : vellum::FontCacheType::Raster;
        k.font(fontPath().c_str(), heights[knobs & 7], knobs & 8, knobs & 16, kind, (knobs & 32) ? 30.0 : 0.0);
        k.setTextHints(knobs & 64);
        for (int align = 0; align < 3; ++align) {
            k.setTextAlignX(vellum::TextAlign(align));
            k.setTextAlignY(vellum::TextAlign(align));
            k.text(3, 20, "HAgy\xc3\xa9\xe2\x82\xac fi");
        }
        volatile double w = k.textWidth("Hamburgefonts \xe2\x80\x94");
        (void)w;
    }
    unlink(fontPath().c_str());
    return 0;
}
