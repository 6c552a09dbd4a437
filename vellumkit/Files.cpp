// The companion package - PNG files of buffers, views and drawing targets
#include "vellumkit/Files.h"

#include <cstdlib>

#include "binding/FreshMemory.h"
#include "binding/PointerString.h"
#include "vellumkit/Jpeg.h"
#include "vellumkit/Png.h"
#include "vellumkit/Webp.h"

namespace kit {

namespace {

/// Pictures read without -maxpixels hold at most this many pixels (256 MB).
constexpr Tcl_WideInt kDefaultMaxPixels = Tcl_WideInt(1) << 26;

const char* nativePath(Tcl_Interp* interp, Tcl_Obj* file) {
    const char* p = static_cast<const char*>(Tcl_FSGetNativePath(file));
    if (!p) fail(interp, Tcl_ObjPrintf("bad file name \"%s\"", Tcl_GetString(file)), {"PNG", "OPEN"});
    return p;
}


/// The result of a read: the new pixels entered in the ledger as a block,
/// with a view over them, as the dictionary buffer, view, width, height,
/// stride. On failure the pixels are freed and the error is coded
/// {VELLUMKIT kind VIEW}.
int pictureResult(Tcl_Interp* interp, std::uint8_t* pixels, unsigned width, unsigned height, const char* kind) {
    std::uint64_t bytes = 4ull * width * height;
    frame::ledgerEnter(pixels, bytes, frame::bufferType(), frame::LedgerBlock);
    Tcl_Obj* buffer = frame::newPointerObj(pixels, frame::bufferType());
    Tcl_IncrRefCount(buffer);
    Tcl_Obj* words[5] = {Tcl_NewStringObj("::Agg::new_Pixmap", -1), buffer, Tcl_NewWideIntObj(width),
                         Tcl_NewWideIntObj(height), Tcl_NewWideIntObj(4 * Tcl_WideInt(width))};
    for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
    int code = Tcl_EvalObjv(interp, 5, words, TCL_EVAL_GLOBAL);
    for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
    if (code != TCL_OK) {
        if (frame::ledgerLeave(pixels, frame::bufferType(), frame::LedgerBlock)) frame::freshRelease(pixels);
        Tcl_DecrRefCount(buffer);
        return recode(interp, {kind, "VIEW"});
    }
    Tcl_Obj* view = Tcl_GetObjResult(interp);
    Tcl_Obj* result = Tcl_NewListObj(0, nullptr);
    Tcl_Obj* items[10] = {Tcl_NewStringObj("buffer", -1), buffer, Tcl_NewStringObj("view", -1), view,
                          Tcl_NewStringObj("width", -1), Tcl_NewWideIntObj(width),
                          Tcl_NewStringObj("height", -1), Tcl_NewWideIntObj(height),
                          Tcl_NewStringObj("stride", -1), Tcl_NewWideIntObj(4 * Tcl_WideInt(width))};
    for (Tcl_Obj* i : items) Tcl_ListObjAppendElement(nullptr, result, i);
    Tcl_DecrRefCount(buffer);
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

/// The rows a write takes: the source's pixels, or the -region of them.
bool regionRows(Tcl_Interp* interp, Tcl_Obj* source, Tcl_Obj* geometry, Tcl_Obj* region, Rows& out) {
    Rows rows;
    if (!sourceRows(interp, source, geometry, rows)) return false;
    Tcl_WideInt r[4] = {0, 0, rows.width, rows.height};
    if (region) {
        if (!intsArg(interp, region, 4, 0, 0xFFFFFFFFll, "region", r)) return false;
        if (r[2] == 0 || r[3] == 0 || r[0] + r[2] > rows.width || r[1] + r[3] > rows.height) {
            fail(interp,
                 Tcl_ObjPrintf("region {%s} does not lie inside the %ux%u pixels", Tcl_GetString(region), rows.width,
                               rows.height),
                 {"VALUE"});
            return false;
        }
    }
    if (rows.width == 0 || rows.height == 0) {
        fail(interp, "there are no pixels to write", {"VALUE"});
        return false;
    }
    out.firstRow = rows.firstRow + r[1] * Tcl_WideInt(rows.stride) + 4 * r[0];
    out.width = unsigned(r[2]);
    out.height = unsigned(r[3]);
    out.stride = rows.stride;
    return true;
}

/// Where a read's pixels go: a block of the utility library's kind, at a
/// fresh address, given back through the shared memory when
/// lumo::free_buffer frees it.
PixelMemory blockMemory() { return PixelMemory{frame::memory().allocate, frame::memory().release}; }

/// -maxpixels of a read, the default when not given.
bool maxPixelsArg(Tcl_Interp* interp, Tcl_Obj* o, Tcl_WideInt& out) {
    out = kDefaultMaxPixels;
    return !o || intArg(interp, o, 1, Tcl_WideInt(1) << 40, out);
}

int codecFailure(Tcl_Interp* interp, const char* verb, Tcl_Obj* file, const char* kind, const char* word,
                 const std::string& m) {
    return fail(interp, Tcl_ObjPrintf("cannot %s \"%s\": %s", verb, Tcl_GetString(file), m.c_str()), {kind, word});
}

/// A picture file format: the word of its error codes, its reader and the
/// words of its errors.
template <class Error>
struct Format {
    const char* kind;
    PictureRead<Error> (*read)(const char* path, std::uint64_t maxPixels, const PixelMemory& memory);
    const char* (*word)(Error e);
};

const Format<PngError> kPng{"PNG", &readPng, &pngErrorWord};
const Format<JpegError> kJpeg{"JPEG", &readJpeg, &jpegErrorWord};
const Format<WebpError> kWebp{"WEBP", &readWebp, &webpErrorWord};

/// `read file ?-maxpixels count?` of every format.
template <class Error>
Code readPicture(Tcl_Interp* interp, Tcl_Obj* file, frame::Words<2> options, const Format<Error>& format) {
    static const char* const names[] = {"-maxpixels", nullptr};
    Tcl_Obj* values[1];
    if (!optionArgs(interp, options.objc, options.objv, names, values)) return TCL_ERROR;
    Tcl_WideInt maxPixels;
    if (!maxPixelsArg(interp, values[0], maxPixels)) return TCL_ERROR;
    const char* path = nativePath(interp, file);
    if (!path) return TCL_ERROR;
    PictureRead<Error> pic = format.read(path, std::uint64_t(maxPixels), blockMemory());
    if (pic.error != Error::None)
        return codecFailure(interp, "read", file, format.kind, format.word(pic.error), pic.message);
    return pictureResult(interp, pic.pixels, pic.width, pic.height, format.kind);
}

/// What every format's write does once its own options are read: the rows
/// (the source, its -geometry and -region), the path, then
/// write(path, rows, message), which gives the format's error.
template <class Error, class Write>
Code writePicture(Tcl_Interp* interp, Tcl_Obj* file, Tcl_Obj* source, Tcl_Obj* geometry, Tcl_Obj* region,
                  const Format<Error>& format, Write write) {
    Rows rows;
    if (!regionRows(interp, source, geometry, region, rows)) return TCL_ERROR;
    const char* path = nativePath(interp, file);
    if (!path) return TCL_ERROR;
    std::string m;
    Error e = write(path, rows, m);
    if (e != Error::None) return codecFailure(interp, "write", file, format.kind, format.word(e), m);
    return TCL_OK;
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
    return readPicture(interp, file, options, kPng);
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
    return writePicture(interp, file, source, values[0], values[2], kPng,
                        [&](const char* path, const Rows& r, std::string& m) {
                            return writePng(path, r.firstRow, r.width, r.height, r.stride, int(level), m);
                        });
}

// Files - JPEG
// ----------------------------------------------------------------------------

/*
 *----------------------------------------------------------------------
 *
 * jpegRead --
 *
 *	vellumkit::jpeg read file ?-maxpixels count?
 *
 * Results:
 *	The dictionary of vellumkit::png read (buffer, view, width, height,
 *	stride), every pixel opaque. Errors carry the code {VELLUMKIT JPEG
 *	OPEN|NOTJPEG|TRUNCATED|TOOLARGE|MALFORMED|UNSUPPORTED|NOMEMORY}.
 *
 * Side effects:
 *	The block and the view are entered in the ledger.
 *
 *----------------------------------------------------------------------
 */
Code jpegRead(Tcl_Interp* interp, Tcl_Obj* file, frame::Words<2> options) {
    return readPicture(interp, file, options, kJpeg);
}

/*
 *----------------------------------------------------------------------
 *
 * jpegWrite --
 *
 *	vellumkit::jpeg write file source ?-geometry {width height stride}?
 *	    ?-region {x y width height}? ?-quality 0-100?
 *
 *	The source as for vellumkit::png write. JPEG has no alpha: the
 *	pixels are composited over white. Quality 90 by default.
 *
 * Results:
 *	Empty; errors {VELLUMKIT JPEG OPEN|WRITE|TOOLARGE|NOMEMORY},
 *	{VELLUMKIT VALUE} and the lookup errors.
 *
 * Side effects:
 *	Creates or replaces the file as vellumkit::png write does.
 *
 *----------------------------------------------------------------------
 */
Code jpegWrite(Tcl_Interp* interp, Tcl_Obj* file, Tcl_Obj* source, frame::Words<6> options) {
    static const char* const names[] = {"-geometry", "-quality", "-region", nullptr};
    Tcl_Obj* values[3];
    if (!optionArgs(interp, options.objc, options.objv, names, values)) return TCL_ERROR;
    Tcl_WideInt quality = 90;
    if (values[1] && !intArg(interp, values[1], 0, 100, quality)) return TCL_ERROR;
    return writePicture(interp, file, source, values[0], values[2], kJpeg,
                        [&](const char* path, const Rows& r, std::string& m) {
                            return writeJpeg(path, r.firstRow, r.width, r.height, r.stride, int(quality), m);
                        });
}

// Files - WebP
// ----------------------------------------------------------------------------

/*
 *----------------------------------------------------------------------
 *
 * webpRead --
 *
 *	vellumkit::webp read file ?-maxpixels count?
 *
 * Results:
 *	The dictionary of vellumkit::png read. Errors carry the code
 *	{VELLUMKIT WEBP OPEN|NOTWEBP|TRUNCATED|TOOLARGE|MALFORMED|UNSUPPORTED|
 *	NOMEMORY}.
 *
 * Side effects:
 *	The block and the view are entered in the ledger.
 *
 *----------------------------------------------------------------------
 */
Code webpRead(Tcl_Interp* interp, Tcl_Obj* file, frame::Words<2> options) {
    return readPicture(interp, file, options, kWebp);
}

/*
 *----------------------------------------------------------------------
 *
 * webpWrite --
 *
 *	vellumkit::webp write file source ?-geometry {width height stride}?
 *	    ?-region {x y width height}? ?-quality 0-100? ?-lossless boolean?
 *
 *	The source as for vellumkit::png write; pixels are written
 *	demultiplied. Lossless at -quality 100 or with -lossless 1, lossy at
 *	the quality (90 by default) otherwise.
 *
 * Results:
 *	Empty; errors {VELLUMKIT WEBP OPEN|WRITE|TOOLARGE|NOMEMORY},
 *	{VELLUMKIT VALUE} and the lookup errors.
 *
 * Side effects:
 *	Creates or replaces the file as vellumkit::png write does.
 *
 *----------------------------------------------------------------------
 */
Code webpWrite(Tcl_Interp* interp, Tcl_Obj* file, Tcl_Obj* source, frame::Words<8> options) {
    static const char* const names[] = {"-geometry", "-lossless", "-quality", "-region", nullptr};
    Tcl_Obj* values[4];
    if (!optionArgs(interp, options.objc, options.objv, names, values)) return TCL_ERROR;
    int lossless = 0;
    if (values[1] && Tcl_GetBooleanFromObj(interp, values[1], &lossless) != TCL_OK) return recode(interp, {"VALUE"});
    Tcl_WideInt quality = 90;
    if (values[2] && !intArg(interp, values[2], 0, 100, quality)) return TCL_ERROR;
    return writePicture(interp, file, source, values[0], values[3], kWebp,
                        [&](const char* path, const Rows& r, std::string& m) {
                            return writeWebp(path, r.firstRow, r.width, r.height, r.stride, int(quality), lossless != 0, m);
                        });
}

}  // namespace kit
