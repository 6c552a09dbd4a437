// png_bench: a 2000 x 1500 street map (blocks, parks, water, streets with
// casings, main roads, labels), drawn with AGG, written as PNG at the
// default level by the companion's libdeflate codec (vellumkit/PngDeflate:
// encoded, then written through the replacing file) and by plain libpng,
// then read back by each: times, file sizes and the ratios, in one run.
//
//   cmake --build BUILD --target png_bench && BUILD/bench/png_bench [rounds] [level]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <unistd.h>

#include <agg_conv_stroke.h>
#include <agg_gsv_text.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>

#include "pixmap/AggPixmap.h"
#include "vellumkit/FileBytes.h"
#include "vellumkit/Png.h"
#include "vellumkit/PngDeflate.h"

namespace {

using Clock = std::chrono::steady_clock;
using Pixfmt = agg::pixfmt_bgra32_pre;
using RendererBase = agg::renderer_base<Pixfmt>;

constexpr unsigned kW = 2000, kH = 1500;

/// A fixed linear congruential sequence in [0, 1).
struct Lcg {
    std::uint32_t s = 12345;
    double next() {
        s = s * 1664525u + 1013904223u;
        // Dropping the low eight bits leaves out the ones with the shortest periods in a generator
        // modulo 2^32. The largest result is 16777215 / 16777216, so it stays below 1. From the
        // seed 12345 the first state is 87628868, which gives about 0.020.
        return (s >> 8) / double(1u << 24);
    }
};

// Path is any AGG vertex source, a plain path or a stroke around one. The pixel format is
// premultiplied, and the colours passed here have alpha 255, where straight and premultiplied
// values agree; a translucent colour would have to be premultiplied first.
template <class Path>
void fill(RendererBase& base, Path& path, agg::rgba8 c) {
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    ras.add_path(path);
    agg::render_scanlines_aa_solid(ras, sl, base, c);
}

void stroke(RendererBase& base, agg::path_storage& path, double width, agg::rgba8 c) {
    agg::conv_stroke<agg::path_storage> s(path);
    s.width(width);
    s.line_cap(agg::round_cap);
    s.line_join(agg::round_join);
    fill(base, s, c);
}

/// The map, premultiplied BGRA, stride 4 * kW.
std::vector<std::uint8_t> drawMap() {
    std::vector<std::uint8_t> px(std::size_t(kW) * kH * 4);
    agg::rendering_buffer rb(px.data(), kW, kH, int(4 * kW));
    Pixfmt pf(rb);
    RendererBase base(pf);
    base.clear(agg::rgba8(242, 239, 233, 255));
    Lcg r;
    // Water: a river across the map.
    {
        agg::path_storage river;
        river.move_to(0, 900);
        // At x = 0 the sine is 0, so this first repeats the starting point (0, 900); the stroker
        // drops coincident vertices.
        for (int x = 0; x <= 2000; x += 50) river.line_to(x, 900 + 120 * std::sin(x / 300.0));
        stroke(base, river, 70, agg::rgba8(170, 211, 223, 255));
    }
    // Parks and blocks of buildings between streets 100 units apart.
    for (int by = 0; by < 15; ++by) {
        for (int bx = 0; bx < 20; ++bx) {
            // The margin of 8 keeps the blocks clear of the streets drawn later: a centre line
            // shifts by at most 3 and half the casing adds 4.5, 7.5 together.
            double x0 = bx * 100 + 8, y0 = by * 100 + 8;
            // One draw decides the kind of block, and a block of buildings takes 24 more, so
            // adding or removing a draw changes everything after it. The first draw, about 0.020,
            // makes the top left block a park.
            if (r.next() < 0.12) {
                agg::path_storage park;
                park.move_to(x0, y0);
                park.line_to(x0 + 84, y0);
                park.line_to(x0 + 84, y0 + 84);
                park.line_to(x0, y0 + 84);
                park.close_polygon();
                fill(base, park, agg::rgba8(200, 230, 180, 255));
                continue;
            }
            for (int k = 0; k < 6; ++k) {
                double w = 15 + 20 * r.next(), h = 15 + 20 * r.next();
                // Scaling by what the building leaves free keeps it inside the 84-unit block: at w
                // = 35 the left edge goes up to x0 + 49, the right one to x0 + 84. Buildings may
                // overlap each other.
                double x = x0 + (84 - w) * r.next(), y = y0 + (84 - h) * r.next();
                agg::path_storage b;
                b.move_to(x, y);
                b.line_to(x + w, y);
                b.line_to(x + w, y + h);
                b.line_to(x, y + h);
                b.close_polygon();
                fill(base, b, agg::rgba8(217, 208, 201, 255));
            }
        }
    }
    // Streets: a casing, then the street, slightly bent.
    agg::path_storage streets;
    for (int x = 0; x <= 2000; x += 100) {
        streets.move_to(x + 3 * r.next(), 0);
        streets.line_to(x + 3 * r.next(), 1500);
    }
    for (int y = 0; y <= 1500; y += 100) {
        streets.move_to(0, y + 3 * r.next());
        streets.line_to(2000, y + 3 * r.next());
    }
    // All the streets share one path, so every casing is down before any white goes on. Casing and
    // filling street by street would draw later casings across earlier streets at the crossings.
    // Widths 9 and 7 leave an edge of 1 pixel on each side.
    stroke(base, streets, 9, agg::rgba8(190, 180, 170, 255));
    stroke(base, streets, 7, agg::rgba8(255, 255, 255, 255));
    // Main roads: diagonals.
    agg::path_storage roads;
    roads.move_to(0, 100);
    roads.line_to(2000, 1400);
    roads.move_to(300, 1500);
    roads.line_to(1800, 0);
    stroke(base, roads, 16, agg::rgba8(200, 150, 60, 255));
    stroke(base, roads, 12, agg::rgba8(252, 214, 164, 255));
    // Labels along the streets.
    static const char* const names[] = {"Main St", "Oak Avenue", "River Rd", "Elm St", "Park Lane", "High St"};
    for (int i = 0; i < 400; ++i) {
        agg::gsv_text t;
        t.size(9);
        t.start_point(2000 * r.next(), 1500 * r.next());
        t.text(names[i % 6]);
        // The vector font yields open pen lines without area, so they need a stroke before the
        // rasterizer can fill them.
        agg::conv_stroke<agg::gsv_text> ts(t);
        ts.width(1.1);
        fill(base, ts, agg::rgba8(60, 60, 60, 255));
    }
    return px;
}

// Plain libpng - the same file our first writer made, row by row
// ----------------------------------------------------------------------------

struct Failure {
    char message[200];
};
// libpng requires that an error handler does not return, hence the jump to the setjmp in
// libpngWrite. The error pointer is the Failure given when the write struct was created.
void onError(png_structp png, png_const_charp msg) {
    std::snprintf(static_cast<Failure*>(png_get_error_ptr(png))->message, 200, "%s", msg);
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

// Writes the premultiplied BGRA map as a straight RGBA file; row is scratch space of at least 4 *
// kW bytes. Returns false if the file can't be opened, libpng reports an error, or flushing,
// syncing or closing fails.
bool libpngWrite(const char* path, const std::uint8_t* px, int level, std::uint8_t* row) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    Failure failure{};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, &onError, &onWarning);
    png_infop info = png_create_info_struct(png);
    // Errors in the libpng calls below land here. The variables used for the cleanup, png, info
    // and f, are set before this point and not changed until the normal exit, so they still hold
    // after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (unsigned y = 0; y < kH; ++y) {
        // The conversions work in place, so they get a copy: px has to stay premultiplied BGRA for
        // the next round and the other encoder.
        std::memcpy(row, px + std::size_t(y) * kW * 4, kW * 4);
        vellum::AggPixmap line(row, kW, 1, int(4 * kW));
        line.demultiply();
        line.swapRxB();
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // As durable as the companion's writer, which syncs before renaming.
    bool ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    // fclose stands first so that the file is closed even when the flush or sync has failed.
    return std::fclose(f) == 0 && ok;
}

