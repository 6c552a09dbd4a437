// The instruction sets the SIMD kernels were built for that this processor
// has, for tests that run the kernels on each in turn: the engine's dispatch
// (Highway's) is restricted to one target while an Only lives.
#pragma once

#include <cstdint>
#include <vector>

#include "hwy/targets.h"

#include "engine/simd/Simd.h"

namespace simdtargets {

struct Target {
    std::int64_t bits;
    const char* name;
};

/// Every target compiled and supported here, the best first; the scalar
/// references (Highway's SCALAR target) last.
inline std::vector<Target> all() {
    std::vector<Target> out;
    for (std::int64_t t : hwy::SupportedAndGeneratedTargets()) out.push_back({t, hwy::TargetName(t)});
    return out;
}

/// The targets whose bytes a test checks: all of them, but in the
/// sanitizer build, which looks for memory faults and not for wrong
/// arithmetic, the best only (every target's bytes are the normal build's
/// to check).
inline std::vector<Target> checked() {
    std::vector<Target> out = all();
#ifdef VELLUM_TESTS_BEST_TARGET_ONLY
    if (out.size() > 1) out.resize(1);
#endif
    return out;
}

/// Restricts Highway's dispatch to target `bits` for the object's life.
class Only {
public:
    explicit Only(std::int64_t bits) { vellum::fast::useTarget(bits); }
    ~Only() { vellum::fast::useTarget(0); }
    Only(const Only&) = delete;
    Only& operator=(const Only&) = delete;
};

/// Runs f(name) once for every checked target, dispatch restricted to it.
template <class F>
void each(F f) {
    for (const Target& t : checked()) {
        Only only(t.bits);
        f(t.name);
    }
}

}  // namespace simdtargets
