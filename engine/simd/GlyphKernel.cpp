// Glyph run row kernels on Highway's operations: sixteen bytes a step on
// every instruction set (foreach_target), chosen by the dispatcher
// (Simd.h); byte by byte on the scalar target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/simd/GlyphKernel.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <algorithm>
#include <cstdint>

#include "hwy/highway.h"

#include "engine/simd/GlyphKernel.h"
#include "engine/simd/Simd.h"

HWY_BEFORE_NAMESPACE();
namespace vellum::fast {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

/// Widens row r's column ranges to the glyph's: the first layer's (x1a,
/// x2a), and the second's (x1b, x2b) where the row spilled into it.
HWY_INLINE void widen(const GlyphRows& g, int r, bool spill, int* x1a, int* x2a, int* x1b, int* x2b) {
    x1a[r] = std::min(x1a[r], g.dx);
    x2a[r] = std::max(x2a[r], g.last);
    if (spill) {
        x1b[r] = std::min(x1b[r], g.dx);
        x2b[r] = std::max(x2b[r], g.last);
    }
}

#if HWY_TARGET != HWY_SCALAR

using D = hn::FixedTag<std::uint8_t, 16>;

bool Fits(const std::uint8_t* s, int stride, int height, const std::uint8_t* a, const std::uint8_t* b,
          std::size_t rowStep) {
    const D d;
    const auto zero = hn::Zero(d);
    for (int r = 0; r < height; ++r, a += rowStep, b += rowStep, s += stride) {
        for (int k = 0; k < stride; k += 16) {
            // A pixel with coverage in both layers and in the glyph.
            auto none = hn::Or(hn::Eq(hn::LoadU(d, s + k), zero), hn::Eq(hn::LoadU(d, a + k), zero));
            none = hn::Or(none, hn::Eq(hn::LoadU(d, b + k), zero));
            if (!hn::AllTrue(d, none)) return false;
        }
    }
    return true;
}

void Copy(const GlyphRows& g, int* x1, int* x2) {
    const D d;
    std::uint8_t* a = g.first;
    const std::uint8_t* s = g.covers;
    for (int r = 0; r < g.height; ++r, a += g.rowStep, s += g.stride) {
        for (int k = 0; k < g.stride; k += 16) hn::StoreU(hn::LoadU(d, s + k), d, a + k);
        widen(g, r, false, x1, x2, nullptr, nullptr);
    }
}

bool Merge(const GlyphRows& g, int* x1a, int* x2a, int* x1b, int* x2b) {
    const D d;
    const auto zero = hn::Zero(d);
    std::uint8_t *a = g.first, *b = g.second;
    const std::uint8_t* s = g.covers;
    bool spilled = false;
    for (int r = 0; r < g.height; ++r, a += g.rowStep, b += g.rowStep, s += g.stride) {
        bool spill = false;
        for (int k = 0; k < g.stride; k += 16) {
            const auto v = hn::LoadU(d, s + k), old = hn::LoadU(d, a + k);
            const auto free = hn::Eq(old, zero);
            hn::StoreU(hn::Or(old, hn::IfThenElseZero(free, v)), d, a + k);
            // Coverage where the first layer already has some: the second.
            const auto over = hn::IfThenZeroElse(free, v);
            if (!hn::AllTrue(d, hn::Eq(over, zero))) {
                hn::StoreU(hn::Or(hn::LoadU(d, b + k), over), d, b + k);
                spill = true;
            }
        }
        widen(g, r, spill, x1a, x2a, x1b, x2b);
        spilled = spilled || spill;
    }
    return spilled;
}

#else  // HWY_SCALAR: byte by byte.

bool Fits(const std::uint8_t* s, int stride, int height, const std::uint8_t* a, const std::uint8_t* b,
          std::size_t rowStep) {
    for (int r = 0; r < height; ++r, a += rowStep, b += rowStep, s += stride)
        for (int k = 0; k < stride; ++k)
            if (s[k] && a[k] && b[k]) return false;
    return true;
}

void Copy(const GlyphRows& g, int* x1, int* x2) {
    std::uint8_t* a = g.first;
    const std::uint8_t* s = g.covers;
    for (int r = 0; r < g.height; ++r, a += g.rowStep, s += g.stride) {
        for (int k = 0; k < g.stride; ++k) a[k] = s[k];
        widen(g, r, false, x1, x2, nullptr, nullptr);
    }
}

bool Merge(const GlyphRows& g, int* x1a, int* x2a, int* x1b, int* x2b) {
    std::uint8_t *a = g.first, *b = g.second;
    const std::uint8_t* s = g.covers;
    bool spilled = false;
    for (int r = 0; r < g.height; ++r, a += g.rowStep, b += g.rowStep, s += g.stride) {
        bool spill = false;
        for (int k = 0; k < g.stride; ++k) {
            if (!a[k]) {
                a[k] = s[k];
            } else if (s[k]) {
                b[k] |= s[k];
                spill = true;
            }
        }
        widen(g, r, spill, x1a, x2a, x1b, x2b);
        spilled = spilled || spill;
    }
    return spilled;
}

#endif

const GlyphKernels* GlyphTable() {
    static const GlyphKernels table{&Fits, &Copy, &Merge};
    return &table;
}

}  // namespace HWY_NAMESPACE
}  // namespace vellum::fast
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vellum::fast {

HWY_EXPORT(GlyphTable);

const GlyphKernels* dispatchGlyphKernels() { return HWY_DYNAMIC_DISPATCH(GlyphTable)(); }

const GlyphKernels& glyphKernels() { return *kernels().glyph; }

}  // namespace vellum::fast
#endif  // HWY_ONCE
