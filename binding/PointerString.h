// Pointer strings: "_" + the address bytes in memory order as lower-case hex
// + the mangled type name, or "NULL". A string that was read once keeps the
// address and type in its internal representation; its text never changes.
#pragma once

#include <cstring>
#include <string>

#include <tcl.h>

#include "binding/Runtime.h"

namespace frame {

/// The Tcl_ObjType that this library would install in a new runtime.
const Tcl_ObjType& localPointerType();

/// "_" is not included: the hex digits of the address in memory order.
std::string encodeAddress(const void* p);

/// Decodes the hex digits at the start of `s` into an address; returns the
/// number of digits used (2 * sizeof(void*)) or -1 when they are not all
/// lower-case hexadecimal.
int decodeAddress(const char* s, void** out);

/// The pointer string of `p` with type `t` ("NULL" for the null address).
Tcl_Obj* newPointerObj(const void* p, const TypeInfo& t);

enum class PointerRead {
    Ok,       ///< address (possibly null) of the wanted type
    Mismatch, ///< not a pointer string of the wanted type, nor an object name
};

/// readPointer for a value that is no pointer string read before.
PointerRead readPointerText(Tcl_Interp* interp, Tcl_Obj* obj, const TypeInfo& want, void** out,
                            bool* ranScript);

/// Reads `obj` as a pointer of type `want` by the loading rules: "NULL", a
/// pointer string, or the name of an object command asked for `cget -this`.
/// Sets *ranScript when a script command was invoked on the way.
inline PointerRead readPointer(Tcl_Interp* interp, Tcl_Obj* obj, const TypeInfo& want, void** out,
                               bool* ranScript) {
    // A string read before keeps its address and type name (a name of a
    // TypeInfo record in use): no script can run, nothing to hold.
    if (obj->typePtr == runtime().pointerType) {
        const char* name = static_cast<const char*>(obj->internalRep.twoPtrValue.ptr2);
        if (name != want.name && std::strcmp(name, want.name) != 0) return PointerRead::Mismatch;
        *out = obj->internalRep.twoPtrValue.ptr1;
        return PointerRead::Ok;
    }
    return readPointerText(interp, obj, want, out, ranScript);
}

/// The object-command procedure whose instances answer `cget -this`
/// without a script call (set by the object-command layer).
extern Tcl_ObjCmdProc* instanceCommandProc;
/// The pointer string an instance command stands for.
extern Tcl_Obj* (*instancePointer)(ClientData instance);

}  // namespace frame
