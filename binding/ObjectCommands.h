// Object commands: the class commands `Agg::Agg` and `Agg::Pixmap`, the
// commands that stand for objects, and who destroys an object when.
#pragma once

#include <vector>

#include <tcl.h>

#include "binding/Convert.h"
#include "binding/Frame.h"

namespace frame {

/// A class as the object commands see it.
struct ClassInfo {
    const char* tclName;  ///< "Agg"
    const char* cppName;  ///< "Vellum"
    const TypeInfo& (*type)();
    const Command* constructor;  ///< the command behind `Agg::new_Agg`
    void (*destroy)(void* object);  ///< the class destructor; the object must be live
    const Command* methods;
    int methodCount;
    const Attribute* attributes;
    int attributeCount;
};

/// Builds a class's method lookup (at load time).
void prepareClass(const ClassInfo& cls);

/// The Tcl command procedure of class commands (client data: the ClassInfo).
int classCommandProc(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

/// Creates the object command named after `pointer`: not owned only when no
/// such command exists yet; owned replacing any, with the address entered
/// in the owned-object set.
void createPointerCommand(Tcl_Interp* interp, Tcl_Obj* pointer, void* object, const ClassInfo& cls, bool owned);

// The owned-object set: addresses some object command will destroy.
void ownedInsert(void* p);
bool ownedErase(void* p);
bool ownedContains(void* p);

/// A new object handed to the script with its pointer-named command
/// (owned: the subImage views; not owned: new_Agg, new_Pixmap).
template <class T>
struct NewObject {
    T* p;
    bool owned;
};
template <class T>
struct Result<NewObject<T>> {
    static int set(Call& c, NewObject<T> v) {
        const TypeInfo& t = TypeOf<T>::info();
        Tcl_Obj* s = newPointerObj(v.p, t);
        Tcl_SetObjResult(c.interp, s);
        if (v.p) createPointerCommand(c.interp, s, v.p, *t.cls, v.owned);
        return TCL_OK;
    }
};

/// The argument of `delete_Agg` and `delete_Pixmap`: read with disowning.
/// "NULL" passes as the null address; anything else must be live.
template <class T>
struct Disowned {
    T* p;
};
template <class T>
struct Caster<Disowned<T>> : CasterBase<Disowned<T>> {
    static constexpr const char* name = ObjectTexts<T>::pointer;
    static const Failure* load(Call& c, Tcl_Obj* o, Disowned<T>& v) {
        void* p;
        const TypeInfo& t = TypeOf<T>::info();
        if (readPointer(c.interp, o, t, &p, &c.ranScript) != PointerRead::Ok) return &kTypeError;
        if (p) {
            // Only the thread that made an object deletes it.
            LedgerState state = ledgerState(p, t);
            if (state == LedgerForeign) return &kForeign;
            if (state != LedgerLive) return &kDangling;
            ownedErase(p);
        }
        v.p = static_cast<T*>(p);
        return nullptr;
    }
};

}  // namespace frame
