// Span blenders: the scalar references and the choice of instruction set
// at load.
#include "engine/simd/Blend.h"

#include <cstring>

#include <emmintrin.h>

#include "agg_pixfmt_rgba.h"

namespace vellum::fast {

void blendSolidSpanSse2(std::uint8_t*, unsigned, agg::rgba8, const std::uint8_t*);
void blendColorSpanSse2(std::uint8_t*, unsigned, const agg::rgba8*, const std::uint8_t*, std::uint8_t);
void blendSolidSpanAvx2(std::uint8_t*, unsigned, agg::rgba8, const std::uint8_t*);
void blendColorSpanAvx2(std::uint8_t*, unsigned, const agg::rgba8*, const std::uint8_t*, std::uint8_t);
void blendSolidCoverSse2(std::uint8_t*, unsigned, agg::rgba8, std::uint8_t);
void blendSolidCoverAvx2(std::uint8_t*, unsigned, agg::rgba8, std::uint8_t);
void blendColorSpanPreSse2(std::uint8_t*, unsigned, const agg::rgba8*, const std::uint8_t*, std::uint8_t);
void blendColorSpanPreAvx2(std::uint8_t*, unsigned, const agg::rgba8*, const std::uint8_t*, std::uint8_t);

namespace {

using Blender = agg::blender_rgba<agg::rgba8, agg::order_bgra>;
using BlenderPre = agg::blender_rgba_pre<agg::rgba8, agg::order_bgra>;

struct Chosen {
    SpanBlenders blend;
    const char* name;
};

Chosen choose() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return {{&blendSolidSpanAvx2, &blendColorSpanAvx2, &blendSolidCoverAvx2, &blendColorSpanPreAvx2}, "avx2"};
    return {{&blendSolidSpanSse2, &blendColorSpanSse2, &blendSolidCoverSse2, &blendColorSpanPreSse2}, "sse2"};
}

const Chosen chosen = choose();

void set(std::uint8_t* p, const agg::rgba8& c) {
    p[agg::order_bgra::R] = c.r;
    p[agg::order_bgra::G] = c.g;
    p[agg::order_bgra::B] = c.b;
    p[agg::order_bgra::A] = c.a;
}

/// AGG's copy_or_blend_pix of the plain view.
void copyOrBlend(std::uint8_t* p, const agg::rgba8& c, unsigned cover) {
    if (c.a == 0) return;
    if (c.a == 255 && cover == 255) set(p, c);
    else Blender::blend_pix(p, c.r, c.g, c.b, c.a, agg::cover_type(cover));
}

}  // namespace

const char* instructionSet() { return chosen.name; }

bool spanBlenders(const char* name, SpanBlenders& out) {
    if (!std::strcmp(name, "scalar")) out = {&blendSolidSpanScalar, &blendColorSpanScalar, &blendSolidCoverScalar, &blendColorSpanPreScalar};
    else if (!std::strcmp(name, "sse2")) out = {&blendSolidSpanSse2, &blendColorSpanSse2, &blendSolidCoverSse2, &blendColorSpanPreSse2};
    else if (!std::strcmp(name, "avx2") && __builtin_cpu_supports("avx2"))
        out = {&blendSolidSpanAvx2, &blendColorSpanAvx2, &blendSolidCoverAvx2, &blendColorSpanPreAvx2};
    else return false;
    return true;
}

// The plain view's blend_solid_hspan.
void blendSolidSpanScalar(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers) {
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
        if (c.a == 0) continue;
        if (c.a == 255 && k == 255) set(p, c);
        else BlenderPre::blend_pix(p, c.r, c.g, c.b, c.a, agg::cover_type(k));
    }
}

void blendColorSpanPre(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                       std::uint8_t cover) {
    chosen.blend.colorPre(p, len, colors, covers, cover);
}

void blendSolidSpan(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers) {
    if (c.a != 0) chosen.blend.solid(p, len, c, covers);
}

void blendColorSpan(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                    std::uint8_t cover) {
    chosen.blend.color(p, len, colors, covers, cover);
}

void blendSolidCover(std::uint8_t* p, unsigned len, agg::rgba8 c, std::uint8_t cover) {
    if (c.a != 0) chosen.blend.cover(p, len, c, cover);
}

void blendSolidRun(std::uint8_t* p, unsigned len, agg::rgba8 c) { blendSolidCover(p, len, c, 255); }

void fill32(std::uint8_t* p, unsigned len, std::uint32_t v) {
    // A value of four equal bytes (opaque white, transparent black) is a
    // memset; others go sixteen bytes a store, then the last pixels one by one.
    if (v == (v & 0xFFu) * 0x01010101u) {
        std::memset(p, int(v & 0xFFu), 4 * std::size_t(len));
        return;
    }
    const __m128i four = _mm_set1_epi32(int(v));
    unsigned i = 0;
    for (; i + 4 <= len; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * std::size_t(i)), four);
    for (; i < len; ++i) std::memcpy(p + 4 * std::size_t(i), &v, 4);
}

}  // namespace vellum::fast
