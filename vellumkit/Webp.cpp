// WebP - reading and writing through libwebp
#include "vellumkit/Webp.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <webp/decode.h>
#include <webp/encode.h>

#include "pixmap/AggPixmap.h"
#include "vellumkit/FileBytes.h"

namespace kit {

// The cases name every enumerator and there is no default; the return after the switch answers
// only for a value outside the enum.
const char* webpErrorWord(WebpError e) {
    switch (e) {
        case WebpError::None: return "NONE";
        case WebpError::Open: return "OPEN";
        case WebpError::NotWebp: return "NOTWEBP";
        case WebpError::Truncated: return "TRUNCATED";
        case WebpError::TooLarge: return "TOOLARGE";
        case WebpError::Malformed: return "MALFORMED";
        case WebpError::Unsupported: return "UNSUPPORTED";
        case WebpError::NoMemory: return "NOMEMORY";
        case WebpError::Write: return "WRITE";
    }
    return "MALFORMED";
}

namespace {

WebpPicture failed(WebpError e, std::string m) { return WebpPicture::failed(e, std::move(m)); }

/// A decoder's status as an error with words.
WebpPicture statusFailure(VP8StatusCode s) {
    // Called only with a status other than VP8_STATUS_OK. Statuses without a case of their own
    // count as corrupt data.
    switch (s) {
        case VP8_STATUS_NOT_ENOUGH_DATA: return failed(WebpError::Truncated, "the file ends before the picture does");
        case VP8_STATUS_OUT_OF_MEMORY: return failed(WebpError::NoMemory, "not enough memory");
        case VP8_STATUS_UNSUPPORTED_FEATURE: return failed(WebpError::Unsupported, "a feature WebP reading lacks");
        default: return failed(WebpError::Malformed, "the picture's data is corrupt");
    }
}

// Bytes 0 to 3 hold "RIFF", 4 to 7 a length and 8 to 11 "WEBP". The size test comes first so that
// neither comparison reads past a short input.
bool riffWebp(const std::uint8_t* d, std::size_t n) {
    return n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0;
}

}  // namespace

WebpPicture readWebpBytes(const std::uint8_t* data, std::size_t size, std::uint64_t maxPixels,
                          const PixelMemory& memory) {
    // Too short for the 12-byte header. Four to eleven bytes that do not start with "RIFF" are
    // NotWebp, and so is empty input; one to three bytes are Truncated whatever they hold, since
    // the signature can't be judged yet.
    if (size < 12) {
        if (size >= 4 && std::memcmp(data, "RIFF", 4) != 0) return failed(WebpError::NotWebp, "not a WebP file");
        return failed(size == 0 ? WebpError::NotWebp : WebpError::Truncated, size == 0 ? "not a WebP file"
                                                                                       : "the file ends before its header");
    }
    if (!riffWebp(data, size)) return failed(WebpError::NotWebp, "not a WebP file");
    // The container's own length says whether the file is whole.
    std::uint32_t riff = std::uint32_t(data[4]) | std::uint32_t(data[5]) << 8 | std::uint32_t(data[6]) << 16 |
                         std::uint32_t(data[7]) << 24;
    // The length field leaves out the first 8 bytes: a field of 100 needs 108 bytes, so 107 are
    // Truncated, while extra bytes at the end pass. The sum is taken in 64 bits because a field
    // near the 32-bit limit would wrap and seem to fit.
    if (std::uint64_t(riff) + 8 > size) return failed(WebpError::Truncated, "the file ends before the picture does");
    WebPBitstreamFeatures f;
    VP8StatusCode s = WebPGetFeatures(data, size, &f);
    if (s != VP8_STATUS_OK) return statusFailure(s);
    if (f.has_animation) return failed(WebpError::Unsupported, "animated WebP files are not read");
    if (f.width <= 0 || f.height <= 0) return failed(WebpError::Malformed, "the picture has no pixels");
    // Multiplied in 64 bits, and tested before memory is asked for, so a header claiming a huge
    // picture costs no allocation.
    if (std::uint64_t(f.width) * std::uint64_t(f.height) > maxPixels)
        return failed(WebpError::TooLarge, "the picture has more pixels than allowed");
    std::size_t bytes = std::size_t(f.width) * std::size_t(f.height) * 4;
    auto* px = static_cast<std::uint8_t*>(memory.allocate(bytes));
    if (!px) return failed(WebpError::NoMemory, "not enough memory for the pixels");
    WebPDecoderConfig config;
    // From here until the picture is returned, each failure must give px back through the same
    // PixelMemory that allocated it.
    if (!WebPInitDecoderConfig(&config)) {
        memory.release(px);
        return failed(WebpError::Unsupported, "libwebp's version does not match");
    }
    config.output.colorspace = MODE_BGRA;
    // Makes libwebp decode straight into px, with no second buffer to copy from; size and stride
    // tell it the bounds of that memory.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = px;
    config.output.u.RGBA.stride = 4 * f.width;
    config.output.u.RGBA.size = bytes;
    s = WebPDecode(data, size, &config);
    // Frees only what libwebp allocated itself. px is external memory and survives, so it still
    // has to be released when decoding failed.
    WebPFreeDecBuffer(&config.output);
    if (s != VP8_STATUS_OK) {
        memory.release(px);
        return statusFailure(s);
    }
    WebpPicture p;
    p.pixels = px;
    p.width = unsigned(f.width);
    p.height = unsigned(f.height);
    // MODE_BGRA gives straight alpha, so the rows are premultiplied in place: a colour of 200 at
    // alpha 128 becomes about 100.
    vellum::AggPixmap view(px, p.width, p.height, int(4 * p.width));
    view.premultiply();
    return p;
}

WebpPicture readWebp(const char* path, std::uint64_t maxPixels, const PixelMemory& memory) {
    return readPictureFile<WebpError>(path, maxPixels, [&](const std::uint8_t* data, std::size_t size) {
        return readWebpBytes(data, size, maxPixels, memory);
    });
}

namespace {

/// libwebp's encoder writes into a growing buffer of ours.
struct Sink {
    std::vector<std::uint8_t> bytes;
    bool failed = false;
};

// libwebp calls this during WebPEncode with successive pieces of the file. An exception must not
// cross its C code, so running out of memory is noted in the sink and 0 returned, which stops the
// encoding.
int collect(const std::uint8_t* data, std::size_t n, const WebPPicture* pic) {
    auto* sink = static_cast<Sink*>(pic->custom_ptr);
    try {
        sink->bytes.insert(sink->bytes.end(), data, data + n);
    } catch (...) {
        sink->failed = true;
        return 0;
    }
    return 1;
}

const char* encodeMessage(WebPEncodingError e) {
    switch (e) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "not enough memory";
        case VP8_ENC_ERROR_BAD_DIMENSION: return "a WebP has at most 16383 pixels a side";
        case VP8_ENC_ERROR_FILE_TOO_BIG: return "the picture is too large for a WebP file";
        default: return "the encoder failed";
    }
}

}  // namespace

