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
#define VELLUM_STUBS_VERSION 3u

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

    // --- Text layout ---
    /// Whether the object's text and textWidth lay their string out
    /// (bidirectional text, shaping, fallback faces, line breaks and tabs)
    /// rather than place its characters' glyphs one after the other; 0 for
    /// a new object.
    int (*shaping)(VellumDrawing* d);
    void (*setShaping)(VellumDrawing* d, int on);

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
};

}  // extern "C"

/// Null when `t` is a table of the layout this header describes; else the
/// reason, for the load error of the library `who` ("vellumkit 0.0"):
///     vellumkit 0.0 needs version 3 of the function table of package
///     vellum, but the vellum loaded has version 4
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
