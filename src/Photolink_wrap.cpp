// The utility library's command table: package "photolink", namespace lumo.
// Raw pixel memory, bitmap headers, window blits and the Tk photo bridge.
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "binding/Convert.h"
#include "binding/Loader.h"

using namespace frame;

// Types
// ----------------------------------------------------------------------------

namespace {

TypeInfo tBitmapHeader{"_p_BITMAPINFOHEADER", "BITMAPINFOHEADER *", nullptr};
TypeInfo tHdc{"_p_HDC", "HDC *", nullptr};
TypeInfo tHwnd{"_p_HWND", "HWND *", nullptr};
TypeInfo tTclInterp{"_p_Tcl_Interp", "Tcl_Interp *", nullptr};
TypeInfo tChar{"_p_char", "char *", nullptr};
TypeInfo tUnsignedChar{"_p_unsigned_char", "unsigned char *", nullptr};

enum : int { BitmapHeaderT, HdcT, HwndT, TclInterpT, CharT, UnsignedCharT, TypeCount };
TypeInfo* const ownTypes[] = {&tBitmapHeader, &tHdc, &tHwnd, &tTclInterp, &tChar, &tUnsignedChar};
const TypeInfo* typesInUse[TypeCount];
TypeRegistry registry{ownTypes, std::size(ownTypes), nullptr};

const TypeInfo& headerType() { return *typesInUse[BitmapHeaderT]; }

}  // namespace

const TypeInfo& frame::bufferType() { return *typesInUse[UnsignedCharT]; }

// Argument kinds of this library
// ----------------------------------------------------------------------------

namespace {

/// The 40-byte Win32 bitmap header, little-endian, no padding.
constexpr std::size_t kHeaderSize = 40;

/// A bitmap header block: an address inside a live header block, or "NULL".
struct Header {
    std::uint8_t* data;
};

}  // namespace

template <>
struct frame::Caster<Header> : CasterBase<Header> {
    static constexpr const char* name = "BITMAPINFOHEADER *";
    static const Failure* load(Call& c, Tcl_Obj* o, Header& v) {
        void* p;
        const Failure* f = loadMemory(c, o, headerType(), &p);
        v.data = static_cast<std::uint8_t*>(p);
        return f;
    }
};
template <>
struct frame::Result<Header> {
    static int set(Call& c, Header v) {
        Tcl_SetObjResult(c.interp, newPointerObj(v.data, headerType()));
        return TCL_OK;
    }
};

// Memory blocks and bitmap headers
// ----------------------------------------------------------------------------

namespace {

/// A new block, entered in the ledger; null when the heap has none. The
/// block is cleared, so no script ever sees what the heap held before.
void* newBlock(std::uint64_t n, const TypeInfo& t) {
    if (n > SIZE_MAX) return nullptr;
    void* p = std::calloc(std::size_t(n ? n : 1), 1);
    if (p) ledgerEnter(p, n, t, LedgerBlock);
    return p;
}

/// Frees a block this library handed out, and nothing else.
Refusal freeBlock(void* p, const TypeInfo& t) {
    if (!p) return {};
    if (!ledgerLeave(p, t, LedgerBlock)) return {&kDangling, 1};
    std::free(p);
    return {};
}

Buffer mallocBuffer(Opt<Size, 1> n) { return {static_cast<std::uint8_t*>(newBlock(n.value.value, bufferType()))}; }
Refusal freeBuffer(Buffer b) { return freeBlock(b.data, bufferType()); }
Header mallocHeader(Opt<Size, 40> n) { return {static_cast<std::uint8_t*>(newBlock(n.value.value, headerType()))}; }
Refusal freeHeader(Header h) { return freeBlock(h.data, headerType()); }

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

/// Writes all eleven fields; the block must hold the 40 bytes.
Refusal setHeader(Header h, int width, int height, int bpp) {
    CheckedSpan span;
    if (!h.data || !span.check(h.data, kHeaderSize, headerType())) return {&kTooSmall, 1};
    std::uint8_t* p = h.data;
    std::memset(p, 0, kHeaderSize);
    put32(p + 0, kHeaderSize);
    put32(p + 4, std::uint32_t(width));
    put32(p + 8, std::uint32_t(height));
    put16(p + 12, 1);
    put16(p + 14, std::uint16_t(bpp));
    return {};
}

// Command table
// ----------------------------------------------------------------------------

const Command commands[] = {
    command(nullptr, def<&mallocBuffer>("|o:lumo::malloc_buffer ?nbytes? ")),
    command(nullptr, def<&freeBuffer>("o:lumo::free_buffer ptr ")),
    command(nullptr, def<&mallocHeader>("|o:lumo::malloc_BITMAPINFOHEADER ?nbytes? ")),
    command(nullptr, def<&freeHeader>("o:lumo::free_BITMAPINFOHEADER ptr ")),
    command(nullptr, def<&setHeader>("oooo:lumo::setBITMAPINFOHEADER p width height bpp ")),
};

Library library{"photolink", "0.0", "namespace eval lumo { }", registry, typesInUse};

}  // namespace

// Entry points
// ----------------------------------------------------------------------------

/*
 *----------------------------------------------------------------------
 *
 * Photolink_Init --
 *
 *	Provides package photolink 0.0: the namespace lumo and its commands.
 *
 * Results:
 *	TCL_ERROR without an interpreter, else TCL_OK.
 *
 * Side effects:
 *	Joins the shared pointer type registry.
 *
 *----------------------------------------------------------------------
 */
extern "C" __attribute__((visibility("default"))) int Photolink_Init(Tcl_Interp* interp) {
    if (!beginLoad(interp, library)) return TCL_ERROR;
    createCommands(interp, std::begin(commands), std::end(commands));
    return TCL_OK;
}

extern "C" __attribute__((visibility("default"))) int Photolink_SafeInit(Tcl_Interp* interp) {
    return Photolink_Init(interp);
}
