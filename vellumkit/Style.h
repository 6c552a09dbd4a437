// The companion package - stroke and fill style with symbolic values, clip
// paths and colours (the forms of vellumkit::configure, cget, clip, color
// and offlineColors)
#pragma once

#include "vellumkit/Kit.h"

namespace kit {

int configureDrawing(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int cgetDrawing(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int clipPath(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int clipReset(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int clipActive(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int colorValue(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int offlineColors(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

}  // namespace kit
