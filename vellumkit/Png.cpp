// PNG - reading with libpng's simplified interface (the common files through
// libdeflate), writing through libdeflate
#include "vellumkit/Png.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <png.h>
#include <zlib.h>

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
        std::strstr(m, "Truncated") || std::strstr(m, "unexpected end") || std::strstr(m, "empty"))
        return PngError::Truncated;
    if (std::strstr(m, "Not a PNG") || std::strstr(m, "signature")) return PngError::NotPng;
    if (std::strstr(m, "memory")) return PngError::NoMemory;
    return PngError::Malformed;
}

PngPicture failed(PngError e, std::string m) { return PngPicture::failed(e, std::move(m)); }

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

// Reading - the chunks kept
// ----------------------------------------------------------------------------
//
// A file is taken in chunk by chunk before libpng sees it. Only the chunks
// that make the picture are kept, the first of each ancillary kind only:
// text chunks (a thousand zTXt chunks that each inflate to megabytes),
// private chunks and repeats are skipped unread, so reading costs in
// proportion to the picture, not to what a file carries beside it. What is
// not a well-formed chunk is handed on as it is, for libpng to judge.

namespace {

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

/// The kinds of chunk that make the picture; all others are skipped.
bool pictureChunk(const std::uint8_t* type) {
    static const char* const kept[] = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA",
                                       "cHRM", "sRGB", "iCCP", "sBIT", "bKGD"};
    for (const char* k : kept)
        if (std::memcmp(type, k, 4) == 0) return true;
    return false;
}

bool critical(const std::uint8_t* type) { return !(type[0] & 0x20); }

/// Where the chunks come from: `read` takes up to n bytes (returning how
/// many), `skip` passes over n bytes (false when they are not all there).
struct ChunkSource {
    virtual std::size_t read(std::uint8_t* to, std::size_t n) = 0;
    virtual bool skip(std::uint64_t n) = 0;
    virtual ~ChunkSource() = default;
};

struct FileSource final : ChunkSource {
    std::FILE* f;
    explicit FileSource(std::FILE* file) : f(file) {}
    std::size_t read(std::uint8_t* to, std::size_t n) override { return std::fread(to, 1, n, f); }
    bool skip(std::uint64_t n) override {
        std::uint8_t scrap[4096];
        while (n > 0) {
            std::size_t k = std::size_t(std::min<std::uint64_t>(n, sizeof scrap));
            if (std::fread(scrap, 1, k, f) != k) return false;
            n -= k;
        }
        return true;
    }
};

struct MemorySource final : ChunkSource {
    const std::uint8_t* p;
    std::size_t left;
    MemorySource(const std::uint8_t* data, std::size_t size) : p(data), left(size) {}
    std::size_t read(std::uint8_t* to, std::size_t n) override {
        n = std::min(n, left);
        if (n) std::memcpy(to, p, n);
        p += n;
        left -= n;
        return n;
    }
    bool skip(std::uint64_t n) override {
        if (n > left) {
            left = 0;
            return false;
        }
        p += n;
        left -= std::size_t(n);
        return true;
    }
};

/// The kept bytes of a file: the signature and its picture chunks (all of
/// them whole, the last possibly cut short where the file ends).
struct KeptChunks {
    std::vector<std::uint8_t> bytes;
    bool noMemory = false;
};

/// Appends n bytes from the source; false at the end of the data.
bool copyBytes(ChunkSource& src, std::vector<std::uint8_t>& out, std::uint64_t n) {
    while (n > 0) {
        std::size_t k = std::size_t(std::min<std::uint64_t>(n, 1 << 16));
        std::size_t at = out.size();
        out.resize(at + k);
        std::size_t got = src.read(out.data() + at, k);
        out.resize(at + got);
        if (got < k) return false;
        n -= k;
    }
    return true;
}

