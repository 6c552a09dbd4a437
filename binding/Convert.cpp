// Converters - numbers, enumerations, lists and typed pointers
#include "binding/Convert.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <charconv>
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

NumberTypes numberTypes{&noValueHasIt, &noValueHasIt, &noValueHasIt};

void findNumberTypes() {
    // Interpreters in several threads may load at once; the types are the
    // process's.
    static std::once_flag once;
    std::call_once(once, [] {
        if (const Tcl_ObjType* t = Tcl_GetObjType("double")) numberTypes.dbl = t;
        if (const Tcl_ObjType* t = Tcl_GetObjType("int")) numberTypes.integer = t;
        if (const Tcl_ObjType* t = Tcl_GetObjType("string")) numberTypes.string = t;
    });
}

namespace {

/// Whether a value holds nothing but its text: no internal representation,
/// or only Tcl's count of its characters (which a string or regexp command
/// leaves), which the number read from it replaces.
bool onlyText(Tcl_Obj* o) { return (!o->typePtr || o->typePtr == numberTypes.string) && o->bytes && o->length > 0; }

/// Gives up the value's internal representation (for a new one).
void dropIntRep(Tcl_Obj* o) {
    if (o->typePtr && o->typePtr->freeIntRepProc) o->typePtr->freeIntRepProc(o);
    o->typePtr = nullptr;
}

/// Whether [p, end) is a decimal fraction: [+-]digits[.digits][(e|E)[+-]digits]
/// with a digit in the mantissa and a point or an exponent, nothing around it.
bool decimalFraction(const char* p, const char* end) {
    if (p < end && (*p == '+' || *p == '-')) ++p;
    std::size_t digits = 0;
    while (p < end && *p >= '0' && *p <= '9') ++p, ++digits;
    bool marked = false;
    if (p < end && *p == '.') {
        marked = true;
        ++p;
        while (p < end && *p >= '0' && *p <= '9') ++p, ++digits;
    }
    if (!digits) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        marked = true;
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        const char* e = p;
        while (p < end && *p >= '0' && *p <= '9') ++p;
        if (p == e) return false;
    }
    return p == end && marked;
}

/// [p, end), a number decimalFraction or the caller has checked, read
/// correctly rounded (from_chars takes no '+').
bool readChars(const char* p, const char* end, double& out) {
    if (*p == '+') ++p;
    auto r = std::from_chars(p, end, out, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == end;
}

/// A value that is only text, written as a decimal fraction, read correctly
/// rounded as Tcl reads it: false for every other text (integers, whose
/// leading zero Tcl reads as octal, hexadecimal, Inf, NaN, spaces, values
/// out of range), which Tcl itself reads.
bool readDecimalText(Tcl_Obj* o, double& out) {
    return onlyText(o) && decimalFraction(o->bytes, o->bytes + o->length) &&
           readChars(o->bytes, o->bytes + o->length, out);
}

}  // namespace

bool readAnyDouble(Tcl_Obj* o, double& out) {
    // Text made afresh (a number a script formatted) is read here, without
    // Tcl's arbitrary-precision reading, and keeps the double as Tcl would.
    if (numberTypes.dbl != &noValueHasIt && readDecimalText(o, out)) {
        dropIntRep(o);
        o->internalRep.doubleValue = out;
        o->typePtr = numberTypes.dbl;
        return true;
    }
    return Tcl_GetDoubleFromObj(nullptr, o, &out) == TCL_OK;
}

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

