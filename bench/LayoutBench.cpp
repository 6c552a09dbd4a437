// The text layout benchmark, through the engine's C++ interface:
//
//   S5  2,000 strings of 20 printable ASCII characters, DejaVu Sans 14 px,
//       raster glyphs, a colour each: drawn glyph by glyph from character
//       codes (text without shaping) and through the layout layer (text with
//       shaping, its layouts kept), and the ratio of the two.
//   S6  2,000 labels mixing Latin, Arabic, Hebrew, Devanagari and CJK, 14 px,
//       raster: ours through the layout layer, against Pango over cairo
//       laying out and drawing the same strings, and the ratios. Ours is
//       timed with the layouts kept from the previous round, and with every
//       label laid out afresh as Pango's are (the kept layouts dropped
//       before each label; faces, fallbacks and rasterized glyphs stay, as
//       Pango's and cairo's do). A new object each round, with
//       nothing warm at all, is printed for comparison.
//
// The contenders of a scene run in turn, round by round, so that a change
// of load on the machine touches them alike; each time is the median of
// kTimedRuns rounds (S5: kTimedRunsS5) after a round that warms the caches.
// Run: cmake --build BUILD --target layout_bench && BUILD/bench/layout_bench
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "engine/AggKit.h"
#include "engine/layout/Layouter.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kStrings = 2000;
constexpr int kTimedRuns = 11;
/// S5's rounds are short: more of them.
constexpr int kTimedRunsS5 = 41;

struct Label {
    double x, y;
    vellum::Color c;
    std::string text;
};

struct Generator {
    std::uint32_t s;
    std::uint32_t next() { return s = s * 1664525u + 1013904223u; }
    double uni(double a, double b) { return a + (b - a) * (next() / 4294967296.0); }
    std::uint8_t byte() { return std::uint8_t(next() >> 24); }
};

/// S5's strings, as the other text benchmarks make them (seed 5).
std::vector<Label> s5() {
    Generator g{5};
    std::vector<Label> out;
    for (int i = 0; i < kStrings; ++i) {
        Label l;
        l.x = g.uni(0, 900);
        l.y = g.uni(14, 768);
        l.c = {g.byte(), g.byte(), g.byte(), 255};
        for (int k = 0; k < 20; ++k) l.text += char(32 + g.next() % 95);
        out.push_back(l);
    }
    return out;
}

/// S6's labels: a number and four words, each of a script of its own.
std::vector<Label> s6() {
    static const char* const words[][4] = {
        {"Label", "window", "Vellum", "drawing"},
        {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
         "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8", "\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85"},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", "\xD7\xA1\xD7\xA4\xD7\xA8",
         "\xD7\x9E\xD7\x99\xD7\x9C\xD7\x94"},
        {"\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
         "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xAE\xE0\xA4\xBE", "\xE0\xA4\xAD\xE0\xA4\xBE\xE0\xA4\xB0\xE0\xA4\xA4",
         "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80"},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "\xE4\xB8\x96\xE7\x95\x8C", "\xE6\x96\x87\xE5\xAD\x97", "\xE5\x9B\xBE\xE5\xBD\xA2"},
    };
    Generator g{6};
    std::vector<Label> out;
    for (int i = 0; i < kStrings; ++i) {
        Label l;
        l.x = g.uni(0, 800);
        l.y = g.uni(14, 768);
        l.c = {g.byte(), g.byte(), g.byte(), 255};
        l.text = std::to_string(g.next() % 1000);
        int first = int(g.next() % 5);
        for (int k = 0; k < 4; ++k) {
            l.text += ' ';
            l.text += words[(first + k) % 5][g.next() % 4];
        }
        out.push_back(l);
    }
    return out;
}

