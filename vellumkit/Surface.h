// The companion package - drawing surfaces: objects that own their pixels
// and a drawing object, drawn on with Tk canvas options (the forms of
// vellumkit::surface, vellumkit::path and vellumkit::font)
#pragma once

#include "vellumkit/Kit.h"

namespace kit {

Code surfaceCreate(Tcl_Interp* interp, Tcl_Obj* name, frame::Words<> options);
Code surfaceNew(Tcl_Interp* interp, frame::Words<> options);

Code pathBbox(Tcl_Interp* interp, Tcl_Obj* data, frame::Words<2> options);
Code pathContains(Tcl_Interp* interp, Tcl_Obj* data, Tcl_Obj* x, Tcl_Obj* y, frame::Words<4> options);
Code pathLength(Tcl_Interp* interp, Tcl_Obj* data);

Code fontMetrics(Tcl_Interp* interp, Tcl_Obj* font);
Code fontActual(Tcl_Interp* interp, Tcl_Obj* font);

}  // namespace kit