namespace {

// A list of numbers read from its text keeps them, as Tcl keeps a list's
// elements: the numbers in an array shared by the value's copies, the text
// left as it was. Used as a list by a script, the value becomes Tcl's list
// again (which frees the array).
struct NumberArray {
    std::size_t refs;
    std::size_t count;
    double v[1];
};

void freeNumberArray(Tcl_Obj* o);
void dupNumberArray(Tcl_Obj* from, Tcl_Obj* to);
const Tcl_ObjType numberArrayType{"vellumNumbers", freeNumberArray, dupNumberArray, nullptr, nullptr};

NumberArray*& arrayOf(Tcl_Obj* o) { return reinterpret_cast<NumberArray*&>(o->internalRep.twoPtrValue.ptr1); }

void freeNumberArray(Tcl_Obj* o) {
    NumberArray* a = arrayOf(o);
    if (--a->refs == 0) Tcl_Free(reinterpret_cast<char*>(a));
    o->typePtr = nullptr;
}

void dupNumberArray(Tcl_Obj* from, Tcl_Obj* to) {
    NumberArray* a = arrayOf(from);
    ++a->refs;
    arrayOf(to) = a;
    to->typePtr = &numberArrayType;
}

bool listSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; }

/// One word of a list's text read as Tcl reads it as a double, where that
/// is certain: a decimal fraction, or a decimal integer of at most 15
/// digits without a leading zero (Tcl reads 010 as octal) and not -0.
bool readNumberWord(const char* p, const char* end, double& out) {
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    bool integer = true;
    for (const char* r = q; r < end; ++r)
        if (*r < '0' || *r > '9') integer = false;
    if (integer) {
        std::size_t n = std::size_t(end - q);
        if (n == 0 || n > 15 || (*q == '0' && (n > 1 || q != p))) return false;
    } else if (!decimalFraction(p, end)) {
        return false;
    }
    return readChars(p, end, out);
}

/// The numbers of a value that is only text, when every word is one that
/// readNumberWord reads (else null: Tcl reads the list); kept in the value.
NumberArray* readNumberText(Tcl_Obj* o) {
    if (!onlyText(o)) return nullptr;
    const char* s = o->bytes;
    const char* end = s + o->length;
    std::size_t n = 0;
    for (const char* p = s; p < end;) {
        while (p < end && listSpace(*p)) ++p;
        if (p == end) break;
        ++n;
        while (p < end && !listSpace(*p)) ++p;
    }
    std::size_t bytes = offsetof(NumberArray, v) + (n ? n : 1) * sizeof(double);
    if (bytes > UINT_MAX) return nullptr;
    auto* a = reinterpret_cast<NumberArray*>(Tcl_AttemptAlloc(unsigned(bytes)));
    if (!a) return nullptr;
    std::size_t i = 0;
    for (const char* p = s; i < n; ++i) {
        while (listSpace(*p)) ++p;
        const char* w = p;
        while (p < end && !listSpace(*p)) ++p;
        if (!readNumberWord(w, p, a->v[i])) {
            Tcl_Free(reinterpret_cast<char*>(a));
            return nullptr;
        }
    }
    a->refs = 1;
    a->count = n;
    dropIntRep(o);
    arrayOf(o) = a;
    o->typePtr = &numberArrayType;
    return a;
}

}  // namespace

const Failure* Caster<NumberList>::load(Call& c, Tcl_Obj* o, ReadNumbers& v) {
    double* storage = v.few;
    auto room = [&](std::size_t n) {
        if (n > std::size(v.few)) {
            c.numbers.resize(n);
            storage = c.numbers.data();
        }
    };
    NumberArray* a = o->typePtr == &numberArrayType ? arrayOf(o) : readNumberText(o);
    if (a) {
        // Copied: a script run later in the call may change the value.
        room(a->count);
        if (a->count) std::memcpy(storage, a->v, a->count * sizeof(double));
        v.list = NumberList{storage, unsigned(a->count)};
        return nullptr;
    }
    int n;
    Tcl_Obj** elems;
    if (Tcl_ListObjGetElements(c.interp, o, &n, &elems) != TCL_OK) return &kInterpError;
    room(std::size_t(n));
    for (int i = 0; i < n; ++i)
        if (!readDouble(elems[i], storage[i])) {
            Tcl_GetDoubleFromObj(c.interp, elems[i], &storage[i]);  // its message
            return &kInterpError;
        }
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
