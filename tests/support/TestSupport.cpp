// A third library, for the tests only: reads and writes the bytes of blocks
// that the utility library handed out, through the same ledger checks.
//
//   vtest::peek BUF OFFSET COUNT      -> list of COUNT byte values
//   vtest::poke BUF OFFSET BYTELIST   -> writes the bytes
//   vtest::header HDR                 -> the eleven fields of a bitmap header block
//   vtest::digest BUF OFFSET COUNT    -> 64-bit FNV-1a hash of the bytes, in hex
//   vtest::bare X1 Y1 X2 Y2           -> nothing: a plain Tcl command taking four
//                                        doubles, the yardstick of bench/calls.tcl
//   vtest::windowPixels WINDOW X Y W H -> {blue green red} of each pixel of a
//                                        rectangle of an X window, row by row
//   vtest::inThread SCRIPT            -> {code result} of SCRIPT evaluated in a
//                                        new interpreter on a new thread
//   vtest::provideVellum VERSION      -> provides package vellum 0.0 (which must
//                                        not be loaded) with a function table of
//                                        table version VERSION and no functions,
//                                        as a drawing library of another version
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "binding/Convert.h"
#include "binding/Loader.h"
#include "vellum/VellumStubs.h"

using namespace frame;

namespace {

TypeInfo tBitmapHeader{"_p_BITMAPINFOHEADER", "BITMAPINFOHEADER *", nullptr};
TypeInfo tUnsignedChar{"_p_unsigned_char", "unsigned char *", nullptr};
enum : int { BitmapHeaderT, UnsignedCharT };
TypeTable types{&tBitmapHeader, &tUnsignedChar};

}  // namespace

const TypeInfo& frame::bufferType() { return types[UnsignedCharT]; }

namespace {

/// Bitmap header blocks of the utility library.
struct HeaderMemory {
    static constexpr const char* name = "BITMAPINFOHEADER *";
    static const TypeInfo& type() { return types[BitmapHeaderT]; }
};
using HeaderBlock = Block<HeaderMemory>;

}  // namespace

namespace {

constexpr Failure kOutside{Failure::Plain, 0, "TestError", "bytes outside the block"};


Tcl_Obj* bytesAt(const std::uint8_t* p, unsigned n) {
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (unsigned i = 0; i < n; ++i) Tcl_ListObjAppendElement(nullptr, list, Tcl_NewIntObj(p[i]));
    return list;
}

Tcl_Obj* peek(Buffer b, unsigned offset, unsigned count) {
    CheckedSpan span;
    if (!b.data || !span.check(b.data + offset, count, bufferType())) return nullptr;
    return bytesAt(b.data + offset, count);
}

Refusal poke(Buffer b, unsigned offset, NumberList bytes) {
    CheckedSpan span;
    if (!b.data || !span.check(b.data + offset, bytes.count, bufferType())) return {&kOutside, 1};
    for (unsigned i = 0; i < bytes.count; ++i) b.data[offset + i] = std::uint8_t(int(bytes.data[i]));
    return {};
}

}  // namespace

namespace {

/// The fields in order, signed or unsigned as the header declares them.
TclCode header(Tcl_Interp* interp, HeaderBlock h) {
    CheckedSpan span;
    if (!h.data || !span.check(h.data, 40, types[BitmapHeaderT])) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("bytes outside the block", -1));
        return {TCL_ERROR};
    }
    auto u32 = [&](int at) {
        return std::uint32_t(h.data[at]) | std::uint32_t(h.data[at + 1]) << 8 | std::uint32_t(h.data[at + 2]) << 16 |
               std::uint32_t(h.data[at + 3]) << 24;
    };
    auto u16 = [&](int at) { return unsigned(h.data[at]) | unsigned(h.data[at + 1]) << 8; };
    Tcl_Obj* f[11] = {Tcl_NewWideIntObj(u32(0)),         Tcl_NewIntObj(std::int32_t(u32(4))),
                      Tcl_NewIntObj(std::int32_t(u32(8))), Tcl_NewIntObj(int(u16(12))),
                      Tcl_NewIntObj(int(u16(14))),        Tcl_NewWideIntObj(u32(16)),
                      Tcl_NewWideIntObj(u32(20)),         Tcl_NewIntObj(std::int32_t(u32(24))),
                      Tcl_NewIntObj(std::int32_t(u32(28))), Tcl_NewWideIntObj(u32(32)),
                      Tcl_NewWideIntObj(u32(36))};
    Tcl_SetObjResult(interp, Tcl_NewListObj(11, f));
    return {TCL_OK};
}

TclCode peekCmd(Tcl_Interp* interp, Buffer b, unsigned offset, unsigned count) {
    Tcl_Obj* r = peek(b, offset, count);
    if (!r) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("bytes outside the block", -1));
        return {TCL_ERROR};
    }
    Tcl_SetObjResult(interp, r);
    return {TCL_OK};
}

TclCode digestCmd(Tcl_Interp* interp, Buffer b, unsigned offset, unsigned count) {
    CheckedSpan span;
    if (!b.data || !span.check(b.data + offset, count, bufferType())) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("bytes outside the block", -1));
        return {TCL_ERROR};
    }
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned i = 0; i < count; ++i) h = (h ^ b.data[offset + i]) * 1099511628211ull;
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return {TCL_OK};
}

// Reading a window back, on a connection of our own to $DISPLAY. Xlib is
// found at run time (Tk has loaded it), so this library links no X. The
// window must exist and be mapped: an X error here ends the process.
using OpenDisplayFn = Display* (*)(const char*);
using GetImageFn = XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);

