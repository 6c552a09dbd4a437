// AggKit: the drawing engine. One object holds the whole graphics state and
// draws, anti-aliased, into a 32-bit blue-green-red-alpha premultiplied buffer
// that the caller owns and attaches. The engine never allocates, copies or
// frees those pixels, and none of its operations fails: degenerate input
// draws nothing.
#pragma once

#include <cstdint>

#include "agg_conv_curve.h"
#include "agg_conv_stroke.h"
#include "agg_conv_transform.h"
#include "agg_path_storage.h"
#include "agg_pixfmt_rgba.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_rendering_buffer.h"
#include "agg_trans_affine.h"

#include "engine/Color.h"

namespace vellum {

// AggKit - Composed AGG types
// ----------------------------------------------------------------------------

using RenderingBuffer = agg::rendering_buffer;
/// Source colour arrives straight; used for BlendAlpha paths and clears.
using PixfmtPlain = agg::pixfmt_alpha_blend_rgba<agg::blender_rgba<agg::rgba8, agg::order_bgra>, RenderingBuffer>;
/// Source colour arrives straight, premultiplied before the operation.
using PixfmtComp = agg::pixfmt_custom_blend_rgba<agg::comp_op_adaptor_rgba<agg::rgba8, agg::order_bgra>, RenderingBuffer>;
/// Source colour arrives premultiplied; images under BlendAlpha.
using PixfmtPre = agg::pixfmt_alpha_blend_rgba<agg::blender_rgba_pre<agg::rgba8, agg::order_bgra>, RenderingBuffer>;
/// Source colour arrives premultiplied; images under the other modes.
using PixfmtCompPre = agg::pixfmt_custom_blend_rgba<agg::comp_op_adaptor_rgba_pre<agg::rgba8, agg::order_bgra>, RenderingBuffer>;

using RendererPlain = agg::renderer_base<PixfmtPlain>;
using RendererComp = agg::renderer_base<PixfmtComp>;
using RendererPre = agg::renderer_base<PixfmtPre>;
using RendererCompPre = agg::renderer_base<PixfmtCompPre>;

using Rasterizer = agg::rasterizer_scanline_aa<>;
using CurveConverter = agg::conv_curve<agg::path_storage>;
using StrokeConverter = agg::conv_stroke<CurveConverter>;
using FillPipeline = agg::conv_transform<CurveConverter>;
using StrokePipeline = agg::conv_transform<StrokeConverter>;

// Enumerations scripts pass as integers (the system's own numbering).
enum class LineCap : int { Butt = 0, Square = 1, Round = 2 };
enum class LineJoin : int { Miter = 0, Round = 2, Bevel = 3 };
enum class DrawPathFlag : int { FillOnly = 0, StrokeOnly = 1, FillAndStroke = 2, FillWithLineColor = 3 };
enum class Direction : int { CW = 0, CCW = 1 };
enum class ViewportOption : int {
    Anisotropic = 0, XMinYMin, XMidYMin, XMaxYMin, XMinYMid, XMidYMid, XMaxYMid, XMinYMax, XMidYMax, XMaxYMax
};
/// 0 to 23 name compositing operations; 24 is plain alpha blending.
enum class BlendMode : int { Clear = 0, SrcOver = 3, Alpha = 24 };

/// The clip box: four doubles, kept as they were set.
struct RectD {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

/// The six numbers of the world-to-screen matrix, in this order.
struct Transformations {
    double sx = 1, shy = 0, shx = 0, sy = 1, tx = 0, ty = 0;
};

/// The five values that describe a target (and a Pixmap view).
struct Target {
    std::uint8_t* buffer = nullptr;  ///< start of the caller's memory
    std::uint8_t* firstRow = nullptr;  ///< start of row 0
    unsigned width = 0;
    unsigned height = 0;
    int stride = 0;  ///< negative when the rows lie bottom-up in memory
};

// AggKit - The engine
// ----------------------------------------------------------------------------

class AggKit {
public:
    AggKit();
    virtual ~AggKit();
    AggKit(const AggKit&) = delete;
    AggKit& operator=(const AggKit&) = delete;

    // Target and clip box.
    void attach(std::uint8_t* buffer, unsigned width, unsigned height, int stride);
    unsigned width() const { return target_.width; }
    unsigned height() const { return target_.height; }
    const Target& target() const { return target_; }
    void setClipBox(double x1, double y1, double x2, double y2);
    RectD clipBox() const { return clip_; }
    void clear(Color c);
    void clearClipBox(Color c);

    /// Withdraws the target's memory from the pixel formats (when `live` is
    /// false) or gives it back; the recorded target and clip box stay. A
    /// withdrawn target draws nothing, exactly as no target.
    void setTargetLive(bool live);
    bool targetLive() const { return live_; }

    // --- Transformations (engine/Transform.cpp) ---

    // --- Path construction (engine/Path.cpp) ---

    // --- Shapes (engine/Shapes.cpp) ---

    // --- Rendering and compositing (engine/Render.cpp) ---
    /// Draws the current path with the flag's paint (fill, stroke or both).
    void drawPath(DrawPathFlag flag);

    // --- Colours and gradients (engine/Paint.cpp) ---

protected:
    void bindPixelFormats();
    void applyClipBox();

    // State, in the order the engine holds it.
    Target target_;
    bool live_ = true;
    RenderingBuffer rbuf_;
    PixfmtPlain pixPlain_{rbuf_};
    PixfmtComp pixComp_{rbuf_, 3};
    PixfmtPre pixPre_{rbuf_};
    PixfmtCompPre pixCompPre_{rbuf_, 3};
    RendererPlain rbPlain_{pixPlain_};
    RendererComp rbComp_{pixComp_};
    RendererPre rbPre_{pixPre_};
    RendererCompPre rbCompPre_{pixCompPre_};
    RectD clip_;
    // --- rendering state (engine/Render.cpp) ---
    Rasterizer ras_;
    // --- paint state (engine/Paint.cpp) ---
    // --- geometry state ---
    agg::path_storage path_;             // the current path, world coordinates
    agg::trans_affine mtx_;              // world to screen
    CurveConverter curve_{path_};
    StrokeConverter stroke_{curve_};
    FillPipeline fillPipeline_{curve_, mtx_};
    StrokePipeline strokePipeline_{stroke_, mtx_};
};

}  // namespace vellum
