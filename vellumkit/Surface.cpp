// The companion package - drawing surfaces
//
// A surface owns a block of premultiplied BGRA pixels (entered in the ledger
// as borrowed memory that only the surface can give back, so that
// lumo::free_buffer refuses it) and a drawing object attached to it with
// exact colours. Each drawing command reads all its options first, then sets
// the drawing object's state it needs and draws: a command that fails has
// changed nothing. The transformation and the clip are the surface's state,
// kept with `save` and `restore`.
//
// While no script holds the drawing object (`agg` gives it out), its
// drawing is batched (vellumkit/Batch.h) when the worker pool has more than
// one thread, or -bands says how many bands: the pixel work of the
// commands waits, in order, until something reads or shows the pixels
// (get, pixels, pixels set, blur, read, write, photo, an image source, the
// image type, configure of the size or file, agg, destroy) or the batch
// grows too large, and bands of rows then render it at once. Errors are
// given by the commands as before; an error of the pixel work itself (no
// memory for a path) is given by the command that synchronises.
#include "vellumkit/Surface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "binding/FreshMemory.h"
#include "binding/ObjectCommands.h"
#include "binding/PointerString.h"
#include "tk/TkStubs.h"
#include "vellumkit/Batch.h"
#include "vellumkit/Blur.h"
#include "vellumkit/CanvasOptions.h"
#include "vellumkit/Jpeg.h"
#include "vellumkit/Png.h"
#include "vellumkit/Shadow.h"
#include "vellumkit/Webp.h"
#include "vellumkit/SurfaceWatch.h"

#include <tk.h>
// X11's None, as tk.h brings it in, would stand for Paint::None.
#undef None

