// The SIMD kernels' dispatcher: Highway's choice, resolved into a table of
// every family's kernels.
#include "engine/simd/Simd.h"

#include "hwy/targets.h"

namespace vellum::fast {

Kernels detail::chosen{};

void detail::resolveKernels() {
    std::int64_t target = dispatchTarget();
    chosen = Kernels{*dispatchSpanBlenders(),   dispatchFill32(),         dispatchCompSpans(), dispatchCompVector(),
                     dispatchGradientKernels(), dispatchGlyphKernels(), target};
}

namespace {

/// The choice is made when the library loads, before any thread draws.
[[maybe_unused]] const bool resolvedAtLoad = (detail::resolveKernels(), true);

}  // namespace

void useTarget(std::int64_t target) {
    hwy::SetSupportedTargetsForTest(target);
    detail::resolveKernels();
}

}  // namespace vellum::fast
