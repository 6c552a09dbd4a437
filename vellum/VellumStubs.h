// The drawing library's function table: everything another library in the
// same process (the companion package) may do with the drawing library's
// objects, as plain C.
//
// The drawing library provides package "vellum" with the table as the
// package's client data (Tcl_PkgProvideEx); a library built against this
// header fetches it with Tcl_PkgRequireEx and refuses a table whose name,
// version or size is not the one it was built for (vellumStubsFit). The
// caller finds objects itself, by pointer string or command name, through
// the shared type registry and ledger, and hands the table only objects the
// ledger holds as live: a drawing object under "_p_Vellum", a view under
// "_p_AggPixmap". No C++ type crosses: a table of another version is a
// table of another layout, so any change to this header raises the version.
#pragma once

#include <cstdint>
#include <cstring>

#include <tcl.h>

extern "C" {

/// The name and version every table of this layout carries.
#define VELLUM_STUBS_NAME "vellum-stubs"
#define VELLUM_STUBS_VERSION 7u

/// A drawing object (opaque): the address the ledger holds under "_p_Vellum".
struct VellumDrawing;
/// A view (opaque): the address the ledger holds under "_p_AggPixmap".
struct VellumView;

/// Pixel rows: row 0 starts at `firstRow`, row y at firstRow + y * stride
/// (stride negative when the rows lie bottom-up); `buffer` is the lowest
/// address of the memory.
struct VellumRows {
    std::uint8_t* buffer;
    std::uint8_t* firstRow;
    unsigned width, height;
    int stride;
};

struct VellumColor {
    std::uint8_t r, g, b, a;
};

/// The pixels written since the damage was last taken, inclusive bounds;
/// x1 > x2 when nothing was written.
struct VellumDamage {
    int x1, y1, x2, y2;
};

/// Told once when pixels change after the damage was taken; may not draw.
typedef void (*VellumDamageNotify)(void* ctx);

/// What reading a colour came to.
enum VellumColorRead {
    VELLUM_COLOR_OK = 0,
    VELLUM_COLOR_BAD = 1,     ///< not a colour: `why` says what is wrong
    VELLUM_COLOR_INTERP = 2,  ///< the interpreter holds its own error
};

/// Line caps and joins by the engine's numbers (Agg::CapButt ... JoinBevel).
enum { VELLUM_CAP_BUTT = 0, VELLUM_CAP_SQUARE = 1, VELLUM_CAP_ROUND = 2 };
enum { VELLUM_JOIN_MITER = 0, VELLUM_JOIN_ROUND = 2, VELLUM_JOIN_BEVEL = 3 };
/// The pipelines a drawing object may draw with: the engine's fast paths or
/// its reference (AGG's own blenders, renderers, stroker and cell sort),
/// which give the same pixels.
enum { VELLUM_PIPELINE_FAST = 0, VELLUM_PIPELINE_REFERENCE = 1 };

/// One step of a path in absolute world coordinates: a move or line to
/// (x, y), a quadratic curve with control point (x1, y1), a cubic one with
/// (x1, y1) and (x2, y2), or the close of the subpath.
enum { VELLUM_STEP_MOVE = 0, VELLUM_STEP_LINE = 1, VELLUM_STEP_QUAD = 2, VELLUM_STEP_CUBIC = 3, VELLUM_STEP_CLOSE = 4 };
struct VellumStep {
    int kind;
    double x1, y1, x2, y2, x, y;
};

/// Gradient kinds: linear along {x1 y1 x2 y2}, radial around {x y r}
/// (setGradientSpread: {x y r fx fy} with the focal point), conic around
/// {x y angle} (setGradientSpread only).
enum { VELLUM_GRADIENT_LINEAR = 1, VELLUM_GRADIENT_RADIAL = 2, VELLUM_GRADIENT_CONIC = 3 };
/// What a gradient paints beyond its ends: the end colours, the stops
/// again, or the stops back and forth.
enum { VELLUM_SPREAD_PAD = 0, VELLUM_SPREAD_REPEAT = 1, VELLUM_SPREAD_REFLECT = 2 };
/// What drawPath paints (the engine's flags).
enum { VELLUM_DRAW_FILL = 0, VELLUM_DRAW_STROKE = 1, VELLUM_DRAW_BOTH = 2 };
/// Text alignment per axis (the engine's numbers): x left, right, centre;
/// y baseline, top (of the capitals), centre.
enum { VELLUM_ALIGN_START = 0, VELLUM_ALIGN_END = 1, VELLUM_ALIGN_CENTER = 2 };

/// Why SVG path data was refused: the byte offset and what was expected
/// there ("number", "command" or "flag").
struct VellumPathError {
    unsigned offset;
    const char* expected;
};

/// The image filters of drawImage (the engine's numbers): nearest pixel,
/// then AGG's weight functions.
enum {
    VELLUM_FILTER_NEAREST = 0, VELLUM_FILTER_BILINEAR, VELLUM_FILTER_HANNING, VELLUM_FILTER_HERMITE,
    VELLUM_FILTER_QUADRIC, VELLUM_FILTER_BICUBIC, VELLUM_FILTER_CATROM, VELLUM_FILTER_SPLINE16,
    VELLUM_FILTER_SPLINE36, VELLUM_FILTER_BLACKMAN
};

/// The face a font request resolves to.
struct VellumFace {
    char family[256];  ///< the first family name its file gives (UTF-8, cut to fit)
    char file[1024];   ///< the font file ("" when cut: the path did not fit)
    unsigned index;    ///< the face's index in the file
    int bold, italic;  ///< whether it is drawn bold and italic (its own style or a synthetic one)
};

struct VellumStubs {
    const char* name;       ///< VELLUM_STUBS_NAME
    std::uint32_t version;  ///< VELLUM_STUBS_VERSION
    std::uint32_t size;     ///< sizeof(VellumStubs)

    // --- Objects: called with each object a script names, once it is found
    // live, so that it looks again at the memory it holds ---
    void (*useDrawing)(VellumDrawing* d);
    void (*useView)(VellumView* v);

    // --- Target access ---
    /// The drawing object's target; 0 when it has none (or its memory is gone).
    int (*target)(VellumDrawing* d, VellumRows* out);
    /// The view's pixels; 0 when it has none (or its memory is gone).
    int (*viewRows)(VellumView* v, VellumRows* out);

    // --- Dash pattern ---
    /// The lengths as they were set (at most `room` of them are written)
    /// and the offset; the number of lengths.
    unsigned (*dash)(VellumDrawing* d, double* lengths, unsigned room, double* offset);
    /// The most lengths a pattern holds (after an odd count is repeated).
    unsigned maxDashLengths;
    void (*setDash)(VellumDrawing* d, const double* lengths, unsigned n, double offset);

    // --- Stroke and fill style ---
    int (*lineCap)(VellumDrawing* d);
    void (*setLineCap)(VellumDrawing* d, int cap);
    int (*lineJoin)(VellumDrawing* d);
    void (*setLineJoin)(VellumDrawing* d, int join);
    int (*fillEvenOdd)(VellumDrawing* d);
    void (*setFillEvenOdd)(VellumDrawing* d, int on);

    // --- Clip path ---
    /// Clips to the current path's fill (replacing any clip path).
    void (*clipToPath)(VellumDrawing* d);
    void (*resetClip)(VellumDrawing* d);
    int (*hasClipPath)(VellumDrawing* d);

    // --- Exact colours ---
    int (*exactColors)(VellumDrawing* d);
    void (*setExactColors)(VellumDrawing* d, int on);

    // --- Pipeline ---
    /// VELLUM_PIPELINE_FAST or VELLUM_PIPELINE_REFERENCE.
    int (*pipeline)(VellumDrawing* d);
    /// Draws from now on with `pipeline`; any value but
    /// VELLUM_PIPELINE_REFERENCE is the fast one.
    void (*setPipeline)(VellumDrawing* d, int pipeline);

    // --- Damage notification ---
    void (*setDamageNotify)(VellumDrawing* d, VellumDamageNotify fn, void* ctx);
    /// The context of the notification set last (null for none).
    void* (*damageNotifyContext)(VellumDrawing* d);
    /// The damage so far, emptied.
    VellumDamage (*takeDamage)(VellumDrawing* d);

    // --- Colours as the drawing library reads and prints them ---
    /// A Tk colour, optionally followed by a comma and two hex digits of
    /// alpha; on VELLUM_COLOR_BAD, *why is the reason ("unknown color name").
    int (*readColor)(Tcl_Interp* interp, Tcl_Obj* o, VellumColor* out, const char** why);
    /// "#RRGGBB,AA".
    Tcl_Obj* (*newColorObj)(VellumColor c);
    /// Whether the interpreter reads colours without Tk's main window (the
    /// standard names and the "#" forms); `set` -1 only asks, 0 or 1 sets.
    int (*offlineColors)(Tcl_Interp* interp, int set);

    // --- Colours without Tk ---
    /// A standard colour name or "#" form, as Tk reads them on X11 (alpha
    /// left alone); 0 when it is neither.
    int (*parseColorName)(const char* text, VellumColor* out);

    // --- Drawing: paint, style, path, transformation ---
    void (*setFillColor)(VellumDrawing* d, VellumColor c);
    void (*setLineColor)(VellumDrawing* d, VellumColor c);
    /// A gradient of 256 colours on the fill (line 0) or the line side,
    /// with the geometry of its kind (see VELLUM_GRADIENT_*), captured in
    /// screen space through the transformation in force.
    void (*setGradient)(VellumDrawing* d, int line, int kind, const double* geometry, const VellumColor* colors);
    void (*setLineWidth)(VellumDrawing* d, double width);
    void (*setMasterAlpha)(VellumDrawing* d, double alpha);
    /// 0 to 23 the compositing operations, 24 plain alpha blending.
    void (*setBlendMode)(VellumDrawing* d, int mode);
    /// Replaces the current path by `n` steps.
    void (*setPath)(VellumDrawing* d, const VellumStep* steps, unsigned n);
    // The calls that paint (drawPath, clear, drawText) may run the object's
    // change-notification script, which may delete the object: check it
    // again in the ledger before the next call.
    /// Paints the current path (VELLUM_DRAW_*); the path stays.
    void (*drawPath)(VellumDrawing* d, int what);
    /// Sets every pixel (no clip), then the change notification.
    void (*clear)(VellumDrawing* d, VellumColor c);
    /// The world-to-screen matrix {sx shy shx sy tx ty}.
    void (*transformation)(VellumDrawing* d, double* m);
    void (*setTransformation)(VellumDrawing* d, const double* m);

    // --- Text ---
    /// Selects a face by name (fontconfig) at `height` world units (the em
    /// size); `outlines` draws glyph outlines through the transformation
    /// instead of pixel coverage.
    void (*setFont)(VellumDrawing* d, const char* face, double height, int bold, int italic, int outlines);
    /// The advance width of UTF-8 text in world units.
    double (*textWidth)(VellumDrawing* d, const char* text);
    /// Ascent and descent in world units; 0 without a font.
    int (*fontExtents)(VellumDrawing* d, double* ascent, double* descent);
    /// Draws UTF-8 text at (x, y) aligned per axis (VELLUM_ALIGN_*), with
    /// the fill paint.
    void (*drawText)(VellumDrawing* d, double x, double y, const char* text, int alignX, int alignY);
    /// Whether textWidth and drawText lay text out with shaping (the engine's
    /// layout layer: bidirectional text, shaping, fallback faces) or place
    /// the glyphs of the characters one after the other.
    void (*setShaping)(VellumDrawing* d, int on);
    /// Whether they do (0 for a new object); the object's text and
    /// textWidth commands follow the same setting.
    int (*shaping)(VellumDrawing* d);
    /// The selected font's {ascent descent lineGap} as its face gives them
    /// (bit 1 of the result) and the pixels {x1 y1 x2 y2} (inclusive) that
    /// the raster glyphs of UTF-8 text cover, relative to the pen at the
    /// world's origin (bit 2; none for outlines or text without ink).
    int (*textExtents)(VellumDrawing* d, const char* text, double* metrics, int* ink);

    // --- Paths: SVG path data and geometry (no drawing object needed) ---
    /// Reads SVG path data; writes at most `room` steps and returns how many
    /// there are (call again with room for all). On bad data returns -1
    /// with *err set.
    int (*parseSvgPath)(const char* data, unsigned length, VellumStep* out, unsigned room, VellumPathError* err);
    /// Bounds {x1 y1 x2 y2} of the path, or of its stroke of `width` when
    /// width > 0 (round joins and caps); 0 for a path without a vertex.
    int (*pathBounds)(const VellumStep* steps, unsigned n, double width, double* bounds);
    /// Whether (x, y) lies in the fill (strokeWidth <= 0; evenOdd chooses
    /// the rule) or within strokeWidth / 2 of the line.
    int (*pathContains)(const VellumStep* steps, unsigned n, double x, double y, int evenOdd, double strokeWidth);
    /// The length of the path's line, closing edges included.
    double (*pathLength)(const VellumStep* steps, unsigned n);

    // --- Images ---
    /// Paints premultiplied BGRA rows (which the call only reads, and which
    /// may be any memory but the target's) onto the world rectangle
    /// {x1 y1 x2 y2}, through the transformation and clip, with the fill's
    /// blending; `filter` is VELLUM_FILTER_*, and every filter but the
    /// nearest resamples where the image is shrunk. The object's own image
    /// filter settings stay as they were. May run the change notification.
    void (*drawImage)(VellumDrawing* d, const VellumRows* image, int filter, const double* box);

    // --- Faces (no drawing object needed) ---
    /// The face that setFont would select for `name` (a family or a font
    /// file); 0 when fontconfig finds none.
    int (*resolveFont)(const char* name, int bold, int italic, VellumFace* out);

    // --- Gradients with a spread, a focus, or a conic sweep ---
    /// As setGradient, the table index found per pixel: linear along
    /// {x1 y1 x2 y2}; radial around {x y r fx fy} (the circle in screen
    /// space as setGradient's; a focus on or beyond it is moved to 99/100 of
    /// the radius from the centre); conic around {x y angle} (degrees), the
    /// sweep from the angle clockwise on a y-down screen, through the
    /// transformation. `spread` is one of VELLUM_SPREAD_*; any other kind
    /// leaves the paint as it is.
    void (*setGradientSpread)(VellumDrawing* d, int line, int kind, const double* geometry, int spread,
                              const VellumColor* colors);

    // --- Bands: drawing objects of the caller's own, each writing some rows ---
    /// A drawing object that no ledger holds and no script reaches, drawing
    /// on `of`'s target (for as long as that memory lives: the caller sees to
    /// it) but writing only rows y0 ... y1 - 1, each pixel of them as a
    /// drawing on the whole target gives it. It takes `of`'s pipeline, exact
    /// colours, shaping, text flip and gamma, and a new object's other state.
    /// Null when there is no memory for it. Its calls never run a script, and
    /// any thread may make them, one thread at a time for each band.
    VellumDrawing* (*newBand)(VellumDrawing* of, int y0, int y1);
    void (*freeBand)(VellumDrawing* band);
    /// How many threads runParallel draws on (the calling one included): the
    /// worker pool's, from the CPU affinity mask.
    unsigned (*parallelThreads)(void);
    /// Runs piece(ctx, 0) ... piece(ctx, n - 1) on the worker pool and the
    /// calling thread, and returns when all are done; `piece` must not
    /// throw. While another thread uses the pool, all run on the calling one.
    void (*runParallel)(unsigned n, void (*piece)(void* ctx, unsigned i), void* ctx);
};

}  // extern "C"

/// Null when `t` is a table of the layout this header describes; else the
/// reason, for the load error of the library `who` ("vellumkit 0.0"):
///     vellumkit 0.0 needs version 7 of the function table of package
///     vellum, but the vellum loaded has version 8
/// The name, version and size lead every version's table.
inline Tcl_Obj* vellumStubsMismatch(const VellumStubs* t, const char* who) {
    if (!t || !t->name || std::strcmp(t->name, VELLUM_STUBS_NAME) != 0)
        return Tcl_ObjPrintf("%s needs version %u of the function table of package vellum, but the vellum loaded "
                             "has no function table",
                             who, VELLUM_STUBS_VERSION);
    if (t->version != VELLUM_STUBS_VERSION || t->size != sizeof(VellumStubs))
        return Tcl_ObjPrintf("%s needs version %u of the function table of package vellum, but the vellum loaded "
                             "has version %u",
                             who, VELLUM_STUBS_VERSION, unsigned(t->version));
    return nullptr;
}