namespace kit {

namespace {

constexpr double kPi = 3.141592653589793;
/// Sides up to 65535 pixels, at most 2^28 pixels (1 GiB) in all.
constexpr Tcl_WideInt kMaxSide = 65535;
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;

using Steps = std::vector<VellumStep>;

/// A matrix {sx shy shx sy tx ty}: x' = sx x + shx y + tx, y' = shy x + sy y + ty.
struct Matrix {
    double m[6] = {1, 0, 0, 1, 0, 0};
};

/// a after b: (a * b)(p) = a(b(p)).
Matrix multiply(const Matrix& a, const Matrix& b) {
    const double* p = a.m;
    const double* q = b.m;
    Matrix r;
    r.m[0] = p[0] * q[0] + p[2] * q[1];
    r.m[1] = p[1] * q[0] + p[3] * q[1];
    r.m[2] = p[0] * q[2] + p[2] * q[3];
    r.m[3] = p[1] * q[2] + p[3] * q[3];
    r.m[4] = p[0] * q[4] + p[2] * q[5] + p[4];
    r.m[5] = p[1] * q[4] + p[3] * q[5] + p[5];
    return r;
}

struct Clip {
    Matrix matrix;
    Steps steps;
    bool evenOdd = false;
};

struct State {
    Matrix matrix;
    std::vector<Clip> clips;
};

}  // namespace

struct Surface {
    Tcl_Interp* interp = nullptr;
    Tcl_Command command = nullptr;
    Tcl_Obj* agg = nullptr;               ///< the drawing object's command name
    VellumDrawing* object = nullptr;      ///< checked against the ledger on each use
    std::uint8_t* pixels = nullptr;
    std::uint64_t bytes = 0;
    int width = 0, height = 0;
    Tcl_Obj* background = nullptr;        ///< as given ("" transparent)
    VellumColor ground{0, 0, 0, 0};
    Tcl_Obj* file = nullptr;
    State state;
    std::vector<State> saved;
    bool deleted = false;
    /// Who is told of changes (the image type's images that show it).
    struct Watch {
        SurfaceWatcher fn;
        void* ctx;
    };
    std::vector<Watch> watchers;
    bool idle = false;           ///< a flush of changes is due
    /// The stroke and blend state last set on the drawing object, to set
    /// only what changes; kept only while no script holds the object (once
    /// `agg` has given it out, anything may change it, and all is set on
    /// every drawing).
    struct Applied {
        bool valid = false;
        double width = 0, alpha = 0, dashOffset = 0;
        int cap = -1, join = -1, blend = -1;
        bool evenOdd = false;
        std::vector<double> dash;
    } applied;
    bool givenOut = false;
    int cx1 = 1, cy1 = 1, cx2 = 0, cy2 = 0;  ///< changed box besides the drawing object's damage
    int bands = 0;  ///< -bands: 0 one per worker thread, 1 none (each command drawn at once)
    Batch batch;
    unsigned drawsSinceRead = 0;  ///< drawing commands since the pixels were last read
};

namespace {

// Surface - pixels and the drawing object
// ----------------------------------------------------------------------------

int stillOurs(void* ctx, std::uintptr_t base, std::uint64_t size) {
    auto* s = static_cast<Surface*>(ctx);
    return reinterpret_cast<std::uintptr_t>(s->pixels) == base && size <= s->bytes;
}

/// The drawing object when it is still the surface's; else the error
///     the drawing object of surface "s" is gone
VellumDrawing* liveObject(Surface* s, bool report = true) {
    if (s->object && frame::ledgerLive(s->object, drawingType())) {
        api().useDrawing(s->object);
        return s->object;
    }
    if (report)
        fail(s->interp,
             Tcl_ObjPrintf("the drawing object of surface \"%s\" is gone",
                           Tcl_GetCommandName(s->interp, s->command)),
             {"SURFACE", "OBJECT"});
    return nullptr;
}

/// Tells the watchers what changed since the last flush.
void synchronize(Surface* s);

void flushChanges(ClientData cd) {
    auto* s = static_cast<Surface*>(cd);
    // Shown: what is batched is rendered first (its error waits for the
    // next command that synchronises).
    synchronize(s);
    s->idle = false;
    int x1 = s->cx1, y1 = s->cy1, x2 = s->cx2, y2 = s->cy2;
    s->cx1 = s->cy1 = 1;
    s->cx2 = s->cy2 = 0;
    if (VellumDrawing* o = liveObject(s, false)) {
        VellumDamage d = api().takeDamage(o);
        if (d.x1 <= d.x2) {
            if (x1 > x2) x1 = d.x1, y1 = d.y1, x2 = d.x2, y2 = d.y2;
            else x1 = std::min(x1, d.x1), y1 = std::min(y1, d.y1), x2 = std::max(x2, d.x2), y2 = std::max(y2, d.y2);
        }
    }
    if (!boxWithin(x1, y1, x2, y2, s->width, s->height)) return;
    // A watcher may unwatch (or destroy the surface): go over a copy.
    std::vector<Surface::Watch> ws = s->watchers;
    Tcl_Preserve(s);
    for (const Surface::Watch& w : ws) {
        bool still = false;
        for (const Surface::Watch& v : s->watchers) still = still || v.ctx == w.ctx;
        if (still) w.fn(w.ctx, x1, y1, x2, y2, s->width, s->height, false);
    }
    Tcl_Release(s);
}

void scheduleFlush(Surface* s) {
    if (s->idle || s->watchers.empty() || s->deleted) return;
    s->idle = true;
    Tcl_DoWhenIdle(&flushChanges, s);
}

/// The drawing object changed pixels (it may not draw now).
void onDamage(void* ctx) { scheduleFlush(static_cast<Surface*>(ctx)); }

/// Pixels changed outside the drawing object: a box, inclusive.
void changed(Surface* s, int x1, int y1, int x2, int y2) {
    if (s->cx1 > s->cx2) s->cx1 = x1, s->cy1 = y1, s->cx2 = x2, s->cy2 = y2;
    else
        s->cx1 = std::min(s->cx1, x1), s->cy1 = std::min(s->cy1, y1), s->cx2 = std::max(s->cx2, x2),
        s->cy2 = std::max(s->cy2, y2);
    scheduleFlush(s);
}
void changedAll(Surface* s) { changed(s, 0, 0, s->width - 1, s->height - 1); }

// Surface - batched drawing
// ----------------------------------------------------------------------------

/// Renders what is batched; its pixels count as changed.
void synchronize(Surface* s) {
    s->drawsSinceRead = 0;
    if (!s->batch.isOpen() || !s->batch.pending()) return;
    s->batch.render(false, liveObject(s, false) != nullptr);
    VellumDamage d = s->batch.takeDamage();
    if (d.x1 <= d.x2 && d.y1 <= d.y2) changed(s, d.x1, d.y1, d.x2, d.y2);
}

/// As synchronize, then throws the error the pixel work met, as the
/// drawing would have thrown it (the frame reports it: "not enough memory
/// to draw the path").
void synchronizeOrThrow(Surface* s) {
    synchronize(s);
    if (std::exception_ptr e = s->batch.takeError()) std::rethrow_exception(e);
}

/// Renders what is batched and draws each command at once from now on,
/// until a command opens a batch again.
void closeBatch(Surface* s) {
    synchronize(s);
    s->batch.close(s->batch.isOpen() && liveObject(s, false) != nullptr);
}

void applyClips(Surface* s, VellumDrawing* o);

/// Surfaces of fewer pixels draw each command at once unless -bands says
/// otherwise: their bands would cost more than they gain.
constexpr std::uint64_t kBatchedPixels = 1u << 16;
/// With -bands 0, a batch opens once this many drawing commands came
/// without a read of the pixels: a command and a read in turn draw at once.
constexpr unsigned kBatchedDraws = 32;

/// Whether the method of `word` draws pixels: those open a batch (the
/// others run on the drawing object as they are, or read).
bool drawsPixels(const char* word) {
    static const char* const words[] = {"arc", "clear", "image", "line", "oval", "path", "polygon", "rectangle", "text"};
    for (const char* w : words)
        if (std::strcmp(w, word) == 0) return true;
    return false;
}

/// Opens a batch for the commands to come, when the surface may batch: no
/// script holds its drawing object, it has pixels, and there are bands.
/// The band objects start anew, so all state is set again.
void openBatch(Surface* s) {
    if (s->batch.isOpen() || s->givenOut || s->deleted || s->bands == 1 || s->width == 0 || s->height == 0) return;
    // One band per worker thread, for surfaces large enough to gain, once
    // enough drawing comes between reads.
    if (!s->bands && (std::uint64_t(s->width) * std::uint64_t(s->height) < kBatchedPixels ||
                      s->drawsSinceRead < kBatchedDraws))
        return;
    unsigned n = s->bands ? unsigned(s->bands) : api().parallelThreads();
    if (n < 2) return;
    VellumDrawing* o = liveObject(s, false);
    VellumRows rows;
    if (!o || !api().target(o, &rows)) return;
    if (!s->batch.open(o, n, s->height, &onDamage, s)) return;  // no memory for bands: drawn at once
    s->applied.valid = false;
    api().setTransformation(o, s->state.matrix.m);
    applyClips(s, o);
}

void fillPixels(std::uint8_t* p, std::size_t count, VellumColor c) {
    // Premultiplied BGRA.
    auto pre = [&](std::uint8_t v) { return std::uint8_t((v * c.a + 127) / 255); };
    std::uint8_t px[4] = {pre(c.b), pre(c.g), pre(c.r), c.a};
    for (std::size_t i = 0; i < count; ++i) std::memcpy(p + 4 * i, px, 4);
}

/// Replays the clips of the current state on the drawing object.
void applyClips(Surface* s, VellumDrawing* o) {
    const VellumStubs& t = api();
    t.resetClip(o);
    if (s->state.clips.empty()) return;
    double m[6];
    t.transformation(o, m);
    int rule = t.fillEvenOdd(o);
    for (const Clip& c : s->state.clips) {
        t.setTransformation(o, c.matrix.m);
        t.setFillEvenOdd(o, c.evenOdd);
        t.setPath(o, c.steps.data(), unsigned(c.steps.size()));
        t.clipToPath(o);
    }
    t.setFillEvenOdd(o, rule);
    t.setTransformation(o, m);
}

/// Takes `nb` (w x h, from freshAllocate: a buffer string kept from earlier
/// pixels never names it) as the surface's pixels and attaches the drawing
/// object to them; the old pixels are given back.
int adopt(Surface* s, std::uint8_t* nb, int w, int h) {
    // The bands draw on the old pixels.
    closeBatch(s);
    std::uint64_t bytes = 4ull * unsigned(w) * unsigned(h);
    std::uint8_t* old = s->pixels;
    if (old) frame::ledgerLeave(old, frame::bufferType(), frame::LedgerBorrowed);
    s->pixels = nb;
    s->bytes = bytes ? bytes : 1;  // as entered: a surface without pixels still has its block
    s->width = w;
    s->height = h;
    frame::ledgerEnter(nb, s->bytes, frame::bufferType(), frame::LedgerBorrowed, &stillOurs, s);
    frame::freshRelease(old);
    s->applied.valid = false;  // attached anew: set everything on the next drawing
    if (!liveObject(s, false)) return TCL_OK;
    int code = attachRows(s->interp, s->agg, nb, w, h);
    if (VellumDrawing* o = liveObject(s, false)) {
        api().setTransformation(o, s->state.matrix.m);
        applyClips(s, o);
    }
    changedAll(s);
    if (code != TCL_OK)
        return fail(s->interp, "cannot attach the surface's drawing object to its pixels", {"SURFACE", "OBJECT"});
    return TCL_OK;
}

/// New pixels of w x h: the old ones where they overlap, the background
/// elsewhere.
int resize(Surface* s, int w, int h) {
    closeBatch(s);  // the old pixels are copied whole
    std::uint64_t n = std::uint64_t(unsigned(w)) * unsigned(h);
    auto* nb = static_cast<std::uint8_t*>(frame::freshAllocate(n ? 4 * n : 4));
    if (!nb) return fail(s->interp, "not enough memory for the surface", {"SURFACE", "NOMEMORY"});
    fillPixels(nb, std::size_t(n), s->ground);
    if (s->pixels) {
        int cw = std::min(w, s->width), ch = std::min(h, s->height);
        for (int y = 0; y < ch; ++y)
            std::memcpy(nb + 4 * std::size_t(y) * w, s->pixels + 4 * std::size_t(y) * s->width, 4 * std::size_t(cw));
    }
    return adopt(s, nb, w, h);
}

// Surface - files
// ----------------------------------------------------------------------------

/// The file formats by name; the codecs each has.
enum class Format { Png, Jpeg, Webp };
const char* const kFormats[] = {"png", "jpeg", "webp", nullptr};

/// The format a file name's extension names (png when none fits).
Format formatOf(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (!dot) return Format::Png;
    std::string ext(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "jpg" || ext == "jpeg") return Format::Jpeg;
    if (ext == "webp") return Format::Webp;
    return Format::Png;
}

const char* nativePath(Tcl_Interp* interp, Tcl_Obj* file) {
    const char* p = static_cast<const char*>(Tcl_FSGetNativePath(file));
    if (!p) fail(interp, Tcl_ObjPrintf("bad file name \"%s\"", Tcl_GetString(file)), {"FILE", "OPEN"});
    return p;
}

/// A picture read: pixels from freshAllocate (premultiplied BGRA) and size.
struct Picture {
    std::uint8_t* pixels = nullptr;
    unsigned width = 0, height = 0;
};

/// Reads a PNG, JPEG or WebP file (by its extension) into new pixels.
bool readPicture(Tcl_Interp* interp, Tcl_Obj* file, Picture& out) {
    const char* path = nativePath(interp, file);
    if (!path) return false;
    PixelMemory memory{frame::memory().allocate, frame::memory().release};
    auto failed = [&](const char* format, const char* word, const std::string& m) {
        fail(interp, Tcl_ObjPrintf("cannot read \"%s\": %s", Tcl_GetString(file), m.c_str()), {format, word});
        return false;
    };
    switch (formatOf(path)) {
        case Format::Png: {
            PngPicture p = readPng(path, kMaxPixels, memory);
            if (p.error != PngError::None) return failed("PNG", pngErrorWord(p.error), p.message);
            out = {p.pixels, p.width, p.height};
            return true;
        }
        case Format::Jpeg: {
            JpegPicture p = readJpeg(path, kMaxPixels, memory);
            if (p.error != JpegError::None) return failed("JPEG", jpegErrorWord(p.error), p.message);
            out = {p.pixels, p.width, p.height};
            return true;
        }
        case Format::Webp: {
            WebpPicture p = readWebp(path, kMaxPixels, memory);
            if (p.error != WebpError::None) return failed("WEBP", webpErrorWord(p.error), p.message);
            out = {p.pixels, p.width, p.height};
            return true;
        }
    }
    return false;
}

// Surface - options of configure and cget
// ----------------------------------------------------------------------------

enum SurfaceOption { SBackground, SBands, SFile, SHeight, SWidth, SOptionCount };
const char* const kSurfaceOptions[] = {"-background", "-bands", "-file", "-height", "-width", nullptr};
/// The most bands a surface renders in.
constexpr Tcl_WideInt kMaxBands = 64;
const char* const kSurfaceDb[][3] = {{"background", "Background", ""},
                                     {"bands", "Bands", "0"},
                                     {"file", "File", ""},
                                     {"height", "Height", "0"},
                                     {"width", "Width", "0"}};

Tcl_Obj* optionValue(Surface* s, int k) {
    switch (k) {
        case SBackground: return s->background;
        case SBands: return Tcl_NewIntObj(s->bands);
        case SFile: return s->file;
        case SHeight: return Tcl_NewIntObj(s->height);
        case SWidth: return Tcl_NewIntObj(s->width);
    }
    return Tcl_NewObj();
}

Tcl_Obj* optionRecord(Surface* s, int k) {
    Tcl_Obj* r[5] = {Tcl_NewStringObj(kSurfaceOptions[k], -1), Tcl_NewStringObj(kSurfaceDb[k][0], -1),
                     Tcl_NewStringObj(kSurfaceDb[k][1], -1), Tcl_NewStringObj(kSurfaceDb[k][2], -1),
                     optionValue(s, k)};
    return Tcl_NewListObj(5, r);
}

/// Applies `option value ...` pairs: all are read first; a failure changes nothing.
int configureSurface(Surface* s, int objc, Tcl_Obj* const objv[], bool creating) {
    Tcl_Interp* interp = s->interp;
    Tcl_Obj* values[SOptionCount] = {};
    for (int i = 0; i < objc; i += 2) {
        int k;
        if (Tcl_GetIndexFromObjStruct(interp, objv[i], kSurfaceOptions, sizeof(char*), "option", TCL_EXACT, &k) !=
            TCL_OK)
            return recode(interp, {"OPTION"});
        if (i + 1 >= objc)
            return fail(interp, Tcl_ObjPrintf("value for \"%s\" missing", Tcl_GetString(objv[i])), {"OPTION"});
        values[k] = objv[i + 1];
    }
    Tcl_WideInt w = s->width, h = s->height;
    if (values[SWidth] && !intArg(interp, values[SWidth], 0, kMaxSide, w)) return TCL_ERROR;
    if (values[SHeight] && !intArg(interp, values[SHeight], 0, kMaxSide, h)) return TCL_ERROR;
    Tcl_WideInt bands = s->bands;
    if (values[SBands] && !intArg(interp, values[SBands], 0, kMaxBands, bands)) return TCL_ERROR;
    VellumColor ground = s->ground;
    if (values[SBackground]) {
        int len;
        Tcl_GetStringFromObj(values[SBackground], &len);
        if (len == 0) ground = {0, 0, 0, 0};
        else if (!readColour(interp, values[SBackground], ground)) return TCL_ERROR;
    }
    Picture pic;
    bool fromFile = false;
    if (values[SFile] && Tcl_GetCharLength(values[SFile]) > 0) {
        if (!readPicture(interp, values[SFile], pic)) return TCL_ERROR;
        fromFile = true;
    }
    if (fromFile) {
        if (!values[SWidth]) w = pic.width;
        if (!values[SHeight]) h = pic.height;
        if (w > kMaxSide || h > kMaxSide) {
            frame::freshRelease(pic.pixels);
            return fail(interp, Tcl_ObjPrintf("a surface of %lld x %lld pixels is too large", (long long)w, (long long)h),
                        {"SURFACE", "TOOLARGE"});
        }
    }
    if (std::uint64_t(w) * std::uint64_t(h) > kMaxPixels) {
        frame::freshRelease(pic.pixels);
        return fail(interp, Tcl_ObjPrintf("a surface of %lld x %lld pixels is too large", (long long)w, (long long)h),
                    {"SURFACE", "TOOLARGE"});
    }
    // Everything is read: apply.
    auto keep = [](Tcl_Obj*& slot, Tcl_Obj* v) {
        Tcl_IncrRefCount(v);
        if (slot) Tcl_DecrRefCount(slot);
        slot = v;
    };
    if (values[SBackground]) keep(s->background, values[SBackground]);
    if (bands != s->bands) {
        closeBatch(s);  // opened again with the new count
        s->bands = int(bands);
    }
    s->ground = ground;
    if (values[SFile]) keep(s->file, values[SFile]);
    if (fromFile) {
        // The file's pixels and size, unless -width or -height say otherwise.
        int code = adopt(s, pic.pixels, int(pic.width), int(pic.height));
        if (code != TCL_OK) return code;
    }
    if (creating && !fromFile) {
        s->width = 0;
        s->height = 0;
        return resize(s, int(w), int(h));
    }
    if (w != s->width || h != s->height) return resize(s, int(w), int(h));
    return TCL_OK;
}

// Surface - canvas options of the drawing commands
// ----------------------------------------------------------------------------

enum Opt {
    OAnchor, OAngle, OArrow, OArrowShape, OBlend, OCapStyle, ODash, ODashOffset, OExtent, OFill, OFillRule, OFont,
    OJoinStyle, OJustify, OOpacity, OOutline, OShadow, OSmooth, OStart, OStyle, OWidth, OptCount
};
const char* const kOptNames[] = {"-anchor",    "-angle",    "-arrow",     "-arrowshape", "-blend",   "-capstyle",
                                 "-dash",      "-dashoffset", "-extent",  "-fill",       "-fillrule", "-font",
                                 "-joinstyle", "-justify",  "-opacity",   "-outline",    "-shadow",  "-smooth",
                                 "-start",     "-style",    "-width"};

/// The option words one command takes, as Tcl_GetIndexFromObjStruct reads them.
struct OptWord {
    const char* name;
    int opt;
};

#define OW(o) OptWord{kOptNames[o], o}
const OptWord kLineOpts[] = {OW(OArrow), OW(OArrowShape), OW(OBlend), OW(OCapStyle), OW(ODash), OW(ODashOffset),
                             OW(OFill), OW(OJoinStyle), OW(OOpacity), OW(OShadow), OW(OSmooth), OW(OWidth),
                             {nullptr, 0}};
const OptWord kPolygonOpts[] = {OW(OBlend), OW(ODash), OW(ODashOffset), OW(OFill), OW(OFillRule), OW(OJoinStyle),
                                OW(OOpacity), OW(OOutline), OW(OShadow), OW(OSmooth), OW(OWidth), {nullptr, 0}};
const OptWord kRectOpts[] = {OW(OBlend), OW(ODash), OW(ODashOffset), OW(OFill), OW(OJoinStyle), OW(OOpacity),
                             OW(OOutline), OW(OShadow), OW(OWidth), {nullptr, 0}};
const OptWord kOvalOpts[] = {OW(OBlend), OW(ODash), OW(ODashOffset), OW(OFill), OW(OOpacity), OW(OOutline),
                             OW(OShadow), OW(OWidth), {nullptr, 0}};
const OptWord kArcOpts[] = {OW(OBlend), OW(ODash), OW(ODashOffset), OW(OExtent), OW(OFill), OW(OOpacity),
                            OW(OOutline), OW(OShadow), OW(OStart), OW(OStyle), OW(OWidth), {nullptr, 0}};
const OptWord kPathOpts[] = {OW(OBlend), OW(OCapStyle), OW(ODash), OW(ODashOffset), OW(OFill), OW(OFillRule),
                             OW(OJoinStyle), OW(OOpacity), OW(OOutline), OW(OShadow), OW(OWidth), {nullptr, 0}};
const OptWord kTextOpts[] = {OW(OAnchor), OW(OAngle), OW(OBlend), OW(OFill), OW(OFont), OW(OJustify),
                             OW(OOpacity), OW(OShadow), {nullptr, 0}};
#undef OW

const char* const kAnchors[] = {"n", "ne", "e", "se", "s", "sw", "w", "nw", "center", nullptr};
enum { AN, ANE, AE, ASE, AS, ASW, AW, ANW, ACenter };
const char* const kArrows[] = {"none", "first", "last", "both", nullptr};
const char* const kCompositingOps[] = {"clear",       "src",        "dst",        "src-over",    "dst-over",   "src-in",
                               "dst-in",      "src-out",    "dst-out",    "src-atop",    "dst-atop",   "xor",
                               "add",         "multiply",   "screen",     "overlay",     "darken",     "lighten",
                               "color-dodge", "color-burn", "hard-light", "soft-light",  "difference", "exclusion",
                               nullptr};
const char* const kCaps[] = {"butt", "projecting", "round", nullptr};
const int kCapValues[] = {VELLUM_CAP_BUTT, VELLUM_CAP_SQUARE, VELLUM_CAP_ROUND};
const char* const kJoins[] = {"bevel", "miter", "round", nullptr};
const int kJoinValues[] = {VELLUM_JOIN_BEVEL, VELLUM_JOIN_MITER, VELLUM_JOIN_ROUND};
const char* const kJustify[] = {"left", "right", "center", nullptr};
const char* const kRules[] = {"nonzero", "evenodd", nullptr};
const char* const kStyles[] = {"pieslice", "chord", "arc", nullptr};
/// Plain alpha blending: what src-over computes, on the fastest path.
constexpr int kPlainAlpha = 24;

/// Everything a drawing command's options say, read before anything draws.
struct Style {
    Paint fill, outline;
    double width = 1.0;
    std::vector<double> dash;
    double dashOffset = 0.0;
    int cap = VELLUM_CAP_BUTT, join = VELLUM_JOIN_ROUND;
    int arrow = 0;
    double arrowShape[3] = {8, 10, 3};
    bool smooth = false;
    int anchor = ACenter, justify = 0;
    double angle = 0.0;
    FontDescription font;
    bool evenOdd = false;
    double opacity = 1.0;
    int blend = kPlainAlpha;
    double start = 0.0, extent = 90.0;
    int style = 0;
    Shadow shadow;
};

bool booleanValue(Tcl_Interp* interp, Tcl_Obj* o, bool& out) {
    int b;
    if (Tcl_GetBooleanFromObj(nullptr, o, &b) != TCL_OK) {
        // Tk's -smooth also takes a method name: "true" or "raw" smooth.
        const char* t = Tcl_GetString(o);
        if (std::strcmp(t, "bezier") == 0 || std::strcmp(t, "true") == 0) b = 1;
        else {
            fail(interp, Tcl_ObjPrintf("expected boolean value but got \"%s\"", t), {"VALUE"});
            return false;
        }
    }
    out = b != 0;
    return true;
}

/// Reads `-option value` pairs against `table` into `st`.
bool readStyle(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], const OptWord* table, Style& st) {
    Tcl_Obj* dash = nullptr;
    for (int i = 0; i < objc; i += 2) {
        int k;
        if (Tcl_GetIndexFromObjStruct(interp, objv[i], table, sizeof(OptWord), "option", TCL_EXACT, &k) != TCL_OK)
            return recode(interp, {"OPTION"}), false;
        if (i + 1 >= objc) {
            fail(interp, Tcl_ObjPrintf("value for \"%s\" missing", Tcl_GetString(objv[i])), {"OPTION"});
            return false;
        }
        Tcl_Obj* v = objv[i + 1];
        bool ok = true;
        int w;
        switch (table[k].opt) {
            case OAnchor: ok = wordValue(interp, v, kAnchors, "anchor", st.anchor); break;
            case OAngle: ok = numberValue(interp, v, -HUGE_VAL, HUGE_VAL, st.angle); break;
            case OArrow: ok = wordValue(interp, v, kArrows, "arrow", st.arrow); break;
            case OArrowShape: {
                int n;
                Tcl_Obj** e;
                ok = Tcl_ListObjGetElements(nullptr, v, &n, &e) == TCL_OK && n == 3;
                for (int j = 0; ok && j < 3; ++j)
                    ok = Tcl_GetDoubleFromObj(nullptr, e[j], &st.arrowShape[j]) == TCL_OK &&
                         std::isfinite(st.arrowShape[j]) && st.arrowShape[j] >= 0;
                if (!ok)
                    fail(interp,
                         Tcl_ObjPrintf("bad arrow shape \"%s\": must be a list of three non-negative numbers",
                                       Tcl_GetString(v)),
                         {"VALUE"});
                break;
            }
            case OBlend:
                ok = wordValue(interp, v, kCompositingOps, "blend operation", st.blend);
                if (ok && st.blend == 3) st.blend = kPlainAlpha;
                break;
            case OCapStyle:
                ok = wordValue(interp, v, kCaps, "cap style", w);
                if (ok) st.cap = kCapValues[w];
                break;
            case ODash: dash = v; break;
            case ODashOffset: ok = numberValue(interp, v, -HUGE_VAL, HUGE_VAL, st.dashOffset); break;
            case OExtent: ok = numberValue(interp, v, -HUGE_VAL, HUGE_VAL, st.extent); break;
            case OFill: ok = paintValue(interp, v, st.fill); break;
            case OFillRule:
                ok = wordValue(interp, v, kRules, "fill rule", w);
                st.evenOdd = w == 1;
                break;
            case OFont: ok = fontValue(interp, v, st.font); break;
            case OJoinStyle:
                ok = wordValue(interp, v, kJoins, "join style", w);
                if (ok) st.join = kJoinValues[w];
                break;
            case OJustify: ok = wordValue(interp, v, kJustify, "justification", st.justify); break;
            case OOpacity: ok = numberValue(interp, v, 0.0, 1.0, st.opacity); break;
            case OOutline: ok = paintValue(interp, v, st.outline); break;
            case OShadow: ok = shadowValue(interp, v, st.shadow); break;
            case OSmooth: ok = booleanValue(interp, v, st.smooth); break;
            case OStart: ok = numberValue(interp, v, -HUGE_VAL, HUGE_VAL, st.start); break;
            case OStyle: ok = wordValue(interp, v, kStyles, "style", st.style); break;
            case OWidth: ok = numberValue(interp, v, 0.0, HUGE_VAL, st.width); break;
        }
        if (!ok) return false;
    }
    // The dash string's lengths follow the width, whichever came first.
    if (dash && Tcl_GetCharLength(dash) > 0 && !dashValue(interp, dash, st.width, st.dash)) return false;
    return true;
}

// Surface - shapes as path steps
// ----------------------------------------------------------------------------

void moveTo(Steps& s, double x, double y) { s.push_back({VELLUM_STEP_MOVE, 0, 0, 0, 0, x, y}); }
void lineTo(Steps& s, double x, double y) { s.push_back({VELLUM_STEP_LINE, 0, 0, 0, 0, x, y}); }
void quadTo(Steps& s, double cx, double cy, double x, double y) { s.push_back({VELLUM_STEP_QUAD, cx, cy, 0, 0, x, y}); }
void close(Steps& s) { s.push_back({VELLUM_STEP_CLOSE, 0, 0, 0, 0, 0, 0}); }

/// The points as straight lines, or smoothed as Tk smooths them: a
/// quadratic spline through the midpoints of the segments, with the points
/// as control points (a closed figure runs through every midpoint).
void polyline(Steps& s, const std::vector<double>& xy, bool smooth, bool closed) {
    std::size_t n = xy.size() / 2;
    if (n == 0) return;
    auto X = [&](std::size_t i) { return xy[2 * (i % n)]; };
    auto Y = [&](std::size_t i) { return xy[2 * (i % n) + 1]; };
    if (!smooth || n < 3) {
        moveTo(s, X(0), Y(0));
        for (std::size_t i = 1; i < n; ++i) lineTo(s, X(i), Y(i));
        if (closed) close(s);
        return;
    }
    if (closed) {
        moveTo(s, (X(0) + X(1)) / 2, (Y(0) + Y(1)) / 2);
        for (std::size_t i = 1; i <= n; ++i) quadTo(s, X(i), Y(i), (X(i) + X(i + 1)) / 2, (Y(i) + Y(i + 1)) / 2);
        close(s);
        return;
    }
    moveTo(s, X(0), Y(0));
    for (std::size_t i = 1; i + 1 < n; ++i) {
        bool last = i + 2 == n;
        double ex = last ? X(i + 1) : (X(i) + X(i + 1)) / 2, ey = last ? Y(i + 1) : (Y(i) + Y(i + 1)) / 2;
        quadTo(s, X(i), Y(i), ex, ey);
    }
}

/// An elliptical arc from angle a0 sweeping `sweep` radians (Tk's sense:
/// counter-clockwise on the screen), as cubic curves of at most 90 degrees.
void arcSteps(Steps& s, double cx, double cy, double rx, double ry, double a0, double sweep, bool move) {
    int parts = std::max(1, int(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    double d = sweep / parts;
    double k = 4.0 / 3.0 * std::tan(d / 4);
    auto px = [&](double a) { return cx + rx * std::cos(a); };
    auto py = [&](double a) { return cy - ry * std::sin(a); };
    if (move) moveTo(s, px(a0), py(a0));
    else lineTo(s, px(a0), py(a0));
    for (int i = 0; i < parts; ++i) {
        double a = a0 + i * d, b = a + d;
        double x1 = px(a) - k * rx * std::sin(a), y1 = py(a) - k * ry * std::cos(a);
        double x2 = px(b) + k * rx * std::sin(b), y2 = py(b) + k * ry * std::cos(b);
        s.push_back({VELLUM_STEP_CUBIC, x1, y1, x2, y2, px(b), py(b)});
    }
}

void ovalSteps(Steps& s, double x1, double y1, double x2, double y2) {
    arcSteps(s, (x1 + x2) / 2, (y1 + y2) / 2, std::fabs(x2 - x1) / 2, std::fabs(y2 - y1) / 2, 0, 2 * kPi, true);
    close(s);
}

void rectSteps(Steps& s, double x1, double y1, double x2, double y2) {
    moveTo(s, x1, y1);
    lineTo(s, x2, y1);
    lineTo(s, x2, y2);
    lineTo(s, x1, y2);
    close(s);
}

/// The arrowhead at (x, y) pointing away from (fx, fy), and the point the
/// line now ends at (the neck), as Tk shapes it: {d1 d2 d3} with d3
/// measured from the line's edge.
void arrowHead(Steps& s, double fx, double fy, double& x, double& y, const Style& st) {
    double dx = x - fx, dy = y - fy, len = std::hypot(dx, dy);
    if (len == 0) return;
    double ux = dx / len, uy = dy / len, nx = -uy, ny = ux;
    double a = st.arrowShape[0], b = st.arrowShape[1], c = st.arrowShape[2] + st.width / 2;
    double half = st.width / 2;
    moveTo(s, x, y);
    lineTo(s, x - b * ux + c * nx, y - b * uy + c * ny);
    lineTo(s, x - a * ux + half * nx, y - a * uy + half * ny);
    lineTo(s, x - a * ux - half * nx, y - a * uy - half * ny);
    lineTo(s, x - b * ux - c * nx, y - b * uy - c * ny);
    close(s);
    x -= a * ux;
    y -= a * uy;
}

// Surface - drawing
// ----------------------------------------------------------------------------

/// A colour with the opacity taken into its alpha.
VellumColor faded(VellumColor c, double opacity) {
    c.a = std::uint8_t(std::lround(c.a * opacity));
    return c;
}

/// Sets one side's paint; false when the side paints nothing.
bool setPaint(VellumDrawing* o, int line, const Paint& p, double opacity) {
    const VellumStubs& t = api();
    if (p.kind == Paint::None) return false;
    if (p.kind == Paint::Solid) {
        VellumColor c = faded(p.color, opacity);
        if (line) t.setLineColor(o, c);
        else t.setFillColor(o, c);
    } else {
        const Gradient& g = *p.gradient;
        if (opacity < 1.0) {
            VellumColor table[256];
            for (int i = 0; i < 256; ++i) table[i] = faded(g.table[i], opacity);
            setGradientPaint(o, line, g, table);
        } else {
            setGradientPaint(o, line, g, g.table);
        }
    }
    return true;
}

/// The common stroke and blend state of a drawing, set where it differs
/// from what the surface set last.
void setStroke(Surface* s, VellumDrawing* o, const Style& st) {
    const VellumStubs& t = api();
    Surface::Applied& a = s->applied;
    bool all = !a.valid || s->givenOut;
    if (all || a.width != st.width) t.setLineWidth(o, st.width);
    if (all || a.cap != st.cap) t.setLineCap(o, st.cap);
    if (all || a.join != st.join) t.setLineJoin(o, st.join);
    if (all || a.dash != st.dash || a.dashOffset != st.dashOffset)
        t.setDash(o, st.dash.data(), unsigned(st.dash.size()), st.dashOffset);
    if (all || a.evenOdd != st.evenOdd) t.setFillEvenOdd(o, st.evenOdd);
    if (all || a.blend != st.blend) t.setBlendMode(o, st.blend);
    if (all || a.alpha != 1.0) t.setMasterAlpha(o, 1.0);
    a.valid = true;
    a.width = st.width, a.cap = st.cap, a.join = st.join, a.dashOffset = st.dashOffset, a.evenOdd = st.evenOdd;
    a.blend = st.blend, a.alpha = 1.0;
    if (a.dash != st.dash) a.dash = st.dash;
}

/// Fills the steps with the fill paint and strokes them with the outline's.
void drawSteps(Surface* s, VellumDrawing* o, const Steps& steps, const Style& st, const Paint& fill, const Paint& line) {
    const VellumStubs& t = api();
    bool f = setPaint(o, 0, fill, st.opacity);
    bool l = st.width > 0 && setPaint(o, 1, line, st.opacity);
    if (!f && !l) return;
    setStroke(s, o, st);
    t.setPath(o, steps.data(), unsigned(steps.size()));
    t.drawPath(o, f && l ? VELLUM_DRAW_BOTH : f ? VELLUM_DRAW_FILL : VELLUM_DRAW_STROKE);
}

/// The arguments of a drawing command: its coordinates (the words before
/// the first option, or one list) and its options.
bool splitArgs(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], int& coordWords) {
    coordWords = 0;
    while (coordWords < objc) {
        const char* w = Tcl_GetString(objv[coordWords]);
        // An option word starts with "-" and a letter; "-3" is a number.
        if (w[0] == '-' && std::isalpha(static_cast<unsigned char>(w[1]))) break;
        ++coordWords;
    }
    if ((objc - coordWords) % 2 == 1 && coordWords == objc) return true;
    return interp != nullptr;
}

int badCoords(Tcl_Interp* interp, const char* what) {
    return fail(interp, Tcl_ObjPrintf("wrong # coordinates: expected %s", what), {"VALUE"});
}

/// Casts the shadow of what `draw(object, style)` paints (-shadow), drawn
/// first under it: TCL_OK when the drawing itself may follow, else the
/// error (nothing is drawn on the surface then).
template <class Draw>
int castShadow(Surface* s, VellumDrawing* o, const Style& st, Draw draw) {
    if (!st.shadow.on || s->width == 0 || s->height == 0) return TCL_OK;
    double m[6];
    api().transformation(o, m);
    VellumDrawing* so = beginShadow(s->interp, st.shadow, s->width, s->height, m, o);
    if (!so) return TCL_ERROR;
    // The shape's own alpha casts the shadow, whatever its blend.
    Style plain = st;
    plain.blend = kPlainAlpha;
    plain.shadow = Shadow{};
    s->applied.valid = false;  // the stroke state goes to the shadow object, then all back
    int code = draw(so, plain);
    s->applied.valid = false;
    if (code != TCL_OK) return code;
    VellumDrawing* live = liveObject(s);
    if (!live) return TCL_ERROR;
    bool ok = endShadow(s->interp, st.shadow, live);
    s->applied.valid = false;  // endShadow set the blend mode
    return ok ? TCL_OK : TCL_ERROR;
}

// Surface - methods
// ----------------------------------------------------------------------------

/// A shape command: coords, then options.
int shape(Surface* s, Tcl_Interp* interp, frame::Words<> args, int kind);
int drawShape(Surface* s, VellumDrawing* o, const std::vector<double>& points, const Style& st, int kind);
enum ShapeKind { KLine, KPolygon, KRectangle, KOval, KArc };

}  // namespace

Code surfaceLine(Tcl_Interp* i, Surface* s, frame::Words<> a) { return shape(s, i, a, KLine); }
Code surfacePolygon(Tcl_Interp* i, Surface* s, frame::Words<> a) { return shape(s, i, a, KPolygon); }
Code surfaceRectangle(Tcl_Interp* i, Surface* s, frame::Words<> a) { return shape(s, i, a, KRectangle); }
Code surfaceOval(Tcl_Interp* i, Surface* s, frame::Words<> a) { return shape(s, i, a, KOval); }
Code surfaceArc(Tcl_Interp* i, Surface* s, frame::Words<> a) { return shape(s, i, a, KArc); }

namespace {

int shape(Surface* s, Tcl_Interp* interp, frame::Words<> args, int kind) {
    static const OptWord* const tables[] = {kLineOpts, kPolygonOpts, kRectOpts, kOvalOpts, kArcOpts};
    int nc;
    splitArgs(interp, args.objc, args.objv, nc);
    if (nc == 0) return Code::WrongArgs;
    std::vector<double> xy;
    if (!coordsValue(interp, nc, args.objv, xy)) return TCL_ERROR;
    Style st;
    if (kind == KRectangle) st.join = VELLUM_JOIN_MITER;
    if (kind == KLine) st.fill.kind = Paint::Solid;  // Tk's lines are black unless told
    if (!readStyle(interp, args.objc - nc, args.objv + nc, tables[kind], st)) return TCL_ERROR;
    if (kind <= KPolygon) {
        if (xy.size() % 2 || xy.size() < 4)
            return badCoords(interp, kind == KLine ? "an even number of at least 4" : "an even number of at least 4");
    } else if (xy.size() != 4) {
        return badCoords(interp, "4");
    }
    VellumDrawing* o = liveObject(s);
    if (!o) return TCL_ERROR;
    auto draw = [&](VellumDrawing* o, const Style& st) { return drawShape(s, o, xy, st, kind); };
    if (castShadow(s, o, st, draw) != TCL_OK) return TCL_ERROR;
    if (!(o = liveObject(s, false))) return TCL_OK;
    return draw(o, st);
}

/// Draws the shape of `kind` at the coordinates (a copy: arrowheads move
/// the line's ends).
int drawShape(Surface* s, VellumDrawing* o, const std::vector<double>& points, const Style& st, int kind) {
    Steps steps;
    // Room for every step at once: a polyline's points and close, an oval's
    // or arc's curves.
    steps.reserve(kind <= KPolygon ? points.size() / 2 + 2 : 16);
    Paint none;
    const std::vector<double>& xy = points;
    switch (kind) {
        case KLine: {
            // Arrowheads first: they move the line's ends back to their necks,
            // on a copy (a shadow draws the line twice).
            std::vector<double> xy = points;
            Steps heads;
            std::size_t n = xy.size();
            if (!st.smooth || n < 6) {
                if (st.arrow == 1 || st.arrow == 3) arrowHead(heads, xy[2], xy[3], xy[0], xy[1], st);
                if (st.arrow == 2 || st.arrow == 3) arrowHead(heads, xy[n - 4], xy[n - 3], xy[n - 2], xy[n - 1], st);
            } else {
                if (st.arrow == 1 || st.arrow == 3) arrowHead(heads, xy[2], xy[3], xy[0], xy[1], st);
                if (st.arrow == 2 || st.arrow == 3) arrowHead(heads, xy[n - 4], xy[n - 3], xy[n - 2], xy[n - 1], st);
            }
            polyline(steps, xy, st.smooth, false);
            drawSteps(s, o, steps, st, none, st.fill);
            if (!heads.empty() && liveObject(s, false)) {
                Style solid = st;
                solid.dash.clear();
                drawSteps(s, o, heads, solid, st.fill, none);
            }
            break;
        }
        case KPolygon:
            polyline(steps, xy, st.smooth, true);
            drawSteps(s, o, steps, st, st.fill, st.outline);
            break;
        case KRectangle:
            rectSteps(steps, std::min(xy[0], xy[2]), std::min(xy[1], xy[3]), std::max(xy[0], xy[2]),
                      std::max(xy[1], xy[3]));
            drawSteps(s, o, steps, st, st.fill, st.outline);
            break;
        case KOval:
            ovalSteps(steps, xy[0], xy[1], xy[2], xy[3]);
            drawSteps(s, o, steps, st, st.fill, st.outline);
            break;
        case KArc: {
            double cx = (xy[0] + xy[2]) / 2, cy = (xy[1] + xy[3]) / 2;
            double rx = std::fabs(xy[2] - xy[0]) / 2, ry = std::fabs(xy[3] - xy[1]) / 2;
            double extent = std::max(-360.0, std::min(360.0, st.extent));
            if (st.style == 0) {
                moveTo(steps, cx, cy);
                arcSteps(steps, cx, cy, rx, ry, st.start * kPi / 180, extent * kPi / 180, false);
                close(steps);
            } else {
                arcSteps(steps, cx, cy, rx, ry, st.start * kPi / 180, extent * kPi / 180, true);
                if (st.style == 1) close(steps);
            }
            drawSteps(s, o, steps, st, st.style == 2 ? none : st.fill, st.outline);
            break;
        }
    }
    return TCL_OK;
}

}  // namespace

Code surfacePath(Tcl_Interp* interp, Surface* s, Tcl_Obj* data, frame::Words<> opts) {
    if (opts.objc % 2) return Code::WrongArgs;
    Steps steps;
    if (!pathValue(interp, data, steps)) return TCL_ERROR;
    Style st;
    if (!readStyle(interp, opts.objc, opts.objv, kPathOpts, st)) return TCL_ERROR;
    VellumDrawing* o = liveObject(s);
    if (!o) return TCL_ERROR;
    auto draw = [&](VellumDrawing* o, const Style& st) {
        drawSteps(s, o, steps, st, st.fill, st.outline);
        return TCL_OK;
    };
    if (castShadow(s, o, st, draw) != TCL_OK) return TCL_ERROR;
    if (!(o = liveObject(s, false))) return TCL_OK;
    return draw(o, st);
}

namespace {

/// Selects the font for text on the drawing object; outlines when the
/// transformation turns, scales or shears (pixel glyphs are moved only).
bool selectFont(VellumDrawing* o, const FontDescription& f, bool outlines) {
    api().setFont(o, f.family.c_str(), f.pixels, f.bold, f.italic, outlines);
    double a, d;
    return api().fontExtents(o, &a, &d) != 0;
}

/// The selected font's ascent and descent: the face's own (as Tk reads
/// them), else the glyph engine's division of the line.
void lineMetrics(VellumDrawing* o, double& ascent, double& descent) {
    double m[3];
    int ink[4];
    if (api().textExtents(o, "", m, ink) & 1) {
        ascent = m[0];
        descent = m[1];
        return;
    }
    api().fontExtents(o, &ascent, &descent);
}

bool plainMatrix(const double* m) { return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1; }

/// Lines of text, split at newlines.
std::vector<std::string> textLines(const char* text) {
    std::vector<std::string> lines;
    const char* p = text;
    for (;;) {
        const char* nl = std::strchr(p, '\n');
        lines.emplace_back(p, nl ? std::size_t(nl - p) : std::strlen(p));
        if (!nl) break;
        p = nl + 1;
    }
    return lines;
}

int fontMissing(Tcl_Interp* interp, const FontDescription& f) {
    return fail(interp, Tcl_ObjPrintf("no font face can be had for \"%s\"", f.family.c_str()), {"FONT", "FACE"});
}

}  // namespace

Code surfaceText(Tcl_Interp* interp, Surface* s, Tcl_Obj* xo, Tcl_Obj* yo, Tcl_Obj* text, frame::Words<> opts) {
    if (opts.objc % 2) return Code::WrongArgs;
    double x, y;
    if (!pointValue(interp, xo, yo, x, y)) return TCL_ERROR;
    Style st;
    st.fill.kind = Paint::Solid;  // black, as Tk's text
    if (!readStyle(interp, opts.objc, opts.objv, kTextOpts, st)) return TCL_ERROR;
    VellumDrawing* o = liveObject(s);
    if (!o) return TCL_ERROR;
    auto draw = [&](VellumDrawing* o, const Style& st) -> int {
        const VellumStubs& t = api();
        double m[6];
        t.transformation(o, m);
        bool turned = st.angle != 0.0;
        // Pixel glyphs are made up to about 1000 pixels; larger text is drawn as outlines.
        if (!selectFont(o, st.font, turned || !plainMatrix(m) || st.font.pixels > 1000))
            return fontMissing(interp, st.font);
        if (!setPaint(o, 0, st.fill, st.opacity)) return TCL_OK;
        if (s->givenOut || !s->applied.valid || s->applied.blend != st.blend) t.setBlendMode(o, st.blend);
        if (s->givenOut || !s->applied.valid || s->applied.alpha != 1.0) t.setMasterAlpha(o, 1.0);
        // Outline glyphs are filled and stroked with the line paint: no
        // stroke, whatever the drawing before left as the line's width.
        if (s->givenOut || !s->applied.valid || s->applied.width != 0.0) t.setLineWidth(o, 0.0);
        if (s->applied.valid) s->applied.blend = st.blend, s->applied.alpha = 1.0, s->applied.width = 0.0;
        double ascent = 0, descent = 0;
        lineMetrics(o, ascent, descent);
        std::vector<std::string> lines = textLines(Tcl_GetString(text));
        std::vector<double> widths;
        double w = 0;
        for (const std::string& l : lines) {
            widths.push_back(t.textWidth(o, l.c_str()));
            w = std::max(w, widths.back());
        }
        double lh = ascent + descent, h = lh * double(lines.size());
        // The anchor's point of the text's box, relative to its top left.
        double ax = 0, ay = 0;
        int a = st.anchor;
        if (a == AN || a == AS || a == ACenter) ax = w / 2;
        else if (a == ANE || a == AE || a == ASE) ax = w;
        if (a == AW || a == AE || a == ACenter) ay = h / 2;
        else if (a == ASW || a == AS || a == ASE) ay = h;
        double ox = x, oy = y;
        if (turned) {
            // Turned about the anchor, counter-clockwise on the screen as Tk's.
            Matrix base;
            std::copy(m, m + 6, base.m);
            double r = -st.angle * kPi / 180, c = std::cos(r), sn = std::sin(r);
            Matrix turn;
            turn.m[0] = c, turn.m[1] = sn, turn.m[2] = -sn, turn.m[3] = c, turn.m[4] = x, turn.m[5] = y;
            t.setTransformation(o, multiply(base, turn).m);
            ox = oy = 0;
        }
        for (std::size_t i = 0; i < lines.size() && liveObject(s, false); ++i) {
            double lx = st.justify == 1 ? w - widths[i] : st.justify == 2 ? (w - widths[i]) / 2 : 0;
            t.drawText(o, ox - ax + lx, oy - ay + double(i) * lh + ascent, lines[i].c_str(), VELLUM_ALIGN_START,
                       VELLUM_ALIGN_START);
        }
        if (turned && liveObject(s, false)) t.setTransformation(o, m);
        return TCL_OK;
    };
    if (castShadow(s, o, st, draw) != TCL_OK) return TCL_ERROR;
    if (!(o = liveObject(s, false))) return TCL_OK;
    return draw(o, st);
}

Code surfaceMeasure(Tcl_Interp* interp, Surface* s, Tcl_Obj* text, Maybe option, Maybe font) {
    if (option.o && !font.o) return Code::WrongArgs;
    FontDescription f;
    if (option.o) {
        static const char* const opts[] = {"-font", nullptr};
        int k;
        if (Tcl_GetIndexFromObjStruct(interp, option.o, opts, sizeof(char*), "option", TCL_EXACT, &k) != TCL_OK)
            return recode(interp, {"OPTION"});
        if (!fontValue(interp, font.o, f)) return TCL_ERROR;
    }
    VellumDrawing* o = liveObject(s);
    if (!o) return TCL_ERROR;
    // Measured in surface units, before the transformation.
    const VellumStubs& t = api();
    double m[6];
    t.transformation(o, m);
    static const double identity[6] = {1, 0, 0, 1, 0, 0};
    t.setTransformation(o, identity);
    // Pixel glyphs (at identity, pixels are surface units) give the ink;
    // text too large for them is measured as outlines, without ink.
    bool ok = selectFont(o, f, f.pixels > 1000);
    double ascent = 0, descent = 0, w = 0;
    int ix1 = 1, iy1 = 1, ix2 = 0, iy2 = 0;
    std::vector<std::string> lines = textLines(Tcl_GetString(text));
    if (ok) {
        lineMetrics(o, ascent, descent);
        double lh = ascent + descent;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            w = std::max(w, t.textWidth(o, lines[i].c_str()));
            double m3[3];
            int ink[4];
            if (!(t.textExtents(o, lines[i].c_str(), m3, ink) & 2)) continue;
            // From the line's pen (its baseline) to the box's top left.
            int dy = int(std::lround(ascent + double(i) * lh));
            ink[1] += dy, ink[3] += dy;
            if (ix1 > ix2) ix1 = ink[0], iy1 = ink[1], ix2 = ink[2], iy2 = ink[3];
            else
                ix1 = std::min(ix1, ink[0]), iy1 = std::min(iy1, ink[1]), ix2 = std::max(ix2, ink[2]),
                iy2 = std::max(iy2, ink[3]);
        }
    }
    t.setTransformation(o, m);
    if (!ok) return fontMissing(interp, f);
    double h = (ascent + descent) * double(lines.size());
    Tcl_Obj* d = Tcl_NewDictObj();
    Tcl_DictObjPut(nullptr, d, Tcl_NewStringObj("width", -1), Tcl_NewDoubleObj(w));
    Tcl_DictObjPut(nullptr, d, Tcl_NewStringObj("height", -1), Tcl_NewDoubleObj(h));
    Tcl_DictObjPut(nullptr, d, Tcl_NewStringObj("ascent", -1), Tcl_NewDoubleObj(ascent));
    Tcl_DictObjPut(nullptr, d, Tcl_NewStringObj("descent", -1), Tcl_NewDoubleObj(descent));
    Tcl_DictObjPut(nullptr, d, Tcl_NewStringObj("lines", -1), Tcl_NewIntObj(int(lines.size())));
    Tcl_Obj* inkBox = Tcl_NewListObj(0, nullptr);
    if (ix1 <= ix2)
        for (int v : {ix1, iy1, ix2 + 1, iy2 + 1}) Tcl_ListObjAppendElement(nullptr, inkBox, Tcl_NewIntObj(v));
    Tcl_DictObjPut(nullptr, d, Tcl_NewStringObj("ink", -1), inkBox);
    Tcl_SetObjResult(interp, d);
    return TCL_OK;
}

