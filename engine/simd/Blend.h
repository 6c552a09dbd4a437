// Span blenders for the plain view: the blend of AGG's blender_rgba on
// runs of pixels, with SIMD where the processor has it (Highway's dispatch
// chooses the instruction set at the call). Each operation has its scalar
// reference beside it under the same name (the Scalar variant), and the
// engine tests compare them over every 8-bit input on every instruction set.
//
// Per channel the plain view computes, with alpha = multiply(ca, cover):
//   colour:  lerp(p, q, alpha)         (q the colour's r, g or b)
//   alpha:   prelerp(p, alpha, alpha)
// Both equal round(p * (255 - alpha) + q * alpha) with q = 255 for the
// alpha channel, where round(t) = ((t + 128) + ((t + 128) >> 8)) >> 8; that
// form holds in 16 bits, and it gives AGG's results for the opaque copy
// (alpha 255 writes q) and the transparent skip (alpha 0 keeps p) as well.
#pragma once

#include <cstdint>

#include "agg_color_rgba.h"

namespace vellum::fast {

// Fast paths - Span blenders
// ----------------------------------------------------------------------------

/// Blends colour c (linear, straight alpha) over `len` BGRA pixels at p, pixel i
/// with coverage covers[i].
void blendSolidSpan(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers);
void blendSolidSpanScalar(std::uint8_t* p, unsigned len, agg::rgba8 c, const std::uint8_t* covers);

/// Blends colours[i] over pixel i with coverage covers[i], or `cover` for all
/// when covers is null.
void blendColorSpan(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                    std::uint8_t cover);
void blendColorSpanScalar(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                          std::uint8_t cover);

/// The premultiplied view's blend (AGG's blender_rgba_pre) of colours[i],
/// premultiplied, over pixel i, with coverage covers[i] or `cover` for all
/// when covers is null: per channel (p + q' - multiply(p, a')) mod 256 with
/// q' = multiply(q, cover), a' = multiply(a, cover); a colour of alpha 0
/// leaves its pixel as it is.
void blendColorSpanPre(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                       std::uint8_t cover);
void blendColorSpanPreScalar(std::uint8_t* p, unsigned len, const agg::rgba8* colors, const std::uint8_t* covers,
                             std::uint8_t cover);

/// Blends colour c with full coverage over `len` pixels (a run of a clear).
void blendSolidRun(std::uint8_t* p, unsigned len, agg::rgba8 c);

/// Blends colour c over `len` pixels, all with coverage `cover`.
void blendSolidCover(std::uint8_t* p, unsigned len, agg::rgba8 c, std::uint8_t cover);
void blendSolidCoverScalar(std::uint8_t* p, unsigned len, agg::rgba8 c, std::uint8_t cover);

/// Stores the 32-bit pixel value v `len` times from p.
void fill32(std::uint8_t* p, unsigned len, std::uint32_t v);

/// The instruction set the kernels run on now, as Highway names it ("AVX3",
/// "AVX2", "SSE4", "SSSE3", "NEON", ..., "SCALAR" for the references).
const char* instructionSet();

/// For the tests: the span blenders of the instruction set dispatched to now.
struct SpanBlenders {
    void (*solid)(std::uint8_t*, unsigned, agg::rgba8, const std::uint8_t*);
    void (*color)(std::uint8_t*, unsigned, const agg::rgba8*, const std::uint8_t*, std::uint8_t);
    void (*cover)(std::uint8_t*, unsigned, agg::rgba8, std::uint8_t);
    void (*colorPre)(std::uint8_t*, unsigned, const agg::rgba8*, const std::uint8_t*, std::uint8_t);
};
SpanBlenders spanBlenders();

}  // namespace vellum::fast
