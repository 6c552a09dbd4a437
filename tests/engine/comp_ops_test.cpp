// The engine's compositing operation table (engine/CompOps.h): AGG's
// operations with the engine's source-atop, used by the compositing views
// of the reference pipeline, while AGG's own table stays as AGG built it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "agg_pixfmt_rgba.h"
#include "engine/AggKit.h"
#include "engine/CompOps.h"

namespace {

using vellum::CompOps;
using AggTable = agg::comp_op_table_rgba<agg::rgba8, agg::order_bgra>;

/// AGG's operations for rgba8 in bgra order, in comp_op_e order.
template <template <class, class> class Op>
constexpr CompOps::Op agg8() {
    return &Op<agg::rgba8, agg::order_bgra>::blend_pix;
}
const CompOps::Op kAggOps[vellum::fast::kCompOps] = {
    agg8<agg::comp_op_rgba_clear>(),       agg8<agg::comp_op_rgba_src>(),
    agg8<agg::comp_op_rgba_dst>(),         agg8<agg::comp_op_rgba_src_over>(),
    agg8<agg::comp_op_rgba_dst_over>(),    agg8<agg::comp_op_rgba_src_in>(),
    agg8<agg::comp_op_rgba_dst_in>(),      agg8<agg::comp_op_rgba_src_out>(),
    agg8<agg::comp_op_rgba_dst_out>(),     agg8<agg::comp_op_rgba_src_atop>(),
    agg8<agg::comp_op_rgba_dst_atop>(),    agg8<agg::comp_op_rgba_xor>(),
    agg8<agg::comp_op_rgba_plus>(),        agg8<agg::comp_op_rgba_multiply>(),
    agg8<agg::comp_op_rgba_screen>(),      agg8<agg::comp_op_rgba_overlay>(),
    agg8<agg::comp_op_rgba_darken>(),      agg8<agg::comp_op_rgba_lighten>(),
    agg8<agg::comp_op_rgba_color_dodge>(), agg8<agg::comp_op_rgba_color_burn>(),
    agg8<agg::comp_op_rgba_hard_light>(),  agg8<agg::comp_op_rgba_soft_light>(),
    agg8<agg::comp_op_rgba_difference>(),  agg8<agg::comp_op_rgba_exclusion>(),
};

constexpr unsigned kW = 5;
const std::uint8_t kGround[4 * kW] = {10, 200, 30, 255, 90, 20, 160, 200, 0, 0, 0, 0, 40, 120, 7, 64, 255, 255, 255, 255};
const vellum::Color kSource{240, 60, 180, 170};

/// The target after a source-atop fill of all of it with kSource, exact
/// colours, on `pipeline`.
std::string drawnAtop(vellum::Pipeline pipeline) {
    std::uint8_t px[4 * kW];
    std::memcpy(px, kGround, sizeof px);
    vellum::AggKit a;
    a.setPipeline(pipeline);
    a.attach(px, kW, 1, 4 * kW);
    a.setExactColors(true);
    a.setBlendMode(vellum::BlendMode(agg::comp_op_src_atop));
    a.setLineColor(vellum::Color{0, 0, 0, 0});
    a.setFillColor(kSource);
    a.rectangle(0, 0, kW, 1);
    return std::string(reinterpret_cast<const char*>(px), sizeof px);
}

/// kGround with `op` applied to each pixel: the compositing view's
/// premultiplied kSource at full coverage.
std::string expectedAtop(CompOps::Op op) {
    std::uint8_t px[4 * kW];
    std::memcpy(px, kGround, sizeof px);
    agg::rgba8 c = vellum::fast::compColor(agg::rgba8(kSource.r, kSource.g, kSource.b, kSource.a));
    for (unsigned i = 0; i < kW; ++i) op(px + 4 * i, c.r, c.g, c.b, c.a, agg::cover_full);
    return std::string(reinterpret_cast<const char*>(px), sizeof px);
}

}  // namespace

TEST(CompOps, TheEnginesTableIsAggsWithItsOwnSourceAtop) {
    for (unsigned op = 0; op < vellum::fast::kCompOps; ++op) {
        CompOps::Op want = op == agg::comp_op_src_atop ? &vellum::fast::SrcAtop::blend_pix : kAggOps[op];
        EXPECT_EQ(CompOps::table[op], want) << "operation " << op;
    }
}

TEST(CompOps, DrawingLeavesAggsOwnTableAsAggBuiltIt) {
    for (vellum::Pipeline p : {vellum::Pipeline::Reference, vellum::Pipeline::Fast}) drawnAtop(p);
    for (unsigned op = 0; op < vellum::fast::kCompOps; ++op)
        EXPECT_EQ(AggTable::g_comp_op_func[op], kAggOps[op]) << "operation " << op;
}

TEST(CompOps, BothPipelinesDrawTheEnginesSourceAtop) {
    const std::string want = expectedAtop(&vellum::fast::SrcAtop::blend_pix);
    // The inputs tell the two apart: AGG's source-atop gives other bytes.
    ASSERT_NE(want, expectedAtop(kAggOps[agg::comp_op_src_atop]));
    EXPECT_EQ(drawnAtop(vellum::Pipeline::Reference), want);
    EXPECT_EQ(drawnAtop(vellum::Pipeline::Fast), want);
}

TEST(CompOps, AnOperationOutsideTheTableLeavesThePixel) {
    for (unsigned op : {unsigned(vellum::fast::kCompOps), 25u, 1000u, ~0u}) {
        std::uint8_t p[4] = {1, 2, 3, 4};
        CompOps::blend(op, p, 200, 100, 50, 255, agg::cover_full);
        vellum::CompOpBlender::blend_pix(op, p, 200, 100, 50, 255, agg::cover_full);
        vellum::CompOpBlenderPre::blend_pix(op, p, 200, 100, 50, 255, agg::cover_full);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 4), std::string("\1\2\3\4", 4)) << "operation " << op;
    }
}
