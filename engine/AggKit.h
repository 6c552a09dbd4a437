// AggKit: the drawing engine. One object holds the whole graphics state and
// draws, anti-aliased, into a 32-bit blue-green-red-alpha premultiplied buffer
// that the caller owns and attaches. The engine never allocates, copies or
// frees those pixels, and none of its operations fails: degenerate input
// draws nothing.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "agg_conv_curve.h"
#include "agg_conv_stroke.h"
#include "agg_conv_transform.h"
#include "agg_path_storage.h"
#include "agg_pixfmt_rgba.h"
#include "agg_renderer_base.h"
#include "agg_rendering_buffer.h"
#include "agg_renderer_scanline.h"
#include "agg_scanline_storage_aa.h"
#include "agg_scanline_u.h"
#include "agg_span_allocator.h"
#include "agg_trans_affine.h"

#include "agg_image_filters.h"

#include "engine/Clip.h"
#include "engine/color/Color.h"
#include "engine/CompOps.h"
#include "engine/stroke/Dash.h"
#include "engine/path/CurveCache.h"
#include "engine/raster/PixelRect.h"
#include "engine/raster/Rectilinear.h"
#include "engine/stroke/Stroke.h"
#include "engine/raster/Rasterizer.h"
#include "engine/path/VertexStore.h"
#include "engine/workers/DrawQueue.h"
#include "pixmap/AggPixmap.h"

namespace vellum {

// AggKit - Composed AGG types
// ----------------------------------------------------------------------------

using RenderingBuffer = agg::rendering_buffer;
// Every pixel format writes through ClipPixfmt (engine/Clip.h): clip path and damage.
/// Source colour arrives straight; used for BlendAlpha paths and clears.
using PixfmtPlain = ClipPixfmt<agg::pixfmt_alpha_blend_rgba<agg::blender_rgba<agg::rgba8, agg::order_bgra>, RenderingBuffer>>;
/// Source colour arrives straight, premultiplied before the operation (the
/// engine's operation table, engine/CompOps.h).
using PixfmtComp = ClipPixfmt<agg::pixfmt_custom_blend_rgba<CompOpBlender, RenderingBuffer>>;
/// Source colour arrives premultiplied; images under BlendAlpha.
using PixfmtPre = ClipPixfmt<agg::pixfmt_alpha_blend_rgba<agg::blender_rgba_pre<agg::rgba8, agg::order_bgra>, RenderingBuffer>>;
/// Source colour arrives premultiplied; images under the other modes.
using PixfmtCompPre = ClipPixfmt<agg::pixfmt_custom_blend_rgba<CompOpBlenderPre, RenderingBuffer>>;

using RendererPlain = agg::renderer_base<PixfmtPlain>;
using RendererComp = agg::renderer_base<PixfmtComp>;
using RendererPre = agg::renderer_base<PixfmtPre>;
using RendererCompPre = agg::renderer_base<PixfmtCompPre>;

using CurveConverter = agg::conv_curve<PathStore>;
/// The curves flattened once per figure, for its fill and its stroke.
using CurveCache = fast::CurveCache<CurveConverter>;
using StrokeConverter = agg::conv_stroke<CurveCache>;
using FillPipeline = agg::conv_transform<CurveCache>;
using StrokePipeline = agg::conv_transform<StrokeConverter>;

/// The rasterizer's range (pixels): every screen coordinate reaches the
/// rasterizer clamped to it, and its clip box ends there too. Its 24.8 fixed
/// point holds less than 2^23, and its clipper takes differences of two
/// coordinates, which must fit as well: hence 2^21.
constexpr double kRasterLimit = 2097152.0;  // 2^21
/// World coordinates beyond this are dropped from paths (their squares
/// would overflow), and an image's destination rectangle reaching beyond it
/// shows nothing, inside a path or as one.
constexpr double kWorldLimit = 1e150;
/// A coordinate clamped to the rasterizer's range; NaN becomes 0.
inline double clampRaster(double v) {
    if (!(v == v)) return 0.0;
    return v < -kRasterLimit ? -kRasterLimit : v > kRasterLimit ? kRasterLimit : v;
}

// Enumerations scripts pass as integers (the system's own numbering).
enum class LineCap : int { Butt = 0, Square = 1, Round = 2 };
enum class LineJoin : int { Miter = 0, Round = 2, Bevel = 3 };
enum class DrawPathFlag : int { FillOnly = 0, StrokeOnly = 1, FillAndStroke = 2, FillWithLineColor = 3 };
/// What a side paints with: its solid colour or one of the gradients.
enum class PaintKind : int { Solid = 0, Linear = 1, Radial = 2, Mapped = 3 };
/// The shape of a mapped gradient (PaintKind::Mapped, engine/MappedGradient.h).
enum class GradientForm : int { Linear = 0, Radial = 1, Conic = 2 };
/// What a mapped gradient paints beyond its ends.
enum class GradientSpread : int { Pad = 0, Repeat = 1, Reflect = 2 };
enum class Direction : int { CW = 0, CCW = 1 };
enum class ViewportOption : int {
    Anisotropic = 0, XMinYMin, XMidYMin, XMaxYMin, XMinYMid, XMidYMid, XMaxYMid, XMinYMax, XMidYMax, XMaxYMax
};
/// The glyph form of a font: coverage at device pixels or world outlines.
enum class FontCacheType : int { Raster = 0, Vector = 1 };
/// Text alignment, read per axis: 1 is right (x) or top (y), 2 centred,
/// every other value as 0, left or baseline.
enum class TextAlign : int { LeftOrBaseline = 0, RightOrTop = 1, Center = 2 };
/// 0 to 23 name compositing operations; 24 is plain alpha blending.
enum class BlendMode : int { Clear = 0, Dst = 2, SrcOver = 3, Alpha = 24 };
/// Whether a blend mode paints through a compositing view (values outside
/// 0 to 23 paint as plain alpha blending).
constexpr bool isCompositing(BlendMode m) { return int(m) >= 0 && int(m) < 24; }
/// The weight function of the image filter table; NoFilter samples the
/// nearest pixel and leaves the table alone.
enum class ImageFilter : int {
    NoFilter = 0, Bilinear, Hanning, Hermite, Quadric, Bicubic, Catrom, Spline16, Spline36, Blackman144
};
/// When painted images are resampled; other values never resample.
enum class ImageResample : int { Never = 0, Always = 1, OnZoomOut = 2 };
/// Which pipeline draws: the fast paths (span blenders, spans straight from
/// the sweep, the coverage grid, the stroker made at once, ...) or the
/// reference they equal byte for byte, AGG's own blenders, renderers,
/// stroker and cell sort.
enum class Pipeline : int { Fast = 0, Reference = 1 };

/// The clip box: four doubles, kept as they were set.
struct RectD {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

/// The six numbers of the world-to-screen matrix, in this order.
struct Transformations {
    double sx = 1, shy = 0, shx = 0, sy = 1, tx = 0, ty = 0;
};

class FontEngine;
class IndexGlyphs;
namespace layout {
struct Layout;
class Layouter;
}
namespace fast {
class GlyphRun;
}

/// Coverage scanlines as the glyph cache stores them.
using GlyphCoverage = agg::serialized_scanlines_adaptor_aa<agg::int8u>;

// AggKit - The engine
// ----------------------------------------------------------------------------

class AggKit {
public:
    AggKit();