double millis(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// An engine object on its own target, DejaVu Sans at 14 pixels.
struct Ours {
    std::vector<std::uint8_t> px = std::vector<std::uint8_t>(std::size_t(kWidth) * kHeight * 4);
    vellum::AggKit kit;
    explicit Ours(bool shaping) {
        kit.attach(px.data(), kWidth, kHeight, kWidth * 4);
        kit.setShaping(shaping);
        kit.setTextFlip(true);
        kit.font("DejaVu Sans", 14.0);
    }
    /// Draws the labels; `afresh`: each laid out anew, none found among
    /// the layouts kept.
    void draw(const std::vector<Label>& labels, bool afresh = false) {
        kit.clear(vellum::Color{255, 255, 255, 255});
        for (const Label& l : labels) {
            if (afresh) kit.layouter().forget();
            kit.setFillColor(l.c);
            kit.text(l.x, l.y, l.text.c_str());
        }
    }
};

/// Pango over a cairo image surface, the same font.
struct Pango {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    Pango() {
        PangoFontDescription* d = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(d, 14 * PANGO_SCALE);
        pango_layout_set_font_description(layout, d);
        pango_font_description_free(d);
    }
    ~Pango() {
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void draw(const std::vector<Label>& labels) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const Label& l : labels) {
            cairo_set_source_rgb(cr, l.c.r / 255.0, l.c.g / 255.0, l.c.b / 255.0);
            pango_layout_set_text(layout, l.text.c_str(), -1);
            double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
            cairo_move_to(cr, l.x, l.y - baseline);
            pango_cairo_show_layout(cr, layout);
        }
        cairo_surface_flush(surface);
    }
};

/// The median times of the contenders, run in turn round by round after
/// one untimed round each.
std::vector<double> timed(const std::vector<std::function<void()>>& draws, int rounds = kTimedRuns) {
    for (const auto& d : draws) d();
    std::vector<std::vector<double>> t(draws.size());
    for (int i = 0; i < rounds; ++i)
        for (std::size_t k = 0; k < draws.size(); ++k) {
            auto t0 = std::chrono::steady_clock::now();
            draws[k]();
            t[k].push_back(millis(t0));
        }
    std::vector<double> out;
    for (auto& v : t) out.push_back(median(v));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // One scene alone (to profile it): layout_bench s5 | s6.
    std::string only = argc > 1 ? argv[1] : "";
    std::vector<Label> five = s5(), six = s6();
    if (only != "s6") {
    std::printf("S5 text: %d strings of 20 characters, 14 px raster, %dx%d\n", kStrings, kWidth, kHeight);
    Ours plain(false), shaped(true);
    std::vector<double> t5 = timed({[&] { plain.draw(five); }, [&] { shaped.draw(five); }}, kTimedRunsS5);
    std::printf("  without the layout layer  %8.2f ms\n", t5[0]);
    std::printf("  through the layout layer  %8.2f ms   ratio %.2f (layout / without)\n", t5[1], t5[1] / t5[0]);

    }
    if (only == "s5") return 0;
    std::printf("S6 multilingual: %d labels (Latin, Arabic, Hebrew, Devanagari, CJK), 14 px raster\n", kStrings);
    Ours kept(true), fresh(true);
    Pango pango;
    std::size_t made = 0;
    std::vector<double> t6 = timed({[&] { kept.draw(six); },
                                    [&] {
                                        std::size_t before = fresh.kit.layouter().made();
                                        fresh.draw(six, true);
                                        made = fresh.kit.layouter().made() - before;
                                    },
                                    [&] {
                                        Ours cold(true);
                                        cold.draw(six);
                                    },
                                    [&] { pango.draw(six); }});
    double p = t6[3];
    std::printf("  ours, layouts kept        %8.2f ms   ratio %.2f (ours / Pango)\n", t6[0], t6[0] / p);
    std::printf("  ours, layouts made        %8.2f ms   ratio %.2f (ours / Pango; %zu layouts made a round)\n",
                t6[1], t6[1] / p, made);
    std::printf("  ours, a new object        %8.2f ms   ratio %.2f (nothing warm: faces, fallbacks, glyphs)\n",
                t6[2], t6[2] / p);
    std::printf("  Pango over cairo          %8.2f ms\n", p);
    return 0;
}
