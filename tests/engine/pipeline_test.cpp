// The pipeline as each drawing object's own choice: objects of either
// pipeline live side by side, each draws by its own route, and both give
// the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/AggKit.h"
#include "engine/raster/Rasterizer.h"

namespace {

using vellum::AggKit;
using vellum::Color;
using vellum::Pipeline;

/// An engine that tells what its rasterizer holds: the kept lines of a
/// path in the coverage grid (fast paths), or AGG's cells.
class Probe : public AggKit {
public:
    unsigned rasterCells() const { return ras_.total_cells(); }
    bool rasterFast() const { return ras_.fastPaths(); }
};

/// A filled triangle, 20 pixels a side, on a fresh 32 x 32 target.
void triangle(Probe& a, std::vector<std::uint8_t>& px) {
    px.assign(32 * 32 * 4, 50);
    a.attach(px.data(), 32, 32, 32 * 4);
    a.setFillColor(Color{200, 40, 90, 180});
    a.setLineColor(Color{0, 0, 0, 0});
    a.triangle(3.5, 4.25, 24.75, 6.5, 9.125, 27);
}

}  // namespace

TEST(Pipeline, ARasterizerGathersByItsOwnChoice) {
    vellum::Rasterizer fast, reference;
    EXPECT_TRUE(fast.fastPaths());
    reference.fastPaths(false);
    for (vellum::Rasterizer* r : {&fast, &reference}) {
        r->reset();
        r->move_to_d(3.5, 4.25);
        r->line_to_d(24.75, 6.5);
        r->line_to_d(9.125, 27);
        r->sort();
    }
    // The grid holds the triangle's three lines; AGG's store, its cells.
    EXPECT_EQ(fast.total_cells(), 3u);
    EXPECT_GT(reference.total_cells(), 3u);
}

TEST(Pipeline, EachObjectDrawsByItsOwnAndBothGiveTheSameBytes) {
    Probe fast, reference;
    EXPECT_EQ(fast.pipeline(), Pipeline::Fast);
    reference.setPipeline(Pipeline::Reference);
    EXPECT_EQ(reference.pipeline(), Pipeline::Reference);
    std::vector<std::uint8_t> f, r;
    // Drawn in turns, so that neither object's choice is the other's.
    triangle(fast, f);
    triangle(reference, r);
    EXPECT_EQ(fast.rasterCells(), 3u);
    EXPECT_GT(reference.rasterCells(), 3u);
    EXPECT_TRUE(f == r);
    EXPECT_NE(f, std::vector<std::uint8_t>(f.size(), 50));
    // And back: the object takes the fast paths again.
    reference.setPipeline(Pipeline::Fast);
    EXPECT_TRUE(reference.rasterFast());
    triangle(reference, r);
    EXPECT_EQ(reference.rasterCells(), 3u);
    EXPECT_TRUE(f == r);
}
