// JPEG - reading and writing through TurboJPEG
#include "vellumkit/Jpeg.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <turbojpeg.h>

#include "vellumkit/FileBytes.h"

namespace kit {

// The switch has no default label, so a compiler can warn when a new enumerator has no word here.
// The return after it serves only a value outside the enumerators.
const char* jpegErrorWord(JpegError e) {
    switch (e) {
        case JpegError::None: return "NONE";
        case JpegError::Open: return "OPEN";
        case JpegError::NotJpeg: return "NOTJPEG";
        case JpegError::Truncated: return "TRUNCATED";
        case JpegError::TooLarge: return "TOOLARGE";
        case JpegError::Malformed: return "MALFORMED";
        case JpegError::Unsupported: return "UNSUPPORTED";
        case JpegError::NoMemory: return "NOMEMORY";
        case JpegError::Write: return "WRITE";
    }
    return "MALFORMED";
}

namespace {

/// A TurboJPEG handle for the length of one call.
struct Handle {
    // The handle may be null, since TurboJPEG's init calls return null on failure. The destructor
    // skips it then, and callers test `h` before use.
    explicit Handle(tjhandle h) : h(h) {}
    ~Handle() {
        if (h) tjDestroy(h);
    }
    // A copy would destroy the same handle a second time, so copying is ruled out.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    tjhandle h;
};

/// Sorts libjpeg's message into an error kind.
JpegError classify(const char* m) {
    // Kinds are told apart by fragments of the message text, and the first match wins. "Premature
    // end of JPEG file" gives Truncated, for example, and a message without a known fragment ends
    // as Malformed.
    if (std::strstr(m, "Not a JPEG") || std::strstr(m, "no SOI")) return JpegError::NotJpeg;
    if (std::strstr(m, "Premature end") || std::strstr(m, "Empty input") || std::strstr(m, "no image") ||
        std::strstr(m, "contains no image"))
        return JpegError::Truncated;
    if (std::strstr(m, "Unsupported color conversion") || std::strstr(m, "Unsupported JPEG process") ||
        std::strstr(m, "Unsupported color space") || std::strstr(m, "arithmetic"))
        return JpegError::Unsupported;
    if (std::strstr(m, "memory")) return JpegError::NoMemory;
    return JpegError::Malformed;
}

/// A failure of libjpeg's on `data`: a file that does not end with the
/// end-of-image marker was cut short, whatever libjpeg made of what is there.
JpegPicture decodeFailure(const std::uint8_t* data, std::size_t size, const char* m);

JpegPicture failed(JpegError e, std::string m) { return JpegPicture::failed(e, std::move(m)); }

JpegPicture decodeFailure(const std::uint8_t* data, std::size_t size, const char* m) {
    JpegError e = classify(m);
    // FF D9 is the end-of-image marker. Four bytes are the least that hold a start and an end
    // marker, and the size test also keeps both indexes in range.
    bool whole = size >= 4 && data[size - 2] == 0xFF && data[size - 1] == 0xD9;
    // These kinds stand whatever the last bytes are. Otherwise a missing end marker turns the
    // error into Truncated: a Malformed message stays Malformed only if the data ends in FF D9.
    if (e == JpegError::Truncated || (whole || e == JpegError::NotJpeg || e == JpegError::NoMemory))
        return failed(e, m);
    return failed(JpegError::Truncated, std::string("the file is cut short: ") + m);
}

}  // namespace

JpegPicture readJpegBytes(const std::uint8_t* data, std::size_t size, std::uint64_t maxPixels,
                          const PixelMemory& memory) {
    // A lone FF may be the first half of the start marker FF D8, so it counts as cut short. Empty
    // data falls through to the next test and is not a JPEG.
    if (size == 1 && data[0] == 0xFF) return failed(JpegError::Truncated, "the file ends before its header");
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return failed(JpegError::NotJpeg, "not a JPEG file");
    // The size is cast to unsigned long below, which has 32 bits on Windows. This limit keeps the
    // cast from dropping high bits.
    if (size > 0xFFFFFFFFu) return failed(JpegError::TooLarge, "the file is too large");
    Handle dec(tjInitDecompress());
    if (!dec.h) return failed(JpegError::NoMemory, "not enough memory");
    int w = 0, h = 0, subsamp = 0, space = 0;
    if (tjDecompressHeader3(dec.h, data, (unsigned long)size, &w, &h, &subsamp, &space) != 0)
        return decodeFailure(data, size, tjGetErrorStr2(dec.h));
    // TurboJPEG takes the end of the data for the end of the headers.
    if (w <= 0 || h <= 0) return failed(JpegError::Truncated, "the file ends before the picture's header does");
    // The product is taken in 64 bits: 65500 x 65500 is 4290250000, which a 32-bit int cannot
    // hold. The test must come before the allocation, so that a small file announcing a huge
    // picture costs no pixel memory.
    if (std::uint64_t(w) * std::uint64_t(h) > maxPixels)
        return failed(JpegError::TooLarge, "the picture has more pixels than allowed");
    if (space == TJCS_CMYK || space == TJCS_YCCK)
        return failed(JpegError::Unsupported, "CMYK JPEG files are not read");
    std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
    // This block belongs to the function until it is handed over in the returned picture, so a
    // failure in between has to release it through the same `memory`.
    auto* px = static_cast<std::uint8_t*>(memory.allocate(bytes));
    if (!px) return failed(JpegError::NoMemory, "not enough memory for the pixels");
    // Warnings (a file cut short, corrupt data) stop the decoder: such a
    // file is an error, not a picture padded with grey.
    int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS | TJFLAG_ACCURATEDCT;
    if (tjDecompress2(dec.h, data, (unsigned long)size, px, w, 4 * w, h, TJPF_BGRA, flags) != 0) {
        memory.release(px);
        // The message is read from the decoder and copied into the result while `dec` still
        // exists; its destructor runs only on return.
        return decodeFailure(data, size, tjGetErrorStr2(dec.h));
    }
    JpegPicture p;
    p.pixels = px;
    p.width = unsigned(w);
    p.height = unsigned(h);
    return p;
}

JpegPicture readJpeg(const char* path, std::uint64_t maxPixels, const PixelMemory& memory) {
    // The bytes of the file take the same path as bytes in memory, so both entry points apply the
    // same checks and error kinds.
    return readPictureFile<JpegError>(path, maxPixels, [&](const std::uint8_t* data, std::size_t size) {
        return readJpegBytes(data, size, maxPixels, memory);
    });
}

JpegError writeJpeg(const char* path, const std::uint8_t* firstRow, unsigned width, unsigned height, int stride,
                    int quality, std::string& message) {
    message.clear();
    if (width == 0 || height == 0) {
        message = "a JPEG needs at least one pixel";
        return JpegError::Write;
    }
    // Besides the format's limit, this keeps the row size passed to the compressor small: at most
    // 65500 * 3 = 196500 bytes.
    if (width > kJpegMaxSide || height > kJpegMaxSide) {
        message = "a JPEG has at most 65500 pixels a side";
        return JpegError::TooLarge;
    }
    auto* bgr = static_cast<std::uint8_t*>(std::malloc(std::size_t(width) * height * 3));
    if (!bgr) {
        message = "not enough memory";
        return JpegError::NoMemory;
    }
    // Premultiplied pixels over white: c + (255 - a) for each channel.
    for (unsigned y = 0; y < height; ++y) {
        // The row offset is signed and 64 bits wide, so a negative stride walks upwards in memory:
        // with stride -40, row 2 starts 80 bytes before firstRow.
        const std::uint8_t* s = firstRow + std::int64_t(y) * stride;
        std::uint8_t* d = bgr + std::size_t(y) * width * 3;
        for (unsigned x = 0; x < width; ++x, s += 4, d += 3) {
            // With alpha 128 and a premultiplied channel of 64, `under` is 127 and the result 191.
            // An opaque pixel keeps its colour, and a fully clear one becomes 255, white.
            unsigned under = 255u - s[3];
            for (int c = 0; c < 3; ++c) {
                unsigned v = s[c] + under;
                // Premultiplied channels never exceed alpha, so their sum stays within 255. The
                // clamp is for pixels that break this: channel 200 with alpha 100 gives 355, which
                // would otherwise wrap round.
                d[c] = std::uint8_t(v > 255 ? 255 : v);
            }
        }
    }
    Handle enc(tjInitCompress());
    if (!enc.h) {
        std::free(bgr);
        message = "not enough memory";
        return JpegError::NoMemory;
    }
    // A null pointer makes TurboJPEG allocate the output itself, which is why it is released with
    // tjFree and not free.
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    int q = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    int sub = q >= 90 ? TJSAMP_444 : TJSAMP_420;
    int rc = tjCompress2(enc.h, bgr, int(width), int(width * 3), int(height), TJPF_BGR, &out, &outSize, sub, q,
                         TJFLAG_ACCURATEDCT);
    std::free(bgr);
    if (rc != 0) {
        message = tjGetErrorStr2(enc.h);
        tjFree(out);
        // The other kinds that classify tells apart describe a file being read, so here all but
        // lack of memory become Write.
        return classify(message.c_str()) == JpegError::NoMemory ? JpegError::NoMemory : JpegError::Write;
    }
    FileStatus s = replaceFileBytes(path, out, outSize, message);
    tjFree(out);
    if (s == FileStatus::Open) return JpegError::Open;
    if (s != FileStatus::Ok) return JpegError::Write;
    return JpegError::None;
}

}  // namespace kit
