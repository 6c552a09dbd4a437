// The SIMD kernels' one dispatcher. Every kernel family is compiled once per
// instruction set by Highway (foreach_target), and Highway's dispatch picks
// the best set the processor has; the choice is resolved here once (at
// load) into a table of every family's kernels, so a call costs one load
// and an indirect call. Tests and benchmarks restrict the choice to one set with
// useTarget (Highway's SetSupportedTargetsForTest), then take it back.
#pragma once

#include <cstdint>

#include "engine/simd/Blend.h"

namespace vellum::fast {

struct CompSpans;
struct GradientKernels;
struct GlyphKernels;

/// The kernels of one instruction set, every family.
struct Kernels {
    SpanBlenders blend;
    void (*fill32)(std::uint8_t* p, unsigned len, std::uint32_t v);
    const CompSpans* comp;          ///< kCompOps entries
    bool compVector;                ///< false on the scalar target (comp is the scalar set)
    const GradientKernels* gradient;  ///< null where the scalar spans serve
    const GlyphKernels* glyph;
    std::int64_t target;            ///< Highway's bit for the set
};

namespace detail {
/// Written when the library loads and by useTarget only.
extern Kernels chosen __attribute__((visibility("hidden")));
void resolveKernels();
}  // namespace detail

/// The kernels chosen now.
inline const Kernels& kernels() {
    if (__builtin_expect(detail::chosen.target == 0, 0)) detail::resolveKernels();
    return detail::chosen;
}

/// Restricts the choice to Highway target `target` (one of
/// hwy::SupportedAndGeneratedTargets()), or lifts the restriction with 0.
void useTarget(std::int64_t target);

// Each family's kernels as Highway's dispatch gives them now (for the table).
const SpanBlenders* dispatchSpanBlenders();
void (*dispatchFill32())(std::uint8_t*, unsigned, std::uint32_t);
const CompSpans* dispatchCompSpans();
bool dispatchCompVector();
const GradientKernels* dispatchGradientKernels();
const GlyphKernels* dispatchGlyphKernels();
std::int64_t dispatchTarget();

}  // namespace vellum::fast
