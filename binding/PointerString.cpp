// Pointer strings - making, reading and caching
#include "binding/PointerString.h"

#include "binding/Words.h"

#include <cstdint>
#include <cstring>

namespace frame {

Tcl_ObjCmdProc* instanceCommandProc = nullptr;
Tcl_Obj* (*instancePointer)(ClientData) = nullptr;

namespace {

constexpr int kDigits = 2 * sizeof(void*);
const char kHex[] = "0123456789abcdef";
constexpr char kNull[] = "NULL";  ///< the null address, of every type

// The internal representation: ptr1 the address, ptr2 the type name that
// followed it (a name of a TypeInfo record, which lives as long as the process).
void dupPointer(Tcl_Obj* src, Tcl_Obj* dup) {
    dup->internalRep = src->internalRep;
    dup->typePtr = src->typePtr;
}

const Tcl_ObjType pointerType = {
    const_cast<char*>("vellum-pointer"), nullptr, &dupPointer, nullptr, nullptr,
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool sameName(const char* a, const char* b) { return a == b || std::strcmp(a, b) == 0; }

// Reads a text by steps 1 to 3 of the loading rules. Returns 1 for a match,
// 0 for a mismatch, -1 when the text names no pointer at all (step 4 applies).
int readText(Tcl_Obj* obj, const TypeInfo& want, void** out) {
    const Tcl_ObjType* shared = runtime().pointerType;
    if (obj->typePtr == shared) {
        if (!sameName(static_cast<const char*>(obj->internalRep.twoPtrValue.ptr2), want.name))
            return 0;
        *out = obj->internalRep.twoPtrValue.ptr1;
        return 1;
    }
    int len;
    const char* s = Tcl_GetStringFromObj(obj, &len);
    if (len == int(sizeof(kNull)) - 1 && std::memcmp(s, kNull, sizeof(kNull) - 1) == 0) {
        *out = nullptr;
        return 1;
    }
    if (len == 0) return 0;
    if (s[0] != '_') return -1;
    void* addr;
    if (len < 1 + kDigits || decodeAddress(s + 1, &addr) != kDigits) return 0;
    if (std::strcmp(s + 1 + kDigits, want.name) != 0) return 0;
    // Cache what was read; the text stays exactly as it is.
    if (obj->typePtr && obj->typePtr->freeIntRepProc) obj->typePtr->freeIntRepProc(obj);
    obj->internalRep.twoPtrValue.ptr1 = addr;
    obj->internalRep.twoPtrValue.ptr2 = const_cast<char*>(want.name);
    obj->typePtr = shared;
    *out = addr;
    return 1;
}

}  // namespace

const Tcl_ObjType& localPointerType() { return pointerType; }

std::string encodeAddress(const void* p) {
    std::uintptr_t v = reinterpret_cast<std::uintptr_t>(p);
    unsigned char bytes[sizeof(v)];
    std::memcpy(bytes, &v, sizeof(v));
    std::string s;
    s.reserve(kDigits);
    for (unsigned char b : bytes) {
        s.push_back(kHex[b >> 4]);
        s.push_back(kHex[b & 15]);
    }
    return s;
}

int decodeAddress(const char* s, void** out) {
    unsigned char bytes[sizeof(void*)];
    for (int i = 0; i < kDigits; i += 2) {
        int hi = hexValue(s[i]);
        if (hi < 0) return -1;
        int lo = hexValue(s[i + 1]);
        if (lo < 0) return -1;
        bytes[i / 2] = static_cast<unsigned char>(hi << 4 | lo);
    }
    std::uintptr_t v;
    std::memcpy(&v, bytes, sizeof(v));
    *out = reinterpret_cast<void*>(v);
    return kDigits;
}

Tcl_Obj* newPointerObj(const void* p, const TypeInfo& t) {
    if (!p) return Tcl_NewStringObj(kNull, sizeof(kNull) - 1);
    char buf[1 + kDigits + 64];
    std::size_t nameLen = std::strlen(t.name);
    std::string hex = encodeAddress(p);
    Tcl_Obj* obj;
    if (nameLen < 64) {
        buf[0] = '_';
        std::memcpy(buf + 1, hex.data(), kDigits);
        std::memcpy(buf + 1 + kDigits, t.name, nameLen);
        obj = Tcl_NewStringObj(buf, int(1 + kDigits + nameLen));
    } else {
        std::string s = "_" + hex + t.name;
        obj = Tcl_NewStringObj(s.data(), int(s.size()));
    }
    obj->internalRep.twoPtrValue.ptr1 = const_cast<void*>(p);
    obj->internalRep.twoPtrValue.ptr2 = const_cast<char*>(t.name);
    obj->typePtr = runtime().pointerType;
    return obj;
}

PointerRead readPointerText(Tcl_Interp* interp, Tcl_Obj* obj, const TypeInfo& want, void** out,
                            bool* ranScript) {
    Tcl_Obj* text = obj;
    Tcl_IncrRefCount(text);
    PointerRead verdict = PointerRead::Mismatch;
    // An object command's answer is read again from the start; a chain of
    // names is followed a few steps, never forever.
    for (int depth = 0; depth < 8; ++depth) {
        int r = readText(text, want, out);
        if (r >= 0) {
            verdict = r ? PointerRead::Ok : PointerRead::Mismatch;
            break;
        }
        Tcl_CmdInfo info;
        if (!Tcl_GetCommandInfo(interp, Tcl_GetString(text), &info)) break;
        Tcl_Obj* answer;
        if (instanceCommandProc && info.isNativeObjectProc && info.objProc == instanceCommandProc) {
            answer = instancePointer(info.objClientData);
            Tcl_IncrRefCount(answer);
        } else {
            // Any other command is asked for its pointer, its words passed
            // as words and never parsed as script.
            Tcl_Obj* words[3] = {text, Tcl_NewStringObj(words::cget, -1), Tcl_NewStringObj(words::self, -1)};
            for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
            int code = Tcl_EvalObjv(interp, 3, words, TCL_EVAL_GLOBAL);
            *ranScript = true;
            for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
            if (code != TCL_OK) {
                Tcl_ResetResult(interp);
                break;
            }
            answer = Tcl_DuplicateObj(Tcl_GetObjResult(interp));
            Tcl_IncrRefCount(answer);
            Tcl_ResetResult(interp);
        }
        Tcl_DecrRefCount(text);
        text = answer;
    }
    Tcl_DecrRefCount(text);
    return verdict;
}

}  // namespace frame
