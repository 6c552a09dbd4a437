// Dispatch - the word count check, overload choice and the overload message
#include <cstring>
#include <string>

#include "binding/Frame.h"
#include "binding/FreshMemory.h"

namespace frame {

std::string_view Command::tclName() const {
    std::string_view u = variants[0].usage;
    u.remove_prefix(u.find(':') + 1);
    return u.substr(0, u.find(' '));
}

std::string_view Command::methodName() const {
    std::string_view n = tclName();
    std::size_t colons = n.rfind("::");
    return colons == std::string_view::npos ? n : n.substr(colons + 2);
}

namespace {

/*
 * Checks n words against a usage string's format letters; on failure sets
 *	Wrong number of arguments :Agg::Agg_line self x1 y1 x2 y2  argument 2
 * or
 *	Wrong # args.:Agg::Agg_width self  argument 2
 * with no error code.
 */
bool checkWords(Tcl_Interp* interp, const char* usage, int objc) {
    int count = 0;
    bool optional = false;
    const char* p = usage;
    for (; *p && *p != ':'; ++p) {
        if (*p == '|') {
            optional = true;
            continue;
        }
        if (count >= objc - 1) {
            if (optional) return true;
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("Wrong number of arguments %s argument %d", p + std::strcspn(p, ":"), count + 1));
            return false;
        }
        ++count;
    }
    if (objc - 1 > count) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("Wrong # args.%s argument %d", p, count + 1));
        return false;
    }
    return true;
}

/*
 * Wrong number or type of arguments for overloaded function 'Agg_attach'.
 *   Possible C/C++ prototypes are:
 *     Vellum::attach(unsigned char *,unsigned int,unsigned int,int)
 *     Vellum::attach(AggPixmap &)
 */
int overloadError(Tcl_Interp* interp, const Command& cmd) {
    std::string_view m = cmd.methodName();
    std::string msg = "Wrong number or type of arguments for overloaded function '";
    msg.append(m).append("'.\n  Possible C/C++ prototypes are:\n");
    for (int i = 0; i < cmd.count; ++i) {
        msg.append("    ").append(cmd.proto).append("(");
        // The object itself is not a prototype parameter.
        const char* const* t = cmd.variants[i].types;
        bool isMethod = cmd.word != nullptr;
        for (int j = isMethod ? 1 : 0, first = 1; t[j]; ++j) {
            if (std::string_view(t[j]) == "Tcl_Interp *") continue;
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

}  // namespace

int dispatch(Tcl_Interp* interp, const Command& cmd, int objc, Tcl_Obj* const objv[], SelfWord self) {
    // What the command finds live stays mapped until it ends.
    CommandScope scope;
    Call c(interp, objc, objv, &cmd, &cmd.variants[0], self);
    if (cmd.count == 1) {
        // The counts come from the usage string: only a wrong count reads it.
        const Variant& v = cmd.variants[0];
        if ((objc - 1 < v.required || objc - 1 > v.words) && !checkWords(interp, v.usage, objc)) return TCL_ERROR;
        return v.run(c);
    }
    for (int i = 0; i < cmd.count; ++i) {
        const Variant& v = cmd.variants[i];
        if (v.words != objc - 1) continue;
        c.variant = &v;
        if (v.probe(c)) return v.run(c);
    }
    return overloadError(interp, cmd);
}

int commandProc(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return dispatch(interp, *static_cast<const Command*>(cd), objc, objv);
}

}  // namespace frame
