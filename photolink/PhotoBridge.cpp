// The Tk photo bridge
#include "photolink/PhotoBridge.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "tk/TkStubs.h"
#include "photolink/TkLink.h"

using namespace frame;

namespace photolink {
namespace {

/// The message of a missing photo image.
constexpr const char* kNoPhoto = "image \"%s\" does not exist.";
/// Bytes of the name the message shows at most.
constexpr std::size_t kNoPhotoNameBytes = 20;

/// Whether the interpreter still has Tk's main window, which every image
/// lookup needs (it is gone after "destroy ."); the interpreter's result is
/// left as it was.
bool haveMainWindow(Tcl_Interp* interp) {
    if (!tk::haveTk(interp)) return false;
    Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
    bool there = Tk_MainWindow(interp) != nullptr;
    Tcl_RestoreInterpState(interp, saved);
    return there;
}

/// The photo image of that name, or null (also without Tk or its main
/// window).
Tk_PhotoHandle findPhoto(Tcl_Interp* interp, const char* name) {
    if (!haveMainWindow(interp)) return nullptr;
    return Tk_FindPhoto(interp, name);
}

/// Where a photo's pixel memory came from: checked again against Tk each
/// time a command is about to use it, in the interpreter's own thread only.
/// Records live as long as the process (the ledger keeps their address).
struct PhotoMemory {
    Tcl_Interp* interp;
    std::string name;
    Tk_PhotoHandle handle;
    Tcl_ThreadId thread;  ///< the interpreter's
};

std::mutex photoMutex;  // guards the list, and the interpreters of its records
std::vector<PhotoMemory*>* photoRecords;

void forgetInterp(ClientData cd, Tcl_Interp*) {
    std::lock_guard<std::mutex> g(photoMutex);
    static_cast<PhotoMemory*>(cd)->interp = nullptr;
}

PhotoMemory* photoRecord(Tcl_Interp* interp, const char* name, Tk_PhotoHandle h) {
    std::lock_guard<std::mutex> g(photoMutex);
    if (!photoRecords) photoRecords = new std::vector<PhotoMemory*>();
    for (PhotoMemory* r : *photoRecords)
        if (r->interp == interp && r->name == name) {
            r->handle = h;
            return r;
        }
    auto* r = new PhotoMemory{interp, name, h, Tcl_GetCurrentThread()};
    Tcl_CallWhenDeleted(interp, &forgetInterp, r);
    photoRecords->push_back(r);
    return r;
}

/// The ledger's check of borrowed photo memory: still the same photo's
/// memory, at the same address, of at least that size. Memory that is no
/// longer the photo's leaves the ledger. Another thread may not ask the
/// interpreter: there the memory is not live.
int photoMemoryLive(void* ctx, std::uintptr_t base, std::uint64_t size) {
    auto* r = static_cast<PhotoMemory*>(ctx);
    if (r->thread != Tcl_GetCurrentThread()) return 0;
    if (r->interp && !Tcl_InterpDeleted(r->interp) && findPhoto(r->interp, r->name.c_str()) == r->handle) {
        Tk_PhotoImageBlock b;
        Tk_PhotoGetImage(r->handle, &b);
        if (reinterpret_cast<std::uintptr_t>(b.pixelPtr) == base && b.pitch > 0 && b.height > 0 &&
            std::uint64_t(b.pitch) * std::uint64_t(b.height) >= size)
            return 1;
    }
    ledger().leave(base, bufferType().name, LedgerBorrowed);
    return 0;
}

/// Whether [p, p + len) overlaps the photo's pixel memory as it is now.
bool sharesPhotoMemory(Tk_PhotoHandle h, const std::uint8_t* p, std::uint64_t len) {
    Tk_PhotoImageBlock b;
    Tk_PhotoGetImage(h, &b);
    if (!b.pixelPtr || b.pitch <= 0 || b.height <= 0) return false;
    auto lo = reinterpret_cast<std::uintptr_t>(p), photoLo = reinterpret_cast<std::uintptr_t>(b.pixelPtr);
    std::uint64_t photoLen = std::uint64_t(b.pitch) * std::uint64_t(b.height);
    return lo < photoLo + photoLen && photoLo < lo + len;
}

/// Sizes v to n bytes; false when there is no memory for them.
bool tryResize(std::vector<std::uint8_t>& v, std::size_t n) {
    try {
        v.resize(n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

int noPhoto(Tcl_Interp* interp, const char* name) {
    // At most 20 bytes, never half a character.
    std::size_t n = std::min(std::strlen(name), kNoPhotoNameBytes);
    if (n < std::strlen(name))
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    std::string shown(name, n);
    Tcl_ResetResult(interp);
    Tcl_SetObjResult(interp, Tcl_ObjPrintf(kNoPhoto, shown.c_str()));
    Tcl_SetErrorCode(interp, "SWIG", "LumoException", static_cast<char*>(nullptr));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * photoInfo --
 *
 *	lumo::TkPhotoInfo photoName: the geometry and pixel memory of a photo.
 *
 * Results:
 *	The dictionary width, height, pixelSize, pitch, pixelPtr (a
 *	_p_unsigned_char pointer string or NULL), pixelAddress; the
 *	LumoException error when there is no such photo image.
 *
 * Side effects:
 *	The pixel memory enters the ledger as Tk's, checked on each use.
 *
 *----------------------------------------------------------------------
 */
PhotoOutcome<Tcl_Obj*> photoInfo(Tcl_Interp* interp, Text photoName) {
    Tk_PhotoHandle h = findPhoto(interp, photoName.value);
    if (!h) return {nullptr, {}, photoName.value};
    Tk_PhotoImageBlock b;
    Tk_PhotoGetImage(h, &b);
    if (b.pixelPtr && b.pitch > 0 && b.height > 0)
        ledgerEnter(b.pixelPtr, std::uint64_t(b.pitch) * std::uint64_t(b.height), bufferType(), LedgerBorrowed,
                    &photoMemoryLive, photoRecord(interp, photoName.value, h));
    Tcl_Obj* d = Tcl_NewDictObj();
    auto put = [&](const char* key, Tcl_Obj* value) { Tcl_DictObjPut(nullptr, d, Tcl_NewStringObj(key, -1), value); };
    put("width", Tcl_NewIntObj(b.width));
    put("height", Tcl_NewIntObj(b.height));
    put("pixelSize", Tcl_NewIntObj(b.pixelSize));
    put("pitch", Tcl_NewIntObj(b.pitch));
    put("pixelPtr", newPointerObj(b.pixelPtr, bufferType()));
    put("pixelAddress", Tcl_NewWideIntObj(Tcl_WideInt(reinterpret_cast<std::intptr_t>(b.pixelPtr))));
    return {d};
}

/*
 *----------------------------------------------------------------------
 *
 * pixmapToPhoto --
 *
 *	lumo::Tk_Pixmap2Photo pPtr pDx pDy pPitch x0 y0 dx dy imageName:
 *	puts a block of blue, green, red, alpha pixels into a photo, its
 *	first pixel at (x0, y0), replacing what was there.
 *
 * Results:
 *	0 when Tk took the pixels, 1 when it did not (also when the photo,
 *	grown to hold the region, would be too large for Tk's int byte
 *	arithmetic); the LumoException error
 *	when there is no such photo image; "buffer too small" when the
 *	block's rows do not lie in one live block.
 *
 * Side effects:
 *	Tk's put-block rules: the photo may grow and is redisplayed.
 *
 *----------------------------------------------------------------------
 */
PhotoOutcome<int> pixmapToPhoto(Tcl_Interp* interp, Buffer pPtr, unsigned pDx, unsigned pDy, int pPitch,
                                unsigned x0, unsigned y0, unsigned dx, unsigned dy, Text imageName) {
    Tk_PhotoHandle h = findPhoto(interp, imageName.value);
    if (!h) return {0, {}, imageName.value};
    if (!pDx || !pDy || !dx || !dy) return {0};  // nothing to read, nothing to write
    // The photo may grow to hold the region: its new size, in Tk's int
    // byte arithmetic, must not overflow.
    int photoW = 0, photoH = 0;
    Tk_PhotoGetSize(h, &photoW, &photoH);
    std::uint64_t xEnd = std::uint64_t(x0) + dx, yEnd = std::uint64_t(y0) + dy;
    std::uint64_t grownW = std::max<std::uint64_t>(xEnd, unsigned(photoW)),
                  grownH = std::max<std::uint64_t>(yEnd, unsigned(photoH));
    if (xEnd > INT_MAX || yEnd > INT_MAX || grownW * grownH > std::uint64_t(INT_MAX) / 4) return {1};
    // Tk reads up to pDy rows of pDx pixels, pPitch bytes apart from pPtr.
    std::uint64_t back = pPitch < 0 ? std::uint64_t(pDy - 1) * std::uint64_t(-std::int64_t(pPitch)) : 0;
    CheckedSpan span;
    if (!pPtr.data || back > reinterpret_cast<std::uintptr_t>(pPtr.data) ||
        !span.check(pPtr.data - back, rowSpanBytes(pDx, pDy, pPitch), bufferType()))
        return {0, {&kTooSmall, 2}};
    Tk_PhotoImageBlock block;
    block.pixelPtr = pPtr.data;
    block.width = int(std::min<unsigned>(pDx, INT_MAX));
    block.height = int(std::min<unsigned>(pDy, INT_MAX));
    block.pitch = pPitch;
    // Tk copies a block that lies in the photo's own memory before writing,
    // by its height times its pitch: wrong for any pitch but the row's. Such
    // a block goes through a copy of ours, of the part Tk reads.
    std::vector<std::uint8_t> own;
    if (sharesPhotoMemory(h, pPtr.data - back, rowSpanBytes(pDx, pDy, pPitch))) {
        unsigned w = std::min(pDx, dx), rows = std::min(pDy, dy);
        std::size_t rowBytes = 4 * std::size_t(w);
        if (!tryResize(own, rowBytes * rows)) return {1};
        for (unsigned r = 0; r < rows; ++r)
            std::memcpy(own.data() + r * rowBytes, pPtr.data + std::int64_t(r) * pPitch, rowBytes);
        block.pixelPtr = own.data();
        block.width = int(w);
        block.height = int(rows);
        block.pitch = int(rowBytes);
    }
    block.pixelSize = 4;
    block.offset[0] = 2;  // red
    block.offset[1] = 1;  // green
    block.offset[2] = 0;  // blue
    block.offset[3] = 3;  // alpha
    int code = Tk_PhotoPutBlock(interp, h, &block, int(x0), int(y0), int(dx), int(dy), TK_PHOTO_COMPOSITE_SET);
    if (code != TCL_OK) Tcl_ResetResult(interp);
    return {code == TCL_OK ? 0 : 1};
}

}  // namespace photolink
