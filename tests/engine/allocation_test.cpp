// A warm drawing call allocates nothing: after the first calls have grown the
// path, rasterizer, scanline, stroker and span stores, drawing the same again
// (solid, gradient, stroked, raster text, fills along pixel boundaries,
// through the fast paths and the reference pipeline)
// takes no memory from the heap. Every operator new of this test binary
// goes through the counter below.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/AggKit.h"

/// Requests of this many bytes or more fail while it is not 0 (for the
/// tests of running out of memory, engine/out_of_memory_test.cpp).
std::atomic<std::size_t> failingFrom{0};

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t n) {
    std::size_t from = failingFrom.load(std::memory_order_relaxed);
    if (from && n >= from) throw std::bad_alloc();
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

TEST(Allocation, WarmDrawingCallsAllocateNothing) {
    using vellum::Color;
    for (bool fast : {true, false}) {
        std::vector<std::uint8_t> px(300 * 200 * 4);
        vellum::AggKit a;
        a.setPipeline(fast ? vellum::Pipeline::Fast : vellum::Pipeline::Reference);
        a.attach(px.data(), 300, 200, 300 * 4);
        a.setTextFlip(true);
        a.font("DejaVu Sans", 14);
        auto draw = [&] {
            a.clear(Color{255, 255, 255, 255});
            a.setLineWidth(1.5);
            a.setLineColor(Color{200, 30, 30, 200});
            a.line(10, 10, 250, 170);
            a.setFillColor(Color{30, 90, 200, 128});
            a.ellipse(150, 100, 80, 50);
            a.roundedRect(20, 30, 120, 90, 8);
            a.fillLinearGradient(0, 0, 300, 200, Color{255, 0, 0, 255}, Color{0, 0, 255, 96});
            a.rectangle(40, 40, 260, 160);
            a.fillRadialGradient(150, 100, 60, Color{255, 255, 0, 255}, Color{0, 128, 0, 64});
            a.ellipse(150, 100, 60, 60);
            a.setFillColor(Color{20, 20, 20, 230});
            a.text(12.3, 40.7, "Warm text: AVA, Wolf \xc3\xa9t\xc3\xa9");
            a.text(240, 195, "partly beyond the target");
            // Fills along pixel boundaries, in both fill rules.
            const double frame[] = {10, 10, 200, 10, 200, 150, 10, 150, 10, 40, 60, 40, 60, 120, 150, 120, 150, 40, 10, 40};
            a.polygon(frame, 20);
            a.setFillEvenOdd(true);
            a.setFillColor(Color{30, 90, 200, 128});
            a.polygon(frame, 20);
            a.setFillEvenOdd(false);
        };
        draw();
        draw();
        allocations = 0;
        counting = true;
        draw();
        counting = false;
        EXPECT_EQ(0, allocations.load()) << (fast ? "fast paths" : "reference pipeline");
    }
}
