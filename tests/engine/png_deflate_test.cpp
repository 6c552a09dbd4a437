// The PNG stream through libdeflate (vellumkit/PngDeflate.h) against libpng:
// files it writes read back through libpng as the pixels written; files
// libpng writes (each filter, RGB and RGBA, many row counts) decode to
// libpng's own pixels byte for byte; every other kind of file is declined.
#include <gtest/gtest.h>

#include <libdeflate.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pixmap/AggPixmap.h"
#include "vellumkit/PngDeflate.h"

namespace {

// Asking for zero bytes allocates one, since calloc(0) may return null and a null result should
// mean failure alone. The memory must stay in the malloc family: the tests hand decoded pixels
// straight to std::free.
void* zeroed(std::uint64_t n) { return std::calloc(n ? n : 1, 1); }
void release(void* p) { std::free(p); }
const kit::PixelMemory kMemory{&zeroed, &release};

/// A fixed pseudo-random picture with flat runs, edges and noise, as
/// premultiplied BGRA; translucent when `alpha`.
std::vector<std::uint8_t> picture(unsigned w, unsigned h, bool alpha, std::uint32_t seed) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    std::uint32_t s = seed;
    // The product wraps modulo 2^32, which unsigned arithmetic defines, and the top byte is taken,
    // giving 0 to 255. The values depend on the order of the calls, so moving a call below changes
    // the rest of the picture.
    auto next = [&] { return (s = s * 1664525u + 1013904223u) >> 24; };
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            // Mixes clear, random and opaque pixels. On row 0, x = 0 gives 0 % 5 == 0 and alpha 0;
            // x = 1 gives 7 % 5 = 2 and 1 % 4 = 1, so 255; x = 4 gives 28 % 5 = 3 and 4 % 4 = 0,
            // so a random alpha.
            unsigned a = alpha ? ((x * 7 + y * 3) % 5 == 0 ? 0 : (x + 2 * y) % 4 == 0 ? next() : 255) : 255;
            // The third channel is flat over eight pixels apart from noise of 0 to 7: at x = 20,
            // 20 / 8 * 40 is 80, giving 80 to 87.
            unsigned base[3] = {(x * 3 + y) & 255, (y * 5) & 255, (x / 8 * 40 + (next() & 7)) & 255};
            for (int c = 0; c < 3; ++c) {
                // Every eleventh diagonal is noise, which cuts edges through the smooth areas.
                unsigned v = (x + y) % 11 == 0 ? next() : base[c];
                // Premultiplies, rounding down: v = 200 with a = 128 gives 25600 / 255 = 100. As v
                // is at most 255, no channel exceeds its alpha.
                p[c] = std::uint8_t(v * a / 255);
            }
            p[3] = std::uint8_t(a);
        }
    }
    return px;
}

/// libpng's simplified reader into BGRA, premultiplied as readPng does.
bool libpngRead(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& out, unsigned& w, unsigned& h) {
    png_image img;
    // libpng requires the structure cleared, its opaque pointer null above all, before the version
    // is set and reading begins.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) return false;
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which takes its bytes per pixel from this field.
    img.format = PNG_FORMAT_BGRA;
    out.assign(PNG_IMAGE_SIZE(img), 0);
    // A row stride of 0 means tightly packed rows. No background is needed because the output
    // format keeps alpha.
    bool ok = png_image_finish_read(&img, nullptr, out.data(), 0, nullptr) != 0;
    w = img.width;
    h = img.height;
    png_image_free(&img);
    // The view works on the vector's own memory, so premultiplying changes the result in place.
    vellum::AggPixmap view(out.data(), w, h, int(4 * w));
    view.premultiply();
    return ok;
}

void toVector(png_structp png, png_bytep data, png_size_t n) {
    // The pointer is the vector given to png_set_write_fn, so each block libpng emits is appended
    // to the file.
    auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    v->insert(v->end(), data, data + n);
}
// Given a null flush function, libpng falls back to its stdio one, which would take the vector for
// a FILE.
void flushNothing(png_structp) {}

