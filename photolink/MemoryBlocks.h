// Memory blocks and bitmap headers: heap memory handed to scripts, entered
// in the ledger, freed only when it is this library's.
#pragma once

#include "photolink/Arguments.h"

namespace photolink {

/// malloc_buffer ?nbytes?: a new cleared block, or "NULL" when the heap has none.
frame::Buffer mallocBuffer(frame::Opt<frame::Size, 1> n);
/// free_buffer ptr: frees a block of this library ("NULL" does nothing);
/// refused for anything else.
frame::Refusal freeBuffer(frame::Buffer b);
/// malloc_BITMAPINFOHEADER ?nbytes?: as mallocBuffer, of header type.
Header mallocHeader(frame::Opt<frame::Size, 40> n);
frame::Refusal freeHeader(Header h);
/// setBITMAPINFOHEADER p width height bpp: writes all eleven fields; the
/// block must hold the 40 bytes.
frame::Refusal setHeader(Header h, int width, int height, int bpp);

}  // namespace photolink
