// The companion package - the Tk image type "vellum"
//
//   image create vellum ?name? ?-width w? ?-height h? ?-background colour?
//   name agg                  -> the drawing object (its command's name)
//   name buffer               -> the buffer (a pointer string)
//   name changed ?x y w h?    -> redraws the widgets (for writes the
//                                drawing object does not make itself)
//   name cget option / name configure ?option? ?value ...?
//
// The image owns its buffer (entered in the ledger as borrowed memory, so
// lumo::free_buffer refuses it) and its drawing object (an owned object
// command, renamed away when the image goes). The object tells the image
// when it starts writing pixels; at idle time the image passes the damaged
// rectangle to Tk, which redraws only that part of each widget. Pixels are
// premultiplied; they are shown composited over the -background colour
// (black when none is set).
#include "vellumkit/ImageType.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "binding/FreshMemory.h"
#include "binding/PointerString.h"
#include "tk/TkStubs.h"
#include "vellumkit/Kit.h"
#include "vellumkit/SurfaceWatch.h"

// After the frame's headers: Xlib defines macros (Status) they would meet.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <tk.h>

#include "display/Presenter.h"

namespace kit {
namespace {

struct Instance;

/// The image's background as read: the colour, and whether there is one
/// (the same 8 bytes Tk keeps of an option's old value).
struct Background {
    VellumColor color{0, 0, 0, 255};
    int given = 0;
};
static_assert(sizeof(Background) <= sizeof(double));

/// The option record that Tk's option table fills (see kImageOptions).
struct Options {
    Tcl_Obj* background = nullptr;  ///< as given ("" for none)
    Background bg;
    int width = 0, height = 0;
    Tcl_Obj* surface = nullptr;     ///< the surface shown instead of the image's own pixels ("" for none)
};

struct Master {
    Tk_ImageMaster tk = nullptr;
    Tcl_Interp* interp = nullptr;
    Tcl_Command command = nullptr;
    int width = 0, height = 0;  ///< of the buffer
    std::uint8_t* buffer = nullptr;
    std::uint64_t bytes = 0;
    Tcl_Obj* agg = nullptr;    ///< the drawing object's command name
    VellumDrawing* object = nullptr;  ///< checked against the ledger before each use
    Tk_OptionTable table = nullptr;
    Options options;
    bool idle = false;
    Instance* instances = nullptr;
    Surface* shown = nullptr;  ///< the surface of -surface, watched while shown
};

struct Instance {
    Instance(Master* m, Tk_Window w) : master(m), tkwin(w), display(Tk_Display(w)) {}
    Master* master;
    Tk_Window tkwin;
    Display* display;
    GC gc = nullptr;
    display::Presenter presenter;
    Instance* next = nullptr;
};

// ImageType - the buffer and the object
// ----------------------------------------------------------------------------

/// The ledger asks whether the image still has this buffer.
int stillOurs(void* ctx, std::uintptr_t base, std::uint64_t size) {
    auto* m = static_cast<Master*>(ctx);
    return reinterpret_cast<std::uintptr_t>(m->buffer) == base && size <= m->bytes;
}

/// The drawing object when it is still the one the image made.
VellumDrawing* liveObject(Master* m) {
    if (!m->object || !frame::ledgerLive(m->object, drawingType())) return nullptr;
    if (api().damageNotifyContext(m->object) != m) return nullptr;
    return m->object;
}

void flushDamage(ClientData cd) {
    auto* m = static_cast<Master*>(cd);
    m->idle = false;
    VellumDrawing* o = liveObject(m);
    if (!o || !m->tk) return;
    VellumDamage d = api().takeDamage(o);
    if (d.x1 > d.x2 || m->shown) return;  // a surface shown: its own changes are told
    if (!boxWithin(d.x1, d.y1, d.x2, d.y2, m->width, m->height)) return;
    Tk_ImageChanged(m->tk, d.x1, d.y1, d.x2 - d.x1 + 1, d.y2 - d.y1 + 1, m->width, m->height);
}

void onDamage(void* ctx) {
    auto* m = static_cast<Master*>(ctx);
    if (m->idle) return;
    m->idle = true;
    Tcl_DoWhenIdle(&flushDamage, m);
}

/// Gives the image a cleared buffer of w x h pixels, keeping what the old
/// one had where they overlap, and attaches the object to it.
int resize(Master* m, int w, int h) {
    std::uint64_t bytes = 4ull * unsigned(w) * unsigned(h);
    // A fresh address: a buffer string kept from an earlier image or size
    // never names this buffer.
    auto* nb = static_cast<std::uint8_t*>(frame::freshAllocate(bytes));
    if (!nb) return fail(m->interp, "not enough memory for the image", {"IMAGE", "NOMEMORY"});
    if (m->buffer) {
        int cw = std::min(w, m->width), ch = std::min(h, m->height);
        for (int y = 0; y < ch; ++y)
            std::memcpy(nb + 4 * std::size_t(y) * w, m->buffer + 4 * std::size_t(y) * m->width, 4 * std::size_t(cw));
    }
    std::uint8_t* old = m->buffer;
    if (old) frame::ledgerLeave(old, frame::bufferType(), frame::LedgerBorrowed);
    m->buffer = nb;
    m->bytes = bytes;
    m->width = w;
    m->height = h;
    frame::ledgerEnter(nb, bytes, frame::bufferType(), frame::LedgerBorrowed, &stillOurs, m);
    frame::freshRelease(old);
    if (!liveObject(m)) return TCL_OK;
    return attachRows(m->interp, m->agg, nb, w, h);
}

// ImageType - options
// ----------------------------------------------------------------------------

/// The largest side: 32767 pixels (X11 coordinates are 16-bit); at most
/// 2^26 pixels (256 MB) in all.
constexpr Tcl_WideInt kMaxSide = 32767;
constexpr Tcl_WideInt kMaxPixels = Tcl_WideInt(1) << 26;

/// A side: an integer from 0 to kMaxSide, kept as an int.
int setSide(ClientData, Tcl_Interp* interp, Tk_Window, Tcl_Obj** value, char* record, int offset, char* saved,
            int) {
    Tcl_WideInt v;
    if (!intArg(interp, *value, 0, kMaxSide, v)) return TCL_ERROR;
    std::memcpy(saved, record + offset, sizeof(int));
    *reinterpret_cast<int*>(record + offset) = int(v);
    return TCL_OK;
}
Tcl_Obj* getSide(ClientData, Tk_Window, char* record, int offset) {
    return Tcl_NewIntObj(*reinterpret_cast<int*>(record + offset));
}
void restoreSide(ClientData, Tk_Window, char* internal, char* saved) { std::memcpy(internal, saved, sizeof(int)); }

/// The background: a colour as the drawing library reads it, or "" for none.
int setBackground(ClientData, Tcl_Interp* interp, Tk_Window, Tcl_Obj** value, char* record, int offset,
                  char* saved, int) {
    Background b;
    b.given = Tcl_GetCharLength(*value) > 0;
    if (b.given && !colorArg(interp, *value, b.color)) return TCL_ERROR;
    std::memcpy(saved, record + offset, sizeof(Background));
    std::memcpy(record + offset, &b, sizeof(Background));
    return TCL_OK;
}
void restoreBackground(ClientData, Tk_Window, char* internal, char* saved) {
    std::memcpy(internal, saved, sizeof(Background));
}

const Tk_ObjCustomOption kSide = {"side", &setSide, &getSide, &restoreSide, nullptr, nullptr};
const Tk_ObjCustomOption kBackground = {"background", &setBackground, nullptr, &restoreBackground, nullptr, nullptr};

enum ImageOption { Background_, Height, Surface_, Width, OptionCount };
const Tk_OptionSpec kImageOptions[] = {
    {TK_OPTION_CUSTOM, "-background", nullptr, nullptr, nullptr, offsetof(Options, background),
     offsetof(Options, bg), 0, &kBackground, 0},
    {TK_OPTION_CUSTOM, "-height", nullptr, nullptr, "0", -1, offsetof(Options, height), 0, &kSide, 0},
    {TK_OPTION_STRING, "-surface", nullptr, nullptr, "", offsetof(Options, surface), -1, 0, nullptr, 0},
    {TK_OPTION_CUSTOM, "-width", nullptr, nullptr, "0", -1, offsetof(Options, width), 0, &kSide, 0},
    {TK_OPTION_END, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

/// The option an option word names (abbreviations allowed); else
///	bad option "-x": must be -background, -height, or -width
bool optionIndex(Tcl_Interp* interp, Tcl_Obj* word, int& k) {
    if (Tcl_GetIndexFromObjStruct(interp, word, &kImageOptions[0].optionName, sizeof(Tk_OptionSpec), "option", 0,
                                  &k) == TCL_OK)
        return true;
    recode(interp, {"OPTION"});
    return false;
}

Tcl_Obj* imageOption(Master* m, int k) {
    Tcl_Obj* name = Tcl_NewStringObj(kImageOptions[k].optionName, -1);
    Tcl_IncrRefCount(name);
    Tcl_Obj* v = Tk_GetOptionValue(m->interp, reinterpret_cast<char*>(&m->options), m->table, name, nullptr);
    Tcl_DecrRefCount(name);
    return v ? v : Tcl_NewObj();
}

/// Tk sets the given options of `m` from the words {-option value ...},
/// keeping the old values in `saved`.
int setOptions(Master* m, std::initializer_list<std::pair<int, Tcl_Obj*>> given, Tk_SavedOptions& saved) {
    Tcl_Obj* words[2 * OptionCount];
    int n = 0;
    for (auto [k, value] : given) {
        if (!value) continue;
        words[n++] = Tcl_NewStringObj(kImageOptions[k].optionName, -1);
        words[n++] = value;
    }
    for (int i = 0; i < n; i += 2) Tcl_IncrRefCount(words[i]);
    int code = n ? Tk_SetOptions(m->interp, reinterpret_cast<char*>(&m->options), m->table, n, words, nullptr,
                                 &saved, nullptr)
                 : TCL_OK;
    for (int i = 0; i < n; i += 2) Tcl_DecrRefCount(words[i]);
    return code;
}

// ImageType - showing a surface
// ----------------------------------------------------------------------------

/// The size the image shows: the surface's while it shows one, else its own.
void shownSize(Master* m, int& w, int& h) {
    const std::uint8_t* p;
    if (!m->shown || !surfacePixels(m->shown, p, w, h)) w = m->width, h = m->height;
}

/// A surface shown by the image changed (or went: the image then shows its
/// own pixels again).
void surfaceChanged(void* ctx, int x1, int y1, int x2, int y2, int width, int height, bool gone) {
    auto* m = static_cast<Master*>(ctx);
    if (gone) {
        m->shown = nullptr;
        Tk_SavedOptions none{};
        Tcl_Obj* empty = Tcl_NewObj();
        Tcl_IncrRefCount(empty);
        setOptions(m, {{Surface_, empty}}, none);
        Tk_FreeSavedOptions(&none);
        Tcl_DecrRefCount(empty);
        if (m->tk) Tk_ImageChanged(m->tk, 0, 0, m->width, m->height, m->width, m->height);
        return;
    }
    if (m->tk) Tk_ImageChanged(m->tk, x1, y1, x2 - x1 + 1, y2 - y1 + 1, width, height);
}

/// Shows `s` (null: the image's own pixels) from now on.
void show(Master* m, Surface* s) {
    if (m->shown == s) return;
    if (m->shown) unwatchSurface(m->shown, m);
    m->shown = s;
    if (s) watchSurface(s, &surfaceChanged, m);
}

/*
 * Reads every option and value, then applies them: nothing changes when
 * any is bad. The sides are checked before their product, and both before
 * the background, whatever order the words give.
 */
int configure(Master* m, int objc, Tcl_Obj* const objv[]) {
    Tcl_Interp* interp = m->interp;
    Tcl_Obj* v[OptionCount] = {};
    for (int i = 0; i < objc; i += 2) {
        int k;
        if (!optionIndex(interp, objv[i], k)) return TCL_ERROR;
        if (i + 1 >= objc)
            return fail(interp, Tcl_ObjPrintf("value for \"%s\" missing", Tcl_GetString(objv[i])), {"OPTION"});
        v[k] = objv[i + 1];
    }
    Surface* shown = m->shown;
    if (v[Surface_]) {
        shown = Tcl_GetCharLength(v[Surface_]) ? findSurface(interp, v[Surface_]) : nullptr;
        if (Tcl_GetCharLength(v[Surface_]) && !shown)
            return fail(interp, Tcl_ObjPrintf("surface \"%s\" does not exist", Tcl_GetString(v[Surface_])),
                        {"IMAGE", "SURFACE"});
    }
    Tk_SavedOptions sides{}, background{};
    if (setOptions(m, {{Width, v[Width]}, {Height, v[Height]}}, sides) != TCL_OK) return TCL_ERROR;
    Tcl_WideInt w = m->options.width, h = m->options.height;
    int code = TCL_OK;
    if (w * h > kMaxPixels)
        code = fail(interp,
                    Tcl_ObjPrintf("image of %lld x %lld pixels is too large: at most %lld pixels", (long long)w,
                                  (long long)h, (long long)kMaxPixels),
                    {"VALUE"});
    if (code == TCL_OK) code = setOptions(m, {{Background_, v[Background_]}}, background);
    bool keep = code == TCL_OK;
    if (keep && (w != m->width || h != m->height || !m->buffer)) {
        code = resize(m, int(w), int(h));
        // The options follow the buffer: it is replaced unless memory ran out.
        keep = m->buffer && m->width == w && m->height == h;
    }
    if (!keep) {
        Tk_RestoreSavedOptions(&background);
        Tk_RestoreSavedOptions(&sides);
        return TCL_ERROR;
    }
    Tk_FreeSavedOptions(&background);
    Tk_FreeSavedOptions(&sides);
    if (code != TCL_OK) return code;
    if (v[Surface_]) {
        Tk_SavedOptions surface{};
        setOptions(m, {{Surface_, v[Surface_]}}, surface);
        Tk_FreeSavedOptions(&surface);
        show(m, shown);
    }
    int w2, h2;
    shownSize(m, w2, h2);
    if (m->tk) Tk_ImageChanged(m->tk, 0, 0, w2, h2, w2, h2);
    return TCL_OK;
}

// ImageType - the image command
// ----------------------------------------------------------------------------

int imageCommand(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    static const char* const subs[] = {"agg", "buffer", "cget", "changed", "configure", nullptr};
    enum { Agg, Buffer, Cget, Changed, Configure };
    auto* m = static_cast<Master*>(cd);
    frame::CommandScope scope;
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return recode(interp, {"WRONGARGS"});
    }
    int sub;
    if (Tcl_GetIndexFromObj(interp, objv[1], subs, "option", 0, &sub) != TCL_OK) return recode(interp, {"SUBCOMMAND"});
    auto wrong = [&](const char* args) {
        Tcl_WrongNumArgs(interp, 2, objv, args);
        return recode(interp, {"WRONGARGS"});
    };
    Tcl_Preserve(m);
    int code = TCL_OK;
    switch (sub) {
        case Agg:
            if (objc != 2) code = wrong("");
            else if (liveObject(m)) Tcl_SetObjResult(interp, m->agg);
            else code = fail(interp, "the image's drawing object is gone", {"IMAGE", "GONE"});
            break;
        case Buffer:
            if (objc != 2) code = wrong("");
            else Tcl_SetObjResult(interp, frame::newPointerObj(m->buffer, frame::bufferType()));
            break;
        case Cget: {
            int k;
            if (objc != 3) code = wrong("option");
            else if (!optionIndex(interp, objv[2], k)) code = TCL_ERROR;
            else Tcl_SetObjResult(interp, imageOption(m, k));
            break;
        }
        case Changed: {
            Tcl_WideInt r[4] = {0, 0, m->width, m->height};
            if (objc != 2 && objc != 6) {
                code = wrong("?x y width height?");
                break;
            }
            for (int i = 0; i < 4 && objc == 6; ++i)
                if (!intArg(interp, objv[2 + i], i < 2 ? -kMaxSide : 0, kMaxSide, r[i])) {
                    code = TCL_ERROR;
                    break;
                }
            if (code == TCL_OK && m->tk && r[2] > 0 && r[3] > 0)
                Tk_ImageChanged(m->tk, int(r[0]), int(r[1]), int(r[2]), int(r[3]), m->width, m->height);
            break;
        }
        case Configure:
            if (objc == 2) {
                Tcl_Obj* all = Tcl_NewListObj(0, nullptr);
                for (int k = 0; kImageOptions[k].type != TK_OPTION_END; ++k) {
                    Tcl_ListObjAppendElement(nullptr, all, Tcl_NewStringObj(kImageOptions[k].optionName, -1));
                    Tcl_ListObjAppendElement(nullptr, all, imageOption(m, k));
                }
                Tcl_SetObjResult(interp, all);
            } else if (objc == 3) {
                int k;
                if (!optionIndex(interp, objv[2], k)) code = TCL_ERROR;
                else Tcl_SetObjResult(interp, imageOption(m, k));
            } else {
                code = configure(m, objc - 2, objv + 2);
            }
            break;
    }
    Tcl_Release(m);
    return code;
}

void imageCommandDeleted(ClientData cd) {
    auto* m = static_cast<Master*>(cd);
    m->command = nullptr;
    if (m->tk) Tk_DeleteImage(m->interp, Tk_NameOfImage(m->tk));
}

// ImageType - Tk's entry points
// ----------------------------------------------------------------------------

void freeMaster(char* p) {
    auto* m = reinterpret_cast<Master*>(p);
    if (m->buffer) {
        frame::ledgerLeave(m->buffer, frame::bufferType(), frame::LedgerBorrowed);
        frame::freshRelease(m->buffer);
    }
    if (m->agg) Tcl_DecrRefCount(m->agg);
    if (m->table) {
        Tk_FreeConfigOptions(reinterpret_cast<char*>(&m->options), m->table, nullptr);
        Tk_DeleteOptionTable(m->table);
    }
    delete m;
}

void deleteMaster(ClientData cd) {
    auto* m = static_cast<Master*>(cd);
    m->tk = nullptr;
    show(m, nullptr);
    if (m->idle) Tcl_CancelIdleCall(&flushDamage, m);
    m->idle = false;
    if (VellumDrawing* o = liveObject(m)) {
        api().setDamageNotify(o, nullptr, nullptr);
        // Deleting the owning command destroys the object; every later use
        // of its name or pointer string is refused.
        Tcl_Command c = Tcl_GetCommandFromObj(m->interp, m->agg);
        if (c) Tcl_DeleteCommandFromToken(m->interp, c);
    }
    m->object = nullptr;
    if (m->command) {
        Tcl_Command c = m->command;
        m->command = nullptr;
        Tcl_DeleteCommandFromToken(m->interp, c);
    }
    Tcl_EventuallyFree(m, &freeMaster);
}

int createMaster(Tcl_Interp* interp, const char* name, int objc, Tcl_Obj* const objv[], const Tk_ImageType*,
                 Tk_ImageMaster tk, ClientData* out) {
    auto* m = new Master();
    m->interp = interp;
    if (evalWords(interp, {Tcl_NewStringObj("::Agg::Agg", -1)}) != TCL_OK) {
        delete m;
        return recode(interp, {"IMAGE", "OBJECT"});
    }
    m->agg = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(m->agg);
    void* p = nullptr;
    if (!names(interp, m->agg, drawingType(), &p) || !p || !frame::ledgerLive(p, drawingType())) {
        Tcl_DecrRefCount(m->agg);
        delete m;
        return fail(interp, "cannot make the image's drawing object", {"IMAGE", "OBJECT"});
    }
    m->object = static_cast<VellumDrawing*>(p);
    api().setDamageNotify(m->object, &onDamage, m);
    Tcl_ResetResult(interp);
    m->width = 0;
    m->height = 0;
    m->table = Tk_CreateOptionTable(interp, kImageOptions);
    if (Tk_InitOptions(interp, reinterpret_cast<char*>(&m->options), m->table, nullptr) != TCL_OK ||
        configure(m, objc, objv) != TCL_OK) {
        // The error as configure left it (message and code), whatever
        // deleting the half-made image does.
        Tcl_InterpState error = Tcl_SaveInterpState(interp, TCL_ERROR);
        deleteMaster(m);
        return Tcl_RestoreInterpState(interp, error);
    }
    m->tk = tk;
    m->command = Tcl_CreateObjCommand(interp, name, &imageCommand, m, &imageCommandDeleted);
    *out = m;
    int w, h;
    shownSize(m, w, h);
    Tk_ImageChanged(tk, 0, 0, w, h, w, h);
    return TCL_OK;
}

ClientData getInstance(Tk_Window tkwin, ClientData cd) {
    auto* m = static_cast<Master*>(cd);
    auto* i = new Instance(m, tkwin);
    i->next = m->instances;
    m->instances = i;
    return i;
}

void freeInstance(ClientData cd, Display* display) {
    auto* i = static_cast<Instance*>(cd);
    for (Instance** p = &i->master->instances; *p; p = &(*p)->next)
        if (*p == i) {
            *p = i->next;
            break;
        }
    i->presenter.release();
    if (i->gc) XFreeGC(display, i->gc);
    delete i;
}

void displayInstance(ClientData cd, Display* display, Drawable drawable, int imageX, int imageY, int width,
                     int height, int drawableX, int drawableY) {
    auto* i = static_cast<Instance*>(cd);
    Master* m = i->master;
    frame::settleDrawing();  // paths drawn into the buffer by the worker pool are in it
    const std::uint8_t* pixels = m->buffer;
    int pw = m->width, ph = m->height;
    if (m->shown && !surfacePixels(m->shown, pixels, pw, ph)) return;
    if (!pixels) return;
    // Only the part of the request that lies inside the image.
    if (imageX < 0) {
        drawableX -= imageX;
        width += imageX;
        imageX = 0;
    }
    if (imageY < 0) {
        drawableY -= imageY;
        height += imageY;
        imageY = 0;
    }
    width = std::min(width, pw - imageX);
    height = std::min(height, ph - imageY);
    if (width <= 0 || height <= 0) return;
    if (!i->gc) i->gc = XCreateGC(display, drawable, 0, nullptr);
    VellumColor bg = m->options.bg.given ? m->options.bg.color : VellumColor{0, 0, 0, 255};
    display::Ground ground{bg.r, bg.g, bg.b};
    display::Rows rows{pixels + 4 * (std::size_t(imageY) * unsigned(pw) + unsigned(imageX)), std::ptrdiff_t(4) * pw};
    i->presenter.put(display, drawable, i->gc, Tk_Visual(i->tkwin), Tk_Depth(i->tkwin), drawableX, drawableY,
                     unsigned(width), unsigned(height), rows, &ground);
}

Tk_ImageType imageType = {
    const_cast<char*>("vellum"), &createMaster, &getInstance, &displayInstance, &freeInstance, &deleteMaster,
    nullptr, nullptr, nullptr,
};

}  // namespace

bool createImageType(Tcl_Interp* interp) {
    if (!tk::haveTk(interp)) return false;
    // Tk keeps image types per thread.
    static thread_local bool created = false;
    if (!created) Tk_CreateImageType(&imageType);
    created = true;
    return true;
}

}  // namespace kit
