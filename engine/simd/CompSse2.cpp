// Compositing span blenders, SSE2: two pixels a step.
#include <emmintrin.h>

#include "engine/simd/CompKernel.h"

namespace vellum::fast {
namespace {

// Supplies the kernel's V: two pixels or coverages sit in the low two 32-bit lanes, which widen to
// two doubles; conversions and the store ignore the upper lanes.
struct Sse2 {
    using D = __m128d;
    static constexpr unsigned kPixels = 2;
    // Reads just 8 bytes and zeroes the upper lanes, so Recent::same can compare the whole
    // register.
    static __m128i load(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
    static __m128i covers(const std::uint8_t* c) { return _mm_setr_epi32(c[0], c[1], 0, 0); }
    static D toD(__m128i v) { return _mm_cvtepi32_pd(v); }
    // Truncates; compStep has already added 0.5, so 127.5 becomes 128.
    static __m128i toI(D v) { return _mm_cvttpd_epi32(v); }
    /// Bytes in 32-bit lanes as v / 255.
    static D unit(__m128i v) { return _mm_div_pd(_mm_cvtepi32_pd(v), _mm_set1_pd(255.0)); }
    static bool allFull(const std::uint8_t* c) { return c[0] == 255 && c[1] == 255; }
    static D set(double v) { return _mm_set1_pd(v); }
    static D add(D a, D b) { return _mm_add_pd(a, b); }
    static D sub(D a, D b) { return _mm_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm_mul_pd(a, b); }
    static D div(D a, D b) { return _mm_div_pd(a, b); }
    // Operand order matters: on NaN the second operand is returned, as in a < b ? a : b.
    static D min(D a, D b) { return _mm_min_pd(a, b); }
    static D max(D a, D b) { return _mm_max_pd(a, b); }
    static D le(D a, D b) { return _mm_cmple_pd(a, b); }
    static D lt(D a, D b) { return _mm_cmplt_pd(a, b); }
    static D gt(D a, D b) { return _mm_cmpgt_pd(a, b); }
    static D sqrt(D a) { return _mm_sqrt_pd(a); }
    // Needs whole-lane masks; a NaN from dividing by zero in the unchosen result is masked away.
    static D select(D m, D a, D b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
};

}  // namespace

// Leaves `out` untouched when it returns false.
bool compVectorSpansSse2(unsigned op, CompSpans& out) { return vectorSpans<Sse2>(op, out); }

}  // namespace vellum::fast