Code surfaceClear(Tcl_Interp* interp, Surface* s, Maybe colour) {
    VellumColor c = s->ground;
    if (colour.o && !readColour(interp, colour.o, c)) return TCL_ERROR;
    VellumDrawing* o = liveObject(s);
    if (!o) return TCL_ERROR;
    api().clear(o, c);
    return TCL_OK;
}

namespace {

// --- state ---

/// Sets M := M * t (t acts first on the coordinates).
int transformBy(Surface* s, const Matrix& t) {
    VellumDrawing* o = liveObject(s);
    if (!o) return TCL_ERROR;
    s->state.matrix = multiply(s->state.matrix, t);
    api().setTransformation(o, s->state.matrix.m);
    return TCL_OK;
}

}  // namespace

Code surfaceTranslate(Tcl_Interp*, Surface* s, Number dx, Number dy) {
    Matrix t;
    t.m[4] = dx.value;
    t.m[5] = dy.value;
    return transformBy(s, t);
}

Code surfaceScale(Tcl_Interp*, Surface* s, Number sx, OptNumber sy) {
    Matrix t;
    t.m[0] = sx.value;
    t.m[3] = sy.given ? sy.value : sx.value;
    return transformBy(s, t);
}

Code surfaceRotate(Tcl_Interp* interp, Surface* s, Tcl_Obj* degrees, Maybe cxo, Maybe cyo) {
    if (cxo.o && !cyo.o) return Code::WrongArgs;
    double deg, cx = 0, cy = 0;
    if (!numberValue(interp, degrees, -HUGE_VAL, HUGE_VAL, deg)) return TCL_ERROR;
    if (cxo.o && (!numberValue(interp, cxo.o, -HUGE_VAL, HUGE_VAL, cx) ||
                      !numberValue(interp, cyo.o, -HUGE_VAL, HUGE_VAL, cy)))
        return TCL_ERROR;
    // From the x axis towards the y axis (clockwise on a y-down surface),
    // about (cx, cy).
    double r = deg * kPi / 180, c = std::cos(r), sn = std::sin(r);
    if (std::fmod(deg, 90.0) == 0.0) {
        c = std::round(c);
        sn = std::round(sn);
    }
    Matrix t;
    t.m[0] = c, t.m[1] = sn, t.m[2] = -sn, t.m[3] = c;
    t.m[4] = cx - c * cx + sn * cy;
    t.m[5] = cy - sn * cx - c * cy;
    return transformBy(s, t);
}

