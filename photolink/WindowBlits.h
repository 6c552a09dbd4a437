// Device contexts and window blits: copies of 32-bit bitmaps onto X windows
// of Tk's display.
#pragma once

#include "photolink/Arguments.h"

namespace photolink {

/// GetDC hWnd: a new cell for the window, a null device when there is no
/// such window on Tk's display; "NULL" only when no cell can be made.
Hdc getDC(frame::TclLong hWnd, Tcl_Interp* interp);
/// ReleaseDC hWnd hDC: 1 when the cell held a device of that window and
/// gave it up, 0 when there was nothing to release.
int releaseDC(frame::TclLong hWnd, Hdc hDC, Tcl_Interp* interp);
/// blitAll hDC pixelPtr info: the whole bitmap at the window's origin.
void blitAll(Hdc hDC, frame::Buffer pixels, Header info, Tcl_Interp* interp);
/// blitRegion hDC pixelPtr info x y dx dy: the rectangle whose top-left
/// pixel is (x, y), at (x, y) of the window.
void blitRegion(Hdc hDC, frame::Buffer pixels, Header info, int x, int y, int dx, int dy, Tcl_Interp* interp);

}  // namespace photolink
