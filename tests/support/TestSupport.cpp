// A third library, for the tests only: reads and writes the bytes of blocks
// that the utility library handed out, through the same ledger checks.
//
//   vtest::peek BUF OFFSET COUNT      -> list of COUNT byte values
//   vtest::poke BUF OFFSET BYTELIST   -> writes the bytes
#include <iterator>

#include "binding/Convert.h"
#include "binding/Loader.h"

using namespace frame;

namespace {

TypeInfo tUnsignedChar{"_p_unsigned_char", "unsigned char *", nullptr};
TypeInfo* const ownTypes[] = {&tUnsignedChar};
const TypeInfo* typesInUse[1];
TypeRegistry registry{ownTypes, std::size(ownTypes), nullptr};

}  // namespace

const TypeInfo& frame::bufferType() { return *typesInUse[0]; }

namespace {

constexpr Failure kOutside{Failure::Plain, 0, "TestError", "bytes outside the block"};


Tcl_Obj* bytesAt(const std::uint8_t* p, unsigned n) {
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (unsigned i = 0; i < n; ++i) Tcl_ListObjAppendElement(nullptr, list, Tcl_NewIntObj(p[i]));
    return list;
}

Tcl_Obj* peek(Buffer b, unsigned offset, unsigned count) {
    CheckedSpan span;
    if (!b.data || !span.check(b.data + offset, count, bufferType())) return nullptr;
    return bytesAt(b.data + offset, count);
}

Refusal poke(Buffer b, unsigned offset, NumberList bytes) {
    CheckedSpan span;
    if (!b.data || !span.check(b.data + offset, bytes.count, bufferType())) return {&kOutside, 1};
    for (unsigned i = 0; i < bytes.count; ++i) b.data[offset + i] = std::uint8_t(int(bytes.data[i]));
    return {};
}

}  // namespace

namespace {

TclCode peekCmd(Tcl_Interp* interp, Buffer b, unsigned offset, unsigned count) {
    Tcl_Obj* r = peek(b, offset, count);
    if (!r) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("bytes outside the block", -1));
        return {TCL_ERROR};
    }
    Tcl_SetObjResult(interp, r);
    return {TCL_OK};
}

const Command commands[] = {
    command(nullptr, def<&peekCmd>("ooo:vtest::peek buf offset count ")),
    command(nullptr, def<&poke>("ooo:vtest::poke buf offset bytes ")),
};

Library library{"vtest", "0.0", "namespace eval vtest { }", registry, typesInUse};

}  // namespace

extern "C" __attribute__((visibility("default"))) int Vellumtest_Init(Tcl_Interp* interp) {
    if (!beginLoad(interp, library)) return TCL_ERROR;
    createCommands(interp, std::begin(commands), std::end(commands));
    return TCL_OK;
}
