// The Tk photo bridge: a photo's geometry and pixel memory, and blocks of
// pixels put into photos.
#pragma once

#include "photolink/Arguments.h"

namespace photolink {

/// TkPhotoInfo photoName: the dictionary width, height, pixelSize, pitch,
/// pixelPtr, pixelAddress; the photo's memory enters the ledger as Tk's.
PhotoOutcome<Tcl_Obj*> photoInfo(Tcl_Interp* interp, Text photoName);
/// Tk_Pixmap2Photo pPtr pDx pDy pPitch x0 y0 dx dy imageName.
PhotoOutcome<int> pixmapToPhoto(Tcl_Interp* interp, frame::Buffer pPtr, unsigned pDx, unsigned pDy, int pPitch,
                                unsigned x0, unsigned y0, unsigned dx, unsigned dy, Text imageName);

}  // namespace photolink
