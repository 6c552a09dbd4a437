// Compositing span blenders, AVX2: four pixels a step. This file alone is
// compiled for AVX2 (without FMA); it runs only where the processor has it.
#include <immintrin.h>

#include "engine/simd/CompKernel.h"

namespace vellum::fast {
namespace {

// Wraps the AVX2 intrinsics that vectorSpans is instantiated with for compositing. Packed pixels
// and coverages sit in four 32-bit lanes of a 128-bit register, while arithmetic runs on four
// doubles, one lane per pixel. unit and toD lead from integers to doubles, and toI leads back.
struct Avx2 {
    using D = __m256d;
    static constexpr unsigned kPixels = 4;
    static __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static __m128i covers(const std::uint8_t* c) {
        std::int32_t v;
        std::memcpy(&v, c, 4);
        // Zero-extends, so a coverage of 255 stays 255 and does not become -1.
        return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(v));
    }
    static D toD(__m128i v) { return _mm256_cvtepi32_pd(v); }
    // Truncates toward zero, so rounding to nearest needs 0.5 added first: 99.7 alone gives 99.
    static __m128i toI(D v) { return _mm256_cvttpd_epi32(v); }
    /// Bytes in 32-bit lanes as v / 255.
    static D unit(__m128i v) { return _mm256_div_pd(_mm256_cvtepi32_pd(v), _mm256_set1_pd(255.0)); }
    static bool allFull(const std::uint8_t* c) {
        std::uint32_t v;
        std::memcpy(&v, c, 4);
        return v == 0xFFFFFFFFu;
    }
    static D set(double v) { return _mm256_set1_pd(v); }
    static D add(D a, D b) { return _mm256_add_pd(a, b); }
    static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D div(D a, D b) { return _mm256_div_pd(a, b); }
    static D min(D a, D b) { return _mm256_min_pd(a, b); }
    static D max(D a, D b) { return _mm256_max_pd(a, b); }
    // Comparisons give all ones or all zeros per lane, the mask select takes. A NaN operand
    // compares false.
    static D le(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
    static D lt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static D gt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static D sqrt(D a) { return _mm256_sqrt_pd(a); }
    // blendv takes its second operand where the mask is set, hence b before a for m ? a : b.
    static D select(D m, D a, D b) { return _mm256_blendv_pd(b, a, m); }
};

}  // namespace

bool compVectorSpansAvx2(unsigned op, CompSpans& out) { return vectorSpans<Avx2>(op, out); }

}  // namespace vellum::fast