    // --- Virtual operations, in slot order ---
    // Every pixel an image or a path paints reaches the target through one
    // of these, called through its slot, so that a derived drawing object
    // can follow each with its own step.
    /// The long form with the image rectangle (0, 0, width, height).
    virtual void blendImage(AggPixmap& img, double dstX, double dstY, unsigned alpha);
    /// Blends image columns imgX1..imgX2 and rows imgY1..imgY2 (ends
    /// included, cut to the image) unscaled at the screen point of
    /// (dstX, dstY), truncated toward zero, inside the integer clip
    /// rectangle, with coverage alpha modulo 256. Safe when the image is the
    /// target's own memory.
    virtual void blendImage(AggPixmap& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX, double dstY,
                            unsigned alpha);
    /// Paints the coverage the rasterizer holds, with the fill paint when
    /// `fill` is true, else with the line paint: through the plain view under
    /// BlendAlpha, through the compositing view under any other mode.
    virtual void render(bool fill);
    /// Paints the image inside the current path: the image rectangle
    /// (x1, y1)-(x2, y2) maps onto the parallelogram of three world points
    /// (six doubles), then through the transformation.
    virtual void renderImage(const AggPixmap& img, int x1, int y1, int x2, int y2, const double* parallelogram);

    virtual ~AggKit();
    AggKit(const AggKit&) = delete;
    AggKit& operator=(const AggKit&) = delete;