/// libpng's simplified reader into BGRA (straight; the companion's reader
/// also premultiplies).
bool libpngRead(const char* path, std::vector<std::uint8_t>& out) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path)) return false;
    img.format = PNG_FORMAT_BGRA;
    // PNG_IMAGE_SIZE depends on the format, so it comes after the line that sets it. For this map
    // it is 2000 * 1500 * 4 = 12,000,000 bytes.
    out.assign(PNG_IMAGE_SIZE(img), 0);
    bool ok = png_image_finish_read(&img, nullptr, out.data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
}

// calloc may return null for zero bytes, which would look like a failure, so at least one is
// requested. The pixels are later freed with std::free, so this has to stay with the malloc
// family.
void* zeroed(std::uint64_t n) { return std::calloc(n ? n : 1, 1); }
void release(void* p) { std::free(p); }

// The shortest of the rounds, in seconds. It needs at least one round; with none the result would
// be the starting 1e30.
template <class F>
double best(int rounds, F f) {
    double t = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        f();
        t = std::min(t, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return t;
}

long fileSize(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    int level = argc > 2 ? std::atoi(argv[2]) : 6;
    // atoi gives 0 for text that is no number, which would leave nothing timed.
    if (rounds < 1) rounds = 1;
    std::vector<std::uint8_t> px = drawMap();
    char dir[] = "/tmp/png_bench.XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::string ours = std::string(dir) + "/ours.png", plain = std::string(dir) + "/libpng.png";
    std::vector<std::uint8_t> row(4 * kW);
    bool ok = true;
    std::string m;
    std::vector<std::uint8_t> file;
    double wOurs = best(rounds, [&] {
        // The &= evaluates its right side even after a failure, so each round does its work and
        // one failed round still marks the whole run. The && skips the file when encoding fails.
        ok &= kit::encodePng(px.data(), kW, kH, int(4 * kW), level, file, m) &&
              kit::replaceFileBytes(ours.c_str(), file.data(), file.size(), m) == kit::FileStatus::Ok;
    });
    double wPlain = best(rounds, [&] { ok &= libpngWrite(plain.c_str(), px.data(), level, row.data()); });
    long sOurs = fileSize(ours.c_str()), sPlain = fileSize(plain.c_str());
    std::vector<std::uint8_t> back;
    // Each reader reads the file the other wrote as well as its own.
    double rOurs = 0, rPlain = 0;
    for (const std::string* f : {&plain, &ours}) {
        // Adds the best time for each of the two files, so the read figures printed are for both
        // together.
        rOurs += best(rounds, [&] {
            std::vector<std::uint8_t> bytes;
            ok &= kit::readFileBytes(f->c_str(), std::uint64_t(1) << 32, bytes, m) == kit::FileStatus::Ok;
            kit::PngDecoded p =
                kit::decodePng(bytes.data(), bytes.size(), std::uint64_t(1) << 26, kit::PixelMemory{&zeroed, &release});
            ok &= p.outcome == kit::PngDecode::Decoded;
            std::free(p.pixels);
        });
        rPlain += best(rounds, [&] { ok &= libpngRead(f->c_str(), back); });
    }
    // The two files hold the same pixels.
    kit::PngPicture a = kit::readPng(ours.c_str(), std::uint64_t(1) << 26, kit::PixelMemory{&zeroed, &release});
    kit::PngPicture b = kit::readPng(plain.c_str(), std::uint64_t(1) << 26, kit::PixelMemory{&zeroed, &release});
    bool same = a.pixels && b.pixels && std::memcmp(a.pixels, b.pixels, std::size_t(kW) * kH * 4) == 0;
    std::free(a.pixels);
    std::free(b.pixels);
    // rmdir removes only an empty directory, so the files go first.
    std::remove(ours.c_str());
    std::remove(plain.c_str());
    rmdir(dir);
    std::printf("PNG %ux%u map at level %d (best of %d):\n", kW, kH, level, rounds);
    std::printf("  write  ours %7.1f ms  libpng %7.1f ms  ratio %.2f\n", 1e3 * wOurs, 1e3 * wPlain, wOurs / wPlain);
    std::printf("  size   ours %8ld B  libpng %8ld B  ratio %.3f\n", sOurs, sPlain, double(sOurs) / double(sPlain));
    std::printf("  read   ours %7.1f ms  libpng %7.1f ms  ratio %.2f (both files)\n", 1e3 * rOurs, 1e3 * rPlain,
                rOurs / rPlain);
    std::printf("  same pixels in both files: %s\n", same ? "yes" : "NO");
    // The exit status is 0 only if every write and read succeeded and the pixels match, so a
    // script can use the run as a check.
    return ok && same ? 0 : 1;
}