/// A file written by libpng: straight RGB or RGBA rows, one filter for all.
std::vector<std::uint8_t> libpngWrite(const std::vector<std::uint8_t>& straight, unsigned w, unsigned h,
                                      int channels, int filter, int interlace = PNG_INTERLACE_NONE) {
    std::vector<std::uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports a write error by jumping back here. The result is then empty, which the
    // filter test checks before decoding. The vector is declared above this point, so the jump
    // does not skip its construction or destruction.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &file, &toVector, &flushNothing);
    png_set_IHDR(png, info, w, h, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A single filter flag applies to the rows alike; PNG_ALL_FILTERS lets libpng choose among
    // them row by row.
    png_set_filter(png, 0, filter);
    png_write_info(png, info);
    // One pass without interlacing, seven with Adam7. Full rows are handed over in each pass, and
    // libpng picks out the pixels that belong to it.
    int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (unsigned y = 0; y < h; ++y)
            png_write_row(png, const_cast<png_bytep>(&straight[std::size_t(y) * w * channels]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

/// Straight RGB(A) rows of a premultiplied BGRA picture.
std::vector<std::uint8_t> straightRows(std::vector<std::uint8_t> px, unsigned w, unsigned h, int channels) {
    // The picture was passed by value, so the caller's premultiplied pixels stay as they are.
    vellum::AggPixmap view(px.data(), w, h, int(4 * w));
    view.demultiply();
    view.swapRxB();
    if (channels == 4) return px;
    std::vector<std::uint8_t> rgb;
    // Drops the fourth byte of each pixel. The three-channel files are made from opaque pictures,
    // so no alpha is lost.
    for (std::size_t i = 0; i < px.size(); i += 4) rgb.insert(rgb.end(), &px[i], &px[i] + 3);
    return rgb;
}

std::string firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    // Stops at the first mismatch and gives an empty string when there is none, so comparing with
    // "" makes a failed check print the place and both values. Both buffers must hold at least n
    // bytes.
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " against " + std::to_string(b[i]);
    return "";
}

}  // namespace

TEST(PngDeflate, WrittenFilesReadBackThroughLibpngAndOurselves) {
    // The sizes include a single pixel and a single column, and the levels run from 0, which
    // stores the data uncompressed, to 9.
    struct Case {
        unsigned w, h;
        bool alpha;
        int level;
    } cases[] = {{1, 1, false, 6}, {1, 9, true, 6}, {3, 2, true, 0}, {17, 13, false, 1},
                 {64, 48, true, 6}, {301, 37, true, 9}, {300, 200, false, 6}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> px = picture(c.w, c.h, c.alpha, c.w * 31 + c.h);
        std::vector<std::uint8_t> file;
        std::string m;
        ASSERT_TRUE(kit::encodePng(px.data(), c.w, c.h, int(4 * c.w), c.level, file, m)) << m;
        std::vector<std::uint8_t> viaLibpng;
        unsigned w = 0, h = 0;
        ASSERT_TRUE(libpngRead(file, viaLibpng, w, h)) << c.w << "x" << c.h;
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        // The limit counts pixels: 2^26 is far above the largest picture here, 300 x 200 = 60000.
        // The decoded pixels come from kMemory and belong to the caller.
        kit::PngDecoded d = kit::decodePng(file.data(), file.size(), std::uint64_t(1) << 26, kMemory);
        ASSERT_EQ(d.outcome, kit::PngDecode::Decoded) << c.w << "x" << c.h;
        EXPECT_EQ(firstDifference(d.pixels, viaLibpng.data(), viaLibpng.size()), "") << c.w << "x" << c.h;
        // Opaque pictures come back exactly; translucent ones as
        // demultiplying and premultiplying again leave them.
        std::vector<std::uint8_t> expected = px;
        // Eight-bit demultiplying loses precision at low alpha, so the original goes through the
        // same round trip before it is compared.
        vellum::AggPixmap view(expected.data(), c.w, c.h, int(4 * c.w));
        view.demultiply();
        view.premultiply();
        EXPECT_EQ(firstDifference(d.pixels, expected.data(), expected.size()), "") << c.w << "x" << c.h;
        std::free(d.pixels);
    }
}

TEST(PngDeflate, WrittenRowsComeFromAnyStride) {
    // A row takes 5 * 4 = 20 bytes, so the stride of 32 below leaves 12 bytes of padding after it.
    const unsigned w = 5, h = 4;
    std::vector<std::uint8_t> px = picture(w, h, true, 7);
    // The same rows bottom-up, with a stride of their own.
    std::vector<std::uint8_t> flipped(std::size_t(h) * 32);
    // Row 0 goes to offset 3 * 32 = 96 and row 3 to offset 0.
    for (unsigned y = 0; y < h; ++y) std::memcpy(&flipped[(h - 1 - y) * 32], &px[y * w * 4], w * 4);
    std::vector<std::uint8_t> a, b;
    std::string m;
    ASSERT_TRUE(kit::encodePng(px.data(), w, h, int(4 * w), 6, a, m));
    // The pointer is to the top row, at the highest offset, and the stride of -32 walks back to
    // offset 0. Comparing whole files shows that neither padding nor row direction reaches the
    // output.
    ASSERT_TRUE(kit::encodePng(&flipped[(h - 1) * 32], w, h, -32, 6, b, m));
    EXPECT_EQ(a, b);
}

TEST(PngDeflate, LibpngFilesOfEveryFilterDecodeAsLibpngReadsThem) {
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                           PNG_ALL_FILTERS};
    // In a 1 x 1 picture the filters have no neighbour to the left or above, and PNG counts
    // missing neighbours as 0.
    const unsigned sizes[][2] = {{1, 1}, {2, 5}, {7, 4}, {33, 8}, {40, 9}, {129, 11}, {256, 64}};
    for (int channels : {3, 4}) {
        for (int filter : filters) {
            for (const auto& s : sizes) {
                unsigned w = s[0], h = s[1];
                // The filter is part of the seed, so each filter gets a different picture of the
                // same size.
                std::vector<std::uint8_t> px = picture(w, h, channels == 4, w + 100 * h + filter);
                std::vector<std::uint8_t> file = libpngWrite(straightRows(px, w, h, channels), w, h, channels, filter);
                ASSERT_FALSE(file.empty());
                std::vector<std::uint8_t> want;
                unsigned ww, hh;
                ASSERT_TRUE(libpngRead(file, want, ww, hh));
                kit::PngDecoded d = kit::decodePng(file.data(), file.size(), std::uint64_t(1) << 26, kMemory);
                ASSERT_EQ(d.outcome, kit::PngDecode::Decoded)
                    << "channels " << channels << " filter " << filter << " " << w << "x" << h;
                EXPECT_EQ(firstDifference(d.pixels, want.data(), want.size()), "")
                    << "channels " << channels << " filter " << filter << " " << w << "x" << h;
                std::free(d.pixels);
            }
        }
    }
}

namespace {

// Reads a big-endian number, as PNG stores them: 0, 0, 0, 12 gives 12. Widening each byte before
// the shift keeps a high first byte out of the sign bit of int.
std::uint32_t be(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

/// The file with a chunk inserted after IHDR.
std::vector<std::uint8_t> withChunk(std::vector<std::uint8_t> file, const char* type, std::vector<std::uint8_t> data) {
    // Twelve bytes go around the data: four each for length, type and CRC.
    std::vector<std::uint8_t> chunk(12 + data.size());
    std::uint32_t n = std::uint32_t(data.size());
    chunk[0] = std::uint8_t(n >> 24), chunk[1] = std::uint8_t(n >> 16), chunk[2] = std::uint8_t(n >> 8),
    chunk[3] = std::uint8_t(n);
    std::memcpy(&chunk[4], type, 4);
    if (!data.empty()) std::memcpy(&chunk[8], data.data(), data.size());
    // The CRC covers type and data but not the length. Being right, it leaves the chunk's content
    // as the reason to decline the file.
    std::uint32_t c = libdeflate_crc32(0, &chunk[4], 4 + data.size());
    chunk[8 + n] = std::uint8_t(c >> 24), chunk[9 + n] = std::uint8_t(c >> 16), chunk[10 + n] = std::uint8_t(c >> 8),
               chunk[11 + n] = std::uint8_t(c);
    // IHDR ends at offset 33: 8 bytes of signature, then 4 of length, 4 of type, 13 of data and 4
    // of CRC.
    file.insert(file.begin() + 33, chunk.begin(), chunk.end());
    return file;
}

}  // namespace

TEST(PngDeflate, OtherFilesAreDeclinedAndLargeOnesRefused) {
    const unsigned w = 12, h = 10;
    std::vector<std::uint8_t> px = picture(w, h, true, 3);
    std::vector<std::uint8_t> good;
    std::string m;
    ASSERT_TRUE(kit::encodePng(px.data(), w, h, int(4 * w), 6, good, m));
    std::vector<std::uint8_t> rgba = straightRows(px, w, h, 4);
    std::vector<std::uint8_t> badCrc = good;
    // Offset 40 is 7 bytes into the chunk after IHDR, the last letter of its type, which the CRC
    // covers.
    badCrc[40] ^= 1;  // in the sRGB chunk
    std::vector<std::uint8_t> badData = good;
    badData[60] ^= 0x55;  // in the image data (its CRC then wrong too)
    // The end chunk has no data, so it is exactly the last 12 bytes.
    std::vector<std::uint8_t> noEnd(good.begin(), good.end() - 12);
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
    std::vector<std::uint8_t> grey = good;
    // The gAMA value 0x000186A0 is 100000, a gamma of 1.0 in the chunk's unit of 1/100000.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"interlaced", libpngWrite(rgba, w, h, 4, PNG_ALL_FILTERS, PNG_INTERLACE_ADAM7)},
        {"gamma other than sRGB's", withChunk(good, "gAMA", {0, 1, 0x86, 0xA0})},
        {"a colour profile", withChunk(good, "iCCP", {'x', 0, 0, 0x78, 0x9c, 3, 0, 0, 0, 0, 1})},
        {"a transparent colour key", withChunk(good, "tRNS", {0, 1, 0, 2, 0, 3})},
        {"an unknown chunk", withChunk(good, "prIv", {1, 2, 3})},
        {"a wrong CRC", badCrc},
        {"corrupt image data", badData},
        {"no end chunk", noEnd},
        {"cut in half", cut},
        {"nothing", {}},
        {"the signature only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
    };
    for (const Case& c : cases) {
        kit::PngDecoded d = kit::decodePng(c.file.data(), c.file.size(), std::uint64_t(1) << 26, kMemory);
        EXPECT_EQ(d.outcome, kit::PngDecode::Declined) << c.what;
        // A declined file must leave no pixels behind, as the caller frees nothing in that case.
        EXPECT_EQ(d.pixels, nullptr) << c.what;
    }
    // 16-bit and grey files are libpng's.
    grey[8 + 8 + 9] = 0;  // colour type: grey
    EXPECT_EQ(kit::decodePng(grey.data(), grey.size(), 1 << 20, kMemory).outcome, kit::PngDecode::Declined);
    // A gAMA of sRGB's own value is read here.
    std::vector<std::uint8_t> srgbGamma = withChunk(good, "gAMA", {0, 0, 0xB1, 0x8F});
    // 0xB18F is 45455, or 1/2.2 in units of 1/100000.
    kit::PngDecoded g = kit::decodePng(srgbGamma.data(), srgbGamma.size(), 1 << 20, kMemory);
    EXPECT_EQ(g.outcome, kit::PngDecode::Decoded);
    std::free(g.pixels);
    // The pixel limit: the picture's own count passes, one less does not.
    kit::PngDecoded ok = kit::decodePng(good.data(), good.size(), w * h, kMemory);
    EXPECT_EQ(ok.outcome, kit::PngDecode::Decoded);
    std::free(ok.pixels);
    kit::PngDecoded big = kit::decodePng(good.data(), good.size(), w * h - 1, kMemory);
    EXPECT_EQ(big.outcome, kit::PngDecode::TooLarge);
    EXPECT_EQ(big.pixels, nullptr);
    // The width follows 8 bytes of signature, 4 of length and 4 of type, at offset 16.
    EXPECT_EQ(be(&good[16]), w);
}
