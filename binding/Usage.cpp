// Dispatch - the word count check and the overload choice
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

int dispatch(Tcl_Interp* interp, const Command& cmd, int objc, Tcl_Obj* const objv[], SelfWord self) {
    // What the command finds live stays mapped until it ends.
    CommandScope scope;
    // Pixels are looked at, and memory given back, only once the paths
    // the workers still paint are in them.
    if (!cmd.defers) settleDrawing();
    Call c(interp, objc, objv, &cmd, &cmd.variants[0], self);
    if (cmd.count == 1) {
        // The counts come from the parameters, which the usage letters match.
        const Variant& v = cmd.variants[0];
        if (objc - 1 < v.required || objc - 1 > v.words)
            return cmd.reporter ? cmd.reporter->wrongArgs(interp, cmd, objc, objv) : reportWordCount(interp, v, objc);
        return v.run(c);
    }
    for (int i = 0; i < cmd.count; ++i) {
        const Variant& v = cmd.variants[i];
        if (v.words != objc - 1) continue;
        c.variant = &v;
        if (v.probe(c)) return v.run(c);
    }
    return reportOverload(interp, cmd);
}

int commandProc(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return dispatch(interp, *static_cast<const Command*>(cd), objc, objv);
}

}  // namespace frame
