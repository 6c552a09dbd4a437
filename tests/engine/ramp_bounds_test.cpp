// The ramp kernel of the two-colour tables reads its sRGB-to-linear table
// only inside its 256 entries: with the table at the very end of readable
// memory (an inaccessible page right after it), every ramp length, start
// and slope gives the entries it gives from the table in place.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "engine/simd/GradientKernel.h"

#include "SimdTargets.h"

TEST(GradientRampBounds, TheLinearTableIsReadOnlyInsideItsEntries) {
    // The kernels of every instruction set the processor has (none on the
    // scalar target).
    for (const simdtargets::Target& target : simdtargets::checked()) {
        simdtargets::Only only(target.bits);
        const vellum::fast::GradientKernels* k = vellum::fast::gradientKernels();
        if (!k) continue;
        SCOPED_TRACE(target.name);
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        void* mem = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(MAP_FAILED, mem);
        auto* base = static_cast<std::uint8_t*>(mem);
        ASSERT_EQ(0, mprotect(base + page, page, PROT_NONE));
        auto* guarded = reinterpret_cast<std::uint32_t*>(base + page) - 256;
        std::memcpy(guarded, vellum::fast::linearTable32(), 256 * sizeof(std::uint32_t));
        const agg::rgba8 c1(250, 20, 90, 255), c2(10, 200, 240, 70);
        for (int s = -3; s < 140; s += 7)
            for (int len = 1; len < 40; ++len) {
                int from = s < 0 ? 0 : s, to = s + len > 256 ? 256 : s + len;
                if (from >= to) continue;
                double slope = 1.0 / len;
                agg::rgba8 want[256], got[256];
                k->ramp(want, from, to, s, slope, c1, c2, vellum::fast::linearTable32());
                k->ramp(got, from, to, s, slope, c1, c2, guarded);
                ASSERT_EQ(0, std::memcmp(want + from, got + from, std::size_t(to - from) * sizeof(agg::rgba8)))
                    << "start " << s << " length " << len;
            }
        munmap(mem, 2 * page);
    }
}
