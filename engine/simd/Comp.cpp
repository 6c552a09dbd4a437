// Compositing span blenders: the scalar run loops (AGG's operations
// themselves, called inline). The vector forms and their dispatch are in
// CompKernel.cpp.
#include "engine/simd/Comp.h"

#include "agg_pixfmt_rgba.h"

namespace vellum::fast {

// Blends spans one pixel at a time through an operation's blend_pix, for one colour or an array of
// colours. The loop templates are instantiated per operation and collected in a constant table,
// which compScalarSpans hands out. The source-atop defined here fills its slot in that table: it
// works in doubles on the coverage-weighted source and leaves d.a as read, so destination alpha is
// kept.
void SrcAtop::blend_pix(agg::int8u* p, agg::int8u r, agg::int8u g, agg::int8u b, agg::int8u a,
                        agg::cover_type cover) {
    using Base = agg::blender_base<agg::rgba8, agg::order_bgra>;
    agg::rgba s = Base::get(r, g, b, a, cover), d = Base::get(p);
    // s.a already includes the coverage, so at coverage 0 this is 1 and the destination colour
    // comes back unchanged.
    double s1a = 1.0 - s.a;
    d.r = s.r * d.a + d.r * s1a;
    d.g = s.g * d.a + d.g * s1a;
    d.b = s.b * d.a + d.b * s1a;
    Base::set(p, d);
}

namespace {

// Compositing spans - Scalar run loops
// ----------------------------------------------------------------------------

template <class Op>
void solidScalar(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers) {
    for (unsigned i = 0; i < len; ++i, p += 4) Op::blend_pix(p, c.r, c.g, c.b, c.a, covers[i]);
}

template <class Op>
void coverScalar(std::uint8_t* p, unsigned len, agg::rgba8 c, std::uint8_t cover) {
    for (unsigned i = 0; i < len; ++i, p += 4) Op::blend_pix(p, c.r, c.g, c.b, c.a, cover);
}

template <class Op, bool Premultiply>
void colorScalar(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                 std::uint8_t cover) {
    for (unsigned i = 0; i < len; ++i, p += 4) {
        // Chosen at compile time. With premultiplying, a red of 200 at alpha 128 reaches the
        // operation as 100.
        agg::rgba8 c = Premultiply ? compColor(colors[i]) : colors[i];
        // A null covers means the one cover applies to the whole span.
        Op::blend_pix(p, c.r, c.g, c.b, c.a, covers ? covers[i] : cover);
    }
}

template <class Op>
constexpr CompSpans scalarSpansOf() {
    // The order must follow the fields of CompSpans. The last two have the same type, so swapping
    // them would still compile and would premultiply the wrong view's colours.
    return {&solidScalar<Op>, &coverScalar<Op>, &colorScalar<Op, true>, &colorScalar<Op, false>};
}

template <template <class, class> class Op>
constexpr CompSpans agg8() {
    // Fixes the pixel layout to BGRA bytes. SrcAtop is no template, so it goes to scalarSpansOf
    // directly.
    return scalarSpansOf<Op<agg::rgba8, agg::order_bgra>>();
}

// Indexed by operation number, so position is meaning: src-over must stay at 3, which compSpans
// falls back to, and SrcAtop at 9.
const CompSpans kScalar[kCompOps] = {
    agg8<agg::comp_op_rgba_clear>(),       agg8<agg::comp_op_rgba_src>(),
    agg8<agg::comp_op_rgba_dst>(),         agg8<agg::comp_op_rgba_src_over>(),
    agg8<agg::comp_op_rgba_dst_over>(),    agg8<agg::comp_op_rgba_src_in>(),
    agg8<agg::comp_op_rgba_dst_in>(),      agg8<agg::comp_op_rgba_src_out>(),
    agg8<agg::comp_op_rgba_dst_out>(),     scalarSpansOf<SrcAtop>(),
    agg8<agg::comp_op_rgba_dst_atop>(),    agg8<agg::comp_op_rgba_xor>(),
    agg8<agg::comp_op_rgba_plus>(),        agg8<agg::comp_op_rgba_multiply>(),
    agg8<agg::comp_op_rgba_screen>(),      agg8<agg::comp_op_rgba_overlay>(),
    agg8<agg::comp_op_rgba_darken>(),      agg8<agg::comp_op_rgba_lighten>(),
    agg8<agg::comp_op_rgba_color_dodge>(), agg8<agg::comp_op_rgba_color_burn>(),
    agg8<agg::comp_op_rgba_hard_light>(),  agg8<agg::comp_op_rgba_soft_light>(),
    agg8<agg::comp_op_rgba_difference>(),  agg8<agg::comp_op_rgba_exclusion>(),
};

}  // namespace

// The table has static storage, so callers never free it.
const CompSpans* compScalarSpans() { return kScalar; }

}  // namespace vellum::fast
