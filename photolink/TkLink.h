// Tk in the interpreter: its display (the stub table is set up on first
// need by tk/TkStubs).
#pragma once

#include <tk.h>

namespace photolink {

/// The display of the interpreter's Tk main window, or null.
Display* tkDisplay(Tcl_Interp* interp);

}  // namespace photolink
