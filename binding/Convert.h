// Converters, one per argument kind, chosen by the native parameter type,
// and results, one per result kind. A converter reads one Tcl_Obj and
// reports success (nullptr) or a Failure; it never writes a message.
#pragma once

#include <cstdint>
#include <vector>

#include <tcl.h>

#include "binding/Frame.h"
#include "binding/Ledger.h"
#include "binding/PointerString.h"

namespace frame {

/// Maps a native class to its pointer type; each library specializes it
/// for its own classes: `static const TypeInfo& info();`.
template <class T>
struct TypeOf;

/// Called on every object an argument names, after it was found live, so
/// that an object can look again at memory it holds (no-op by default).
template <class T>
inline void onUse(T*) {}

/// Called on every object an argument names before the operation runs, and
/// again after it returned, so that an object a script deletes meanwhile can
/// outlive the call (no-op by default).
template <class T>
inline void holdObject(T*) {}
template <class T>
inline void releaseObject(T*) {}

// Convert - shared defaults
// ----------------------------------------------------------------------------

/// Members every Caster has; a Caster derives from it and hides what differs.
template <class V>
struct CasterBase {
    using Value = V;
    static constexpr bool consumesWord = true;
    static constexpr bool optional = false;  ///< its word may be left out (Opt)
    static constexpr int restWords = 0;  ///< the most words a last parameter takes (Words)
    static bool probe(Call&, Tcl_Obj*) { return true; }
    static const Failure* recheck(Call&, Value&) { return nullptr; }
    static void hold(Value&) {}
    static void release(Value&) {}
    static void after(Call&, Value&) {}
    static V& pass(V& v) { return v; }
};

// Reading numbers (cached internal representations first).

/// Tcl's own number types, found at load; until then types no value has.
struct NumberTypes {
    const Tcl_ObjType* dbl;
    const Tcl_ObjType* integer;
    const Tcl_ObjType* string;  ///< text with its characters counted (by string or regexp commands)
};
extern NumberTypes numberTypes;
void findNumberTypes();

/// Tcl_GetDoubleFromObj's answer.
bool readAnyDouble(Tcl_Obj* o, double& out);
/// The same, read straight from a value that already holds a number (not a
/// NaN, which Tcl refuses).
[[gnu::always_inline]] inline bool readDouble(Tcl_Obj* o, double& out) {
    if (o->typePtr == numberTypes.dbl && o->internalRep.doubleValue == o->internalRep.doubleValue) {
        out = o->internalRep.doubleValue;
        return true;
    }
    if (o->typePtr == numberTypes.integer) {
        out = double(o->internalRep.longValue);
        return true;
    }
    return readAnyDouble(o, out);
}

const Failure* readUnsigned(Tcl_Obj* o, unsigned& out);
const Failure* readSize(Tcl_Obj* o, std::uint64_t& out);
const Failure* readInt(Tcl_Obj* o, int& out);
/// An enumeration value: a registered constant's full name, or an integer
/// read by the interpreter with its own error.
const Failure* readEnum(Tcl_Interp* interp, Tcl_Obj* o, int& out);

// Convert - numbers, booleans, strings
// ----------------------------------------------------------------------------

template <>
struct Caster<unsigned> : CasterBase<unsigned> {
    static constexpr const char* name = "unsigned int";
    static const Failure* load(Call&, Tcl_Obj* o, unsigned& v) { return readUnsigned(o, v); }
    static bool probe(Call&, Tcl_Obj* o) {
        unsigned v;
        return !readUnsigned(o, v);
    }
};

template <>
struct Caster<int> : CasterBase<int> {
    static constexpr const char* name = "int";
    static const Failure* load(Call&, Tcl_Obj* o, int& v) { return readInt(o, v); }
    static bool probe(Call&, Tcl_Obj* o) {
        int v;
        return !readInt(o, v);
    }
};

template <>
struct Caster<double> : CasterBase<double> {
    static constexpr const char* name = "double";
    static const Failure* load(Call&, Tcl_Obj* o, double& v) { return readDouble(o, v) ? nullptr : &kTypeError; }
    static bool probe(Call&, Tcl_Obj* o) {
        double v;
        return readDouble(o, v);
    }
};

template <>
struct Caster<bool> : CasterBase<bool> {
    static constexpr const char* name = "bool";
    static const Failure* load(Call&, Tcl_Obj* o, bool& v) {
        int b;
        if (Tcl_GetBooleanFromObj(nullptr, o, &b) != TCL_OK) return &kTypeError;
        v = b != 0;
        return nullptr;
    }
    static bool probe(Call&, Tcl_Obj* o) {
        int b;
        return Tcl_GetBooleanFromObj(nullptr, o, &b) == TCL_OK;
    }
};

template <>
struct Caster<const char*> : CasterBase<const char*> {
    static constexpr const char* name = "char const *";
    static const Failure* load(Call&, Tcl_Obj* o, const char*& v) {
        v = Tcl_GetString(o);
        return nullptr;
    }
};

/// An unsigned size (the utility library's "size_t").
struct Size {
    std::uint64_t value;
};
template <>
struct Caster<Size> : CasterBase<Size> {
    static constexpr const char* name = "size_t";
    static const Failure* load(Call&, Tcl_Obj* o, Size& v) { return readSize(o, v.value); }
};

/// An optional trailing argument with its default (usage letters after "|").
template <class T, long long Default>
struct Opt {
    T value;
};
template <class T, long long Default>
struct Caster<Opt<T, Default>> : CasterBase<Opt<T, Default>> {
    static constexpr const char* name = Caster<T>::name;
    static constexpr bool optional = true;
    static const Failure* load(Call& c, Tcl_Obj* o, Opt<T, Default>& v) {
        if (!o) {
            v.value = T{static_cast<decltype(T{}.value)>(Default)};
            return nullptr;
        }
        return Caster<T>::load(c, o, v.value);
    }
};

/// The words from this parameter's on, none or up to Max (any number when
/// Max is -1): the last parameter, one optional usage letter ("o|o:").
template <int Max = -1>
struct Words {
    Tcl_Obj* const* objv;
    int objc;
};
template <int Max>
struct Caster<Words<Max>> : CasterBase<Words<Max>> {
    static_assert(Max == -1 || Max > 0);
    static constexpr const char* name = "Tcl_Obj *const *";
    static constexpr int restWords = Max < 0 ? 1 << 28 : Max;
    static constexpr bool optional = true;
    static const Failure* load(Call& c, Tcl_Obj*, Words<Max>& v) {
        int first = c.variant->restFrom;
        v = first < c.objc ? Words<Max>{c.objv + first, c.objc - first} : Words<Max>{c.objv + c.objc, 0};
        return nullptr;
    }
};

/// The calling interpreter: a native parameter that reads no word.
template <>
struct Caster<Tcl_Interp*> : CasterBase<Tcl_Interp*> {
    static constexpr const char* name = "Tcl_Interp *";
    static constexpr bool consumesWord = false;
    static const Failure* load(Call& c, Tcl_Obj*, Tcl_Interp*& v) {
        v = c.interp;
        return nullptr;
    }
};

/// A whole Tcl value, passed as it is.
template <>
struct Caster<Tcl_Obj*> : CasterBase<Tcl_Obj*> {
    static constexpr const char* name = "Tcl_Obj *";
    static const Failure* load(Call&, Tcl_Obj* o, Tcl_Obj*& v) {
        v = o;
        return nullptr;
    }
};

/// An integer read by the interpreter, failing with the interpreter's own
/// message (window handles of the utility library).
struct TclLong {
    long value;
};
template <>
struct Caster<TclLong> : CasterBase<TclLong> {
    static constexpr const char* name = "long";
    static const Failure* load(Call& c, Tcl_Obj* o, TclLong& v) {
        return Tcl_GetLongFromObj(c.interp, o, &v.value) == TCL_OK ? nullptr : &kInterpError;
    }
};

// Convert - enumerations
// ----------------------------------------------------------------------------

/// Each enumeration type names itself for prototype lines:
/// `template <> inline constexpr const char* enumName<LineCap> = "enum LineCap";`
template <class E>
inline constexpr const char* enumName = "int";

template <class E>
struct Caster<E, std::enable_if_t<std::is_enum_v<E>>> : CasterBase<E> {
    static constexpr const char* name = enumName<E>;
    static const Failure* load(Call& c, Tcl_Obj* o, E& v) {
        int i;
        const Failure* f = readEnum(c.interp, o, i);
        v = static_cast<E>(i);
        return f;
    }
};

/// An enumeration read as a plain int, constant names refused
/// (the line join setter).
template <class E>
struct AsInt {
    E value;
};
template <class E>
struct Caster<AsInt<E>> : CasterBase<AsInt<E>> {
    static constexpr const char* name = enumName<E>;
    static const Failure* load(Call&, Tcl_Obj* o, AsInt<E>& v) {
        int i;
        const Failure* f = readInt(o, i);
        v.value = static_cast<E>(i);
        return f;
    }
    static bool probe(Call&, Tcl_Obj* o) {
        int i;
        return !readInt(o, i);
    }
};

// Convert - lists of numbers
// ----------------------------------------------------------------------------

/// A list of numbers.
struct NumberList {
    const double* data;
    unsigned count;
};
/// The numbers as read: up to 64 held here, more in the call's storage.
struct ReadNumbers {
    ReadNumbers() {}  // the numbers are written only when read
    NumberList list{nullptr, 0};
    double few[64];
};
template <>
struct Caster<NumberList> : CasterBase<ReadNumbers> {
    static constexpr const char* name = "double *";
    static const Failure* load(Call& c, Tcl_Obj* o, ReadNumbers& v);
    static NumberList& pass(ReadNumbers& v) { return v.list; }
};

// Convert - typed pointers
// ----------------------------------------------------------------------------

const Failure* loadObject(Call& c, Tcl_Obj* o, const TypeInfo& t, void** out);
bool probeObject(Call& c, Tcl_Obj* o, const TypeInfo& t);

/// Display texts of a class's object arguments ("Vellum *", "Vellum const *",
/// "AggPixmap &", "AggPixmap const &"); each library specializes it, as a
/// rule from NamedObjectTexts.
template <class T>
struct ObjectTexts;

/// The display texts of the objects of a class named Name.
template <Text Name>
struct NamedObjectTexts {
    static constexpr const char* pointer = detail::joined<Name, " *">();
    static constexpr const char* constPointer = detail::joined<Name, " const *">();
    static constexpr const char* reference = detail::joined<Name, " &">();
    static constexpr const char* constReference = detail::joined<Name, " const &">();
};

/// An object of class T: a pointer string of its type, or an object
/// command's name; the null address is refused.
template <class T, bool Reference>
struct ObjectCaster : CasterBase<T*> {
    using Bare = std::remove_const_t<T>;
    static constexpr bool isConst = std::is_const_v<T>;
    static constexpr const char* name =
        Reference ? (isConst ? ObjectTexts<Bare>::constReference : ObjectTexts<Bare>::reference)
                  : (isConst ? ObjectTexts<Bare>::constPointer : ObjectTexts<Bare>::pointer);
    static const Failure* load(Call& c, Tcl_Obj* o, T*& v) {
        void* p = c.self.object;
        // Word 1 of an object command's call names its object, found live.
        if (!p || o != c.self.word || c.self.type != &TypeOf<Bare>::info())
            if (const Failure* f = loadObject(c, o, TypeOf<Bare>::info(), &p)) return f;
        v = static_cast<T*>(p);
        onUse(static_cast<Bare*>(p));
        return nullptr;
    }
    /// The object must still be live, and so must whatever it holds.
    static const Failure* recheck(Call&, T*& v) {
        if (!ledgerLive(v, TypeOf<Bare>::info())) return &kDangling;
        onUse(const_cast<Bare*>(v));
        return nullptr;
    }
    static void hold(T*& v) { holdObject(const_cast<Bare*>(v)); }
    static void release(T*& v) { releaseObject(const_cast<Bare*>(v)); }
    static bool probe(Call& c, Tcl_Obj* o) { return probeObject(c, o, TypeOf<Bare>::info()); }
    static auto pass(T*& v) -> std::conditional_t<Reference, T&, T*> {
        if constexpr (Reference) return *v;
        else return v;
    }
};

template <class T>
struct Caster<T*, std::enable_if_t<std::is_class_v<T>>> : ObjectCaster<T, false> {};
template <class T>
struct Caster<T&, std::enable_if_t<std::is_class_v<T>>> : ObjectCaster<T, true> {};

/// Raw memory of one pointer type: a pointer string naming an address inside
/// a live block of that type, or "NULL". `Kind` gives the type record in use
/// (`static const TypeInfo& type()`) and the type text (`name`).
template <class Kind>
struct Block {
    std::uint8_t* data;
};
const Failure* loadMemory(Call& c, Tcl_Obj* o, const TypeInfo& t, void** out);
template <class Kind>
struct Caster<Block<Kind>> : CasterBase<Block<Kind>> {
    static constexpr const char* name = Kind::name;
    static const Failure* load(Call& c, Tcl_Obj* o, Block<Kind>& v) {
        void* p;
        const Failure* f = loadMemory(c, o, Kind::type(), &p);
        v.data = static_cast<std::uint8_t*>(p);
        return f;
    }
    static bool probe(Call& c, Tcl_Obj* o) { return probeObject(c, o, Kind::type()); }
};
template <class Kind>
struct Result<Block<Kind>> {
    static int set(Call& c, Block<Kind> v) {
        Tcl_SetObjResult(c.interp, newPointerObj(v.data, Kind::type()));
        return TCL_OK;
    }
};

/// Pixel memory: "unsigned char *" blocks, known to both libraries.
const TypeInfo& bufferType();  // each library's record in use for "_p_unsigned_char"
struct PixelMemory {
    static constexpr const char* name = "unsigned char *";
    static const TypeInfo& type() { return bufferType(); }
};
using Buffer = Block<PixelMemory>;

// Convert - results
// ----------------------------------------------------------------------------

/// Sets a number result: in the interpreter's result value itself when
/// nothing else holds it, else in a new value.
inline int setNumber(Tcl_Interp* interp, Tcl_WideInt v) {
    Tcl_Obj* r = Tcl_GetObjResult(interp);
    if (Tcl_IsShared(r)) Tcl_SetObjResult(interp, Tcl_NewWideIntObj(v));
    else Tcl_SetWideIntObj(r, v);
    return TCL_OK;
}
inline int setNumber(Tcl_Interp* interp, double v) {
    Tcl_Obj* r = Tcl_GetObjResult(interp);
    if (Tcl_IsShared(r)) Tcl_SetObjResult(interp, Tcl_NewDoubleObj(v));
    else Tcl_SetDoubleObj(r, v);
    return TCL_OK;
}

template <>
struct Result<int> {
    static int set(Call& c, int v) { return setNumber(c.interp, Tcl_WideInt(v)); }
};
template <>
struct Result<unsigned> {
    static int set(Call& c, unsigned v) { return setNumber(c.interp, Tcl_WideInt(v)); }
};
template <>
struct Result<bool> {
    static int set(Call& c, bool v) { return setNumber(c.interp, Tcl_WideInt(v ? 1 : 0)); }
};
template <>
struct Result<double> {
    static int set(Call& c, double v) { return setNumber(c.interp, v); }
};
template <class E>
struct Result<E, std::enable_if_t<std::is_enum_v<E>>> {
    static int set(Call& c, E v) { return setNumber(c.interp, Tcl_WideInt(static_cast<int>(v))); }
};
template <>
struct Result<Refusal> {
    static int set(Call& c, Refusal r) { return r.failure ? report(c, *r.failure, r.argument - 1) : TCL_OK; }
};
template <>
struct Result<TclCode> {
    static int set(Call&, TclCode r) { return r.code; }
};
template <>
struct Result<Tcl_Obj*> {
    static int set(Call& c, Tcl_Obj* v) {
        Tcl_SetObjResult(c.interp, v);
        return TCL_OK;
    }
};

/// A typed address handed to the script as a pointer string only.
template <class T>
struct Pointer {
    T* p;
};
template <class T>
struct Result<Pointer<T>> {
    static int set(Call& c, Pointer<T> v) {
        Tcl_SetObjResult(c.interp, newPointerObj(v.p, TypeOf<T>::info()));
        return TCL_OK;
    }
};
}  // namespace frame