Code surfaceTransform(Tcl_Interp* interp, Surface* s, frame::Words<6> m) {
    if (m.objc != 0 && m.objc != 6) return Code::WrongArgs;
    if (m.objc == 0) {
        Tcl_Obj* e[6];
        for (int i = 0; i < 6; ++i) e[i] = Tcl_NewDoubleObj(s->state.matrix.m[i]);
        Tcl_SetObjResult(interp, Tcl_NewListObj(6, e));
        return TCL_OK;
    }
    Matrix t;
    for (int i = 0; i < 6; ++i)
        if (!numberValue(interp, m.objv[i], -HUGE_VAL, HUGE_VAL, t.m[i])) return TCL_ERROR;
    VellumDrawing* o = liveObject(s);
    if (!o) return TCL_ERROR;
    s->state.matrix = t;
    api().setTransformation(o, t.m);
    return TCL_OK;
}

namespace {

/// Adds a clip to the ones in force (it intersects them).
int addClip(Surface* s, Clip&& c) {
    VellumDrawing* o = liveObject(s);
    if (!o) return TCL_ERROR;
    const VellumStubs& t = api();
    int rule = t.fillEvenOdd(o);
    t.setFillEvenOdd(o, c.evenOdd);
    t.setPath(o, c.steps.data(), unsigned(c.steps.size()));
    t.clipToPath(o);
    t.setFillEvenOdd(o, rule);
    s->state.clips.push_back(std::move(c));
    return TCL_OK;
}

}  // namespace

