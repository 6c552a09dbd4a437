// The companion package - PNG files (the forms of vellumkit::png)
#pragma once

#include "vellumkit/Kit.h"

namespace kit {

Code pngRead(Tcl_Interp* interp, Tcl_Obj* file, frame::Words<2> options);
Code pngWrite(Tcl_Interp* interp, Tcl_Obj* file, Tcl_Obj* source, frame::Words<6> options);

}  // namespace kit
