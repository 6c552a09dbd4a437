// Tk in the interpreter: its stub table, set up on first need, so that a
// library loads into a plain tclsh and finds Tk when a script has required it.
#pragma once

#include <tcl.h>

namespace tk {

/// Whether Tk 8.6 is in the interpreter, its stubs then set up for this
/// library. When it is not, the interpreter's result is left empty.
bool haveTk(Tcl_Interp* interp);

}  // namespace tk