    // Target and clip box.
    void attach(std::uint8_t* buffer, unsigned width, unsigned height, int stride);
    unsigned width() const { return target_.width; }
    unsigned height() const { return target_.height; }
    /// The target as attached; not live while withdrawn (setTargetLive).
    const AggPixmap& target() const { return target_; }
    void setClipBox(double x1, double y1, double x2, double y2);
    RectD clipBox() const { return clip_; }
    void clear(Color c);
    void clearClipBox(Color c);
    /// Writes rows y0 ... y1 - 1 of the target only (all rows by default):
    /// every pixel of those rows gets what drawing on the whole target
    /// gives it, for coverage is gathered over the clip box as before and
    /// only the pixels written are cut to the rows. A clear sets those rows.
    void setRowWindow(int y0, int y1);

    /// Withdraws the target's memory from the pixel formats (when `live` is
    /// false) or gives it back; the recorded target and clip box stay. A
    /// withdrawn target draws nothing, exactly as no target.
    void setTargetLive(bool live);
    bool targetLive() const { return target_.live; }

    /// The pipeline this object draws with from now on (a path already in
    /// the rasterizer is gathered as it began); Fast when constructed.
    /// Either gives the same pixels and damage.
    void setPipeline(Pipeline p);
    Pipeline pipeline() const { return pipeline_; }

    // --- Transformations (engine/Transform.cpp) ---
    // M maps world to screen. rotate, scale, skew and translate act at the
    // world end (before M), viewport at the screen end (after M).
    /// Replaces (x, y) by M(x, y).
    void worldToScreen(double& x, double& y) const;
    /// Replaces (x, y) by M's inverse applied to it; non-finite when M is singular.
    void screenToWorld(double& x, double& y) const;
    /// The screen length of world length v: |M(v, v) - M(0, 0)| * 0.7071068.
    double worldToScreenDistance(double v) const;
    /// The world length of screen length v, as above with the inverse.
    double screenToWorldDistance(double v) const;
    /// Whether the point, mapped and truncated toward zero, lies in the
    /// integer clip rectangle (bounds included).
    bool inBox(double worldX, double worldY) const;
    void resetTransformations();
    void rotate(double degrees);
    void scale(double sx, double sy);
    /// Skew angles in radians.
    void skew(double sx, double sy);
    void translate(double x, double y);
    /// M := M * V, V mapping the world rectangle into the screen rectangle
    /// as `opt` aligns it (values outside 0..9: centred, stretched).
    void viewport(double worldX1, double worldY1, double worldX2, double worldY2, double screenX1,
                  double screenY1, double screenX2, double screenY2,
                  ViewportOption opt = ViewportOption::XMidYMid);
    Transformations transformations() const;
    void setTransformations(Transformations t);

    // --- Path construction (engine/Path.cpp) ---
    // Relative points are resolved against the last entry when it is a
    // vertex, else against the origin. Nothing here draws.
    void resetPath();
    void moveTo(double x, double y);
    void moveRel(double dx, double dy);
    void lineTo(double x, double y);
    void lineRel(double dx, double dy);
    void horLineTo(double x);
    void horLineRel(double dx);
    void verLineTo(double y);
    void verLineRel(double dy);
    /// SVG elliptical arc to (x, y); angle in degrees. Without a current
    /// point it moves there; with unusable radii it draws a straight line.
    void arcTo(double rx, double ry, double angle, bool largeArcFlag, bool sweepFlag, double x, double y);
    void arcRel(double rx, double ry, double angle, bool largeArcFlag, bool sweepFlag, double dx, double dy);
    void quadricCurveTo(double xCtrl, double yCtrl, double xTo, double yTo);
    /// Smooth: the control point reflects the previous one after a curve.
    void quadricCurveTo(double xTo, double yTo);
    void quadricCurveRel(double dxCtrl, double dyCtrl, double dxTo, double dyTo);
    void quadricCurveRel(double dxTo, double dyTo);
    void cubicCurveTo(double xCtrl1, double yCtrl1, double xCtrl2, double yCtrl2, double xTo, double yTo);
    void cubicCurveTo(double xCtrl2, double yCtrl2, double xTo, double yTo);
    void cubicCurveRel(double dxCtrl1, double dyCtrl1, double dxCtrl2, double dyCtrl2, double dxTo, double dyTo);
    void cubicCurveRel(double dxCtrl2, double dyCtrl2, double dxTo, double dyTo);
    /// A closed elliptical subpath, counter-clockwise (increasing angle)
    /// for Direction::CCW, the other way for every other value.
    void addEllipse(double cx, double cy, double rx, double ry, Direction dir);
    /// Ends the subpath with the close flag; does nothing without a vertex to close.
    void closePolygon();
    const PathStore& path() const { return path_; }

