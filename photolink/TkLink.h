// Tk in the interpreter: its stub table, set up on first need (the library
// loads into a plain tclsh), and its display.
#pragma once

#include <tk.h>

namespace photolink {

/// Whether Tk is in the interpreter (and its stubs are set up).
bool haveTk(Tcl_Interp* interp);
/// The display of the interpreter's Tk main window, or null.
Display* tkDisplay(Tcl_Interp* interp);

}  // namespace photolink
