// Loading: what `load` does for either library.
#pragma once

#include <tcl.h>

#include "binding/Constants.h"
#include "binding/Frame.h"
#include "binding/ObjectCommands.h"
#include "binding/Runtime.h"

namespace frame {

/// A library's identity and type registry.
struct Library {
    const char* package;    ///< "vellum"
    const char* version;    ///< "0.0"
    const char* namespaceScript;  ///< "namespace eval Agg { }"
    TypeRegistry& registry;
    const TypeInfo** inUse;  ///< filled when the registry joins the chain
    /// The package's client data (Tcl_PkgProvideEx): the library's
    /// function table for the libraries loaded after it, if it has one.
    const void* clientData = nullptr;
};

/// Initialises the stub tables, declares the package, creates the namespace
/// and joins the shared type registry. False only without an interpreter or
/// when the interpreter is not a Tcl 8.6.
bool beginLoad(Tcl_Interp* interp, Library& lib);

/// Creates one command per declaration, named by its usage text.
void createCommands(Tcl_Interp* interp, const Command* begin, const Command* end);
/// Creates each attribute's setter and getter commands, setter first.
void createAttributeCommands(Tcl_Interp* interp, const Attribute* begin, const Attribute* end);
/// Creates the class command with the class record as client data.
void createClassCommand(Tcl_Interp* interp, const char* name, const ClassInfo& cls);

}  // namespace frame
