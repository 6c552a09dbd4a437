// The companion package - stroke and fill style with symbolic values, clip
// paths and colours (the forms of vellumkit::configure, cget, clip, color
// and offlineColors)
#pragma once

#include "vellumkit/Kit.h"

namespace kit {

Code configureDrawing(Tcl_Interp* interp, Drawing d, frame::Words<> options);
Code cgetDrawing(Tcl_Interp* interp, Drawing d, Tcl_Obj* option);
Code clipPath(Tcl_Interp* interp, Drawing d);
Code clipReset(Tcl_Interp* interp, Drawing d);
Code clipActive(Tcl_Interp* interp, Drawing d);
Code colorValue(Tcl_Interp* interp, Tcl_Obj* colour);
Code offlineColors(Tcl_Interp* interp, frame::Words<1> value);

}  // namespace kit
