// Span blenders, AVX2: eight pixels a step. This file alone is compiled for
// AVX2; it runs only where the processor has it.
#include <immintrin.h>

#include "engine/simd/BlendKernel.h"

namespace vellum::fast {
namespace {

// The operations that the templates of BlendKernel.h take as V. Unpacking and packing both work
// within each 128-bit half, so pack16(lo8(v), hi8(v)) restores the pixel order although the halves
// in between hold pixels 0, 1, 4, 5 and 2, 3, 6, 7.
struct Avx2 {
    using reg = __m256i;
    static constexpr unsigned kPixels = 8;
    static reg load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const reg*>(p)); }
    static void store(std::uint8_t* p, reg v) { _mm256_storeu_si256(reinterpret_cast<reg*>(p), v); }
    static reg lo8(reg v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
    static reg hi8(reg v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
    // Saturates signed lanes to 0 ... 255; the kernels pass lanes already in that range, so
    // nothing is clamped.
    static reg pack16(reg a, reg b) { return _mm256_packus_epi16(a, b); }
    static reg add16(reg a, reg b) { return _mm256_add_epi16(a, b); }
    static reg sub16(reg a, reg b) { return _mm256_sub_epi16(a, b); }
    // Keeps the low 16 bits, which is enough: p * (255 - a) + q * a is at most 255 * 255 = 65025.
    static reg mul16(reg a, reg b) { return _mm256_mullo_epi16(a, b); }
    // The shift must be logical, since sums above 32767 set the top bit and an arithmetic shift
    // would smear it.
    static reg srl16(reg a, int n) { return _mm256_srli_epi16(a, n); }
    static reg set16(int v) { return _mm256_set1_epi16(short(v)); }
    static reg set32(std::uint32_t v) { return _mm256_set1_epi32(int(v)); }
    // Lane 0 is b, matching a BGRA pixel after unpacking; the pattern repeats for the four pixels
    // of one half.
    static reg pixel16(int b, int g, int r, int a) {
        return _mm256_setr_epi16(short(b), short(g), short(r), short(a), short(b), short(g), short(r), short(a),
                                 short(b), short(g), short(r), short(a), short(b), short(g), short(r), short(a));
    }
    static bool allFull(const std::uint8_t* c) {
        std::uint64_t v;
        std::memcpy(&v, c, 8);
        return v == ~std::uint64_t(0);
    }
    /// Pixel i's coverage in the four lanes of its pixel, in the order that
    /// unpacking within 128-bit lanes gives (pixels 0, 1, 4, 5 low; 2, 3, 6, 7 high).
    static void covers16(const std::uint8_t* c, reg& lo, reg& hi) {
        // Reads exactly eight bytes, so the last step does not run past the end of covers.
        __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
        // Covers 4 ... 7 go to the bottom of the upper half, because the unpacks below read only
        // the low part of each half.
        reg y = _mm256_set_m128i(_mm_srli_si128(x, 4), x);
        // Two doublings give each cover four bytes: c0 c1 becomes c0 c0 c1 c1, then four of c0 and
        // four of c1.
        y = _mm256_unpacklo_epi8(y, y);
        y = _mm256_unpacklo_epi16(y, y);
        lo = lo8(y);
        hi = hi8(y);
    }
    static reg and16(reg a, reg b) { return _mm256_and_si256(a, b); }
    static reg or16(reg a, reg b) { return _mm256_or_si256(a, b); }
    // The first operand is the one inverted: lanes of b survive where mask a is clear.
    static reg andnot16(reg a, reg b) { return _mm256_andnot_si256(a, b); }
    static reg eq16(reg a, reg b) { return _mm256_cmpeq_epi16(a, b); }
    /// Colours unpacked as r, g, b, a lanes: b, g, r, a.
    static reg bgra(reg s) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2)); }
    static reg alphas(reg s) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF); }
    // Lanes (10, 20, 30, 40) become (30, 20, 10, 255): with 255 as its target, the alpha channel
    // goes through the same mix as the colours.
    static reg bgr1(reg s) {
        reg v = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
        const reg keep = _mm256_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0);
        const reg one = _mm256_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255);
        return _mm256_or_si256(_mm256_and_si256(v, keep), one);
    }
};

}  // namespace

void blendSolidSpanAvx2(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers) {
    solidSpan<Avx2>(p, len, c, covers);
}

void blendSolidCoverAvx2(std::uint8_t* p, unsigned len, agg::rgba8 c, std::uint8_t cover) {
    solidCover<Avx2>(p, len, c, cover);
}

// Fewer than eight pixels left over go to blendColorSpanPreScalar, so a run of 11 takes one vector
// step and three scalar pixels.
void blendColorSpanPreAvx2(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                           std::uint8_t cover) {
    colorSpanPre<Avx2>(p, len, colors, covers, cover);
}

void blendColorSpanAvx2(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                        std::uint8_t cover) {
    colorSpan<Avx2>(p, len, colors, covers, cover);
}

}  // namespace vellum::fast
