// The companion package - picture files (the forms of vellumkit::png,
// vellumkit::jpeg and vellumkit::webp)
#pragma once

#include "vellumkit/Kit.h"

namespace kit {

Code pngRead(Tcl_Interp* interp, Tcl_Obj* file, frame::Words<2> options);
Code pngWrite(Tcl_Interp* interp, Tcl_Obj* file, Tcl_Obj* source, frame::Words<6> options);
Code jpegRead(Tcl_Interp* interp, Tcl_Obj* file, frame::Words<2> options);
Code jpegWrite(Tcl_Interp* interp, Tcl_Obj* file, Tcl_Obj* source, frame::Words<6> options);
Code webpRead(Tcl_Interp* interp, Tcl_Obj* file, frame::Words<2> options);
Code webpWrite(Tcl_Interp* interp, Tcl_Obj* file, Tcl_Obj* source, frame::Words<8> options);

}  // namespace kit