KeptChunks keepChunks(ChunkSource& src) {
    KeptChunks kept;
    std::vector<std::uint8_t>& out = kept.bytes;
    try {
        if (!copyBytes(src, out, 8) || std::memcmp(out.data(), kSignature, 8) != 0) return kept;
        // Ancillary kinds already kept once (by their index in pictureChunk's list).
        std::vector<std::uint32_t> seen;
        for (;;) {
            std::uint8_t head[8];
            std::size_t got = src.read(head, 8);
            out.insert(out.end(), head, head + got);
            if (got < 8) return kept;
            std::uint32_t length = bigEndian(head);
            const std::uint8_t* type = head + 4;
            bool keep = critical(type) || pictureChunk(type);
            if (keep && !critical(type)) {
                std::uint32_t id = bigEndian(type);
                for (std::uint32_t s : seen)
                    if (s == id) keep = false;
                if (keep) seen.push_back(id);
            }
            if (!keep && length < 0x80000000u) {
                out.resize(out.size() - 8);
                if (!src.skip(std::uint64_t(length) + 4)) return kept;
                continue;
            }
            // A length past 2^31 - 1 is no chunk: libpng says so.
            if (length >= 0x80000000u) return kept;
            if (!copyBytes(src, out, std::uint64_t(length) + 4)) return kept;
            if (std::memcmp(type, "IEND", 4) == 0) return kept;
        }
    } catch (const std::bad_alloc&) {
        kept.noMemory = true;
        return kept;
    }
}

/// Reads the PNG stream in `bytes` with libpng's simplified interface.
PngPicture readKept(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels, const PixelMemory& memory);

/// A 16-bit interlaced file as the same picture non-interlaced (libpng's
/// simplified interface reads 16-bit Adam7 passes into the wrong rows):
/// the rows come out of libpng's full interface with nothing changed but
/// the interlace, and are stored again in one IDAT chunk. False with the
/// failure in `p` when libpng refuses the file.
bool deinterlace16(std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels, PngPicture& p);

}  // namespace

PngPicture readPng(const char* path, std::uint64_t maxPixels, const PixelMemory& memory) {
    // The common files through libdeflate; libpng reads every other one.
    if (PngPicture p = readCommonPng(path, maxPixels, memory); p.pixels) return p;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return failed(PngError::Open, std::strerror(errno));
    FileSource src(f);
    KeptChunks kept = keepChunks(src);
    bool readError = std::ferror(f);
    int err = errno;
    std::fclose(f);
    if (kept.noMemory) return failed(PngError::NoMemory, "not enough memory for the file");
    if (readError) return failed(PngError::Truncated, std::strerror(err));
    return readPngBytes(kept.bytes.data(), kept.bytes.size(), maxPixels, memory, &kept.bytes);
}

PngPicture readPngBytes(const std::uint8_t* data, std::size_t size, std::uint64_t maxPixels,
                        const PixelMemory& memory, std::vector<std::uint8_t>* alreadyKept) {
    std::vector<std::uint8_t> local;
    if (!alreadyKept) {
        MemorySource src(data, size);
        KeptChunks kept = keepChunks(src);
        if (kept.noMemory) return failed(PngError::NoMemory, "not enough memory for the file");
        local.swap(kept.bytes);
        alreadyKept = &local;
    }
    std::vector<std::uint8_t>& bytes = *alreadyKept;
    if (bytes.empty()) return failed(PngError::Truncated, "the file is empty");
    // IHDR: width, height, depth, colour type, ..., interlace at 8 + 8 + 12.
    if (bytes.size() >= 33 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0 && bytes[24] == 16 &&
        bytes[28] == 1) {
        PngPicture p;
        if (!deinterlace16(bytes, maxPixels, p)) return p;
    }
    return readKept(bytes, maxPixels, memory);
}

