// Span blenders for the compositing views: each of AGG's compositing
// operations on runs of pixels, giving the bytes of AGG's comp_op_adaptor_rgba
// (the compositing view: colours straight, premultiplied by the view) and
// comp_op_adaptor_rgba_pre (the premultiplied compositing view) without a
// call through the operation table per pixel.
//
// Every operation has a vector form (on every instruction set Highway
// compiles for, chosen by its dispatcher) that repeats AGG's arithmetic lane
// for lane: the
// double arithmetic of the operations in the same order of operations
// (division by 255 included, no fused multiply-add), with both sides of
// each of AGG's branches computed and one chosen per lane, and src-over's
// in integers, so each lane rounds exactly as AGG's scalar code does. Every
// operation's scalar form is AGG's blend_pix itself called in a run loop
// (the scalar set); the engine tests compare the vector forms with it over
// every 8-bit input of each channel operation.
#pragma once

#include <cstdint>

#include "agg_color_rgba.h"

namespace vellum::fast {

/// The number of compositing operations (AGG's comp_op_e order).
constexpr unsigned kCompOps = 24;

/// The span blenders of one compositing operation.
struct CompSpans {
    /// blend_solid_hspan: colour c, already premultiplied, at pixel i with
    /// coverage covers[i].
    void (*solid)(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers);
    /// blend_hline: colour c, already premultiplied, with coverage `cover`.
    void (*cover)(std::uint8_t* p, unsigned len, agg::rgba8 c, std::uint8_t cover);
    /// blend_color_hspan of the compositing view: straight colours[i], with
    /// coverage covers[i], or `cover` for all when covers is null.
    void (*color)(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                  std::uint8_t cover);
    /// blend_color_hspan of the premultiplied compositing view: colours as given.
    void (*colorPre)(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                     std::uint8_t cover);
};

/// The span blenders of operation `op` (below kCompOps; others give
/// src-over's) of the instruction set dispatched to now.
const CompSpans& compSpans(unsigned op);

/// The colour the compositing view hands its operation for straight colour
/// c: r, g and b multiplied by a.
inline agg::rgba8 compColor(agg::rgba8 c) {
    return agg::rgba8(agg::rgba8::multiply(c.r, c.a), agg::rgba8::multiply(c.g, c.a),
                      agg::rgba8::multiply(c.b, c.a), c.a);
}

/// The scalar set: AGG's operations in run loops, kCompOps entries in AGG's
/// order (the references; the scalar target's blenders).
const CompSpans* compScalarSpans();

/// Whether the instruction set dispatched to now has vector forms (false on
/// the scalar target, whose blenders are the scalar set).
bool compVectorForms();

/// The engine's source-atop (AGG 2.6's takes the blue result from the green
/// channel): Dca' = Sca.Da + Dca.(1 - Sa), Da' = Da, with the source weighted
/// by the coverage. It takes AGG's place in the engine's operation table
/// (engine/CompOps.h), which the compositing views of the reference
/// pipeline call.
struct SrcAtop {
    static void blend_pix(agg::int8u* p, agg::int8u r, agg::int8u g, agg::int8u b, agg::int8u a,
                          agg::cover_type cover);
};

}  // namespace vellum::fast