WebpError writeWebp(const char* path, const std::uint8_t* firstRow, unsigned width, unsigned height, int stride,
                    int quality, bool lossless, std::string& message) {
    message.clear();
    if (width == 0 || height == 0) {
        message = "a WebP needs at least one pixel";
        return WebpError::Write;
    }
    // The limit also keeps the arithmetic below in range: a row is at most 65532 bytes and the
    // whole copy about 1.07 billion.
    if (width > kWebpMaxSide || height > kWebpMaxSide) {
        message = "a WebP has at most 16383 pixels a side";
        return WebpError::TooLarge;
    }
    std::size_t rowBytes = 4 * std::size_t(width);
    // Demultiplying works in place and the caller's rows are const, so it is done on a tightly
    // packed copy.
    auto* straight = static_cast<std::uint8_t*>(std::malloc(rowBytes * height));
    if (!straight) {
        message = "not enough memory";
        return WebpError::NoMemory;
    }
    // The offset is computed signed, so a negative stride (rows stored bottom up) works: at stride
    // -400, row 2 lies 800 bytes before firstRow.
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(straight + y * rowBytes, firstRow + std::int64_t(y) * stride, rowBytes);
    vellum::AggPixmap view(straight, width, height, int(rowBytes));
    view.demultiply();

    // Must precede the settings below, which all follow from `lossless`.
    if (quality >= 100) lossless = true;
    WebPConfig config;
    WebPPicture pic;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&pic)) {
        std::free(straight);
        message = "libwebp's version does not match";
        return WebpError::Write;
    }
    config.lossless = lossless ? 1 : 0;
    config.quality = float(quality < 0 ? 0 : quality > 100 ? 100 : quality);
    if (lossless) {
        // Lossless: quality is the effort spent; pixels under full
        // transparency are kept as they are (all zero when premultiplied).
        config.quality = 75;
        config.exact = 1;
    }
    config.method = 4;
    // Set before the import, which fills either ARGB samples for lossless coding or YUV samples
    // for lossy.
    pic.use_argb = lossless ? 1 : 0;
    pic.width = int(width);
    pic.height = int(height);
    Sink sink;
    pic.writer = &collect;
    pic.custom_ptr = &sink;
    // The import copies the pixels into memory owned by pic, so the straight copy can be freed at
    // once, whether it succeeded or not.
    bool ok = WebPPictureImportBGRA(&pic, straight, int(rowBytes)) != 0;
    std::free(straight);
    if (!ok) {
        WebPPictureFree(&pic);
        message = "not enough memory";
        return WebpError::NoMemory;
    }
    ok = WebPEncode(&config, &pic) != 0 && !sink.failed;
    WebPEncodingError err = pic.error_code;
    WebPPictureFree(&pic);
    if (!ok) {
        // The sink's flag is looked at first, because libwebp itself sees only a refused write and
        // could not say that memory ran out.
        message = sink.failed ? "not enough memory" : encodeMessage(err);
        bool memory = sink.failed || err == VP8_ENC_ERROR_OUT_OF_MEMORY || err == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY;
        return memory ? WebpError::NoMemory : WebpError::Write;
    }
    // The path is first touched here, with the whole file already encoded, so an earlier failure
    // leaves an existing file as it was.
    FileStatus s = replaceFileBytes(path, sink.bytes.data(), sink.bytes.size(), message);
    if (s == FileStatus::Open) return WebpError::Open;
    if (s != FileStatus::Ok) return WebpError::Write;
    return WebpError::None;
}

}  // namespace kit