    // --- Shapes (engine/Shapes.cpp) ---
    // Each empties the path, builds its figure there and draws it: open
    // figures stroked, closed ones filled and stroked.
    void line(double x1, double y1, double x2, double y2);
    void triangle(double x1, double y1, double x2, double y2, double x3, double y3);
    void rectangle(double x1, double y1, double x2, double y2);
    void roundedRect(double x1, double y1, double x2, double y2, double r);
    void roundedRect(double x1, double y1, double x2, double y2, double rx, double ry);
    /// Bottom radii for the corners at the smaller y, top radii for the larger.
    void roundedRect(double x1, double y1, double x2, double y2, double rxBottom, double ryBottom, double rxTop,
                     double ryTop);
    void ellipse(double cx, double cy, double rx, double ry);
    /// Start and sweep in radians.
    void arc(double cx, double cy, double rx, double ry, double start, double sweep);
    /// 2 * numRays vertices alternating between radius r2 and r1; startAngle in degrees.
    void star(double cx, double cy, double r1, double r2, double startAngle, int numRays);
    void curve(double x1, double y1, double x2, double y2, double x3, double y3);
    void curve(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    /// numPoints numbers (x, y pairs; an odd last one is ignored).
    void polygon(const double* xy, unsigned numPoints);
    void polyline(const double* xy, unsigned numPoints);

    /// At most this many rays make a star: more draw no visible difference.
    static constexpr int kMaxStarRays = 4096;

    // --- Rendering and compositing (engine/Render.cpp) ---
    /// Draws the current path with the flag's paint (fill, stroke or both);
    /// a flag outside 0 to 3 draws nothing. The path stays as it is. A path
    /// whose coverage needs more memory than can be had throws OutOfMemory
    /// (engine/OutOfMemory.h) with its work dropped and the memory it took
    /// given back; what was painted before stays.
    void drawPath(DrawPathFlag flag);
    /// The same with FillAndStroke.
    void drawPath() { drawPath(DrawPathFlag::FillAndStroke); }

    void setLineWidth(double w);
    double lineWidth() const { return lineWidth_; }
    void setLineCap(LineCap c);
    LineCap lineCap() const { return lineCap_; }
    void setLineJoin(LineJoin j);
    LineJoin lineJoin() const { return lineJoin_; }
    void setFillEvenOdd(bool on);
    bool fillEvenOdd() const { return evenOdd_; }
    /// Master alpha and gamma rebuild the table from coverage to alpha.
    void setMasterAlpha(double a);
    double masterAlpha() const { return masterAlpha_; }
    void setAntiAliasGamma(double g);
    double antiAliasGamma() const { return gamma_; }
    /// Stored unchecked; values outside 0 to 23 paint as BlendAlpha.
    void setBlendMode(BlendMode m);
    BlendMode blendMode() const { return blendMode_; }

    // --- Colours and gradients (engine/Paint.cpp) ---
    /// One side's paint: the solid colour, or a gradient with its
    /// converted table and its screen-space geometry.
    struct Paint {
        explicit Paint(Color c) : color(c) {}
        Color color;
        PaintKind kind = PaintKind::Solid;
        bool gradient() const { return kind != PaintKind::Solid; }
        agg::rgba8 table[256]{};
        agg::trans_affine matrix;  ///< screen pixel to gradient space
        double d1 = 0.0, d2 = 100.0;
        /// A mapped gradient's shape and spread, and its focal point in
        /// gradient space (radial).
        GradientForm form = GradientForm::Linear;
        GradientSpread spread = GradientSpread::Pad;
        double fx = 0.0, fy = 0.0;
        /// What the table was built from, so that the same gradient set
        /// again keeps it: the colours, profile and steps (steps 0 for the
        /// three-colour table), and whether the colours were kept exact.
        struct TableSource {
            Color c1, c2, c3;
            double profile = 0.0;
            int steps = -1;
            bool exact = false;
            friend bool operator==(const TableSource&, const TableSource&) = default;
        } source;
    };
    const Paint& fillPaint() const { return fill_; }
    const Paint& linePaint() const { return line_; }

    /// Setting a colour returns that side to solid paint.
    void setFillColor(Color c);
    Color fillColor() const { return fill_.color; }
    void setLineColor(Color c);
    Color lineColor() const { return line_.color; }

    /// Two-colour gradients along (x1, y1) to (x2, y2), captured in screen
    /// space; the side's colour becomes opaque black.
    void fillLinearGradient(double x1, double y1, double x2, double y2, Color c1, Color c2, double profile = 1.0);
    void lineLinearGradient(double x1, double y1, double x2, double y2, Color c1, Color c2, double profile = 1.0);
    /// Radial gradients: a screen-space circle around the transformed centre
    /// of radius worldToScreenDistance(r). The three-number form moves the
    /// geometry only and leaves table, kind and colour as they are.
    void fillRadialGradient(double x, double y, double r, Color c1, Color c2, double profile = 1.0);
    void fillRadialGradient(double x, double y, double r, Color c1, Color c2, Color c3);
    void fillRadialGradient(double x, double y, double r);
    void lineRadialGradient(double x, double y, double r, Color c1, Color c2, double profile = 1.0);
    void lineRadialGradient(double x, double y, double r, Color c1, Color c2, Color c3);
    void lineRadialGradient(double x, double y, double r);
    /// A gradient of any 256 colours (each converted as a paint colour):
    /// kind 1 runs along geometry (x1, y1, x2, y2), kind 2 around the
    /// centre (x, y) to radius r (three numbers); other kinds leave the side
    /// as it is. The side's colour becomes opaque black.
    void fillGradientTable(PaintKind kind, const double* geometry, const Color* colors);
    void lineGradientTable(PaintKind kind, const double* geometry, const Color* colors);
    /// A gradient of any 256 colours whose index is computed per pixel:
    /// linear along (x1, y1, x2, y2) in world space; radial around the
    /// centre (x, y) to radius r with the focal point (fx, fy) (five numbers;
    /// the circle in screen space, as kind 2 above; a focus on or beyond the
    /// circle is moved to 99/100 of the radius along the line from the
    /// centre); conic around (x, y) from the angle a in degrees (three
    /// numbers), the sweep clockwise on a y-down screen, its shape following
    /// the transformation. `spread` says what lies beyond the ends.
    void fillMappedGradient(GradientForm form, GradientSpread spread, const double* geometry, const Color* colors);
    void lineMappedGradient(GradientForm form, GradientSpread spread, const double* geometry, const Color* colors);

    // --- Text (engine/Text.cpp) ---
    /// Selects a face (name or font file) at `height` world units; `angle`
    /// in degrees turns vector text. Raster glyphs take their pixel height
    /// from the transformation in force now. Never fails: a font that cannot
    /// be had leaves text drawing nothing and measuring 0.
    void font(const char* name, double height, bool bold = false, bool italic = false,
              FontCacheType ch = FontCacheType::Raster, double angle = 0.0);
    double fontHeight() const { return fontHeight_; }
    /// The selected font's ascent and descent (both positive, in world
    /// units, their sum its line height); false without a font.
    bool fontExtents(double& ascent, double& descent);
    /// The advance width of `str` (interpreter UTF-8) in world units.
    double textWidth(const char* str);
    /// Draws `str` at the anchor (x, y), aligned by -textalignx/-textaligny;
    /// `roundOff` truncates the pen start to whole units before (dx, dy) is
    /// added. Raster glyphs are painted directly with the fill paint; vector
    /// glyphs each become the current path and are drawn by drawPath.
    void text(double x, double y, const char* str, bool roundOff = false, double dx = 0.0, double dy = 0.0);
    void setTextHints(bool on) { textHints_ = on; }
    bool textHints() const { return textHints_; }
    void setTextFlip(bool on);
    bool textFlip() const;
    /// Alignments are stored unchecked.
    void setTextAlignX(TextAlign a) { textAlignX_ = a; }
    TextAlign textAlignX() const { return textAlignX_; }
    void setTextAlignY(TextAlign a) { textAlignY_ = a; }
    TextAlign textAlignY() const { return textAlignY_; }

    // --- Laid-out text (engine/LayoutText.cpp) ---
    /// Draws the glyphs of a layout (engine/layout/Layout.h), its origin at
    /// the anchor (x, y) and its lines stacked downwards from the glyphs'
    /// point of view (towards +y with the text flip on, -y without). Raster
    /// glyphs are coverage at the layout's size in pixels, at whole screen
    /// pixels from the anchor's screen point, painted with the fill paint;
    /// vector glyphs are outlines at the layout's size in world units,
    /// turned by the font's angle about the anchor, each drawn as the
    /// current path with FillAndStroke.
    void drawLayout(const layout::Layout& l, double x, double y, FontCacheType form = FontCacheType::Raster);
    /// The screen pixels the raster glyphs of drawLayout(l, x, y) would
    /// cover, clip aside: an inclusive box; false when they cover none.
    bool layoutPixels(const layout::Layout& l, double x, double y, int& x1, int& y1, int& x2, int& y2);
    /// The selected font's ascent, descent and line gap as the layout layer
    /// reads them from the face (in the font's units: pixels for raster
    /// glyphs, world units for outlines), and the screen pixels the raster
    /// glyphs of `str` would cover with the pen at the origin (ink, relative
    /// to the pen's screen position; false there when none, or outlines).
    bool textExtents(const char* str, double* metrics, int* ink, bool& inked);
    /// Whether text and textWidth lay their string out with the layout
    /// layer (bidirectional text, shaping, fallback faces, line breaks and
    /// tabs) instead of placing the glyphs of its characters one after the
    /// other; off when constructed.
    void setShaping(bool on) { shaping_ = on; }
    bool shaping() const { return shaping_; }
    /// The layouts of this object's text.
    layout::Layouter& layouter();

    // --- Images (engine/Image.cpp) ---
    /// Makes the destination rectangle the current path and paints the image
    /// rectangle into it.
    void paintImage(const AggPixmap& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX1, double dstY1,
                    double dstX2, double dstY2);
    void paintImage(const AggPixmap& img, double dstX1, double dstY1, double dstX2, double dstY2);
    /// Paints the image rectangle, mapped onto the destination rectangle,
    /// inside the current path (left as it is).
    void paintImageInPath(const AggPixmap& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX1,
                          double dstY1, double dstX2, double dstY2);
    void paintImageInPath(const AggPixmap& img, double dstX1, double dstY1, double dstX2, double dstY2);
    /// Stores the filter; 1 to 9 also recompute the weight table, every
    /// other value leaves it as it was.
    void setImageFilter(ImageFilter f);
    ImageFilter imageFilter() const { return imageFilter_; }
    const agg::image_filter_lut& imageFilterTable() const { return filterLut_; }
    void setImageResample(ImageResample r) { imageResample_ = r; }
    ImageResample imageResample() const { return imageResample_; }
    /// Stored and read back; painting does not depend on them.
    void setImageBlendMode(BlendMode m) { imageBlendMode_ = m; }
    BlendMode imageBlendMode() const { return imageBlendMode_; }
    void setImageBlendColor(Color c) { imageBlendColor_ = c; }
    Color imageBlendColor() const { return imageBlendColor_; }

    // --- Companion features: dashes, clip path, exact colours, damage ---
    /// Dash pattern of later strokes (engine/Dash.h); an unusable pattern
    /// leaves solid strokes.
    void setDash(const double* lengths, unsigned n, double offset) { dash_.set(lengths, n, offset); }
    const DashPattern& dash() const { return dash_; }
    /// Intersects the clip with the current path's area under the fill rule
    /// and the clip box (engine/Clip.cpp); later writes change pixels only
    /// inside it. `clear` is not clipped. Attaching a target resets it.
    void clipToPath();
    void resetClip();
    bool hasClipPath() const { return watch_.mask() != nullptr; }
    /// Paint colours as given (sRGB bytes) instead of linear-light values.
    void setExactColors(bool on) { exactColors_ = on; }
    bool exactColors() const { return exactColors_; }
    /// Where pixels were written, and who is told when that starts.
    PixelWatch& pixelWatch() { return watch_; }

    // --- Drawing on the worker pool (engine/DeferredDraw.cpp) ---
    /// Whether drawPath may hand small paths to the drawing queue
    /// (engine/workers/DrawQueue.h), returning before their pixels are
    /// written; off when constructed, and never on with a pool of one.
    /// The pixels come out as drawn one after the other in order. Whoever
    /// looks at them (or gives their memory back) calls settleDrawing
    /// first. A path a worker could not have the memory for is reported by
    /// the next drawPath of this object, which then draws nothing.
    void setDeferredDrawing(bool on);
    bool deferredDrawing() const { return deferring_; }
    /// Waits until every path handed to the queue so far, by any object,
    /// is in its pixels, and adds this object's share of their damage to
    /// its pixel watch. Cheap when nothing is pending.
    void settleDrawing();

protected:
    /// Asked under the drawing queue's lock just before a path is handed
    /// over: whether the target's memory is still there to be drawn into
    /// after this command returns.
    virtual bool targetHolds() { return true; }
    /// Whether a path may be handed over now: not while a step after each
    /// paint runs code of its own.
    virtual bool mayDeferDrawing() const { return true; }
    void bindPixelFormats();
    void applyClipBox();
    /// One row of clear: set to an opaque colour, else blended at full coverage.
    void clearRow(std::uint8_t* row, agg::rgba8 lc, bool opaque) const;
    /// Said by a derived object's step after a virtual operation when it ran
    /// code that may have changed any state (path, paint, target): a drawing
    /// in progress then takes its next part from the state as it is.
    void outsideCodeRan() { ++outsideRuns_; }

    // State, in the order the engine holds it.
    AggPixmap target_;  ///< the caller's memory, as a view
    Pipeline pipeline_ = Pipeline::Fast;
    bool fastPaths() const { return pipeline_ == Pipeline::Fast; }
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
    int rowsFrom_ = INT_MIN, rowsTo_ = INT_MAX;  ///< the row window, y1 exclusive
    // --- rendering state (engine/Render.cpp) ---
    Rasterizer ras_;
    agg::scanline32_u8 sl_;  // 32-bit spans: targets may be wider than 32767 pixels
    agg::span_allocator<agg::rgba8> spans_;
    agg::renderer_scanline_aa_solid<RendererPlain> solidPlain_{rbPlain_};
    agg::renderer_scanline_aa_solid<RendererComp> solidComp_{rbComp_};
    double masterAlpha_ = 1.0;
    double gamma_ = 1.0;
    BlendMode blendMode_ = BlendMode::Alpha;
    LineCap lineCap_ = LineCap::Round;
    LineJoin lineJoin_ = LineJoin::Round;
    double lineWidth_ = 1.0;
    bool evenOdd_ = false;
    RectD rasClip_;  ///< the rasterizer's clip box in the current drawPath
    unsigned rasResets_ = 0;  ///< counts the rasterizer's resets with a new clip box
    unsigned outsideRuns_ = 0;  ///< counts outsideCodeRan
    fast::PixelRect pixelRect_;  ///< a fill on whole pixels that skips the rasterizer
    fast::Rectilinear rectilinear_;  ///< any other fill along pixel boundaries, likewise
    // Geometry the converters cannot take as it is (coordinates that are not
    // finite or far outside the rasterizer's range) is drawn from this
    // sanitized copy of the path: curves as their control polygons.
    agg::path_storage safePath_;
    agg::conv_stroke<agg::path_storage> safeStroke_{safePath_};
    agg::conv_transform<agg::path_storage> safeFill_{safePath_, mtx_};
    agg::conv_transform<agg::conv_stroke<agg::path_storage>> safeStrokeEnd_{safeStroke_, mtx_};
    bool buildSafePath();
    /// Resets the rasterizer with its clip box bounded to the target; false
    /// when no pixel can change (no target, a withdrawn one, an empty box).
    bool startCoverage();
    void addFill(bool safe);
    bool fillOnWholePixels(bool safe);
    void addStroke(bool safe);
    void drawPathSteps(DrawPathFlag flag);
    /// After an allocation failed in drawPath: drops the work of the path
    /// and gives back the memory it took.
    void dropPathWork() noexcept;
    void applyCoverageTable();
    // --- paint state (engine/Paint.cpp) ---
    Paint fill_{Color{255, 255, 255, 255}};
    Paint line_{Color{0, 0, 0, 255}};
    void linearGeometry(Paint& p, double x1, double y1, double x2, double y2);
    void radialGeometry(Paint& p, double x, double y, double r);
    void setLinearGradient(Paint& p, int steps, double x1, double y1, double x2, double y2, Color c1, Color c2,
                           double profile);
    void setRadialGradient(Paint& p, int steps, double x, double y, double r, Color c1, Color c2, double profile);
    void setRadialGradient(Paint& p, double x, double y, double r, Color c1, Color c2, Color c3);
    void setGradientTable(Paint& p, PaintKind kind, const double* geometry, const Color* colors);
    void setMappedGradient(Paint& p, GradientForm form, GradientSpread spread, const double* geometry,
                           const Color* colors);
    // --- image state (engine/Image.cpp) ---
    ImageFilter imageFilter_ = ImageFilter::Bilinear;
    ImageResample imageResample_ = ImageResample::Never;
    agg::image_filter_lut filterLut_;  // computed for Bilinear at construction
    BlendMode imageBlendMode_ = BlendMode::Dst;
    Color imageBlendColor_{0, 0, 0, 255};
    template <class SpanGenerator>
    void paintSpans(SpanGenerator& gen);
    // --- geometry state ---
    PathStore path_;                     // the current path, world coordinates
    agg::trans_affine mtx_;              // world to screen
    CurveConverter curve_{path_};
    CurveCache curves_{curve_};
    StrokeConverter stroke_{curves_};
    FillPipeline fillPipeline_{curves_, mtx_};
    StrokePipeline strokePipeline_{stroke_, mtx_};
    /// The fast paths' stroker: conv_stroke's vertices, made at once.
    fast::Stroke<CurveCache> fastStroke_{curves_};
    agg::conv_transform<fast::Stroke<CurveCache>> fastStrokePipeline_{fastStroke_, mtx_};
    /// Sets the curve and stroke approximation scales from M.
    void updateApproximationScales();
    // --- text state (engine/Text.cpp) ---
    double textAngle_ = 0.0;  // radians
    TextAlign textAlignX_ = TextAlign::LeftOrBaseline;
    TextAlign textAlignY_ = TextAlign::LeftOrBaseline;
    bool textHints_ = true;
    double fontHeight_ = 0.0;
    FontCacheType fontCacheKind_ = FontCacheType::Raster;
    std::unique_ptr<FontEngine> fonts_;  // the glyph engine and its cache
    std::vector<std::uint32_t> codes_;   // the string being measured or drawn
    /// Paints glyph coverage with the fill paint through the blend mode and
    /// clip box; not a render step (no change notification, no master alpha).
    void paintCoverage(GlyphCoverage& coverage, GlyphCoverage::embedded_scanline& sl);
    /// The glyph run to gather coverage glyphs in, when the fill paint and
    /// the blend mode let the run paint them (else null); and its painting,
    /// which empties it.
    fast::GlyphRun* glyphRunPaint();
    void paintGlyphRun(fast::GlyphRun& run);
    std::unique_ptr<fast::GlyphRun> glyphRun_;
    std::vector<std::uint32_t> textCodes_;  // the string being drawn
    bool drawingText_ = false;
    double advanceWidth(const std::vector<std::uint32_t>& codes);
    std::unique_ptr<IndexGlyphs> indexGlyphs_;  // glyphs by index, made at the first layout drawn
    IndexGlyphs& indexGlyphs();
    /// Vector glyphs from the pen (x, y), turned about the anchor (ax, ay).
    void vectorLayout(const layout::Layout& l, double x, double y, double ax, double ay);
    bool shaping_ = false;
    std::unique_ptr<layout::Layouter> layouter_;  // made at the first text laid out
    // The font as the last `font` asked for it, for laying text out.
    std::string fontName_;
    bool fontBold_ = false, fontItalic_ = false;
    double fontGlyphHeight_ = 0.0;  // pixels (raster) or world units (vector)
    double shapedWidth(const char* str);
    void shapedText(double x, double y, const char* str, bool roundOff, double dx, double dy);
    void rasterText(const std::vector<std::uint32_t>& codes, double sx, double sy);
    void vectorText(const std::vector<std::uint32_t>& codes, double x, double y, double sx, double sy);
    /// Whether an outline glyph with box b (glyph units, scaled by s) at
    /// the pen (px, py), turned by `turn`, can paint inside the clip box:
    /// its box through the transformation, widened by the stroke (miters
    /// up to twice the width out) and the anti-aliased edge. Reads the line
    /// state each time, as a notification may change it between glyphs.
    bool outlineGlyphReaches(const agg::rect_i& b, double px, double py, double s,
                             const agg::trans_affine& turn) const;
    // --- companion state (engine/Clip.cpp, engine/Dash.cpp) ---
    PixelWatch watch_;
    // --- deferred drawing (engine/DeferredDraw.cpp) ---
    friend struct DeferredPath;
    friend class WorkerKit;
    bool deferring_ = false;
    bool inWorker_ = false;  ///< a worker's own engine: never settles or defers
    /// Damage of finished deferred paths not yet in watch_, and whether an
    /// allocation failed in one; both guarded by the drawing queue's lock.
    Damage deferredDamage_;
    std::atomic<bool> deferredPending_{false};
    std::atomic<bool> deferredFailed_{false};
    /// Hands the path to the drawing queue when it is small and plain
    /// enough; false when the caller is to draw it itself.
    bool deferPath(DrawPathFlag flag);
    /// The same for a string's glyphs (their bitmaps copied).
    bool deferGlyphs(const fast::GlyphRun& run);
    /// Whether anything drawn now may be handed over: the object and the
    /// target allow it, and no watcher needs its pixels at once.
    bool mayHandOver() const;
    /// The pixels the path may write with `flag`; false when they cannot be
    /// bounded cheaply (many vertices, far or non-finite coordinates).
    bool pathFootprint(DrawPathFlag flag, fast::Footprint& f) const;
    DashPattern dash_;
    DashStroke dashStroke_{curve_, safePath_, mtx_};
    Reach reach_;  ///< the clip box of the stroke being gathered
    bool exactColors_ = false;
    void watchPixelFormats();
    agg::rgba8 paintColor(Color c) const { return toPaint(c, exactColors_); }
};

}  // namespace vellum
