// Error reporting - every message a conversion failure produces
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

#include "binding/Frame.h"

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
        default: break;
    }
    std::string_view m = c.command->methodName();
    Tcl_SetObjResult(c.interp, Tcl_ObjPrintf("%s %sin method '%.*s', argument %d of type '%s'", cls, lead,
                                             int(m.size()), m.data(), param + 1, c.variant->types[param]));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * reportException --
 *
 *	Sets the error of an operation that ended with a C++ exception, from
 *	inside the catch block that stopped it. Running out of memory gives
 *	    not enough memory to draw the path
 *	where the failed allocation names its task (an exception derived from
 *	std::bad_alloc whose what() is the task: the operation has put its
 *	state right before throwing it), else
 *	    not enough memory to run Agg::Agg_lineTo
 *	with the error code {SWIG MemoryError}. Any other exception gives
 *	    RuntimeError in method 'Agg_lineTo': <what it says>
 *	with the error code {SWIG RuntimeError}.
 *
 * Results:
 *	TCL_ERROR.
 *
 * Side effects:
 *	The interpreter's result and error code are replaced. The message is
 *	built in a fixed buffer: memory may be short.
 *
 *----------------------------------------------------------------------
 */
namespace {

int setExceptionError(Tcl_Interp* interp, std::string_view tclName, std::string_view method) noexcept {
    const char* cls = "RuntimeError";
    char text[512];
    try {
        throw;
    } catch (const std::bad_alloc& e) {
        cls = errorClassName(-12);
        bool named = typeid(e) != typeid(std::bad_alloc) && !dynamic_cast<const std::bad_array_new_length*>(&e);
        if (named)
            std::snprintf(text, sizeof text, "not enough memory to %s", e.what());
        else
            std::snprintf(text, sizeof text, "not enough memory to run %.*s", int(tclName.size()), tclName.data());
    } catch (const std::exception& e) {
        std::snprintf(text, sizeof text, "%s in method '%.*s': %s", cls, int(method.size()), method.data(), e.what());
    } catch (...) {
        std::snprintf(text, sizeof text, "%s in method '%.*s'", cls, int(method.size()), method.data());
    }
    Tcl_ResetResult(interp);
    setSwigCode(interp, cls);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_ERROR;
}

}  // namespace

int reportException(Call& c) noexcept {
    return setExceptionError(c.interp, c.command->tclName(), c.command->methodName());
}

int reportException(Tcl_Interp* interp, Tcl_Obj* command) noexcept {
    std::string_view name = Tcl_GetString(command);
    return setExceptionError(interp, name, name);
}

}  // namespace frame
