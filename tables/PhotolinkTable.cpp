// The utility library's command table: package "photolink", namespace lumo.
// Raw pixel memory and bitmap headers (photolink/MemoryBlocks), window blits
// (photolink/WindowBlits) and the Tk photo bridge (photolink/PhotoBridge).
#include <iterator>

#include "binding/Convert.h"
#include "binding/Loader.h"
#include "photolink/MemoryBlocks.h"
#include "photolink/PhotoBridge.h"
#include "photolink/WindowBlits.h"

using namespace frame;
using namespace photolink;

// Types
// ----------------------------------------------------------------------------

namespace {

// The null third field means these pointer types have no script class behind them, unlike the two
// class-backed records in the drawing library's table.
TypeInfo tBitmapHeader{"_p_BITMAPINFOHEADER", "BITMAPINFOHEADER *", nullptr};
TypeInfo tHdc{"_p_HDC", "HDC *", nullptr};
TypeInfo tHwnd{"_p_HWND", "HWND *", nullptr};
TypeInfo tTclInterp{"_p_Tcl_Interp", "Tcl_Interp *", nullptr};
TypeInfo tChar{"_p_char", "char *", nullptr};
TypeInfo tUnsignedChar{"_p_unsigned_char", "unsigned char *", nullptr};

// These values are subscripts into `types` on the next line, so both lists must keep the same
// order; a new type goes into both at the same position.
enum : int { BitmapHeaderT, HdcT, HwndT, TclInterpT, CharT, UnsignedCharT };
TypeTable types{&tBitmapHeader, &tHdc, &tHwnd, &tTclInterp, &tChar, &tUnsignedChar};

}  // namespace

const TypeInfo& photolink::headerType() { return types[BitmapHeaderT]; }
const TypeInfo& photolink::hdcType() { return types[HdcT]; }

// The frame declares this function and each library defines its own, answering with the `unsigned
// char *` record of its own table.
const TypeInfo& frame::bufferType() { return types[UnsignedCharT]; }

// Command table
// ----------------------------------------------------------------------------

namespace {

// In a usage string each `o` before the colon is one argument, and those after `|` are optional.
// `|o:lumo::malloc_buffer ?nbytes? ` therefore takes zero or one argument, while blitRegion's
// seven letters match its seven names.
const Command commands[] = {
    command(nullptr, def<&getDC>("o:lumo::GetDC hWnd ")),
    command(nullptr, def<&releaseDC>("oo:lumo::ReleaseDC hWnd hDC ")),
    command(nullptr, def<&mallocBuffer>("|o:lumo::malloc_buffer ?nbytes? ")),
    command(nullptr, def<&freeBuffer>("o:lumo::free_buffer ptr ")),
    command(nullptr, def<&mallocHeader>("|o:lumo::malloc_BITMAPINFOHEADER ?nbytes? ")),
    command(nullptr, def<&freeHeader>("o:lumo::free_BITMAPINFOHEADER ptr ")),
    command(nullptr, def<&setHeader>("oooo:lumo::setBITMAPINFOHEADER p width height bpp ")),
    command(nullptr, def<&blitAll>("ooo:lumo::blitAll hDC pixelPtr info ")),
    command(nullptr, def<&blitRegion>("ooooooo:lumo::blitRegion hDC pixelPtr info x y dx dy ")),
    command(nullptr, def<&photoInfo>("o:lumo::TkPhotoInfo photoName ")),
    command(nullptr, def<&pixmapToPhoto>("ooooooooo:lumo::Tk_Pixmap2Photo pPtr pDx pDy pPitch x0 y0 dx dy imageName ")),
};

Library library{"photolink", "0.0", "namespace eval lumo { }", types.registry, types.inUse};

}  // namespace

// Entry points
// ----------------------------------------------------------------------------

/*
 *----------------------------------------------------------------------
 *
 * Photolink_Init --
 *
 *	Provides package photolink 0.0: the namespace lumo and its commands.
 *
 * Results:
 *	TCL_ERROR without an interpreter, else TCL_OK.
 *
 * Side effects:
 *	Joins the shared pointer type registry.
 *
 *----------------------------------------------------------------------
 */
extern "C" __attribute__((visibility("default"))) int Photolink_Init(Tcl_Interp* interp) {
    // Leaving here on failure means no command is created by a load that did not begin.
    if (!beginLoad(interp, library)) return TCL_ERROR;
    createCommands(interp, std::begin(commands), std::end(commands));
    return TCL_OK;
}

// Tcl calls this entry point for a safe interpreter. It registers the same table, so a command
// added above appears there as well.
extern "C" __attribute__((visibility("default"))) int Photolink_SafeInit(Tcl_Interp* interp) {
    return Photolink_Init(interp);
}
