// The engine's compositing operations: the table the compositing views of
// the reference pipeline call per pixel. It holds AGG's operations for
// rgba8 in bgra order, in AGG's comp_op_e order, except source-atop, which
// is the engine's (fast::SrcAtop: AGG 2.6's takes the blue result from the
// green channel). AGG's own table is left as AGG built it.
#pragma once

#include "agg_pixfmt_rgba.h"

#include "engine/simd/Comp.h"

namespace vellum {

// CompOps - The operation table
// ----------------------------------------------------------------------------

struct CompOps {
    using color_type = agg::rgba8;
    using order_type = agg::order_bgra;
    using value_type = color_type::value_type;
    using Op = void (*)(value_type* p, value_type r, value_type g, value_type b, value_type a, agg::cover_type cover);

    /// Operation `op` (AGG's comp_op_e numbering) on pixel p with the
    /// premultiplied colour (r, g, b, a) and coverage `cover`; an operation
    /// number the table does not hold leaves the pixel as it is.
    static void blend(unsigned op, value_type* p, value_type r, value_type g, value_type b, value_type a,
                      agg::cover_type cover) {
        if (op < fast::kCompOps) table[op](p, r, g, b, a, cover);
    }

    static const Op table[fast::kCompOps];
};

inline const CompOps::Op CompOps::table[fast::kCompOps] = {
    agg::comp_op_rgba_clear<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_src<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_dst<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_src_over<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_dst_over<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_src_in<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_dst_in<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_src_out<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_dst_out<agg::rgba8, agg::order_bgra>::blend_pix,
    fast::SrcAtop::blend_pix,
    agg::comp_op_rgba_dst_atop<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_xor<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_plus<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_multiply<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_screen<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_overlay<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_darken<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_lighten<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_color_dodge<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_color_burn<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_hard_light<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_soft_light<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_difference<agg::rgba8, agg::order_bgra>::blend_pix,
    agg::comp_op_rgba_exclusion<agg::rgba8, agg::order_bgra>::blend_pix,
};

// CompOps - Blenders of the compositing views
// ----------------------------------------------------------------------------

/// The blender of the compositing views on the engine's table: AGG's
/// comp_op_adaptor_rgba (straight colours, premultiplied before the
/// operation) or, when `Premultiplied`, comp_op_adaptor_rgba_pre (colours
/// as given).
template <bool Premultiplied>
struct CompOpBlenderOf {
    using color_type = CompOps::color_type;
    using order_type = CompOps::order_type;
    using value_type = CompOps::value_type;
    using calc_type = color_type::calc_type;
    using long_type = color_type::long_type;

    static AGG_INLINE void blend_pix(unsigned op, value_type* p, value_type r, value_type g, value_type b,
                                     value_type a, agg::cover_type cover) {
        if constexpr (Premultiplied)
            CompOps::blend(op, p, r, g, b, a, cover);
        else
            CompOps::blend(op, p, color_type::multiply(r, a), color_type::multiply(g, a), color_type::multiply(b, a),
                           a, cover);
    }
};

/// The compositing view's blender: straight colours.
using CompOpBlender = CompOpBlenderOf<false>;
/// The premultiplied compositing view's blender.
using CompOpBlenderPre = CompOpBlenderOf<true>;

}  // namespace vellum
