// The companion package - PNG files (the forms of vellumkit::png)
#pragma once

#include "vellumkit/Kit.h"

namespace kit {

int pngRead(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int pngWrite(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

}  // namespace kit
