// Span blenders, vector forms: one kernel written on Highway's operations,
// compiled once per instruction set (foreach_target) and chosen by
// Highway's dispatcher (Simd.h). The processor's widest vector takes a
// step of pixels, vectors of eight and four pixels the rest where that many
// are left, blendPixel the last.
//
// A pixel's four bytes are held as two 16-bit lanes of even bytes (b, r)
// and two of odd bytes (g, a), so each channel's product has 16 bits with
// no unpacking: lane = round(p * (255 - alpha) + q * alpha), the alpha of
// the pixel in both of its lanes, and the results put back as even | odd << 8.
// On the scalar target the references run.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/simd/BlendKernel.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <cstdint>
#include <cstring>

#include "hwy/highway.h"

#include "engine/simd/Blend.h"
#include "engine/simd/Pixel.h"
#include "engine/simd/Simd.h"

HWY_BEFORE_NAMESPACE();
namespace vellum::fast {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR

/// Runs step(d, i) over [0, len) a vector of pixels at a time: the widest
/// vector, then one of eight and one of four pixels where that many are
/// left; returns where the steps stopped (at most three pixels before len).
template <unsigned kLeast = 4, class Step>
HWY_INLINE unsigned steps(unsigned len, const Step& step) {
    const hn::ScalableTag<std::uint32_t> d32;
    const hn::CappedTag<std::uint32_t, 8> d8;
    const hn::CappedTag<std::uint32_t, 4> d4;
    const unsigned n = unsigned(hn::Lanes(d32));
    unsigned i = 0;
    for (; i + n <= len; i += n) step(d32, i);
    if (n > 8 && i + 8 <= len) step(d8, i), i += 8;
    if (kLeast <= 4 && n > 4 && i + 4 <= len) step(d4, i), i += 4;
    return i;
}

/// round(t) of 16-bit lanes: ((t + 128) + ((t + 128) >> 8)) >> 8.
template <class V>
HWY_INLINE V round255(V t) {
    const hn::DFromV<V> d;
    t = hn::Add(t, hn::Set(d, 128));
    return hn::ShiftRight<8>(hn::Add(t, hn::ShiftRight<8>(t)));
}

/// The 16-bit lanes of 32-bit pixel words: their even bytes, their odd bytes.
template <class D32>
HWY_INLINE hn::Vec<hn::Repartition<std::uint16_t, D32>> evenBytes(D32, hn::Vec<D32> v) {
    const hn::Repartition<std::uint16_t, D32> d16;
    return hn::And(hn::BitCast(d16, v), hn::Set(d16, 0x00FF));
}
template <class D32>
HWY_INLINE hn::Vec<hn::Repartition<std::uint16_t, D32>> oddBytes(D32, hn::Vec<D32> v) {
    const hn::Repartition<std::uint16_t, D32> d16;
    return hn::ShiftRight<8>(hn::BitCast(d16, v));
}

/// One value per pixel (below 2^16) in both 16-bit lanes of its pixel.
template <class D32>
HWY_INLINE hn::Vec<hn::Repartition<std::uint16_t, D32>> bothLanes(D32 d32, hn::Vec<D32> v) {
    const hn::Repartition<std::uint16_t, D32> d16;
    return hn::BitCast(d16, hn::Or(v, hn::ShiftLeft<16>(v)));
}

/// The covers of Lanes(d32) pixels, one a 32-bit lane.
template <class D32>
HWY_INLINE hn::Vec<D32> loadCovers(D32 d32, const std::uint8_t* covers) {
    const hn::Rebind<std::uint8_t, D32> d8;
    return hn::PromoteTo(d32, hn::LoadU(d8, covers));
}

/// Whether all of Lanes(d32) covers are `value`.
template <class D32>
HWY_INLINE bool allCovers(D32, const std::uint8_t* covers, std::uint8_t value) {
    const hn::Rebind<std::uint8_t, D32> d8;
    return hn::AllTrue(d8, hn::Eq(hn::LoadU(d8, covers), hn::Set(d8, value)));
}

/// Lanes(d32) pixels at p blended towards (qe, qo), the even and odd lanes
/// of the colour, with alpha a (in both lanes of each pixel).
template <class D32, class V16>
HWY_INLINE void blendStep(D32 d32, std::uint8_t* p, V16 qe, V16 qo, V16 a) {
    const hn::Repartition<std::uint16_t, D32> d16;
    const auto d = hn::LoadU(d32, reinterpret_cast<const std::uint32_t*>(p));
    const V16 na = hn::Sub(hn::Set(d16, 255), a);
    const V16 e = round255(hn::Add(hn::Mul(evenBytes(d32, d), na), hn::Mul(qe, a)));
    const V16 o = round255(hn::Add(hn::Mul(oddBytes(d32, d), na), hn::Mul(qo, a)));
    hn::StoreU(hn::BitCast(d32, hn::Or(e, hn::ShiftLeft<8>(o))), d32, reinterpret_cast<std::uint32_t*>(p));
}

/// A colour's even lanes (b, r) and odd lanes (g, 255) per pixel.
template <class D32>
HWY_INLINE void colourLanes(D32 d32, agg::rgba8 c, hn::Vec<hn::Repartition<std::uint16_t, D32>>& qe,
                            hn::Vec<hn::Repartition<std::uint16_t, D32>>& qo) {
    const hn::Repartition<std::uint16_t, D32> d16;
    qe = hn::BitCast(d16, hn::Set(d32, std::uint32_t(c.b) | std::uint32_t(c.r) << 16));
    qo = hn::BitCast(d16, hn::Set(d32, std::uint32_t(c.g) | 255u << 16));
}

/// Colours (agg::rgba8: r, g, b, a in memory) as their lanes in the
/// destination's order: even (b, r), odd (g, a), and the alpha alone.
template <class D32>
HWY_INLINE void sourceLanes(D32 d32, hn::Vec<D32> s, hn::Vec<hn::Repartition<std::uint16_t, D32>>& se,
                            hn::Vec<hn::Repartition<std::uint16_t, D32>>& so, hn::Vec<D32>& alpha) {
    const hn::Repartition<std::uint16_t, D32> d16;
    se = hn::BitCast(d16, hn::RotateRight<16>(hn::BitCast(d32, evenBytes(d32, s))));
    so = oddBytes(d32, s);
    alpha = hn::ShiftRight<24>(s);
}

template <class D32>
HWY_INLINE void solidStep(D32 d32, std::uint8_t* p, const std::uint8_t* covers, agg::rgba8 c) {
    const hn::Repartition<std::uint16_t, D32> d16;
    if (c.a == 255 && allCovers(d32, covers, 255)) {
        std::uint32_t v;
        const std::uint8_t px[4] = {c.b, c.g, c.r, 255};
        std::memcpy(&v, px, 4);
        hn::StoreU(hn::Set(d32, v), d32, reinterpret_cast<std::uint32_t*>(p));
        return;
    }
    if (allCovers(d32, covers, 0)) return;
    hn::Vec<decltype(d16)> qe, qo;
    colourLanes(d32, c, qe, qo);
    const auto a = round255(hn::Mul(hn::Set(d16, c.a), bothLanes(d32, loadCovers(d32, covers))));
    blendStep(d32, p, qe, qo, a);
}

void SolidSpan(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers) {
    unsigned i = steps(len, [&](auto d, unsigned at) { solidStep(d, p + 4 * at, covers + at, c); });
    const PixelColor q = bgr1(c);
    for (; i < len; ++i) blendPixel(p + 4 * i, q, multiply255(c.a, covers[i]));
}

template <class D32>
HWY_INLINE void coverStep(D32 d32, std::uint8_t* p, agg::rgba8 c, unsigned alpha) {
    const hn::Repartition<std::uint16_t, D32> d16;
    hn::Vec<decltype(d16)> qe, qo;
    colourLanes(d32, c, qe, qo);
    blendStep(d32, p, qe, qo, hn::Set(d16, std::uint16_t(alpha)));
}

void SolidCover(std::uint8_t* p, unsigned len, agg::rgba8 c, std::uint8_t cover) {
    const unsigned alpha = multiply255(c.a, cover);
    unsigned i;
    if (alpha == 255) {
        // An opaque colour at full coverage: stored as it is.
        std::uint32_t v;
        const std::uint8_t px[4] = {c.b, c.g, c.r, 255};
        std::memcpy(&v, px, 4);
        i = steps(len, [&](auto d, unsigned at) {
            hn::StoreU(hn::Set(d, v), d, reinterpret_cast<std::uint32_t*>(p + 4 * at));
        });
        for (; i < len; ++i) std::memcpy(p + 4 * i, &v, 4);
        return;
    }
    i = steps<8>(len, [&](auto d, unsigned at) { coverStep(d, p + 4 * at, c, alpha); });
    const PixelColor q = bgr1(c);
    for (; i < len; ++i) blendPixel(p + 4 * i, q, alpha);
}

template <class D32>
HWY_INLINE void colorStep(D32 d32, std::uint8_t* p, const agg::rgba8* colors, const std::uint8_t* covers,
                          std::uint8_t cover) {
    const hn::Repartition<std::uint16_t, D32> d16;
    hn::Vec<decltype(d16)> se, so;
    hn::Vec<D32> alpha;
    sourceLanes(d32, hn::LoadU(d32, reinterpret_cast<const std::uint32_t*>(colors)), se, so, alpha);
    // The colour's alpha channel goes towards 255.
    so = hn::Or(hn::And(so, hn::BitCast(d16, hn::Set(d32, 0xFFFFu))), hn::BitCast(d16, hn::Set(d32, 255u << 16)));
    auto a = bothLanes(d32, alpha);
    // At full coverage the colours' own alphas are the weights.
    if (covers ? !allCovers(d32, covers, 255) : cover != 255)
        a = round255(hn::Mul(a, covers ? bothLanes(d32, loadCovers(d32, covers)) : hn::Set(d16, cover)));
    blendStep(d32, p, se, so, a);
}

void ColorSpan(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
               std::uint8_t cover) {
    unsigned i = steps(len, [&](auto d, unsigned at) {
        colorStep(d, p + 4 * at, colors + at, covers ? covers + at : nullptr, cover);
    });
    for (; i < len; ++i)
        blendPixel(p + 4 * i, bgr1(colors[i]), multiply255(colors[i].a, covers ? covers[i] : cover));
}

template <class D32>
HWY_INLINE void colorPreStep(D32 d32, std::uint8_t* p, const agg::rgba8* colors, const std::uint8_t* covers,
                             std::uint8_t cover) {
    const hn::Repartition<std::uint16_t, D32> d16;
    hn::Vec<decltype(d16)> se, so;
    hn::Vec<D32> alpha;
    sourceLanes(d32, hn::LoadU(d32, reinterpret_cast<const std::uint32_t*>(colors)), se, so, alpha);
    const auto cv = covers ? bothLanes(d32, loadCovers(d32, covers)) : hn::Set(d16, cover);
    const auto a = bothLanes(d32, alpha);
    const auto ap = round255(hn::Mul(a, cv));
    const auto d = hn::LoadU(d32, reinterpret_cast<const std::uint32_t*>(p));
    const auto low = hn::Set(d16, 0xFF);
    const auto keep = hn::Eq(a, hn::Zero(d16));
    // Per channel (p + multiply(q, cover) - multiply(p, a')) mod 256; the
    // pixels of colours of alpha 0 as they are.
    auto channel = [&](hn::Vec<decltype(d16)> dc, hn::Vec<decltype(d16)> sc) {
        auto r = hn::And(hn::Sub(hn::Add(dc, round255(hn::Mul(sc, cv))), round255(hn::Mul(dc, ap))), low);
        return hn::IfThenElse(keep, dc, r);
    };
    const auto e = channel(evenBytes(d32, d), se), o = channel(oddBytes(d32, d), so);
    hn::StoreU(hn::BitCast(d32, hn::Or(e, hn::ShiftLeft<8>(o))), d32, reinterpret_cast<std::uint32_t*>(p));
}

void ColorSpanPre(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                  std::uint8_t cover) {
    unsigned i = steps(len, [&](auto d, unsigned at) {
        colorPreStep(d, p + 4 * at, colors + at, covers ? covers + at : nullptr, cover);
    });
    if (i < len) blendColorSpanPreScalar(p + 4 * i, len - i, colors + i, covers ? covers + i : nullptr, cover);
}

void Fill32(std::uint8_t* p, unsigned len, std::uint32_t v) {
    unsigned i = steps(len, [&](auto d, unsigned at) {
        hn::StoreU(hn::Set(d, v), d, reinterpret_cast<std::uint32_t*>(p + 4 * at));
    });
    for (; i < len; ++i) std::memcpy(p + 4 * i, &v, 4);
}

#else  // HWY_SCALAR: the references.

void SolidSpan(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers) {
    blendSolidSpanScalar(p, len, c, covers);
}
void SolidCover(std::uint8_t* p, unsigned len, agg::rgba8 c, std::uint8_t cover) {
    blendSolidCoverScalar(p, len, c, cover);
}
void ColorSpan(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
               std::uint8_t cover) {
    blendColorSpanScalar(p, len, colors, covers, cover);
}
void ColorSpanPre(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                  std::uint8_t cover) {
    blendColorSpanPreScalar(p, len, colors, covers, cover);
}
void Fill32(std::uint8_t* p, unsigned len, std::uint32_t v) {
    for (unsigned i = 0; i < len; ++i) std::memcpy(p + 4 * std::size_t(i), &v, 4);
}

#endif

/// The instruction set this copy of the kernels was compiled for.
std::int64_t Target() { return HWY_TARGET; }

const SpanBlenders* Blenders() {
    static const SpanBlenders table{&SolidSpan, &ColorSpan, &SolidCover, &ColorSpanPre};
    return &table;
}

using Fill32Kernel = void (*)(std::uint8_t*, unsigned, std::uint32_t);
Fill32Kernel Fill32Of() { return &Fill32; }

}  // namespace HWY_NAMESPACE
}  // namespace vellum::fast
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vellum::fast {

HWY_EXPORT(Target);
HWY_EXPORT(Blenders);
HWY_EXPORT(Fill32Of);

std::int64_t dispatchTarget() { return HWY_DYNAMIC_DISPATCH(Target)(); }
const SpanBlenders* dispatchSpanBlenders() { return HWY_DYNAMIC_DISPATCH(Blenders)(); }
void (*dispatchFill32())(std::uint8_t*, unsigned, std::uint32_t) { return HWY_DYNAMIC_DISPATCH(Fill32Of)(); }

void blendSolidSpan(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers) {
    if (c.a != 0) kernels().blend.solid(p, len, c, covers);
}

void blendSolidCover(std::uint8_t* p, unsigned len, agg::rgba8 c, std::uint8_t cover) {
    if (c.a != 0) kernels().blend.cover(p, len, c, cover);
}

void blendColorSpan(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                    std::uint8_t cover) {
    kernels().blend.color(p, len, colors, covers, cover);
}

void blendColorSpanPre(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                       std::uint8_t cover) {
    kernels().blend.colorPre(p, len, colors, covers, cover);
}

void blendSolidRun(std::uint8_t* p, unsigned len, agg::rgba8 c) { blendSolidCover(p, len, c, 255); }

void fill32(std::uint8_t* p, unsigned len, std::uint32_t v) {
    // A value of four equal bytes (opaque white, transparent black) is a memset.
    if (v == (v & 0xFFu) * 0x01010101u) {
        std::memset(p, int(v & 0xFFu), 4 * std::size_t(len));
        return;
    }
    kernels().fill32(p, len, v);
}

const char* instructionSet() { return hwy::TargetName(kernels().target); }

SpanBlenders spanBlenders() { return kernels().blend; }

}  // namespace vellum::fast
#endif  // HWY_ONCE