/// "$s clip" with no form: only its word count message is ever given.
Code surfaceClip(Tcl_Interp*, Surface*, Tcl_Obj*, frame::Words<>) { return Code::WrongArgs; }

Code surfaceClipPath(Tcl_Interp* interp, Surface* s, Tcl_Obj*, Tcl_Obj* data, Maybe option, Maybe ruleObj) {
    if (option.o && !ruleObj.o) return Code::WrongArgs;
    Clip c;
    c.matrix = s->state.matrix;
    if (!pathValue(interp, data, c.steps)) return TCL_ERROR;
    if (option.o) {
        static const char* const opts[] = {"-fillrule", nullptr};
        int j, rule;
        if (Tcl_GetIndexFromObjStruct(interp, option.o, opts, sizeof(char*), "option", TCL_EXACT, &j) != TCL_OK)
            return recode(interp, {"OPTION"});
        if (!wordValue(interp, ruleObj.o, kRules, "fill rule", rule)) return TCL_ERROR;
        c.evenOdd = rule == 1;
    }
    return addClip(s, std::move(c));
}

Code surfaceClipRectangle(Tcl_Interp* interp, Surface* s, Tcl_Obj*, Tcl_Obj* x1, Tcl_Obj* y1, Tcl_Obj* x2,
                          Tcl_Obj* y2) {
    Clip c;
    c.matrix = s->state.matrix;
    Tcl_Obj* const words[4] = {x1, y1, x2, y2};
    std::vector<double> xy;
    if (!coordsValue(interp, 4, words, xy)) return TCL_ERROR;
    rectSteps(c.steps, std::min(xy[0], xy[2]), std::min(xy[1], xy[3]), std::max(xy[0], xy[2]),
              std::max(xy[1], xy[3]));
    return addClip(s, std::move(c));
}

Code surfaceClipReset(Tcl_Interp*, Surface* s, Tcl_Obj*) {
    VellumDrawing* o = liveObject(s);
    if (!o) return TCL_ERROR;
    s->state.clips.clear();
    applyClips(s, o);
    return TCL_OK;
}

Code surfaceSave(Tcl_Interp* interp, Surface* s) {
    if (s->saved.size() >= 10000) return fail(interp, "too many saved states (10000)", {"SURFACE", "SAVE"});
    s->saved.push_back(s->state);
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(Tcl_WideInt(s->saved.size())));
    return TCL_OK;
}

Code surfaceRestore(Tcl_Interp* interp, Surface* s) {
    if (s->saved.empty()) return fail(interp, "restore without a saved state", {"SURFACE", "RESTORE"});
    VellumDrawing* o = liveObject(s);
    if (!o) return TCL_ERROR;
    s->state = std::move(s->saved.back());
    s->saved.pop_back();
    api().setTransformation(o, s->state.matrix.m);
    applyClips(s, o);
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(Tcl_WideInt(s->saved.size())));
    return TCL_OK;
}

namespace {

// --- pixels ---

bool pixelRegion(Tcl_Interp* interp, Surface* s, Tcl_Obj* o, Tcl_WideInt* r) {
    r[0] = 0, r[1] = 0, r[2] = s->width, r[3] = s->height;
    if (!o) return true;
    if (!intsArg(interp, o, 4, 0, kMaxSide, "region", r)) return false;
    if (r[0] + r[2] > s->width || r[1] + r[3] > s->height) {
        fail(interp,
             Tcl_ObjPrintf("region {%s} does not lie inside the %dx%d pixels", Tcl_GetString(o), s->width, s->height),
             {"VALUE"});
        return false;
    }
    return true;
}

/// The region of an optional `-region {x y w h}` (the whole surface without
/// it), as pixelRegion reads it; the option word is an error otherwise.
bool regionOption(Tcl_Interp* interp, Surface* s, Maybe option, Maybe regionObj, Tcl_WideInt* r) {
    Tcl_Obj* region = nullptr;
    if (option.o) {
        static const char* const opts[] = {"-region", nullptr};
        int k;
        if (Tcl_GetIndexFromObjStruct(interp, option.o, opts, sizeof(char*), "option", TCL_EXACT, &k) != TCL_OK) {
            recode(interp, {"OPTION"});
            return false;
        }
        region = regionObj.o;
    }
    return pixelRegion(interp, s, region, r);
}

/// Straight RGBA of a premultiplied BGRA pixel.
void straight(const std::uint8_t* p, std::uint8_t* out) {
    unsigned a = p[3];
    auto un = [a](unsigned v) { return std::uint8_t(a ? std::min(255u, (v * 255 + a / 2) / a) : 0); };
    out[0] = un(p[2]);
    out[1] = un(p[1]);
    out[2] = un(p[0]);
    out[3] = std::uint8_t(a);
}

}  // namespace

