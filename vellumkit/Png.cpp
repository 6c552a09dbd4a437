// PNG - reading with libpng's simplified interface, writing with its full one
#include "vellumkit/Png.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>

#include "pixmap/AggPixmap.h"
#include "vellumkit/FileBytes.h"
#include "vellumkit/PngDeflate.h"

namespace kit {

const char* pngErrorWord(PngError e) {
    switch (e) {
        case PngError::None: return "NONE";
        case PngError::Open: return "OPEN";
        case PngError::NotPng: return "NOTPNG";
        case PngError::Truncated: return "TRUNCATED";
        case PngError::Crc: return "CRC";
        case PngError::TooLarge: return "TOOLARGE";
        case PngError::Malformed: return "MALFORMED";
        case PngError::NoMemory: return "NOMEMORY";
        case PngError::Write: return "WRITE";
    }
    return "MALFORMED";
}

namespace {

/// Sorts libpng's message into an error kind.
PngError classify(const char* m) {
    if (std::strstr(m, "CRC")) return PngError::Crc;
    if (std::strstr(m, "Read Error") || std::strstr(m, "Not enough image data") || std::strstr(m, "end of file") ||
        std::strstr(m, "Truncated") || std::strstr(m, "unexpected end"))
        return PngError::Truncated;
    if (std::strstr(m, "Not a PNG") || std::strstr(m, "signature")) return PngError::NotPng;
    if (std::strstr(m, "memory")) return PngError::NoMemory;
    return PngError::Malformed;
}

PngPicture failed(PngError e, std::string m) {
    PngPicture p;
    p.error = e;
    p.message = std::move(m);
    return p;
}

/// A common PNG file (see decodePng) read whole and decoded; no pixels
/// when the file is not one, or cannot be read whole within its bound.
PngPicture readCommonPng(const char* path, std::uint64_t maxPixels, const PixelMemory& memory) {
    PngPicture p;
    std::vector<std::uint8_t> bytes;
    std::string m;
    // A common file's stream holds at most a few bytes more than its rows.
    std::uint64_t bound = maxPixels > (std::uint64_t(1) << 36) ? std::uint64_t(1) << 40 : 5 * maxPixels + (1u << 20);
    if (readFileBytes(path, bound, bytes, m) != FileStatus::Ok) return p;
    PngDecoded d = decodePng(bytes.data(), bytes.size(), maxPixels, memory);
    if (d.outcome != PngDecode::Decoded) return p;
    p.pixels = d.pixels;
    p.width = d.width;
    p.height = d.height;
    return p;
}

/// writePng's file made by encodePng and written through a ReplacingFile.
PngError writeThroughDeflate(const char* path, const std::uint8_t* firstRow, unsigned width, unsigned height,
                             int stride, int level, std::string& message) {
    std::vector<std::uint8_t> file;
    if (!encodePng(firstRow, width, height, stride, level, file, message)) return PngError::NoMemory;
    FileStatus s = replaceFileBytes(path, file.data(), file.size(), message);
    return s == FileStatus::Ok ? PngError::None : s == FileStatus::Open ? PngError::Open : PngError::Write;
}

}  // namespace

PngPicture readPng(const char* path, std::uint64_t maxPixels, const PixelMemory& memory) {
    // The common files through libdeflate; libpng reads every other one.
    if (PngPicture p = readCommonPng(path, maxPixels, memory); p.pixels) return p;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return failed(PngError::Open, std::strerror(errno));
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&img, f)) {
        std::fclose(f);
        std::string m = img.message;
        png_image_free(&img);
        return failed(classify(m.c_str()), m);
    }
    if (std::uint64_t(img.width) * img.height > maxPixels || img.width > 0x3FFFFFFF || img.height > 0x3FFFFFFF) {
        png_image_free(&img);
        std::fclose(f);
        return failed(PngError::TooLarge, "the picture has more pixels than allowed");
    }
    img.format = PNG_FORMAT_BGRA;
    // 16-bit samples without gamma information are taken as sRGB, as 8-bit ones are.
    img.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    std::size_t bytes = std::size_t(img.width) * img.height * 4;
    auto* px = static_cast<std::uint8_t*>(memory.allocate(bytes));
    if (!px) {
        png_image_free(&img);
        std::fclose(f);
        return failed(PngError::NoMemory, "not enough memory for the pixels");
    }
    int ok = png_image_finish_read(&img, nullptr, px, 0, nullptr);
    std::fclose(f);
    if (!ok) {
        std::string m = img.message;
        png_image_free(&img);
        memory.release(px);
        return failed(classify(m.c_str()), m);
    }
    PngPicture p;
    p.pixels = px;
    p.width = img.width;
    p.height = img.height;
    png_image_free(&img);
    vellum::AggPixmap view(px, p.width, p.height, int(4 * p.width));
    view.premultiply();
    return p;
}

namespace {

struct WriteFailure {
    char message[200];
};

void onError(png_structp png, png_const_charp msg) {
    auto* w = static_cast<WriteFailure*>(png_get_error_ptr(png));
    std::snprintf(w->message, sizeof w->message, "%s", msg);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

/// The libpng part of a write; no C++ object lives in this frame, as
/// libpng leaves it with longjmp on failure.
bool writeRows(std::FILE* f, const std::uint8_t* firstRow, unsigned width, unsigned height, int stride, int level,
               std::uint8_t* row, WriteFailure& failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, &onError, &onWarning);
    if (!png) {
        std::snprintf(failure.message, sizeof failure.message, "not enough memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) std::snprintf(failure.message, sizeof failure.message, "not enough memory");
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (unsigned y = 0; y < height; ++y) {
        std::memcpy(row, firstRow + std::int64_t(y) * stride, 4 * std::size_t(width));
        vellum::AggPixmap line(row, width, 1, int(4 * width));
        line.demultiply();
        line.swapRxB();
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

PngError writePng(const char* path, const std::uint8_t* firstRow, unsigned width, unsigned height, int stride,
                  int level, std::string& message) {
    message.clear();
    // The file libpng would write, compressed by libdeflate.
    if (width > 0 && height > 0 && width <= 0x3FFFFFFF)
        return writeThroughDeflate(path, firstRow, width, height, stride, level, message);
    if (width == 0 || height == 0 || width > 0x3FFFFFFF) {
        message = "a PNG needs at least one pixel";
        return PngError::Write;
    }
    auto* row = static_cast<std::uint8_t*>(std::malloc(4 * std::size_t(width)));
    if (!row) {
        message = "not enough memory";
        return PngError::NoMemory;
    }
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        message = std::strerror(errno);
        std::free(row);
        return PngError::Open;
    }
    WriteFailure failure{};
    bool ok = writeRows(f, firstRow, width, height, stride, level, row, failure);
    std::free(row);
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        std::snprintf(failure.message, sizeof failure.message, "%s", std::strerror(errno));
    }
    if (!ok) {
        message = failure.message;
        std::remove(path);
        return PngError::Write;
    }
    return PngError::None;
}

}  // namespace kit