struct Xlib {
    Display* display = nullptr;
    GetImageFn getImage = nullptr;
};

Xlib& xlib() {
    static Xlib x = [] {
        Xlib r;
        void* so = dlopen("libX11.so.6", RTLD_LAZY);
        if (!so) return r;
        auto open = reinterpret_cast<OpenDisplayFn>(dlsym(so, "XOpenDisplay"));
        r.getImage = reinterpret_cast<GetImageFn>(dlsym(so, "XGetImage"));
        if (open && r.getImage) r.display = open(nullptr);
        return r;
    }();
    return x;
}

std::uint8_t unmask(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = __builtin_ctzl(mask);
    int bits = __builtin_popcountl(mask >> shift);
    unsigned long v = (pixel & mask) >> shift;
    return std::uint8_t(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
}

TclCode windowPixels(Tcl_Interp* interp, TclLong win, int x, int y, unsigned w, unsigned h) {
    Xlib& x11 = xlib();
    XImage* img = x11.display ? x11.getImage(x11.display, Drawable(win.value), x, y, w, h, AllPlanes, ZPixmap)
                              : nullptr;
    if (!img) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("cannot read the window", -1));
        return {TCL_ERROR};
    }
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (unsigned r = 0; r < h; ++r)
        for (unsigned c = 0; c < w; ++c) {
            unsigned long p = XGetPixel(img, int(c), int(r));
            Tcl_Obj* bgr[3] = {Tcl_NewIntObj(unmask(p, img->blue_mask)), Tcl_NewIntObj(unmask(p, img->green_mask)),
                               Tcl_NewIntObj(unmask(p, img->red_mask))};
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewListObj(3, bgr));
        }
    XDestroyImage(img);
    Tcl_SetObjResult(interp, list);
    return {TCL_OK};
}

struct ThreadJob {
    std::string script;
    int code = TCL_ERROR;
    std::string result;
};

Tcl_ThreadCreateType runJob(ClientData cd) {
    auto* job = static_cast<ThreadJob*>(cd);
    Tcl_Interp* interp = Tcl_CreateInterp();
    job->code = Tcl_EvalEx(interp, job->script.data(), int(job->script.size()), TCL_EVAL_GLOBAL);
    job->result = Tcl_GetStringResult(interp);
    Tcl_DeleteInterp(interp);
    Tcl_ExitThread(0);
    TCL_THREAD_CREATE_RETURN;
}

TclCode inThread(Tcl_Interp* interp, const char* script) {
    ThreadJob job;
    job.script = script;
    Tcl_ThreadId id;
    int ignored;
    if (Tcl_CreateThread(&id, &runJob, &job, TCL_THREAD_STACK_DEFAULT, TCL_THREAD_JOINABLE) != TCL_OK ||
        Tcl_JoinThread(id, &ignored) != TCL_OK) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("cannot run a thread", -1));
        return {TCL_ERROR};
    }
    Tcl_Obj* out[2] = {Tcl_NewIntObj(job.code), Tcl_NewStringObj(job.result.data(), int(job.result.size()))};
    Tcl_SetObjResult(interp, Tcl_NewListObj(2, out));
    return {TCL_OK};
}

/// A table that only says what it is: enough for a library that checks it
/// before any use.
TclCode provideVellum(Tcl_Interp* interp, unsigned version) {
    static VellumStubs tables[4];
    static int used = 0;
    if (Tcl_PkgPresent(interp, "vellum", nullptr, 0) || used == 4) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("package vellum is already there", -1));
        return {TCL_ERROR};
    }
    Tcl_ResetResult(interp);
    VellumStubs& t = tables[used++];
    t.name = VELLUM_STUBS_NAME;
    t.version = version;
    t.size = sizeof(VellumStubs);
    return {Tcl_PkgProvideEx(interp, "vellum", "0.0", &t)};
}

const Command commands[] = {
    command(nullptr, def<&peekCmd>("ooo:vtest::peek buf offset count ")),
    command(nullptr, def<&poke>("ooo:vtest::poke buf offset bytes ")),
    command(nullptr, def<&header>("o:vtest::header hdr ")),
    command(nullptr, def<&digestCmd>("ooo:vtest::digest buf offset count ")),
    command(nullptr, def<&windowPixels>("ooooo:vtest::windowPixels window x y w h ")),
    command(nullptr, def<&inThread>("o:vtest::inThread script ")),
    command(nullptr, def<&provideVellum>("o:vtest::provideVellum version ")),
};

Library library{"vtest", "0.0", "namespace eval vtest { }", types.registry, types.inUse};

}  // namespace

namespace {

/// Written by hand on Tcl's own interface, without the frame.
int bareCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 5) {
        Tcl_WrongNumArgs(interp, 1, objv, "x1 y1 x2 y2");
        return TCL_ERROR;
    }
    double v[4];
    for (int i = 0; i < 4; ++i)
        if (Tcl_GetDoubleFromObj(interp, objv[i + 1], &v[i]) != TCL_OK) return TCL_ERROR;
    return TCL_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Vellumtest_Init(Tcl_Interp* interp) {
    if (!beginLoad(interp, library)) return TCL_ERROR;
    createCommands(interp, std::begin(commands), std::end(commands));
    Tcl_CreateObjCommand(interp, "vtest::bare", bareCommand, nullptr, nullptr);
    return TCL_OK;
}
