// Tk in the interpreter
#include "photolink/TkLink.h"

namespace photolink {

// Sets up Tk's stub table on first need, after which haveTk is true for every interpreter, and
// finds the main window's display; failures clear the interpreter's result.
bool haveTk(Tcl_Interp* interp) {
    if (tkStubsPtr) return true;
    if (!Tcl_PkgPresent(interp, "Tk", "8.6", 0) || !Tk_InitStubs(interp, "8.6", 0)) {
        Tcl_ResetResult(interp);
        return false;
    }
    return true;
}

Display* tkDisplay(Tcl_Interp* interp) {
    if (!haveTk(interp)) return nullptr;
    Tk_Window w = Tk_MainWindow(interp);
    if (!w) {
        Tcl_ResetResult(interp);
        return nullptr;
    }
    return Tk_Display(w);
}

}  // namespace photolink