Code surfaceGet(Tcl_Interp* interp, Surface* s, Tcl_Obj* xo, Tcl_Obj* yo) {
    Tcl_WideInt x, y;
    if (!intArg(interp, xo, 0, std::max(0, s->width - 1), x) ||
        !intArg(interp, yo, 0, std::max(0, s->height - 1), y))
        return TCL_ERROR;
    if (s->width == 0 || s->height == 0) return fail(interp, "the surface has no pixels", {"VALUE"});
    synchronizeOrThrow(s);
    std::uint8_t c[4];
    straight(s->pixels + 4 * (std::size_t(y) * s->width + x), c);
    Tcl_SetObjResult(interp, colorObj({c[0], c[1], c[2], c[3]}));
    return TCL_OK;
}

namespace {

/// Reads or (with data) writes the pixels of the region `-region {x y w h}`.
int pixels(Tcl_Interp* interp, Surface* s, Tcl_Obj* data, Maybe option, Maybe regionObj) {
    if (option.o && !regionObj.o) return Code::WrongArgs;
    bool set = data != nullptr;
    Tcl_WideInt r[4];
    if (!regionOption(interp, s, option, regionObj, r)) return TCL_ERROR;
    std::size_t n = std::size_t(r[2]) * std::size_t(r[3]);
    if (!set) {
        synchronizeOrThrow(s);
        Tcl_Obj* out = Tcl_NewByteArrayObj(nullptr, 0);
        unsigned char* b = Tcl_SetByteArrayLength(out, int(4 * n));
        for (Tcl_WideInt y = 0; y < r[3]; ++y)
            for (Tcl_WideInt x = 0; x < r[2]; ++x)
                straight(s->pixels + 4 * (std::size_t(r[1] + y) * s->width + std::size_t(r[0] + x)),
                         b + 4 * (std::size_t(y) * r[2] + x));
        Tcl_SetObjResult(interp, out);
        return TCL_OK;
    }
    int len;
    const unsigned char* b = Tcl_GetByteArrayFromObj(data, &len);
    if (std::size_t(len) != 4 * n)
        return fail(interp,
                    Tcl_ObjPrintf("expected %s bytes of RGBA pixels but got %d", std::to_string(4 * n).c_str(), len),
                    {"VALUE"});
    if (!liveObject(s)) return TCL_ERROR;
    synchronizeOrThrow(s);
    for (Tcl_WideInt y = 0; y < r[3]; ++y)
        for (Tcl_WideInt x = 0; x < r[2]; ++x) {
            const unsigned char* p = b + 4 * (std::size_t(y) * r[2] + x);
            std::uint8_t* q = s->pixels + 4 * (std::size_t(r[1] + y) * s->width + std::size_t(r[0] + x));
            unsigned a = p[3];
            q[0] = std::uint8_t((p[2] * a + 127) / 255);
            q[1] = std::uint8_t((p[1] * a + 127) / 255);
            q[2] = std::uint8_t((p[0] * a + 127) / 255);
            q[3] = std::uint8_t(a);
        }
    if (n) changed(s, int(r[0]), int(r[1]), int(r[0] + r[2] - 1), int(r[1] + r[3] - 1));
    return TCL_OK;
}

}  // namespace

Code surfacePixels(Tcl_Interp* interp, Surface* s, Maybe option, Maybe region) {
    return pixels(interp, s, nullptr, option, region);
}
Code surfacePixelsSet(Tcl_Interp* interp, Surface* s, Tcl_Obj*, Tcl_Obj* data, Maybe option, Maybe region) {
    return pixels(interp, s, data, option, region);
}

namespace {

/*
 * $s blur radius ?-region {x y w h}?: a Gaussian blur of the pixels (or of
 * the region, which alone is read and written) with a standard deviation
 * of radius / 2, as CSS's blur radius; pixels beyond count as transparent.
 */
}  // namespace

Code surfaceBlur(Tcl_Interp* interp, Surface* s, Tcl_Obj* radiusObj, Maybe option, Maybe regionObj) {
    if (option.o && !regionObj.o) return Code::WrongArgs;
    double radius;
    if (!numberValue(interp, radiusObj, 0.0, 10000.0, radius)) return TCL_ERROR;
    Tcl_WideInt r[4];
    if (!regionOption(interp, s, option, regionObj, r)) return TCL_ERROR;
    if (!liveObject(s)) return TCL_ERROR;
    synchronizeOrThrow(s);
    std::uint8_t* first = s->pixels + 4 * (std::size_t(r[1]) * s->width + std::size_t(r[0]));
    if (!blurPixels(first, unsigned(r[2]), unsigned(r[3]), 4 * s->width, radius / 2))
        return fail(interp, "not enough memory to blur", {"SURFACE", "NOMEMORY"});
    if (r[2] && r[3]) changed(s, int(r[0]), int(r[1]), int(r[0] + r[2] - 1), int(r[1] + r[3] - 1));
    return TCL_OK;
}

namespace {

// --- files ---

}  // namespace

Code surfaceWrite(Tcl_Interp* interp, Surface* s, Tcl_Obj* file, frame::Words<> opts) {
    if (opts.objc % 2) return Code::WrongArgs;
    static const char* const names[] = {"-format", "-level", "-quality", nullptr};
    Tcl_Obj* values[3] = {};
    for (int i = 0; i < opts.objc; i += 2) {
        int k;
        if (Tcl_GetIndexFromObjStruct(interp, opts.objv[i], names, sizeof(char*), "option", TCL_EXACT, &k) != TCL_OK)
            return recode(interp, {"OPTION"});
        values[k] = opts.objv[i + 1];
    }
    const char* path = nativePath(interp, file);
    if (!path) return TCL_ERROR;
    Format f = formatOf(path);
    int fk;
    if (values[0]) {
        if (!wordValue(interp, values[0], kFormats, "format", fk)) return TCL_ERROR;
        f = Format(fk);
    }
    Tcl_WideInt level = 6, quality = 90;
    if (values[1] && !intArg(interp, values[1], 0, 9, level)) return TCL_ERROR;
    if (values[2] && !intArg(interp, values[2], 0, 100, quality)) return TCL_ERROR;
    if (s->width == 0 || s->height == 0) return fail(interp, "there are no pixels to write", {"VALUE"});
    synchronizeOrThrow(s);
    std::string m;
    auto failed = [&](const char* format, const char* word) {
        return fail(interp, Tcl_ObjPrintf("cannot write \"%s\": %s", Tcl_GetString(file), m.c_str()),
                    {format, word});
    };
    unsigned w = unsigned(s->width), h = unsigned(s->height);
    switch (f) {
        case Format::Png: {
            PngError e = writePng(path, s->pixels, w, h, 4 * s->width, int(level), m);
            return e == PngError::None ? TCL_OK : failed("PNG", pngErrorWord(e));
        }
        case Format::Jpeg: {
            JpegError e = writeJpeg(path, s->pixels, w, h, 4 * s->width, int(quality), m);
            return e == JpegError::None ? TCL_OK : failed("JPEG", jpegErrorWord(e));
        }
        case Format::Webp: {
            WebpError e = writeWebp(path, s->pixels, w, h, 4 * s->width, int(quality), false, m);
            return e == WebpError::None ? TCL_OK : failed("WEBP", webpErrorWord(e));
        }
    }
    return TCL_OK;
}

namespace {

int readFile(Tcl_Interp* interp, Surface* s, Tcl_Obj* file, Maybe xo, Maybe yo) {
    if (xo.o && !yo.o) return Code::WrongArgs;
    Tcl_WideInt x = 0, y = 0;
    if (xo.o && (!intArg(interp, xo.o, -kMaxSide, kMaxSide, x) || !intArg(interp, yo.o, -kMaxSide, kMaxSide, y)))
        return TCL_ERROR;
    if (!liveObject(s)) return TCL_ERROR;
    Picture pic;
    if (!readPicture(interp, file, pic)) return TCL_ERROR;
    try {
        synchronizeOrThrow(s);
    } catch (...) {
        frame::freshRelease(pic.pixels);
        throw;
    }
    // Copied as they are (source pixels replace the surface's), cut to the surface.
    for (Tcl_WideInt row = 0; row < Tcl_WideInt(pic.height); ++row) {
        Tcl_WideInt ty = y + row;
        if (ty < 0 || ty >= s->height) continue;
        Tcl_WideInt x0 = std::max<Tcl_WideInt>(0, x), x1 = std::min<Tcl_WideInt>(s->width, x + pic.width);
        if (x0 >= x1) continue;
        std::memcpy(s->pixels + 4 * (std::size_t(ty) * s->width + x0),
                    pic.pixels + 4 * (std::size_t(row) * pic.width + std::size_t(x0 - x)), 4 * std::size_t(x1 - x0));
    }
    frame::freshRelease(pic.pixels);
    changed(s, int(x), int(y), int(x + pic.width - 1), int(y + pic.height - 1));
    return TCL_OK;
}

}  // namespace

Code surfaceRead(Tcl_Interp* interp, Surface* s, Tcl_Obj* file, Maybe x, Maybe y) {
    return readFile(interp, s, file, x, y);
}

namespace {

// --- images ---

const char* const kFilters[] = {"nearest", "bilinear", "bicubic", "spline16", "spline36", "hanning",
                                "hermite", "quadric", "catrom",   "blackman", nullptr};
const int kFilterValues[] = {VELLUM_FILTER_NEAREST,  VELLUM_FILTER_BILINEAR, VELLUM_FILTER_BICUBIC,
                             VELLUM_FILTER_SPLINE16, VELLUM_FILTER_SPLINE36, VELLUM_FILTER_HANNING,
                             VELLUM_FILTER_HERMITE,  VELLUM_FILTER_QUADRIC,  VELLUM_FILTER_CATROM,
                             VELLUM_FILTER_BLACKMAN};

/// A private copy of an image source's pixels, premultiplied BGRA, its
/// alpha scaled by the opacity.
struct SourceCopy {
    std::vector<std::uint8_t> bytes;
    unsigned width = 0, height = 0;
};

std::uint8_t scaled(unsigned v, unsigned k) { return std::uint8_t((v * k + 127) / 255); }

/// Makes room for w x h pixels; errors for a source beyond the surfaces'
/// own limits, or when memory runs out.
bool makeRoom(Tcl_Interp* interp, SourceCopy& c, unsigned w, unsigned h) {
    if (w > kMaxSide || h > kMaxSide || std::uint64_t(w) * h > kMaxPixels) {
        fail(interp, Tcl_ObjPrintf("an image source of %u x %u pixels is too large", w, h), {"IMAGE", "TOOLARGE"});
        return false;
    }
    try {
        c.bytes.resize(4 * std::size_t(w) * h);
    } catch (const std::bad_alloc&) {
        fail(interp, "not enough memory for the image source", {"SURFACE", "NOMEMORY"});
        return false;
    }
    c.width = w, c.height = h;
    return true;
}

/// Copies rows of premultiplied BGRA (room made).
void copyPremultiplied(SourceCopy& c, const std::uint8_t* firstRow, std::ptrdiff_t stride, unsigned k) {
    unsigned w = c.width, h = c.height;
    for (unsigned y = 0; y < h; ++y) {
        const std::uint8_t* from = firstRow + std::ptrdiff_t(y) * stride;
        std::uint8_t* to = c.bytes.data() + 4 * std::size_t(y) * w;
        if (k == 255) std::memcpy(to, from, 4 * std::size_t(w));
        else
            for (std::size_t i = 0; i < 4 * std::size_t(w); ++i) to[i] = scaled(from[i], k);
    }
}

/// Reads `source` (a surface, a Tk photo or a view) into `out`; errors
///     expected surface, photo image or view but got "x"
bool readSource(Tcl_Interp* interp, Tcl_Obj* source, unsigned k, SourceCopy& out) {
    if (Surface* src = findSurface(interp, source)) {
        synchronizeOrThrow(src);
        if (!makeRoom(interp, out, unsigned(src->width), unsigned(src->height))) return false;
        copyPremultiplied(out, src->pixels, 4 * std::ptrdiff_t(src->width), k);
        return true;
    }
    if (tk::haveTk(interp)) {
        if (Tk_PhotoHandle photo = Tk_FindPhoto(interp, Tcl_GetString(source))) {
            Tk_PhotoImageBlock b;
            Tk_PhotoGetImage(photo, &b);
            unsigned w = unsigned(std::max(0, b.width)), h = unsigned(std::max(0, b.height));
            if (!makeRoom(interp, out, w, h)) return false;
            // Straight alpha in the photo: premultiplied here.
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w; ++x) {
                    const unsigned char* p = b.pixelPtr + std::ptrdiff_t(y) * b.pitch + std::ptrdiff_t(x) * b.pixelSize;
                    unsigned a = b.offset[3] < b.pixelSize && b.pixelSize > 3 ? p[b.offset[3]] : 255;
                    a = scaled(a, k);
                    std::uint8_t* q = out.bytes.data() + 4 * (std::size_t(y) * w + x);
                    q[0] = scaled(p[b.offset[2]], a);
                    q[1] = scaled(p[b.offset[1]], a);
                    q[2] = scaled(p[b.offset[0]], a);
                    q[3] = std::uint8_t(a);
                }
            return true;
        }
    }
    void* p = nullptr;
    if (names(interp, source, viewType(), &p) && p) {
        VellumView* v;
        if (!viewArg(interp, source, v)) return false;
        VellumRows r;
        if (!api().viewRows(v, &r)) return fail(interp, "the view has no pixels", {"IMAGE", "SOURCE"}), false;
        if (!makeRoom(interp, out, r.width, r.height)) return false;
        copyPremultiplied(out, r.firstRow, r.stride, k);
        return true;
    }
    fail(interp, Tcl_ObjPrintf("expected surface, photo image or view but got \"%s\"", Tcl_GetString(source)),
         {"IMAGE", "SOURCE"});
    return false;
}

