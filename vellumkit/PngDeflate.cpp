// PNG's compressed stream through libdeflate
#include "vellumkit/PngDeflate.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <cstring>
#include <new>

#include <libdeflate.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit {

namespace {

void putBigEndian(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

}  // namespace

std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void appendChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t n) {
    std::size_t at = out.size();
    out.resize(at + 12 + n);
    std::uint8_t* p = out.data() + at;
    putBigEndian(p, std::uint32_t(n));
    std::memcpy(p + 4, type, 4);
    if (n) std::memcpy(p + 8, data, n);
    putBigEndian(p + 8 + n, std::uint32_t(libdeflate_crc32(0, p + 4, 4 + n)));
}

namespace {

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
/// Compressed data per IDAT chunk.
constexpr std::size_t kIdatBytes = std::size_t(1) << 20;


/// PNG's Paeth predictor of a byte from its left (a), upper (b) and
/// upper-left (c) neighbours, without branches.
inline int paeth(int a, int b, int c) {
    int p = b - c, q = a - c;
    int pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
    int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

/// libpng's measure of a filtered row: the sum of its bytes read as signed.
std::size_t cost(const std::uint8_t* f, std::size_t n) {
    std::size_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += f[i] < 128 ? f[i] : 256 - f[i];
    return sum;
}

/// One row of premultiplied BGRA as straight RGBA (AggPixmap's demultiply).
void straightRgba(const std::uint8_t* s, std::uint8_t* d, unsigned width) {
    for (unsigned x = 0; x < width; ++x, s += 4, d += 4) {
        unsigned a = s[3];
        if (a == 255) {
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            unsigned c = s[2 - i];
            d[i] = c * a == 0 ? 0 : c >= a ? 255 : std::uint8_t((c * 255 + a / 2) / a);
        }
        d[3] = std::uint8_t(a);
    }
}

/// The magnitude libpng counts for a filtered byte: the byte read as signed.
inline unsigned weight(std::uint8_t v) { return v < 128 ? v : 256u - v; }

/// Filters `raw` (n bytes, `prev` the row above, all zero for the first)
/// into `out` (1 + n bytes) with the filter libpng would choose: the one of
/// smallest cost, the earlier of None, Sub, Up, Average, Paeth on a tie.
/// `trial` holds n bytes of scratch.
void filterRow(const std::uint8_t* raw, const std::uint8_t* prev, std::size_t n, std::uint8_t* out,
               std::uint8_t* trial) {
    constexpr std::size_t bpp = 4;
    std::uint8_t* best = out + 1;
    std::size_t bestCost = cost(raw, n);
    out[0] = 0;
    std::memcpy(best, raw, n);
    auto consider = [&](int type, std::size_t c) {
        if (c < bestCost) {
            bestCost = c;
            out[0] = std::uint8_t(type);
            std::memcpy(best, trial, n);
        }
    };
    std::size_t c = 0;
    for (std::size_t i = 0; i < bpp; ++i) c += weight(trial[i] = raw[i]);
    for (std::size_t i = bpp; i < n; ++i) c += weight(trial[i] = std::uint8_t(raw[i] - raw[i - bpp]));
    consider(1, c);
    c = 0;
    for (std::size_t i = 0; i < n; ++i) c += weight(trial[i] = std::uint8_t(raw[i] - prev[i]));
    consider(2, c);
    c = 0;
    for (std::size_t i = 0; i < bpp; ++i) c += weight(trial[i] = std::uint8_t(raw[i] - (prev[i] >> 1)));
    for (std::size_t i = bpp; i < n; ++i)
        c += weight(trial[i] = std::uint8_t(raw[i] - ((raw[i - bpp] + prev[i]) >> 1)));
    consider(3, c);
    c = 0;
    for (std::size_t i = 0; i < bpp; ++i) c += weight(trial[i] = std::uint8_t(raw[i] - prev[i]));
    for (std::size_t i = bpp; i < n; ++i)
        c += weight(trial[i] = std::uint8_t(raw[i] - paeth(raw[i - bpp], prev[i], prev[i - bpp])));
    consider(4, c);
}

/// Rows [y0, y1) of the picture as straight RGBA, filtered into their
/// place in `filtered`; false when memory runs out.
bool filterBand(const std::uint8_t* firstRow, unsigned width, unsigned y0, unsigned y1, int stride,
                std::uint8_t* filtered) {
    std::size_t rowBytes = 4 * std::size_t(width);
    auto* rows = static_cast<std::uint8_t*>(std::calloc(3, rowBytes));
    if (!rows) return false;
    std::uint8_t* cur = rows;
    std::uint8_t* prev = rows + rowBytes;
    std::uint8_t* trial = rows + 2 * rowBytes;
    if (y0 > 0) straightRgba(firstRow + std::int64_t(y0 - 1) * stride, prev, width);
    for (unsigned y = y0; y < y1; ++y) {
        straightRgba(firstRow + std::int64_t(y) * stride, cur, width);
        filterRow(cur, prev, rowBytes, filtered + y * (rowBytes + 1), trial);
        std::swap(cur, prev);
    }
    std::free(rows);
    return true;
}

/// All rows filtered, in bands on several threads when the picture is
/// large; each row's filter depends only on it and the row above.
bool filterRows(const std::uint8_t* firstRow, unsigned width, unsigned height, int stride, std::uint8_t* filtered) {
    std::uint64_t bytes = 4ull * width * height;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned bands = unsigned(std::min<std::uint64_t>({cores, 16, height, bytes / (1u << 18) + 1}));
    if (bands <= 1) return filterBand(firstRow, width, 0, height, stride, filtered);
    std::vector<std::thread> threads;
    std::unique_ptr<std::atomic<bool>[]> done(new (std::nothrow) std::atomic<bool>[bands]);
    if (!done) return filterBand(firstRow, width, 0, height, stride, filtered);
    bool ok = true;
    unsigned started = 0;
    try {
        threads.reserve(bands - 1);
        for (unsigned k = 1; k < bands; ++k) {
            unsigned y0 = unsigned(std::uint64_t(height) * k / bands), y1 = unsigned(std::uint64_t(height) * (k + 1) / bands);
            done[k] = false;
            threads.emplace_back([=, &done] { done[k] = filterBand(firstRow, width, y0, y1, stride, filtered); });
            ++started;
        }
    } catch (...) {
        // Fewer threads: the bands not started are filtered here.
    }
    ok = filterBand(firstRow, width, 0, unsigned(std::uint64_t(height) / bands), stride, filtered);
    for (auto& t : threads) t.join();
    for (unsigned k = 1; k < bands; ++k) {
        if (k <= started) {
            ok = ok && done[k];
            continue;
        }
        unsigned y0 = unsigned(std::uint64_t(height) * k / bands), y1 = unsigned(std::uint64_t(height) * (k + 1) / bands);
        ok = ok && filterBand(firstRow, width, y0, y1, stride, filtered);
    }
    return ok;
}

}  // namespace

// PngDeflate - writing
// ----------------------------------------------------------------------------

bool encodePng(const std::uint8_t* firstRow, unsigned width, unsigned height, int stride, int level,
               std::vector<std::uint8_t>& file, std::string& message) {
    file.clear();
    std::size_t rowBytes = 4 * std::size_t(width);
    if (width == 0 || height == 0 || width > 0x3FFFFFFF || height > 0x7FFFFFFF ||
        (rowBytes + 1) * std::uint64_t(height) > (std::uint64_t(1) << 40)) {
        message = "the picture is too large for one PNG file";
        return false;
    }
    std::size_t filteredBytes = (rowBytes + 1) * std::size_t(height);
    auto* filtered = static_cast<std::uint8_t*>(std::malloc(filteredBytes));
    libdeflate_compressor* z = libdeflate_alloc_compressor(level < 0 ? 0 : level > 9 ? 9 : level);
    std::uint8_t* packed = nullptr;
    bool ok = filtered && z;
    if (ok) ok = filterRows(firstRow, width, height, stride, filtered);
    if (ok) {
        std::size_t bound = libdeflate_zlib_compress_bound(z, filteredBytes);
        packed = static_cast<std::uint8_t*>(std::malloc(bound));
        ok = packed != nullptr;
        std::size_t packedBytes = ok ? libdeflate_zlib_compress(z, filtered, filteredBytes, packed, bound) : 0;
        ok = ok && packedBytes > 0;
        std::free(filtered);
        filtered = nullptr;
        if (ok) {
            try {
                file.reserve(8 + 25 + 13 + packedBytes + 12 * (packedBytes / kIdatBytes + 1) + 12);
                file.insert(file.end(), kSignature, kSignature + 8);
                std::uint8_t ihdr[13];
                putBigEndian(ihdr, width);
                putBigEndian(ihdr + 4, height);
                ihdr[8] = 8;   // bit depth
                ihdr[9] = 6;   // RGBA
                ihdr[10] = 0;  // deflate
                ihdr[11] = 0;  // adaptive filtering
                ihdr[12] = 0;  // not interlaced
                appendChunk(file, "IHDR", ihdr, 13);
                const std::uint8_t perceptual = 0;
                appendChunk(file, "sRGB", &perceptual, 1);
                for (std::size_t at = 0; at < packedBytes; at += kIdatBytes)
                    appendChunk(file, "IDAT", packed + at, std::min(kIdatBytes, packedBytes - at));
                appendChunk(file, "IEND", nullptr, 0);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
    }
    std::free(filtered);
    std::free(packed);
    if (z) libdeflate_free_compressor(z);
    if (!ok) {
        file.clear();
        message = "not enough memory";
    }
    return ok;
}

// PngDeflate - reading
// ----------------------------------------------------------------------------

namespace {

bool is(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

/// Undoes the Paeth filter of a row: the reference form, pixel by pixel
/// with the channels side by side (each channel's chain runs on its own).
template <std::size_t Bpp>
void unpaethScalar(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
    int a[Bpp], c[Bpp];
    for (std::size_t k = 0; k < Bpp; ++k) {
        row[k] = std::uint8_t(row[k] + prev[k]);
        a[k] = row[k];
        c[k] = prev[k];
    }
    for (std::size_t i = Bpp; i < n; i += Bpp) {
        for (std::size_t k = 0; k < Bpp; ++k) {
            int b = prev[i + k];
            int v = std::uint8_t(row[i + k] + paeth(a[k], b, c[k]));
            row[i + k] = std::uint8_t(v);
            a[k] = v;
            c[k] = b;
        }
    }
}

#if defined(__SSE2__)
/// The same with a pixel's channels in the 16-bit lanes of one register
/// (SSE2, which every x86-64 processor has), as unpaethScalar computes it.
template <std::size_t Bpp>
void unpaethSse2(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    auto load = [&](const std::uint8_t* p) {
        std::uint32_t v = 0;
        std::memcpy(&v, p, Bpp);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero);
    };
    auto abs16 = [](__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); };
    __m128i a = zero, c = zero;
    for (std::size_t i = 0; i < n; i += Bpp) {
        __m128i b = load(prev + i);
        __m128i p = _mm_sub_epi16(b, c), q = _mm_sub_epi16(a, c);
        __m128i pa = abs16(p), pb = abs16(q), pc = abs16(_mm_add_epi16(p, q));
        // a when pa <= pb and pa <= pc; else b when pb <= pc; else c.
        __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        __m128i useC = _mm_cmpgt_epi16(pb, pc);
        __m128i bc = _mm_or_si128(_mm_and_si128(useC, c), _mm_andnot_si128(useC, b));
        __m128i pred = _mm_or_si128(_mm_and_si128(notA, bc), _mm_andnot_si128(notA, a));
        __m128i v = _mm_and_si128(_mm_add_epi16(load(row + i), pred), _mm_set1_epi16(0xFF));
        std::uint32_t out = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
        std::memcpy(row + i, &out, Bpp);
        a = v;
        c = b;
    }
}

/// Four Paeth rows at once, rows[k] under rows[k - 1] and rows[0] under
/// `above`: row k works on the pixel k places behind row 0's, so the four
/// chains of dependent pixels run side by side. Gives what four calls of
/// unpaethSse2 give.
template <std::size_t Bpp>
void unpaethFourSse2(std::uint8_t* const rows[4], const std::uint8_t* above, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    auto load = [&](const std::uint8_t* p) {
        std::uint32_t v = 0;
        std::memcpy(&v, p, Bpp);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero);
    };
    auto abs16 = [](__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); };
    __m128i a[4] = {zero, zero, zero, zero}, c[4] = {zero, zero, zero, zero};
    std::size_t pixels = n / Bpp;
    for (std::size_t j = 0; j < pixels + 3; ++j) {
        for (std::size_t k = 0; k < 4; ++k) {
            if (j < k || j - k >= pixels) continue;
            std::size_t i = (j - k) * Bpp;
            __m128i b = load((k ? rows[k - 1] : above) + i);
            __m128i p = _mm_sub_epi16(b, c[k]), q = _mm_sub_epi16(a[k], c[k]);
            __m128i pa = abs16(p), pb = abs16(q), pc = abs16(_mm_add_epi16(p, q));
            __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
            __m128i useC = _mm_cmpgt_epi16(pb, pc);
            __m128i bc = _mm_or_si128(_mm_and_si128(useC, c[k]), _mm_andnot_si128(useC, b));
            __m128i pred = _mm_or_si128(_mm_and_si128(notA, bc), _mm_andnot_si128(notA, a[k]));
            __m128i v = _mm_and_si128(_mm_add_epi16(load(rows[k] + i), pred), _mm_set1_epi16(0xFF));
            std::uint32_t out = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
            std::memcpy(rows[k] + i, &out, Bpp);
            a[k] = v;
            c[k] = b;
        }
    }
}
#endif

/// Undoes the Paeth filter of a row of Bpp-byte pixels.
template <std::size_t Bpp>
void unpaeth(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
#if defined(__SSE2__)
    unpaethSse2<Bpp>(row, prev, n);
#else
    unpaethScalar<Bpp>(row, prev, n);
#endif
}

/// Undoes a row's filter in place: `row` has n bytes (a whole number of
/// Bpp-byte pixels) after its filter byte `type`; `prev` is the row above,
/// unfiltered (all zero above the first row).
template <std::size_t Bpp>
bool unfilter(int type, std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
    switch (type) {
        case 0: return true;
        case 1:
            for (std::size_t i = Bpp; i < n; ++i) row[i] = std::uint8_t(row[i] + row[i - Bpp]);
            return true;
        case 2:
            for (std::size_t i = 0; i < n; ++i) row[i] = std::uint8_t(row[i] + prev[i]);
            return true;
        case 3:
            for (std::size_t i = 0; i < Bpp; ++i) row[i] = std::uint8_t(row[i] + (prev[i] >> 1));
            for (std::size_t i = Bpp; i < n; ++i) row[i] = std::uint8_t(row[i] + ((row[i - Bpp] + prev[i]) >> 1));
            return true;
        case 4:
            unpaeth<Bpp>(row, prev, n);
            return true;
        default: return false;
    }
}

/// A row of RGB or RGBA as premultiplied BGRA; `d` may lie before `s` in
/// the same memory (each pixel is read before any byte of it is written).
void widen(const std::uint8_t* s, std::uint8_t* d, unsigned width, unsigned channels) {
    if (channels == 3) {
        for (unsigned x = 0; x < width; ++x, s += 3, d += 4) {
            std::uint8_t r0 = s[0], g = s[1], b0 = s[2];
            d[0] = b0, d[1] = g, d[2] = r0, d[3] = 255;
        }
        return;
    }
    for (unsigned x = 0; x < width; ++x, s += 4, d += 4) {
        std::uint8_t r0 = s[0], g = s[1], b0 = s[2], a = s[3];
        if (a == 255) {
            d[0] = b0, d[1] = g, d[2] = r0, d[3] = 255;
            continue;
        }
        // AggPixmap's premultiply: c * a / 255, rounded.
        unsigned t[3] = {b0 * a + 128u, g * a + 128u, r0 * a + 128u};
        for (int i = 0; i < 3; ++i) d[i] = std::uint8_t(((t[i] >> 8) + t[i]) >> 8);
        d[3] = a;
    }
}

}  // namespace

