// The companion package - PNG files of buffers, views and drawing targets
#include "vellumkit/Files.h"

#include <cstdlib>

#include "binding/FreshMemory.h"
#include "binding/PointerString.h"
#include "vellumkit/Png.h"

namespace kit {

namespace {

/// Pictures read without -maxpixels hold at most this many pixels (256 MB).
constexpr Tcl_WideInt kDefaultMaxPixels = Tcl_WideInt(1) << 26;

const char* nativePath(Tcl_Interp* interp, Tcl_Obj* file) {
    const char* p = static_cast<const char*>(Tcl_FSGetNativePath(file));
    if (!p) fail(interp, Tcl_ObjPrintf("bad file name \"%s\"", Tcl_GetString(file)), {"PNG", "OPEN"});
    return p;
}

int pngFailure(Tcl_Interp* interp, const char* verb, Tcl_Obj* file, PngError e, const std::string& m) {
    return fail(interp, Tcl_ObjPrintf("cannot %s \"%s\": %s", verb, Tcl_GetString(file), m.c_str()),
                {"PNG", pngErrorWord(e)});
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * pngRead --
 *
 *	vellumkit::png read file ?-maxpixels count?
 *
 * Results:
 *	A dictionary: buffer (a new block of the utility library's kind, freed
 *	with lumo::free_buffer), view (a Pixmap over it, deleted with
 *	Agg::delete_Pixmap), width, height and stride. Errors carry the code
 *	{VELLUMKIT PNG OPEN|NOTPNG|TRUNCATED|CRC|TOOLARGE|MALFORMED|NOMEMORY}.
 *
 * Side effects:
 *	The block and the view are entered in the ledger.
 *
 *----------------------------------------------------------------------
 */
Code pngRead(Tcl_Interp* interp, Tcl_Obj* file, frame::Words<2> options) {
    static const char* const names[] = {"-maxpixels", nullptr};
    Tcl_Obj* values[1];
    if (!optionArgs(interp, options.objc, options.objv, names, values)) return TCL_ERROR;
    Tcl_WideInt maxPixels = kDefaultMaxPixels;
    if (values[0] && !intArg(interp, values[0], 1, Tcl_WideInt(1) << 40, maxPixels)) return TCL_ERROR;
    const char* path = nativePath(interp, file);
    if (!path) return TCL_ERROR;
    // A block of the utility library's kind: at a fresh address, given back
    // through the shared memory when lumo::free_buffer frees it.
    PngPicture pic =
        readPng(path, std::uint64_t(maxPixels), PixelMemory{frame::memory().allocate, frame::memory().release});
    if (pic.error != PngError::None) return pngFailure(interp, "read", file, pic.error, pic.message);
    std::uint64_t bytes = 4ull * pic.width * pic.height;
    frame::ledgerEnter(pic.pixels, bytes, frame::bufferType(), frame::LedgerBlock);
    Tcl_Obj* buffer = frame::newPointerObj(pic.pixels, frame::bufferType());
    Tcl_IncrRefCount(buffer);
    Tcl_Obj* words[5] = {Tcl_NewStringObj("::Agg::new_Pixmap", -1), buffer, Tcl_NewWideIntObj(pic.width),
                         Tcl_NewWideIntObj(pic.height), Tcl_NewWideIntObj(4 * Tcl_WideInt(pic.width))};
    for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
    int code = Tcl_EvalObjv(interp, 5, words, TCL_EVAL_GLOBAL);
    for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
    if (code != TCL_OK) {
        if (frame::ledgerLeave(pic.pixels, frame::bufferType(), frame::LedgerBlock)) frame::freshRelease(pic.pixels);
        Tcl_DecrRefCount(buffer);
        return recode(interp, {"PNG", "VIEW"});
    }
    Tcl_Obj* view = Tcl_GetObjResult(interp);
    Tcl_Obj* result = Tcl_NewListObj(0, nullptr);
    Tcl_Obj* items[10] = {Tcl_NewStringObj("buffer", -1), buffer, Tcl_NewStringObj("view", -1), view,
                          Tcl_NewStringObj("width", -1), Tcl_NewWideIntObj(pic.width),
                          Tcl_NewStringObj("height", -1), Tcl_NewWideIntObj(pic.height),
                          Tcl_NewStringObj("stride", -1), Tcl_NewWideIntObj(4 * Tcl_WideInt(pic.width))};
    for (Tcl_Obj* i : items) Tcl_ListObjAppendElement(nullptr, result, i);
    Tcl_DecrRefCount(buffer);
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * pngWrite --
 *
 *	vellumkit::png write file source ?-geometry {width height stride}?
 *	    ?-region {x y width height}? ?-level 0-9?
 *
 *	The source is a drawing object (its target), a view, or a buffer
 *	with -geometry. Pixels are written demultiplied, as RGBA.
 *
 * Results:
 *	Empty; errors {VELLUMKIT PNG OPEN|WRITE}, {VELLUMKIT VALUE} and the
 *	lookup errors.
 *
 * Side effects:
 *	Creates or replaces the file; a file is replaced only once its new
 *	contents are complete, and a failed write leaves it as it was. A
 *	device or FIFO is written in place and never removed.
 *
 *----------------------------------------------------------------------
 */
Code pngWrite(Tcl_Interp* interp, Tcl_Obj* file, Tcl_Obj* source, frame::Words<6> options) {
    static const char* const names[] = {"-geometry", "-level", "-region", nullptr};
    Tcl_Obj* values[3];
    if (!optionArgs(interp, options.objc, options.objv, names, values)) return TCL_ERROR;
    Tcl_WideInt level = 6;
    if (values[1] && !intArg(interp, values[1], 0, 9, level)) return TCL_ERROR;
    Rows rows;
    if (!sourceRows(interp, source, values[0], rows)) return TCL_ERROR;
    Tcl_WideInt r[4] = {0, 0, rows.width, rows.height};
    if (values[2]) {
        if (!intsArg(interp, values[2], 4, 0, 0xFFFFFFFFll, "region", r)) return TCL_ERROR;
        if (r[2] == 0 || r[3] == 0 || r[0] + r[2] > rows.width || r[1] + r[3] > rows.height)
            return fail(interp,
                        Tcl_ObjPrintf("region {%s} does not lie inside the %ux%u pixels", Tcl_GetString(values[2]),
                                      rows.width, rows.height),
                        {"VALUE"});
    }
    if (rows.width == 0 || rows.height == 0) return fail(interp, "there are no pixels to write", {"VALUE"});
    const char* path = nativePath(interp, file);
    if (!path) return TCL_ERROR;
    const std::uint8_t* first = rows.firstRow + r[1] * Tcl_WideInt(rows.stride) + 4 * r[0];
    std::string m;
    PngError e = writePng(path, first, unsigned(r[2]), unsigned(r[3]), rows.stride, int(level), m);
    if (e != PngError::None) return pngFailure(interp, "write", file, e, m);
    return TCL_OK;
}

}  // namespace kit