namespace {

PngPicture readKept(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels, const PixelMemory& memory) {
    // fmemopen keeps libpng's stdio reader, and with it its words for a file
    // that ends too soon.
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (!f) return failed(PngError::NoMemory, std::strerror(errno));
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
    std::size_t bytesOut = std::size_t(img.width) * img.height * 4;
    auto* px = static_cast<std::uint8_t*>(memory.allocate(bytesOut));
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

struct ReadFailure {
    char message[200];
};

void onReadError(png_structp png, png_const_charp msg) {
    auto* r = static_cast<ReadFailure*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", msg);
    png_longjmp(png, 1);
}

void onReadWarning(png_structp, png_const_charp) {}

struct MemoryReader {
    const std::uint8_t* p;
    std::size_t left;
};

void readFromMemory(png_structp png, png_bytep to, png_size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (n > r->left) png_error(png, "Read Error");
    std::memcpy(to, r->p, n);
    r->p += n;
    r->left -= n;
}

/// The libpng part of deinterlace16: the rows are read into *rowsMemory
/// through the row table *rows, both malloc'ed here and freed by the
/// caller, whatever the outcome. No C++ object lives in this frame, and
/// nothing it sets after setjmp is a local, as libpng leaves it with longjmp.
bool readRawRows(const std::uint8_t* data, std::size_t size, std::uint64_t maxPixels, std::uint8_t** rowsMemory,
                 png_bytepp* rows, std::size_t* rowBytes, std::uint32_t* height, ReadFailure& failure,
                 bool& tooLarge) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, &onReadError, &onReadWarning);
    if (!png) {
        std::snprintf(failure.message, sizeof failure.message, "not enough memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) std::snprintf(failure.message, sizeof failure.message, "not enough memory");
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    MemoryReader reader{data, size};
    png_set_read_fn(png, &reader, &readFromMemory);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (std::uint64_t(w) * h > maxPixels || w > 0x3FFFFFFF || h > 0x3FFFFFFF) {
        tooLarge = true;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    std::size_t stride = png_get_rowbytes(png, info);
    *rowsMemory = static_cast<std::uint8_t*>(std::malloc(stride * h > 0 ? stride * h : 1));
    *rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * (h ? h : 1)));
    if (!*rowsMemory || !*rows) png_error(png, "not enough memory");
    for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = *rowsMemory + y * stride;
    png_read_image(png, *rows);
    png_destroy_read_struct(&png, &info, nullptr);
    *rowBytes = stride;
    *height = h;
    return true;
}

bool deinterlace16(std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels, PngPicture& p) {
    ReadFailure failure{};
    std::uint8_t* memory = nullptr;
    std::size_t rowBytes = 0;
    std::uint32_t height = 0;
    bool tooLarge = false;
    png_bytepp rows = nullptr;
    bool read = readRawRows(bytes.data(), bytes.size(), maxPixels, &memory, &rows, &rowBytes, &height, failure,
                            tooLarge);
    std::free(rows);
    if (!read) {
        std::free(memory);
        if (tooLarge) p = failed(PngError::TooLarge, "the picture has more pixels than allowed");
        else p = failed(classify(failure.message), failure.message);
        return false;
    }
    try {
        // The rows, each after filter byte 0, deflated quickly: this stream
        // lives only until the simplified interface has read it.
        std::vector<std::uint8_t> raw((rowBytes + 1) * height);
        for (std::uint32_t y = 0; y < height; ++y) {
            raw[y * (rowBytes + 1)] = 0;
            std::memcpy(&raw[y * (rowBytes + 1) + 1], memory + y * rowBytes, rowBytes);
        }
        std::free(memory);
        memory = nullptr;
        uLongf packedSize = compressBound(uLong(raw.size()));
        std::vector<std::uint8_t> packed(packedSize);
        if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 1) != Z_OK) {
            p = failed(PngError::NoMemory, "not enough memory");
            return false;
        }
        // The kept chunks again, IHDR with interlace method 0, every IDAT
        // replaced by the one new chunk.
        std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + 8);
        std::size_t at = 8;
        bool idatDone = false;
        while (at + 12 <= bytes.size()) {
            std::uint32_t length = bigEndian(&bytes[at]);
            if (length > bytes.size() - at - 12) break;
            const std::uint8_t* type = &bytes[at + 4];
            const std::uint8_t* data = &bytes[at + 8];
            if (std::memcmp(type, "IHDR", 4) == 0 && length == 13) {
                std::uint8_t ihdr[13];
                std::memcpy(ihdr, data, 13);
                ihdr[12] = 0;
                appendChunk(out, "IHDR", ihdr, 13);
            } else if (std::memcmp(type, "IDAT", 4) == 0) {
                if (!idatDone) appendChunk(out, "IDAT", packed.data(), packedSize);
                idatDone = true;
            } else {
                out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + 12 + length);
            }
            at += 12 + std::size_t(length);
        }
        bytes.swap(out);
    } catch (const std::bad_alloc&) {
        std::free(memory);
        p = failed(PngError::NoMemory, "not enough memory");
        return false;
    }
    return true;
}

}  // namespace

PngError writePng(const char* path, const std::uint8_t* firstRow, unsigned width, unsigned height, int stride,
                  int level, std::string& message) {
    message.clear();
    if (width == 0 || height == 0 || width > 0x3FFFFFFF) {
        message = "a PNG needs at least one pixel";
        return PngError::Write;
    }
    // The file libpng would write, compressed by libdeflate.
    return writeThroughDeflate(path, firstRow, width, height, stride, level, message);
}

}  // namespace kit
