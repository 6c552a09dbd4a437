// Running out of memory in drawPath: the engine throws OutOfMemory naming
// the task, with its work dropped, and draws on afterwards as a fresh one
// does. The failures come from this test binary's operator new
// (allocation_test.cpp), which refuses large requests while asked to.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "engine/AggKit.h"
#include "engine/OutOfMemory.h"

extern std::atomic<std::size_t> failingFrom;

namespace {

using vellum::AggKit;
using vellum::DrawPathFlag;

/// Many small circles (some 300,000 cells, beyond the coverage grid), or
/// one large polygon the grid takes, stroked or filled.
void figure(AggKit& k, bool many) {
    k.resetPath();
    if (many) {
        for (int r = 0; r < 60; ++r)
            for (int c = 0; c < 60; ++c) k.addEllipse(c * 3 + 2.5, r * 3 + 2.5, 1.2, 1.2, vellum::Direction::CW);
    } else {
        k.moveTo(10, 10);
        k.lineTo(170, 30);
        k.lineTo(90, 175);
        k.closePolygon();
    }
}

std::vector<std::uint8_t> drawn(bool many, DrawPathFlag flag) {
    std::vector<std::uint8_t> mem(200 * 200 * 4, 0);
    AggKit k;
    k.attach(mem.data(), 200, 200, 800);
    k.setLineWidth(3);
    figure(k, many);
    k.drawPath(flag);
    return mem;
}

struct Refusing {
    explicit Refusing(std::size_t from) { failingFrom = from; }
    ~Refusing() { failingFrom = 0; }
};

TEST(OutOfMemory, DrawPathThrowsWithItsTaskAndTheEngineDrawsOn) {
    for (bool many : {true, false}) {
        for (DrawPathFlag flag : {DrawPathFlag::FillOnly, DrawPathFlag::StrokeOnly, DrawPathFlag::FillAndStroke}) {
            std::vector<std::uint8_t> want = drawn(many, flag);
            std::vector<std::uint8_t> mem(200 * 200 * 4, 0);
            AggKit k;
            k.attach(mem.data(), 200, 200, 800);
            k.setLineWidth(3);
            figure(k, many);
            bool threw = false;
            {
                // Cell blocks, the grid's cells, the stroke's vertices.
                Refusing r(16384);
                try {
                    k.drawPath(flag);
                } catch (const vellum::OutOfMemory& e) {
                    threw = true;
                    EXPECT_STREQ(e.what(), "draw the path");
                }
            }
            EXPECT_TRUE(threw) << "many " << many << " flag " << int(flag);
            std::memset(mem.data(), 0, mem.size());
            k.drawPath(flag);
            EXPECT_EQ(mem, want) << "many " << many << " flag " << int(flag) << ": drawn again as by a fresh engine";
        }
    }
}

}  // namespace
