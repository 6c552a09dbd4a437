// Tk in the interpreter
#include "photolink/TkLink.h"

#include "tk/TkStubs.h"

namespace photolink {

Display* tkDisplay(Tcl_Interp* interp) {
    if (!tk::haveTk(interp)) return nullptr;
    Tk_Window w = Tk_MainWindow(interp);
    if (!w) {
        // Tk_MainWindow leaves an error message on failure; callers treat null as no device, so it
        // is cleared.
        Tcl_ResetResult(interp);
        return nullptr;
    }
    return Tk_Display(w);
}

}  // namespace photolink
