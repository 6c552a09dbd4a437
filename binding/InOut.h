// In-out numbers: an argument that is either a number or a pointer string
// naming a live native value of its type. The operation reads its input from
// it and writes its output back; the command's result holds one element per
// in-out argument.
#pragma once

#include <tcl.h>

#include "binding/Convert.h"

namespace frame {

/// The value an in-out argument carries, and where it came from: `target`
/// is the native value a pointer string named (null for a plain number).
template <class T>
struct InOut {
    T value;
    T* target;

    /// Writes the operation's output back through the pointer, if any.
    void store() const {
        if (target) *target = value;
    }
    /// The result element: the pointer string again, or the output number.
    Tcl_Obj* element() const { return target ? newPointerObj(target, TypeOf<T>::info()) : Tcl_NewDoubleObj(value); }
};

/// A non-null pointer string of T's type is honoured only where the ledger
/// knows a live T at that address; anything else must read as a number, or
/// fails as a TypeError of the value's type text.
template <class T>
struct Caster<InOut<T>> : CasterBase<InOut<T>> {
    static constexpr const char* name = Caster<T>::name;
    static const Failure* load(Call& c, Tcl_Obj* o, InOut<T>& v) {
        void* p = nullptr;
        if (readPointer(c.interp, o, TypeOf<T>::info(), &p, &c.ranScript) == PointerRead::Ok && p &&
            ledgerLive(p, TypeOf<T>::info())) {
            v.target = static_cast<T*>(p);
            v.value = *v.target;
            return nullptr;
        }
        v.target = nullptr;
        return Caster<T>::load(c, o, v.value);
    }
    static const Failure* recheck(Call&, InOut<T>& v) {
        return !v.target || ledgerLive(v.target, TypeOf<T>::info()) ? nullptr : &kDangling;
    }
};

}  // namespace frame
