// Span blenders: the scalar references (the vector forms and their dispatch
// are in BlendKernel.cpp).
#include "engine/simd/Blend.h"

#include <cstring>

#include "agg_pixfmt_rgba.h"

namespace vellum::fast {

namespace {

using Blender = agg::blender_rgba<agg::rgba8, agg::order_bgra>;
using BlenderPre = agg::blender_rgba_pre<agg::rgba8, agg::order_bgra>;

// The indices come from order_bgra, so c, held as r, g, b, a, lands in memory as b, g, r, a. Both
// callers in the plain view and the premultiplied one reach this only with c.a at 255, which
// leaves the pixel opaque.
void set(std::uint8_t* p, const agg::rgba8& c) {
    p[agg::order_bgra::R] = c.r;
    p[agg::order_bgra::G] = c.g;
    p[agg::order_bgra::B] = c.b;
    p[agg::order_bgra::A] = c.a;
}

/// AGG's copy_or_blend_pix of the plain view.
void copyOrBlend(std::uint8_t* p, const agg::rgba8& c, unsigned cover) {
    if (c.a == 0) return;
    // Both must be 255: an opaque colour at coverage 128 still has to mix with the pixel below.
    if (c.a == 255 && cover == 255) set(p, c);
    else Blender::blend_pix(p, c.r, c.g, c.b, c.a, agg::cover_type(cover));
}

}  // namespace

// The plain view's blend_solid_hspan.
void blendSolidSpanScalar(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers) {
    // One colour serves the whole run, so its alpha is tested once and covers is not read for a
    // transparent one.
    if (c.a == 0) return;
    for (unsigned i = 0; i < len; ++i, p += 4) {
        if (c.a == 255 && covers[i] == 255) set(p, c);
        else Blender::blend_pix(p, c.r, c.g, c.b, c.a, covers[i]);
    }
}

// The plain view's blend_hline.
void blendSolidCoverScalar(std::uint8_t* p, unsigned len, agg::rgba8 c, std::uint8_t cover) {
    if (c.a == 0) return;
    for (unsigned i = 0; i < len; ++i, p += 4) {
        if (c.a == 255 && cover == 255) set(p, c);
        else Blender::blend_pix(p, c.r, c.g, c.b, c.a, cover);
    }
}

// The plain view's blend_color_hspan.
void blendColorSpanScalar(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                          std::uint8_t cover) {
    for (unsigned i = 0; i < len; ++i, p += 4) copyOrBlend(p, colors[i], covers ? covers[i] : cover);
}

// The premultiplied view's blend_color_hspan.
void blendColorSpanPreScalar(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                             std::uint8_t cover) {
    for (unsigned i = 0; i < len; ++i, p += 4) {
        const agg::rgba8& c = colors[i];
        unsigned k = covers ? covers[i] : cover;
        // The test is on the colour's alpha, not on its product with the coverage. Without it, a
        // colour of alpha 0 with nonzero r, g or b would still be added to the pixel; the vector
        // kernels keep such pixels with a mask.
        if (c.a == 0) continue;
        // Storing equals the blend here: with a' = 255, p + q - p leaves q.
        if (c.a == 255 && k == 255) set(p, c);
        else BlenderPre::blend_pix(p, c.r, c.g, c.b, c.a, agg::cover_type(k));
    }
}

}  // namespace vellum::fast