/*
 * $s image source x y ?-anchor a -filter f -height h -opacity o -width w?:
 * draws a surface, a Tk photo or a view with its anchor point at (x, y),
 * scaled to w x h (the source's size by default) through the
 * transformation and clip. The source is copied first, so a surface may
 * draw itself.
 */
}  // namespace

Code surfaceImage(Tcl_Interp* interp, Surface* s, Tcl_Obj* source, Tcl_Obj* xo, Tcl_Obj* yo, frame::Words<> opts) {
    if (opts.objc % 2) return Code::WrongArgs;
    double x, y;
    if (!pointValue(interp, xo, yo, x, y)) return TCL_ERROR;
    static const char* const names[] = {"-anchor", "-filter", "-height", "-opacity", "-shadow", "-width", nullptr};
    enum { IAnchor, IFilter, IHeight, IOpacity, IShadow, IWidth };
    int anchor = ACenter, filter = 1;
    double w = -1, h = -1, opacity = 1.0;
    Style st;  // its shadow
    for (int i = 0; i < opts.objc; i += 2) {
        int k;
        if (Tcl_GetIndexFromObjStruct(interp, opts.objv[i], names, sizeof(char*), "option", TCL_EXACT, &k) != TCL_OK)
            return recode(interp, {"OPTION"});
        Tcl_Obj* v = opts.objv[i + 1];
        bool ok = true;
        switch (k) {
            case IAnchor: ok = wordValue(interp, v, kAnchors, "anchor", anchor); break;
            case IFilter: ok = wordValue(interp, v, kFilters, "filter", filter); break;
            case IHeight: ok = numberValue(interp, v, 0.0, HUGE_VAL, h); break;
            case IOpacity: ok = numberValue(interp, v, 0.0, 1.0, opacity); break;
            case IShadow: ok = shadowValue(interp, v, st.shadow); break;
            case IWidth: ok = numberValue(interp, v, 0.0, HUGE_VAL, w); break;
        }
        if (!ok) return TCL_ERROR;
    }
    SourceCopy src;
    if (!readSource(interp, source, unsigned(std::lround(opacity * 255)), src)) return TCL_ERROR;
    VellumDrawing* o = liveObject(s);
    if (!o) return TCL_ERROR;
    if (w < 0) w = src.width;
    if (h < 0) h = src.height;
    if (src.width == 0 || src.height == 0 || w == 0 || h == 0) return TCL_OK;
    // The anchor's point of the box, relative to its top left.
    double ax = 0, ay = 0;
    if (anchor == AN || anchor == AS || anchor == ACenter) ax = w / 2;
    else if (anchor == ANE || anchor == AE || anchor == ASE) ax = w;
    if (anchor == AW || anchor == AE || anchor == ACenter) ay = h / 2;
    else if (anchor == ASW || anchor == AS || anchor == ASE) ay = h;
    VellumRows rows{src.bytes.data(), src.bytes.data(), src.width, src.height, int(4 * src.width)};
    const double box[4] = {x - ax, y - ay, x - ax + w, y - ay + h};
    auto draw = [&](VellumDrawing* o, const Style&) {
        const VellumStubs& t = api();
        Surface::Applied& a = s->applied;
        if (s->givenOut || !a.valid || a.blend != kPlainAlpha) t.setBlendMode(o, kPlainAlpha);
        if (s->givenOut || !a.valid || a.alpha != 1.0) t.setMasterAlpha(o, 1.0);
        if (a.valid) a.blend = kPlainAlpha, a.alpha = 1.0;
        t.drawImage(o, &rows, kFilterValues[filter], box);
        return TCL_OK;
    };
    if (castShadow(s, o, st, draw) != TCL_OK) return TCL_ERROR;
    if (!(o = liveObject(s, false))) return TCL_OK;
    return draw(o, st);
}

namespace {

// --- Tk photos ---

/*
 * $s photo photoName ?x y?: copies the pixels into a Tk photo image (straight
 * alpha) with their top left at (x, y), which grows the photo as Tk's
 * `put` does. Needs Tk: without it, or without such a photo, an error
 * {VELLUMKIT SURFACE PHOTO}.
 */
}  // namespace

Code surfacePhoto(Tcl_Interp* interp, Surface* s, Tcl_Obj* name, Maybe xo, Maybe yo) {
    if (xo.o && !yo.o) return Code::WrongArgs;
    Tcl_WideInt x = 0, y = 0;
    if (xo.o && (!intArg(interp, xo.o, 0, kMaxSide, x) || !intArg(interp, yo.o, 0, kMaxSide, y)))
        return TCL_ERROR;
    if (!tk::haveTk(interp))
        return fail(interp, "copying into a photo needs Tk (package require Tk)", {"SURFACE", "PHOTO"});
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, Tcl_GetString(name));
    if (!photo)
        return fail(interp, Tcl_ObjPrintf("image \"%s\" doesn't exist or is not a photo image", Tcl_GetString(name)),
                    {"SURFACE", "PHOTO"});
    if (s->width == 0 || s->height == 0) return TCL_OK;
    synchronizeOrThrow(s);
    std::vector<unsigned char> rgba(4 * std::size_t(s->width) * std::size_t(s->height));
    for (std::size_t i = 0; i < std::size_t(s->width) * std::size_t(s->height); ++i)
        straight(s->pixels + 4 * i, rgba.data() + 4 * i);
    Tk_PhotoImageBlock block{rgba.data(), s->width, s->height, 4 * s->width, 4, {0, 1, 2, 3}};
    return Tk_PhotoPutBlock(interp, photo, &block, int(x), int(y), s->width, s->height, TK_PHOTO_COMPOSITE_SET);
}

namespace {

// --- object ---

}  // namespace

Code surfaceAgg(Tcl_Interp* interp, Surface* s) {
    if (!liveObject(s)) return TCL_ERROR;
    // A script may draw on it now: each command draws at once.
    closeBatch(s);
    s->givenOut = true;
    if (std::exception_ptr e = s->batch.takeError()) std::rethrow_exception(e);
    Tcl_SetObjResult(interp, s->agg);
    return TCL_OK;
}

Code surfaceCget(Tcl_Interp* interp, Surface* s, Tcl_Obj* option) {
    int k;
    if (Tcl_GetIndexFromObjStruct(interp, option, kSurfaceOptions, sizeof(char*), "option", TCL_EXACT, &k) != TCL_OK)
        return recode(interp, {"OPTION"});
    Tcl_SetObjResult(interp, optionValue(s, k));
    return TCL_OK;
}

Code surfaceConfigure(Tcl_Interp* interp, Surface* s, frame::Words<> args) {
    if (args.objc == 0) {
        Tcl_Obj* all = Tcl_NewListObj(0, nullptr);
        for (int k = 0; k < SOptionCount; ++k) Tcl_ListObjAppendElement(nullptr, all, optionRecord(s, k));
        Tcl_SetObjResult(interp, all);
        return TCL_OK;
    }
    if (args.objc == 1) {
        int k;
        if (Tcl_GetIndexFromObjStruct(interp, args.objv[0], kSurfaceOptions, sizeof(char*), "option", TCL_EXACT, &k) !=
            TCL_OK)
            return recode(interp, {"OPTION"});
        Tcl_SetObjResult(interp, optionRecord(s, k));
        return TCL_OK;
    }
    return configureSurface(s, args.objc, args.objv, false);
}

Code surfaceDestroy(Tcl_Interp* interp, Surface* s) {
    Tcl_DeleteCommandFromToken(interp, s->command);
    return TCL_OK;
}