PngDecoded decodePng(const std::uint8_t* data, std::size_t size, std::uint64_t maxPixels, const PixelMemory& memory) {
    PngDecoded out;
    if (size < 8 + 25 || std::memcmp(data, kSignature, 8) != 0) return out;
    std::size_t at = 8;
    unsigned width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> idat;
    bool seenIhdr = false, seenIend = false, idatDone = false;
    try {
        while (at + 12 <= size) {
            std::uint32_t n = bigEndian(data + at);
            const std::uint8_t* type = data + at + 4;
            if (n > 0x7FFFFFFF || n > size - at - 12) return out;
            const std::uint8_t* body = data + at + 8;
            if (libdeflate_crc32(0, type, 4 + std::size_t(n)) != bigEndian(body + n)) return out;
            at += 12 + std::size_t(n);
            if (!seenIhdr) {
                if (!is(type, "IHDR") || n != 13) return out;
                width = bigEndian(body);
                height = bigEndian(body + 4);
                if (body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[10] || body[11] || body[12]) return out;
                if (width == 0 || height == 0 || width > 0x3FFFFFFF || height > 0x3FFFFFFF) return out;
                if (std::uint64_t(width) * height > maxPixels) {
                    out.outcome = PngDecode::TooLarge;
                    return out;
                }
                channels = body[9] == 6 ? 4 : 3;
                seenIhdr = true;
                continue;
            }
            if (is(type, "IDAT")) {
                if (idatDone) return out;
                idat.insert(idat.end(), body, body + n);
                continue;
            }
            if (!idat.empty()) idatDone = true;
            if (is(type, "IEND")) {
                seenIend = true;
                break;
            }
            // What libpng's reader would act on declines the file.
            if (is(type, "gAMA")) {
                if (n != 4 || bigEndian(body) != 45455) return out;
                continue;
            }
            if (is(type, "sRGB") || is(type, "pHYs") || is(type, "tIME") || is(type, "tEXt") || is(type, "zTXt") ||
                is(type, "iTXt") || is(type, "bKGD") || is(type, "cHRM") || is(type, "PLTE") || is(type, "hIST") ||
                is(type, "sPLT"))
                continue;
            return out;
        }
    } catch (const std::bad_alloc&) {
        out.outcome = PngDecode::NoMemory;
        return out;
    }
    if (!seenIend || idat.empty()) return out;
    std::size_t rowBytes = std::size_t(width) * channels;
    std::size_t filteredBytes = (rowBytes + 1) * std::size_t(height);
    std::size_t pixelBytes = std::size_t(width) * height * 4;
    // The stream is inflated into the pixels' own memory (with room for the
    // filter bytes of RGBA rows; RGB rows lie at its end), and each row is
    // unfiltered and widened in place: row y's pixels never reach the bytes
    // of a row not yet read, nor the bytes of its own not yet read.
    std::size_t allocated = std::max(pixelBytes, filteredBytes);
    auto* px = static_cast<std::uint8_t*>(memory.allocate(allocated));
    auto* prev = static_cast<std::uint8_t*>(std::calloc(rowBytes, 1));
    libdeflate_decompressor* z = libdeflate_alloc_decompressor();
    if (!prev || !px || !z) {
        std::free(prev);
        if (px) memory.release(px);
        if (z) libdeflate_free_decompressor(z);
        out.outcome = PngDecode::NoMemory;
        return out;
    }
    std::uint8_t* filtered = px + (allocated - filteredBytes);
    // The stream must give exactly the picture's bytes.
    libdeflate_result r = libdeflate_zlib_decompress(z, idat.data(), idat.size(), filtered, filteredBytes, nullptr);
    libdeflate_free_decompressor(z);
    bool ok = r == LIBDEFLATE_SUCCESS;
    for (unsigned y = 0; ok && y < height;) {
        // Rows unfiltered together, then widened in order.
        unsigned count = 1;
        std::uint8_t* row = filtered + std::size_t(y) * (rowBytes + 1);
#if defined(__SSE2__)
        if (y + 4 <= height && row[0] == 4 && row[rowBytes + 1] == 4 && row[2 * (rowBytes + 1)] == 4 &&
            row[3 * (rowBytes + 1)] == 4) {
            std::uint8_t* four[4] = {row + 1, row + 1 + (rowBytes + 1), row + 1 + 2 * (rowBytes + 1),
                                     row + 1 + 3 * (rowBytes + 1)};
            if (channels == 4) unpaethFourSse2<4>(four, prev, rowBytes);
            else unpaethFourSse2<3>(four, prev, rowBytes);
            count = 4;
        } else
#endif
        {
            ok = channels == 4 ? unfilter<4>(row[0], row + 1, prev, rowBytes) : unfilter<3>(row[0], row + 1, prev, rowBytes);
        }
        std::memcpy(prev, row + 1 + std::size_t(count - 1) * (rowBytes + 1), rowBytes);
        for (unsigned k = 0; k < count; ++k, ++y) widen(filtered + std::size_t(y) * (rowBytes + 1) + 1,
                                                          px + std::size_t(y) * width * 4, width, channels);
    }
    std::free(prev);
    if (!ok) {
        memory.release(px);
        return out;
    }
    // The bytes past the pixels (RGBA rows' filter bytes) are cleared.
    if (allocated > pixelBytes) std::memset(px + pixelBytes, 0, allocated - pixelBytes);
    out.outcome = PngDecode::Decoded;
    out.pixels = px;
    out.width = width;
    out.height = height;
    return out;
}

}  // namespace kit
