// Span blenders, SSE2: four pixels a step.
#include <emmintrin.h>

#include "engine/simd/BlendKernel.h"

namespace vellum::fast {
namespace {

// Wraps the SSE2 intrinsics that the span templates of BlendKernel.h are instantiated with, and
// binds four of those templates to plain functions. A register holds four 4-byte pixels. lo8 and
// hi8 widen it to 16-bit lanes, two pixels in each result, and pack16 narrows two such results
// back to bytes in the same order. The struct has no state, and the functions at the end just pass
// their arguments on.
struct Sse2 {
    using reg = __m128i;
    static constexpr unsigned kPixels = 4;
    // Unaligned access, so p may be at any address, but all 16 bytes must be readable.
    static reg load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const reg*>(p)); }
    static void store(std::uint8_t* p, reg v) { _mm_storeu_si128(reinterpret_cast<reg*>(p), v); }
    static reg lo8(reg v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static reg hi8(reg v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    // Lanes are taken as signed and saturated: 300 becomes 255, and 0x8000 or above becomes 0.
    static reg pack16(reg a, reg b) { return _mm_packus_epi16(a, b); }
    static reg add16(reg a, reg b) { return _mm_add_epi16(a, b); }
    static reg sub16(reg a, reg b) { return _mm_sub_epi16(a, b); }
    // Keeps the low 16 bits, enough for a product of two bytes: 255 * 255 = 65025.
    static reg mul16(reg a, reg b) { return _mm_mullo_epi16(a, b); }
    // The shift brings in zeros, so products above 32767 are not treated as negative.
    static reg srl16(reg a, int n) { return _mm_srli_epi16(a, n); }
    static reg set16(int v) { return _mm_set1_epi16(short(v)); }
    static reg set32(std::uint32_t v) { return _mm_set1_epi32(int(v)); }
    static reg pixel16(int b, int g, int r, int a) {
        return _mm_setr_epi16(short(b), short(g), short(r), short(a), short(b), short(g), short(r), short(a));
    }
    static bool allFull(const std::uint8_t* c) {
        std::uint32_t v;
        // memcpy reads the four coverage bytes with no alignment or aliasing demands on c.
        std::memcpy(&v, c, 4);
        return v == 0xFFFFFFFFu;
    }
    /// Pixel i's coverage in the four lanes of its pixel.
    static void covers16(const std::uint8_t* c, reg& lo, reg& hi) {
        std::uint32_t v;
        std::memcpy(&v, c, 4);
        reg x = _mm_cvtsi32_si128(int(v));
        // Coverages c0 c1 c2 c3 become c0 c0 c1 c1 and so on here, then four copies of each on the
        // next line, so lo gets pixels 0 and 1 and hi gets 2 and 3.
        x = _mm_unpacklo_epi8(x, x);
        x = _mm_unpacklo_epi16(x, x);
        lo = lo8(x);
        hi = hi8(x);
    }
    /// Colours unpacked as r, g, b, a lanes: each pixel's alpha in its four lanes.
    static reg and16(reg a, reg b) { return _mm_and_si128(a, b); }
    static reg or16(reg a, reg b) { return _mm_or_si128(a, b); }
    // Operand order matters: the first one is inverted, giving ~a & b.
    static reg andnot16(reg a, reg b) { return _mm_andnot_si128(a, b); }
    static reg eq16(reg a, reg b) { return _mm_cmpeq_epi16(a, b); }
    /// Colours unpacked as r, g, b, a lanes: b, g, r, a.
    static reg bgra(reg s) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2)); }
    static reg alphas(reg s) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF); }
    /// Colours unpacked as r, g, b, a lanes: b, g, r, 255.
    static reg bgr1(reg s) {
        reg v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
        // Clears the alpha lanes so the constant below fills them: r, g, b, a of 10, 20, 30, 40
        // ends as 30, 20, 10, 255.
        const reg keep = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
        return _mm_or_si128(_mm_and_si128(v, keep), _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255));
    }
};

}  // namespace

void blendSolidSpanSse2(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers) {
    solidSpan<Sse2>(p, len, c, covers);
}

void blendSolidCoverSse2(std::uint8_t* p, unsigned len, agg::rgba8 c, std::uint8_t cover) {
    solidCover<Sse2>(p, len, c, cover);
}

void blendColorSpanPreSse2(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                           std::uint8_t cover) {
    colorSpanPre<Sse2>(p, len, colors, covers, cover);
}

void blendColorSpanSse2(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                        std::uint8_t cover) {
    colorSpan<Sse2>(p, len, colors, covers, cover);
}

}  // namespace vellum::fast
