// Error reporting - every message the frame gives a script
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>
#include <unordered_set>

#include "binding/Convert.h"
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
    if (c.command->reporter) return c.command->reporter->failure(c, f, param);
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

// Report - the dispatchers' messages
// ----------------------------------------------------------------------------

/*
 *----------------------------------------------------------------------
 *
 * reportWordCount --
 *
 *	Sets the error of a one-variant command called with too few words
 *	(the argument named is the first one missing) or too many (the one
 *	after the last the usage has):
 *	    Wrong number of arguments :Agg::Agg_line self x1 y1 x2 y2  argument 2
 *	    Wrong # args.:Agg::Agg_width self  argument 2
 *	with no error code.
 *
 * Results:
 *	TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */
int reportWordCount(Tcl_Interp* interp, const Variant& v, int objc) {
    const char* names = v.usage + std::string_view(v.usage).find(':');
    if (objc - 1 < v.required)
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("Wrong number of arguments %s argument %d", names, objc));
    else
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("Wrong # args.%s argument %d", names, v.words + 1));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * reportOverload --
 *
 *	Sets the error of an overloaded command that no variant fits, one
 *	prototype per variant in probing order (the object of a method and
 *	the interpreter are no prototype parameters):
 *	    Wrong number or type of arguments for overloaded function 'Agg_attach'.
 *	      Possible C/C++ prototypes are:
 *	        Vellum::attach(unsigned char *,unsigned int,unsigned int,int)
 *	        Vellum::attach(AggPixmap &)
 *
 * Results:
 *	TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */
int reportOverload(Tcl_Interp* interp, const Command& cmd) {
    std::string_view m = cmd.methodName();
    std::string msg = "Wrong number or type of arguments for overloaded function '";
    msg.append(m).append("'.\n  Possible C/C++ prototypes are:\n");
    for (int i = 0; i < cmd.count; ++i) {
        msg.append("    ").append(cmd.proto).append("(");
        const char* const* t = cmd.variants[i].types;
        bool isMethod = cmd.word != nullptr;
        for (int j = isMethod ? 1 : 0, first = 1; t[j]; ++j) {
            if (std::string_view(t[j]) == Caster<Tcl_Interp*>::name) continue;
            if (!first) msg.push_back(',');
            msg.append(t[j]);
            first = 0;
        }
        msg.append(")\n");
    }
    Tcl_ResetResult(interp);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(msg.data(), int(msg.size())));
    return TCL_ERROR;
}

namespace {

/// "text" followed by `word` as a list element: no second blank after a blank.
Tcl_Obj* messageWithElement(const char* text, Tcl_Obj* word) {
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    Tcl_DStringAppend(&ds, text, -1);
    Tcl_DStringAppendElement(&ds, Tcl_GetString(word));
    Tcl_Obj* r = Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    return r;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * reportMisuse --
 *
 *	Sets the object and class commands' own errors, with no error code:
 *	    wrong # args.
 *	    wrong # args: should be "_obj_ cget _option_"
 *	    unknown option -bogus
 *	    missing value for option -fillcolor
 *	    object _10ab..._p_Vellum belongs to another thread
 *	The option is quoted as a list element.
 *
 * Results:
 *	TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */
int reportMisuse(Tcl_Interp* interp, Misuse m, Tcl_Obj* word) {
    Tcl_Obj* msg = nullptr;
    switch (m) {
        case Misuse::NoWord: msg = Tcl_NewStringObj("wrong # args.", -1); break;
        case Misuse::CgetWords: msg = Tcl_NewStringObj("wrong # args: should be \"_obj_ cget _option_\"", -1); break;
        case Misuse::UnknownOption: msg = messageWithElement("unknown option", word); break;
        case Misuse::MissingValue: msg = messageWithElement("missing value for option", word); break;
        case Misuse::Foreign: msg = Tcl_ObjPrintf("object %s %s", Tcl_GetString(word), kForeignWords); break;
    }
    Tcl_SetObjResult(interp, msg);
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * reportInvalidMethod --
 *
 *	Sets the error of an object command given a word it does not know,
 *	each word listed once as a list element, in order:
 *	    Invalid method. Must be one of: configure cget -acquire -disown -delete updated ...
 *
 * Results:
 *	TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */
int reportInvalidMethod(Tcl_Interp* interp, const char* const* words, int count) {
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    Tcl_DStringAppend(&ds, "Invalid method. Must be one of:", -1);
    std::unordered_set<std::string_view> listed;
    for (int i = 0; i < count; ++i)
        if (listed.insert(words[i]).second) Tcl_DStringAppendElement(&ds, words[i]);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds)));
    Tcl_DStringFree(&ds);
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
