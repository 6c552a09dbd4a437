// JPEG files through libjpeg
#include "vellumkit/Jpeg.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace kit {

namespace {

struct ErrorJump {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr c) {
    auto* e = reinterpret_cast<ErrorJump*>(c->err);
    c->err->format_message(c, e->text);
    std::longjmp(e->jump, 1);
}

void quiet(j_common_ptr, int) {}

}  // namespace

bool writeJpeg(const char* path, const std::uint8_t* firstRow, unsigned width, unsigned height, int stride,
               int quality, std::string& message) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        message = std::strerror(errno);
        return false;
    }
    jpeg_compress_struct c;
    ErrorJump err;
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = &onError;
    err.mgr.emit_message = &quiet;
    std::vector<JSAMPLE> row(3 * std::size_t(width));
    if (setjmp(err.jump)) {
        message = err.text;
        jpeg_destroy_compress(&c);
        std::fclose(f);
        std::remove(path);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (unsigned y = 0; y < height; ++y) {
        const std::uint8_t* p = firstRow + std::ptrdiff_t(y) * stride;
        for (unsigned x = 0; x < width; ++x) {
            row[3 * x] = p[4 * x + 2];
            row[3 * x + 1] = p[4 * x + 1];
            row[3 * x + 2] = p[4 * x];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    bool ok = std::fclose(f) == 0;
    if (!ok) {
        message = std::strerror(errno);
        std::remove(path);
    }
    return ok;
}

}  // namespace kit
