// The text scene: 2,000 strings of 20 printable ASCII characters in DejaVu
// Sans at 14 pixels, raster glyphs, each string in a colour of its own.
// Drawn through the Tcl commands of libVellum (in an embedded interpreter
// with Tk, for the colours) and by stock AGG's FreeType engine and glyph
// cache called directly; prints both times, their ratio, and whether the
// two drew the same pixels. Needs a display (scripts/with-display.sh).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tcl.h>

#include "agg_font_freetype.h"
#include "agg_pixfmt_rgba.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_rendering_buffer.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768, kStride = kWidth * 4;
constexpr int kStrings = 2000, kLength = 20;
constexpr int kTimedRuns = 7;

struct Line {
    double x, y;
    unsigned char r, g, b;
    std::string text;
};

/// The scene's strings from the linear congruential generator, seed 5.
std::vector<Line> sceneLines() {
    std::uint32_t s = 5;
    auto next = [&s] { return s = s * 1664525u + 1013904223u; };
    auto uni = [&](double a, double b) { return a + (b - a) * (next() / 4294967296.0); };
    auto byte = [&] { return static_cast<unsigned char>(next() >> 24); };
    std::vector<Line> lines;
    for (int i = 0; i < kStrings; ++i) {
        Line l;
        l.x = uni(0, 900);
        l.y = uni(14, 768);
        l.r = byte();
        l.g = byte();
        l.b = byte();
        for (int k = 0; k < kLength; ++k) l.text += char(32 + next() % 95);
        lines.push_back(l);
    }
    return lines;
}

double millis(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The reference: stock AGG, the same calls in the same order.
struct Reference {
    using Pixfmt = agg::pixfmt_alpha_blend_rgba<agg::blender_rgba<agg::rgba8, agg::order_bgra>, agg::rendering_buffer>;
    agg::rendering_buffer rbuf;
    Pixfmt pixf{rbuf};
    agg::renderer_base<Pixfmt> rb{pixf};
    agg::renderer_scanline_aa_solid<agg::renderer_base<Pixfmt>> ren{rb};
    agg::font_engine_freetype_int32 engine{32};
    agg::font_cache_manager<agg::font_engine_freetype_int32> cache{engine, 32};

    Reference(std::uint8_t* pixels, const char* fontFile) {
        rbuf.attach(pixels, kWidth, kHeight, kStride);
        rb.reset_clipping(true);
        engine.resolution(72);
        engine.flip_y(true);
        engine.hinting(true);
        engine.load_font(fontFile, 0, agg::glyph_ren_agg_gray8);
        engine.height(14.0);
    }
    void run(const std::vector<Line>& lines) {
        rb.clear(agg::rgba8(255, 255, 255, 255));
        for (const Line& l : lines) {
            ren.color(agg::rgba8(agg::srgba8(l.r, l.g, l.b, 255)));
            cache.glyph('H');
            double x = l.x, y = l.y;
            bool first = true;
            for (unsigned char c : l.text) {
                const agg::glyph_cache* g = cache.glyph(c);
                if (!g) continue;
                if (!first) cache.add_kerning(&x, &y);
                first = false;
                cache.init_embedded_adaptors(g, x, y);
                agg::render_scanlines(cache.gray8_adaptor(), cache.gray8_scanline(), ren);
                x += g->advance_x;
                y += g->advance_y;
            }
        }
    }
};

/// A Tcl word for `s`, braced with the braces and backslashes escaped.
std::string tclWord(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '{' || c == '}' || c == '\\' || c == '[' || c == ']' || c == '$' || c == '"' || c == ' ' ||
            c == ';')
            out += '\\';
        out += c;
    }
    return out;
}

/// The scene as one proc whose body holds the literal calls.
std::string sceneProc(const std::vector<Line>& lines) {
    std::string body = "proc scene {a} {\n    $a clear #FFFFFF,FF\n";
    char buf[128];
    for (const Line& l : lines) {
        std::snprintf(buf, sizeof buf, "    $a configure -fillcolor #%02X%02X%02X,FF\n", l.r, l.g, l.b);
        body += buf;
        std::snprintf(buf, sizeof buf, "    $a text %.17g %.17g ", l.x, l.y);
        body += buf + tclWord(l.text) + "\n";
    }
    return body + "}\n";
}

}  // namespace

int main(int, char** argv) {
    Tcl_FindExecutable(argv[0]);
    std::vector<Line> lines = sceneLines();
    Tcl_Interp* interp = Tcl_CreateInterp();
    std::string setup = std::string("package require Tk; wm withdraw .; load ") + VELLUM_LIBRARY +
                        " Vellum; load " + PHOTOLINK_LIBRARY + " Photolink; set b [lumo::malloc_buffer " +
                        std::to_string(kStride * kHeight) + "]; set a [Agg::new_Agg]; Agg::Agg_attach $a $b " +
                        std::to_string(kWidth) + " " + std::to_string(kHeight) + " " + std::to_string(kStride) +
                        "; $a configure -textflip 1; $a font {DejaVu Sans} 14; "
                        "set file [exec fc-match -f %{file} {DejaVu Sans:style=Book}]";
    if (Tcl_Init(interp) != TCL_OK || Tcl_Eval(interp, setup.c_str()) != TCL_OK ||
        Tcl_Eval(interp, sceneProc(lines).c_str()) != TCL_OK) {
        std::fprintf(stderr, "%s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    std::string fontFile = Tcl_GetVar(interp, "file", 0);
    std::vector<std::uint8_t> pixels(std::size_t(kStride) * kHeight);
    Reference ref(pixels.data(), fontFile.c_str());

    // One cold run each, then alternating timed runs.
    ref.run(lines);
    if (Tcl_Eval(interp, "scene $a") != TCL_OK) {
        std::fprintf(stderr, "%s\n", Tcl_GetStringResult(interp));
        return 1;
    }
    std::vector<double> tAgg, tTcl;
    for (int i = 0; i < kTimedRuns; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        ref.run(lines);
        tAgg.push_back(millis(t0));
        t0 = std::chrono::steady_clock::now();
        Tcl_Eval(interp, "scene $a");
        tTcl.push_back(millis(t0));
    }
    // The buffer address from its pointer string ("_" + bytes in memory order).
    const char* p = Tcl_GetVar(interp, "b", 0);
    std::uintptr_t addr = 0;
    for (int i = int(sizeof addr) - 1; i >= 0; --i) {
        unsigned v = 0;
        std::sscanf(p + 1 + 2 * i, "%2x", &v);
        addr = (addr << 8) | v;
    }
    bool same = std::memcmp(reinterpret_cast<const void*>(addr), pixels.data(), pixels.size()) == 0;
    std::printf("S5 text: %d strings of %d characters, 14 px raster, %dx%d\n", kStrings, kLength, kWidth, kHeight);
    std::printf("agg:   median %.2f ms (min %.2f, max %.2f)\n", median(tAgg), *std::min_element(tAgg.begin(), tAgg.end()),
                *std::max_element(tAgg.begin(), tAgg.end()));
    std::printf("tcl:   median %.2f ms (min %.2f, max %.2f)\n", median(tTcl), *std::min_element(tTcl.begin(), tTcl.end()),
                *std::max_element(tTcl.begin(), tTcl.end()));
    std::printf("ratio: %.3f (tcl / agg)\npixels: %s\n", median(tTcl) / median(tAgg), same ? "identical" : "differ");
    Tcl_DeleteInterp(interp);
    return 0;
}
