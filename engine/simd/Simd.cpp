// The SIMD kernels' dispatcher: Highway's choice, resolved once per
// instruction set into a table of every family's kernels.
#include "engine/simd/Simd.h"

#include <atomic>
#include <mutex>

#include "hwy/targets.h"

namespace vellum::fast {

namespace {

/// One table per Highway target bit, filled the first time it is chosen.
Kernels slots[64];
bool filled[64];
std::mutex fillMutex;

}  // namespace

std::atomic<const Kernels*> detail::chosenKernels{nullptr};

const Kernels& detail::resolveKernels() {
    std::lock_guard<std::mutex> lock(fillMutex);
    std::int64_t target = dispatchTarget();
    int bit = 0;
    while (bit < 63 && !(target & (std::int64_t(1) << bit))) ++bit;
    if (!filled[bit]) {
        slots[bit] = Kernels{dispatchSpanBlenders(), dispatchFill32(),          dispatchCompSpans(),
                             dispatchCompVector(),   dispatchGradientKernels(), target};
        filled[bit] = true;
    }
    chosenKernels.store(&slots[bit], std::memory_order_release);
    return slots[bit];
}

void useTarget(std::int64_t target) {
    hwy::SetSupportedTargetsForTest(target);
    detail::resolveKernels();
}

}  // namespace vellum::fast
