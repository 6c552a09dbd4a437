// Converters - numbers, enumerations, lists and typed pointers
#include "binding/Convert.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

#include <tclTomMath.h>

#include "binding/Constants.h"

namespace frame {
namespace {

// Tcl reads integers up to 2**64 - 1 in magnitude as wide integers, wrapped
// (-18446744073709551615 as 1); such values keep their bignum form.
bool isBignum(Tcl_Obj* o) { return o->typePtr && std::strcmp(o->typePtr->name, "bignum") == 0; }

}  // namespace

namespace {
const Tcl_ObjType noValueHasIt{};
}  // namespace

NumberTypes numberTypes{&noValueHasIt, &noValueHasIt};

void findNumberTypes() {
    // Interpreters in several threads may load at once; the types are the
    // process's.
    static std::once_flag once;
    std::call_once(once, [] {
        if (const Tcl_ObjType* t = Tcl_GetObjType("double")) numberTypes.dbl = t;
        if (const Tcl_ObjType* t = Tcl_GetObjType("int")) numberTypes.integer = t;
    });
}

bool readAnyDouble(Tcl_Obj* o, double& out) { return Tcl_GetDoubleFromObj(nullptr, o, &out) == TCL_OK; }

const Failure* readSize(Tcl_Obj* o, std::uint64_t& out) {
    Tcl_WideInt w;
    if (Tcl_GetWideIntFromObj(nullptr, o, &w) == TCL_OK && w >= 0 && !isBignum(o)) {
        out = std::uint64_t(w);
        return nullptr;
    }
    const char* s = Tcl_GetString(o);
    if (!*s) return &kTypeError;
    if (*s == '-') return &kOverflowError;
    char* end;
    errno = 0;
    unsigned long long v = std::strtoull(s, &end, 0);
    if (*end) return &kTypeError;
    if (errno == ERANGE) return &kOverflowError;
    out = v;
    return nullptr;
}

const Failure* readUnsigned(Tcl_Obj* o, unsigned& out) {
    std::uint64_t v;
    if (const Failure* f = readSize(o, v)) return f;
    if (v > UINT_MAX) return &kOverflowError;
    out = unsigned(v);
    return nullptr;
}

const Failure* readInt(Tcl_Obj* o, int& out) {
    // Every bignum is outside the int range, whatever its wrapped value.
    Tcl_WideInt w;
    if (Tcl_GetWideIntFromObj(nullptr, o, &w) == TCL_OK) {
        if (w < INT_MIN || w > INT_MAX || isBignum(o)) return &kOverflowError;
        out = int(w);
        return nullptr;
    }
    // An integer too large for 64 bits is still an integer: out of range.
    mp_int big;
    if (Tcl_GetBignumFromObj(nullptr, o, &big) == TCL_OK) {
        mp_clear(&big);
        return &kOverflowError;
    }
    return &kTypeError;
}

const Failure* readEnum(Tcl_Interp* interp, Tcl_Obj* o, int& out) {
    // Constant names hold "::", so no integer text is ever one of them:
    // the cached integer comes first.
    if (Tcl_GetIntFromObj(nullptr, o, &out) == TCL_OK) return nullptr;
    if (lookupConstant(Tcl_GetString(o), &out)) return nullptr;
    if (Tcl_GetIntFromObj(interp, o, &out) == TCL_OK) return nullptr;
    return &kInterpError;
}

const Failure* Caster<NumberList>::load(Call& c, Tcl_Obj* o, ReadNumbers& v) {
    int n;
    Tcl_Obj** elems;
    if (Tcl_ListObjGetElements(c.interp, o, &n, &elems) != TCL_OK) return &kInterpError;
    double* storage = v.few;
    if (std::size_t(n) > std::size(v.few)) {
        c.numbers.resize(std::size_t(n));
        storage = c.numbers.data();
    }
    for (int i = 0; i < n; ++i)
        if (Tcl_GetDoubleFromObj(c.interp, elems[i], &storage[i]) != TCL_OK) return &kInterpError;
    v.list = NumberList{storage, unsigned(n)};
    return nullptr;
}

const Failure* loadObject(Call& c, Tcl_Obj* o, const TypeInfo& t, void** out) {
    if (readPointer(c.interp, o, t, out, &c.ranScript) != PointerRead::Ok) return &kTypeError;
    if (!*out) return &kNullRef;
    LedgerState state = ledgerState(*out, t);
    if (state == LedgerForeign) return &kForeign;
    if (state != LedgerLive) return &kDangling;
    return nullptr;
}

const Failure* loadMemory(Call& c, Tcl_Obj* o, const TypeInfo& t, void** out) {
    if (readPointer(c.interp, o, t, out, &c.ranScript) != PointerRead::Ok) return &kTypeError;
    if (*out && !ledgerLive(*out, t)) return &kDangling;
    return nullptr;
}

bool probeObject(Call& c, Tcl_Obj* o, const TypeInfo& t) {
    void* p;
    return readPointer(c.interp, o, t, &p, &c.ranScript) == PointerRead::Ok;
}

}  // namespace frame
