// Loading - stub tables, package, namespace, registry and commands
#include "binding/Loader.h"

#include <string>

#include <tclTomMath.h>

namespace frame {

bool beginLoad(Tcl_Interp* interp, Library& lib) {
    if (!interp) return false;
    // The Tcl calls below go through the stub table this fills, so it must come first.
    if (!Tcl_InitStubs(interp, "8.6", 0)) return false;
    if (!Tcl_TomMath_InitStubs(interp, "8.6")) return false;
    findNumberTypes();
    Tcl_PkgProvideEx(interp, lib.package, lib.version, const_cast<void*>(lib.clientData));
    Tcl_Eval(interp, lib.namespaceScript);
    // Drops whatever the namespace script left as result, so it does not show up as the outcome of
    // the load.
    Tcl_ResetResult(interp);
    joinRegistry(interp, lib.registry, lib.inUse);
    return true;
}

namespace {

// The command keeps the address of cmd, with no delete callback, so the declaration must outlive
// it.
void create(Tcl_Interp* interp, const Command& cmd) {
    std::string name(cmd.tclName());
    Tcl_CreateObjCommand(interp, name.c_str(), &commandProc, const_cast<Command*>(&cmd), nullptr);
}

}  // namespace

void createCommands(Tcl_Interp* interp, const Command* begin, const Command* end) {
    for (const Command* c = begin; c != end; ++c) create(interp, *c);
}

void createAttributeCommands(Tcl_Interp* interp, const Attribute* begin, const Attribute* end) {
    for (const Attribute* a = begin; a != end; ++a) {
        // A count of zero marks an absent accessor: without a setter only the getter command is
        // made.
        if (a->set.count) create(interp, a->set);
        if (a->get.count) create(interp, a->get);
    }
}

void createClassCommand(Tcl_Interp* interp, const char* name, const ClassInfo& cls) {
    // Must run before an instance exists: wordsOf uses the word tables without creating them.
    prepareClass(cls);
    Tcl_CreateObjCommand(interp, name, &classCommandProc, const_cast<ClassInfo*>(&cls), nullptr);
}

}  // namespace frame
