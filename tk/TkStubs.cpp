// Tk in the interpreter - the stub table of each library that links the frame
#include "tk/TkStubs.h"

#include <tk.h>

namespace tk {

bool haveTk(Tcl_Interp* interp) {
    if (tkStubsPtr) return true;
    if (!Tcl_PkgPresent(interp, "Tk", "8.6", 0) || !Tk_InitStubs(interp, "8.6", 0)) {
        Tcl_ResetResult(interp);
        return false;
    }
    return true;
}

}  // namespace tk
