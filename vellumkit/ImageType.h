// The companion package - the Tk image type "vellum": an image that owns a
// drawing object and its buffer and shows the buffer in any widget.
#pragma once

#include <tcl.h>

namespace kit {

/// Registers the image type with Tk; false (nothing done) without Tk.
bool createImageType(Tcl_Interp* interp);

}  // namespace kit
