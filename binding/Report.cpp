// Error reporting - every message a conversion failure produces
#include <string>

#include "binding/Frame.h"
#include "binding/Ledger.h"

namespace frame {

const char* errorClassName(int code) {
    switch (code) {
        case -1: case -5: return "TypeError";
        case -2: return "IOError";
        case -3: return "RuntimeError";
        case -4: return "IndexError";
        case -6: return "ZeroDivisionError";
        case -7: return "OverflowError";
        case -8: return "SyntaxError";
        case -9: return "ValueError";
        case -10: return "SystemError";
        case -11: return "AttributeError";
        case -12: return "MemoryError";
        default: return "RuntimeError";
    }
}

/*
 *----------------------------------------------------------------------
 *
 * report --
 *
 *	Sets the interpreter's result and error code for a failed conversion
 *	of native parameter `param` of the running variant:
 *	    TypeError in method 'Agg_line', argument 3 of type 'double'
 *	    ValueError invalid null reference in method 'Agg_attach', argument 2 of type 'AggPixmap &'
 *	    Color specification: unknown color name
 *	with the error code {SWIG TypeError} or {SWIG {Color specification:}}.
 *	Interpreter errors are left as the interpreter set them.
 *
 * Results:
 *	TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */
namespace {

void setSwigCode(Tcl_Interp* interp, const char* cls) {
    Tcl_Obj* code[2] = {Tcl_NewStringObj("SWIG", 4), Tcl_NewStringObj(cls, -1)};
    Tcl_SetObjErrorCode(interp, Tcl_NewListObj(2, code));
}

const std::string foreignLead = std::string("object ") + kForeignWords + " ";

}  // namespace

int report(Call& c, const Failure& f, int param) {
    if (f.kind == Failure::Interp) return TCL_ERROR;
    Tcl_ResetResult(c.interp);
    if (f.kind == Failure::Heading) {
        setSwigCode(c.interp, f.heading);
        Tcl_SetObjResult(c.interp, Tcl_ObjPrintf("%s %s", f.heading, f.text));
        return TCL_ERROR;
    }
    const char* cls = f.kind == Failure::Plain ? f.heading : errorClassName(f.code);
    setSwigCode(c.interp, cls);
    if (f.kind == Failure::Plain) {
        Tcl_SetObjResult(c.interp, Tcl_NewStringObj(f.text, -1));
        return TCL_ERROR;
    }
    const char* lead = "";
    switch (f.kind) {
        case Failure::NullRef: lead = "invalid null reference "; break;
        case Failure::Dangling: lead = "dangling or unknown pointer "; break;
        case Failure::TooSmall: lead = "buffer too small "; break;
        case Failure::Foreign: lead = foreignLead.c_str(); break;
        default: break;
    }
    std::string_view m = c.command->methodName();
    Tcl_SetObjResult(c.interp, Tcl_ObjPrintf("%s %sin method '%.*s', argument %d of type '%s'", cls, lead,
                                             int(m.size()), m.data(), param + 1, c.variant->types[param]));
    return TCL_ERROR;
}

}  // namespace frame