namespace {

void freeSurface(char* cd) {
    auto* s = reinterpret_cast<Surface*>(cd);
    if (s->background) Tcl_DecrRefCount(s->background);
    if (s->file) Tcl_DecrRefCount(s->file);
    if (s->agg) Tcl_DecrRefCount(s->agg);
    delete s;
}

/// The surface's command is gone: the drawing object goes, then the pixels.
void surfaceDeleted(ClientData cd) {
    auto* s = static_cast<Surface*>(cd);
    // The watchers see the last pixels.
    closeBatch(s);
    s->deleted = true;
    if (s->idle) Tcl_CancelIdleCall(&flushChanges, s);
    s->idle = false;
    std::vector<Surface::Watch> ws;
    ws.swap(s->watchers);
    for (const Surface::Watch& w : ws) {
        w.fn(w.ctx, 0, 0, -1, -1, 0, 0, true);
        Tcl_Release(s);  // the watch's hold: it has ended
    }
    if (liveObject(s, false)) {
        api().setDamageNotify(s->object, nullptr, nullptr);
        Tcl_Command c = Tcl_GetCommandFromObj(s->interp, s->agg);
        if (c) Tcl_DeleteCommandFromToken(s->interp, c);
    }
    s->object = nullptr;
    if (s->pixels) frame::ledgerLeave(s->pixels, frame::bufferType(), frame::LedgerBorrowed);
    frame::freshRelease(s->pixels);
    s->pixels = nullptr;
    s->width = s->height = 0;
    Tcl_EventuallyFree(s, &freeSurface);
}

/*
 *----------------------------------------------------------------------
 *
 * surfaceCommand --
 *
 *	The object command of a surface: "s method ?arg ...?"; an unknown
 *	method is
 *	    bad method "x": must be agg, arc, cget, ...
 *	with {VELLUMKIT METHOD}.
 *
 * Results:
 *	The method's.
 *
 * Side effects:
 *	The method's. The surface stays allocated for the length of the call
 *	even if a script the call runs destroys it.
 *
 *----------------------------------------------------------------------
 */
int surfaceCommand(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* s = static_cast<Surface*>(cd);
    Tcl_ResetResult(interp);
    if (objc < 2)
        return fail(interp, Tcl_ObjPrintf("wrong # args: should be \"%s method ?arg ...?\"", Tcl_GetString(objv[0])),
                    {"WRONGARGS"});
    int k;
    if (Tcl_GetIndexFromObjStruct(interp, objv[1], &surfaceMethods[0].word, sizeof(SurfaceMethod), "method",
                                  TCL_EXACT, &k) != TCL_OK)
        return recode(interp, {"METHOD"});
    if (s->deleted) return fail(interp, "the surface is being destroyed", {"SURFACE", "GONE"});
    // A method of forms (clip path, pixels set) runs the form its next word names.
    const SurfaceMethod* m = &surfaceMethods[k];
    if (m->forms && objc > 2) {
        int j;
        if (m->formWhat) {
            if (Tcl_GetIndexFromObjStruct(interp, objv[2], &m->forms[0].word, sizeof(SurfaceMethod), m->formWhat,
                                          TCL_EXACT, &j) != TCL_OK)
                return recode(interp, {"VALUE"});
            m = &m->forms[j];
        } else if (Tcl_GetIndexFromObjStruct(nullptr, objv[2], &m->forms[0].word, sizeof(SurfaceMethod), "form",
                                             TCL_EXACT, &j) == TCL_OK) {
            m = &m->forms[j];
        }
    }
    Tcl_Preserve(s);
    if (drawsPixels(m->word)) {
        ++s->drawsSinceRead;
        openBatch(s);
    }
    int code = frame::dispatch(interp, m->command, objc, objv, frame::SelfWord{objv[1], s, nullptr});
    Tcl_Release(s);
    return code;
}

std::atomic<unsigned> counter{0};

/// Makes the surface `name` (fully qualified or relative to the current
/// namespace), reading `options`; the result is its command's full name.
int makeSurface(Tcl_Interp* interp, const std::string& name, int objc, Tcl_Obj* const objv[]) {
    if (objc % 2) {
        Tcl_Obj* last = objv[objc - 1];
        int k;
        if (Tcl_GetIndexFromObjStruct(interp, last, kSurfaceOptions, sizeof(char*), "option", TCL_EXACT, &k) != TCL_OK)
            return recode(interp, {"OPTION"});
        return fail(interp, Tcl_ObjPrintf("value for \"%s\" missing", Tcl_GetString(last)), {"OPTION"});
    }
    if (Tcl_FindCommand(interp, name.c_str(), nullptr, 0))
        return fail(interp, Tcl_ObjPrintf("command \"%s\" already exists", name.c_str()), {"SURFACE", "EXISTS"});
    auto* s = new Surface();
    s->interp = interp;
    s->background = Tcl_NewObj();
    Tcl_IncrRefCount(s->background);
    s->file = Tcl_NewObj();
    Tcl_IncrRefCount(s->file);
    if (evalWords(interp, {Tcl_NewStringObj("::Agg::Agg", -1)}) != TCL_OK) {
        freeSurface(reinterpret_cast<char*>(s));
        return recode(interp, {"SURFACE", "OBJECT"});
    }
    s->agg = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(s->agg);
    void* p = nullptr;
    if (!names(interp, s->agg, drawingType(), &p) || !p || !frame::ledgerLive(p, drawingType())) {
        freeSurface(reinterpret_cast<char*>(s));
        return fail(interp, "cannot make the surface's drawing object", {"SURFACE", "OBJECT"});
    }
    s->object = static_cast<VellumDrawing*>(p);
    api().setExactColors(s->object, 1);
    api().setShaping(s->object, 1);
    api().setDamageNotify(s->object, &onDamage, s);
    Tcl_ResetResult(interp);
    evalWords(interp, {s->agg, Tcl_NewStringObj("configure", -1), Tcl_NewStringObj("-textflip", -1),
                       Tcl_NewIntObj(1)});
    Tcl_ResetResult(interp);
    s->command = Tcl_CreateObjCommand(interp, name.c_str(), &surfaceCommand, s, &surfaceDeleted);
    Tcl_Preserve(s);
    int code = configureSurface(s, objc, objv, true);
    if (code != TCL_OK) {
        Tcl_InterpState error = Tcl_SaveInterpState(interp, TCL_ERROR);
        Tcl_DeleteCommandFromToken(interp, s->command);
        Tcl_Release(s);
        return Tcl_RestoreInterpState(interp, error);
    }
    Tcl_Obj* full = Tcl_NewObj();
    Tcl_GetCommandFullName(interp, s->command, full);
    Tcl_SetObjResult(interp, full);
    Tcl_Release(s);
    return TCL_OK;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * surfaceCreate, surfaceNew --
 *
 *	vellumkit::surface create name ?option value ...?
 *	vellumkit::surface new ?option value ...?
 *
 * Results:
 *	The full name of the surface's new command.
 *
 * Side effects:
 *	A surface of -width x -height pixels of -background (or the pixels
 *	of -file), with its own drawing object.
 *
 *----------------------------------------------------------------------
 */
Code surfaceCreate(Tcl_Interp* interp, Tcl_Obj* name, frame::Words<> options) {
    std::string n = Tcl_GetString(name);
    if (n.empty()) return fail(interp, "a surface's name must not be empty", {"SURFACE", "NAME"});
    return makeSurface(interp, n, options.objc, options.objv);
}

Code surfaceNew(Tcl_Interp* interp, frame::Words<> options) {
    std::string n;
    do n = "::vellumkit::Surface" + std::to_string(++counter);
    while (Tcl_FindCommand(interp, n.c_str(), nullptr, 0));
    return makeSurface(interp, n, options.objc, options.objv);
}

// Surfaces for the image type
// ----------------------------------------------------------------------------

Surface* findSurface(Tcl_Interp* interp, Tcl_Obj* name) {
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, Tcl_GetString(name), &info) || info.objProc != &surfaceCommand) return nullptr;
    auto* s = static_cast<Surface*>(info.objClientData);
    return s->deleted ? nullptr : s;
}

void watchSurface(Surface* s, SurfaceWatcher fn, void* ctx) {
    Tcl_Preserve(s);
    s->watchers.push_back({fn, ctx});
    // Damage from before is known to nobody: taken, so that the next
    // change is told.
    if (VellumDrawing* o = liveObject(s, false)) api().takeDamage(o);
}

void unwatchSurface(Surface* s, void* ctx) {
    for (auto i = s->watchers.begin(); i != s->watchers.end(); ++i)
        if (i->ctx == ctx) {
            s->watchers.erase(i);
            break;
        }
    Tcl_Release(s);
}

bool surfacePixels(Surface* s, const std::uint8_t*& pixels, int& width, int& height) {
    synchronize(s);
    if (s->deleted || !s->pixels || s->width == 0 || s->height == 0) return false;
    pixels = s->pixels;
    width = s->width;
    height = s->height;
    return true;
}

// Paths
// ----------------------------------------------------------------------------

Code pathBbox(Tcl_Interp* interp, Tcl_Obj* data, frame::Words<2> options) {
    Steps steps;
    if (!pathValue(interp, data, steps)) return TCL_ERROR;
    double width = 0;
    if (options.objc) {
        static const char* const opts[] = {"-width", nullptr};
        int k;
        if (Tcl_GetIndexFromObjStruct(interp, options.objv[0], opts, sizeof(char*), "option", TCL_EXACT, &k) != TCL_OK)
            return recode(interp, {"OPTION"});
        if (options.objc < 2) return fail(interp, "value for \"-width\" missing", {"OPTION"});
        if (!numberValue(interp, options.objv[1], 0.0, HUGE_VAL, width)) return TCL_ERROR;
    }
    double b[4];
    if (!api().pathBounds(steps.data(), unsigned(steps.size()), width, b)) return TCL_OK;  // empty: no box
    Tcl_Obj* e[4];
    for (int i = 0; i < 4; ++i) e[i] = Tcl_NewDoubleObj(b[i]);
    Tcl_SetObjResult(interp, Tcl_NewListObj(4, e));
    return TCL_OK;
}

Code pathContains(Tcl_Interp* interp, Tcl_Obj* data, Tcl_Obj* xo, Tcl_Obj* yo, frame::Words<4> options) {
    Steps steps;
    if (!pathValue(interp, data, steps)) return TCL_ERROR;
    double x, y;
    if (!pointValue(interp, xo, yo, x, y)) return TCL_ERROR;
    static const char* const opts[] = {"-fillrule", "-stroke", nullptr};
    int rule = 0;
    double stroke = 0;
    for (int i = 0; i < options.objc; i += 2) {
        int k;
        if (Tcl_GetIndexFromObjStruct(interp, options.objv[i], opts, sizeof(char*), "option", TCL_EXACT, &k) != TCL_OK)
            return recode(interp, {"OPTION"});
        if (i + 1 >= options.objc)
            return fail(interp, Tcl_ObjPrintf("value for \"%s\" missing", opts[k]), {"OPTION"});
        if (k == 0 && !wordValue(interp, options.objv[i + 1], kRules, "fill rule", rule)) return TCL_ERROR;
        if (k == 1 && !numberValue(interp, options.objv[i + 1], 0.0, HUGE_VAL, stroke)) return TCL_ERROR;
    }
    int in = api().pathContains(steps.data(), unsigned(steps.size()), x, y, rule, stroke);
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(in));
    return TCL_OK;
}

Code pathLength(Tcl_Interp* interp, Tcl_Obj* data) {
    Steps steps;
    if (!pathValue(interp, data, steps)) return TCL_ERROR;
    Tcl_SetObjResult(interp, Tcl_NewDoubleObj(api().pathLength(steps.data(), unsigned(steps.size()))));
    return TCL_OK;
}

// Fonts
// ----------------------------------------------------------------------------

namespace {

constexpr const char* kMeasurerKey = "vellumkit-measurer";

/// The interpreter's measuring object: its name and address. It is the
/// interpreter's, so it goes with the interpreter.
struct Measurer {
    Tcl_Obj* name;
    void* object;
};

void dropMeasurer(ClientData cd, Tcl_Interp*) {
    auto* m = static_cast<Measurer*>(cd);
    const frame::TypeInfo& t = drawingType();
    if (t.cls && frame::ledgerLive(m->object, t)) t.cls->destroy(m->object);
    Tcl_DecrRefCount(m->name);
    delete m;
}

/// A drawing object of the interpreter's own for measuring text.
VellumDrawing* measurer(Tcl_Interp* interp) {
    auto* m = static_cast<Measurer*>(Tcl_GetAssocData(interp, kMeasurerKey, nullptr));
    if (m && frame::ledgerLive(m->object, drawingType())) {
        api().useDrawing(static_cast<VellumDrawing*>(m->object));
        return static_cast<VellumDrawing*>(m->object);
    }
    if (evalWords(interp, {Tcl_NewStringObj("::Agg::new_Agg", -1)}) != TCL_OK) return nullptr;
    Tcl_Obj* made = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(made);
    Tcl_ResetResult(interp);
    void* p = nullptr;
    if (!names(interp, made, drawingType(), &p) || !p || !frame::ledgerLive(p, drawingType())) {
        Tcl_DecrRefCount(made);
        return nullptr;
    }
    // The one it replaces is gone already (a script deleted it).
    if (m) Tcl_DeleteAssocData(interp, kMeasurerKey);
    Tcl_SetAssocData(interp, kMeasurerKey, &dropMeasurer, new Measurer{made, p});
    return static_cast<VellumDrawing*>(p);
}

}  // namespace

Code fontMetrics(Tcl_Interp* interp, Tcl_Obj* font) {
    FontDescription f;
    if (!fontValue(interp, font, f)) return TCL_ERROR;
    VellumDrawing* o = measurer(interp);
    if (!o) return fail(interp, "cannot make a drawing object to measure with", {"FONT", "OBJECT"});
    api().setShaping(o, 1);
    if (!selectFont(o, f, true)) return fontMissing(interp, f);
    double a = 0, d = 0;
    lineMetrics(o, a, d);
    double iw = api().textWidth(o, "i"), mw = api().textWidth(o, "m");
    Tcl_Obj* r = Tcl_NewListObj(0, nullptr);
    auto put = [&](const char* k, Tcl_Obj* v) {
        Tcl_ListObjAppendElement(nullptr, r, Tcl_NewStringObj(k, -1));
        Tcl_ListObjAppendElement(nullptr, r, v);
    };
    put("-ascent", Tcl_NewDoubleObj(a));
    put("-descent", Tcl_NewDoubleObj(d));
    put("-linespace", Tcl_NewDoubleObj(a + d));
    put("-fixed", Tcl_NewBooleanObj(iw == mw));
    Tcl_SetObjResult(interp, r);
    return TCL_OK;
}

Code fontActual(Tcl_Interp* interp, Tcl_Obj* font) {
    FontDescription f;
    if (!fontValue(interp, font, f)) return TCL_ERROR;
    VellumFace face;
    if (!api().resolveFont(f.family.c_str(), f.bold, f.italic, &face)) return fontMissing(interp, f);
    Tcl_Obj* r = Tcl_NewListObj(0, nullptr);
    auto put = [&](const char* k, Tcl_Obj* v) {
        Tcl_ListObjAppendElement(nullptr, r, Tcl_NewStringObj(k, -1));
        Tcl_ListObjAppendElement(nullptr, r, v);
    };
    // As Tk's font actual, then what Tk does not tell: the size in pixels
    // and the file of the face.
    put("-family", Tcl_NewStringObj(face.family, -1));
    put("-size", f.points == std::trunc(f.points) ? Tcl_NewWideIntObj(Tcl_WideInt(f.points)) : Tcl_NewDoubleObj(f.points));
    put("-weight", Tcl_NewStringObj(face.bold ? "bold" : "normal", -1));
    put("-slant", Tcl_NewStringObj(face.italic ? "italic" : "roman", -1));
    // Surfaces draw neither.
    put("-underline", Tcl_NewIntObj(0));
    put("-overstrike", Tcl_NewIntObj(0));
    put("-pixels", Tcl_NewDoubleObj(f.pixels));
    put("-file", Tcl_NewStringObj(face.file, -1));
    Tcl_SetObjResult(interp, r);
    return TCL_OK;
}

}  // namespace kit
