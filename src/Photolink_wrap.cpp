// The utility library's command table: package "photolink", namespace lumo.
// Raw pixel memory, bitmap headers, window blits and the Tk photo bridge.
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "binding/Convert.h"
#include "binding/Loader.h"

#include <tk.h>
#include <X11/Xutil.h>

using namespace frame;

// Types
// ----------------------------------------------------------------------------

namespace {

// Each descriptor pairs an underscore-style name with the C spelling of the same pointer type.
// They are not const, and ownTypes points at them as mutable objects.
TypeInfo tBitmapHeader{"_p_BITMAPINFOHEADER", "BITMAPINFOHEADER *", nullptr};
TypeInfo tHdc{"_p_HDC", "HDC *", nullptr};
TypeInfo tHwnd{"_p_HWND", "HWND *", nullptr};
TypeInfo tTclInterp{"_p_Tcl_Interp", "Tcl_Interp *", nullptr};
TypeInfo tChar{"_p_char", "char *", nullptr};
TypeInfo tUnsignedChar{"_p_unsigned_char", "unsigned char *", nullptr};

// These values index both ownTypes and typesInUse, so their order must match the initializers of
// ownTypes: UnsignedCharT is 5, and ownTypes[5] is &tUnsignedChar. TypeCount stays last so that it
// equals the number of types, here 6.
enum : int { BitmapHeaderT, HdcT, HwndT, TclInterpT, CharT, UnsignedCharT, TypeCount };
TypeInfo* const ownTypes[] = {&tBitmapHeader, &tHdc, &tHwnd, &tTclInterp, &tChar, &tUnsignedChar};
// Static storage starts this table as null pointers, and the accessors below dereference its
// entries without a check, so it must be filled before any of them is called.
const TypeInfo* typesInUse[TypeCount];
TypeRegistry registry{ownTypes, std::size(ownTypes), nullptr};

const TypeInfo& headerType() { return *typesInUse[BitmapHeaderT]; }
const TypeInfo& hdcType() { return *typesInUse[HdcT]; }

}  // namespace

const TypeInfo& frame::bufferType() { return *typesInUse[UnsignedCharT]; }

// Argument kinds of this library
// ----------------------------------------------------------------------------

namespace {

/// The 40-byte Win32 bitmap header, little-endian, no padding.
constexpr std::size_t kHeaderSize = 40;

/// Bitmap header blocks: an address inside a live header block, or "NULL".
struct HeaderMemory {
    static constexpr const char* name = "BITMAPINFOHEADER *";
    static const TypeInfo& type() { return headerType(); }
};
using Header = Block<HeaderMemory>;

/// What a window blit needs: Tk's display, the window and a graphics
/// context on it. A null display is the null device: blits to it draw
/// nothing. Cells are never freed; a released cell is a null device.
struct DeviceContext {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
};

/// A device-context cell ("HDC"): a live cell, never "NULL".
struct Hdc {
    DeviceContext* p;
};

/// A name (the photo commands' "char *"); every value reads as one.
struct Text {
    const char* value;
};

/// What a photo command hands back: its value, a refused argument, or the
/// name of the photo image it did not find.
template <class T>
struct PhotoOutcome {
    T value{};
    Refusal refusal{};
    const char* missing = nullptr;
};

/// The error of a missing photo image, error code {SWIG LumoException}:
///     image "nosuchphoto" does not exist.
constexpr const char* kNoPhoto = "image \"%s\" does not exist.";
/// Bytes of the name the message shows at most.
constexpr std::size_t kNoPhotoNameBytes = 20;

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

}  // namespace

template <>
struct frame::Caster<Hdc> : CasterBase<Hdc> {
    static constexpr const char* name = "HDC";
    static const Failure* load(Call& c, Tcl_Obj* o, Hdc& v) {
        void* p = nullptr;
        const Failure* f = loadObject(c, o, hdcType(), &p);
        v.p = static_cast<DeviceContext*>(p);
        return f;
    }
};
template <>
struct frame::Result<Hdc> {
    static int set(Call& c, Hdc v) {
        Tcl_SetObjResult(c.interp, newPointerObj(v.p, hdcType()));
        return TCL_OK;
    }
};
template <>
struct frame::Caster<Text> : CasterBase<Text> {
    static constexpr const char* name = "char *";
    static const Failure* load(Call&, Tcl_Obj* o, Text& v) {
        v.value = Tcl_GetString(o);
        return nullptr;
    }
};
template <class T>
struct frame::Result<PhotoOutcome<T>> {
    static int set(Call& c, PhotoOutcome<T> r) {
        if (r.missing) return noPhoto(c.interp, r.missing);
        if (r.refusal.failure) return Result<Refusal>::set(c, r.refusal);
        return Result<T>::set(c, r.value);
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

// Tk and its display
// ----------------------------------------------------------------------------

/// Whether Tk is in the interpreter; its stub table is set up on first
/// need, so the library loads into a plain tclsh.
bool haveTk(Tcl_Interp* interp) {
    if (tkStubsPtr) return true;
    if (!Tcl_PkgPresent(interp, "Tk", "8.6", 0) || !Tk_InitStubs(interp, "8.6", 0)) {
        Tcl_ResetResult(interp);
        return false;
    }
    return true;
}

/// The display of the interpreter's Tk main window, or null.
Display* tkDisplay(Tcl_Interp* interp) {
    if (!haveTk(interp)) return nullptr;
    Tk_Window w = Tk_MainWindow(interp);
    if (!w) {
        Tcl_ResetResult(interp);
        return nullptr;
    }
    return Tk_Display(w);
}

/// Ignores every X error of the requests made while it lives, so that none
/// reaches the user. Tk keeps matching errors that arrive later to these
/// requests, so the handler must not touch anything of the caller's.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* d) : handler_(Tk_CreateErrorHandler(d, -1, -1, -1, &ignore, nullptr)) {}
    ~XErrorTrap() { Tk_DeleteErrorHandler(handler_); }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

private:
    static int ignore(ClientData, XErrorEvent*) { return 0; }
    Tk_ErrorHandler handler_;
};

// Device contexts and window blits
// ----------------------------------------------------------------------------

/// GetDC hWnd: a new cell for the window, a null device when there is no
/// such window on Tk's display; "NULL" only when no cell can be made.
Hdc getDC(TclLong hWnd, Tcl_Interp* interp) {
    auto* dc = new (std::nothrow) DeviceContext();
    if (!dc) return {nullptr};
    Display* d = tkDisplay(interp);
    if (d && hWnd.value != 0) {
        XErrorTrap trap(d);
        XWindowAttributes a;
        Window w = Window(hWnd.value);
        if (XGetWindowAttributes(d, w, &a)) {
            dc->display = d;
            dc->window = w;
            dc->gc = XCreateGC(d, w, 0, nullptr);
        }
    }
    ledgerEnter(dc, sizeof(DeviceContext), hdcType(), LedgerObject);
    return {dc};
}

/// Whether the cell is a device on the interpreter's display.
bool usable(const DeviceContext& dc, Tcl_Interp* interp) {
    return dc.display && dc.display == tkDisplay(interp);
}

/// ReleaseDC hWnd hDC: 1 when the cell held a device of that window and
/// gave it up, 0 when there was nothing to release.
int releaseDC(TclLong hWnd, Hdc hDC, Tcl_Interp* interp) {
    DeviceContext& dc = *hDC.p;
    if (!usable(dc, interp) || dc.window != Window(hWnd.value)) return 0;
    {
        XErrorTrap trap(dc.display);
        XFreeGC(dc.display, dc.gc);
        XSync(dc.display, False);
    }
    dc.display = nullptr;
    dc.gc = nullptr;
    return 1;
}

std::int32_t get32(const std::uint8_t* p) {
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[3]) << 24);
}

/// The bitmap a header describes, when the blits can draw it: 32 bits per
/// pixel, uncompressed, a positive width and a height other than 0.
struct Bitmap {
    std::int64_t width;
    std::int64_t height;
    bool bottomUp;  ///< a positive biHeight: memory row 0 is the bottom row
    const std::uint8_t* bits;

    std::int64_t rowBytes() const { return 4 * width; }
    /// The memory of visual row r, counted from the top.
    const std::uint8_t* row(std::int64_t r) const { return bits + (bottomUp ? height - 1 - r : r) * rowBytes(); }
};

/// Reads the header and checks that the header and every row of the pixels
/// lie in live blocks.
bool readBitmap(Header info, Buffer pixels, Bitmap& out) {
    CheckedSpan span;
    if (!info.data || !span.check(info.data, kHeaderSize, headerType())) return false;
    const std::uint8_t* h = info.data;
    std::int64_t width = get32(h + 4), height = get32(h + 8);
    unsigned bpp = unsigned(h[14]) | unsigned(h[15]) << 8;
    if (bpp != 32 || get32(h + 16) != 0 || width <= 0 || height == 0) return false;
    out = Bitmap{width, height < 0 ? -height : height, height > 0, pixels.data};
    return pixels.data && span.check(pixels.data, std::uint64_t(out.height) * std::uint64_t(out.rowBytes()), bufferType());
}

/// One colour byte placed under an X visual's channel mask.
unsigned long channel(std::uint8_t v, unsigned long mask) {
    if (!mask) return 0;
    int shift = __builtin_ctzl(mask);
    int bits = __builtin_popcountl(mask >> shift);
    unsigned long c = bits >= 8 ? (unsigned long)v << (bits - 8) : (unsigned long)v >> (8 - bits);
    return (c << shift) & mask;
}

/// Puts the rectangle [x, x + dx) x [y, y + dy) of the bitmap, counted from
/// its top-left pixel, at the same place of the window, clipped to the
/// bitmap and the window. X errors are swallowed; the blit is complete on
/// return.
void blit(DeviceContext& dc, const Bitmap& bm, std::int64_t x, std::int64_t y, std::int64_t dx, std::int64_t dy) {
    XErrorTrap trap(dc.display);
    XWindowAttributes a;
    if (!XGetWindowAttributes(dc.display, dc.window, &a)) return;
    std::int64_t x0 = std::max<std::int64_t>(x, 0), y0 = std::max<std::int64_t>(y, 0);
    std::int64_t x1 = std::min({x + dx, bm.width, std::int64_t(a.width)});
    std::int64_t y1 = std::min({y + dy, bm.height, std::int64_t(a.height)});
    if (x1 <= x0 || y1 <= y0) return;
    unsigned w = unsigned(x1 - x0), h = unsigned(y1 - y0);
    XImage* img = XCreateImage(dc.display, a.visual, unsigned(a.depth), ZPixmap, 0, nullptr, w, h, 32, 0);
    if (!img) return;
    img->data = static_cast<char*>(std::malloc(std::size_t(img->bytes_per_line) * h));
    if (!img->data || !(img->red_mask && img->green_mask && img->blue_mask)) {
        XDestroyImage(img);  // frees the data too
        return;
    }
    bool direct = img->bits_per_pixel == 32 && img->byte_order == LSBFirst && img->red_mask == 0xFF0000 &&
                  img->green_mask == 0xFF00 && img->blue_mask == 0xFF;
    for (unsigned r = 0; r < h; ++r) {
        const std::uint8_t* src = bm.row(y0 + r) + 4 * x0;
        if (direct) {
            std::memcpy(img->data + std::size_t(r) * std::size_t(img->bytes_per_line), src, std::size_t(w) * 4);
            continue;
        }
        for (unsigned i = 0; i < w; ++i, src += 4)
            XPutPixel(img, int(i), int(r),
                      channel(src[2], img->red_mask) | channel(src[1], img->green_mask) |
                          channel(src[0], img->blue_mask));
    }
    XPutImage(dc.display, dc.window, dc.gc, img, 0, 0, int(x0), int(y0), w, h);
    XDestroyImage(img);
    XSync(dc.display, False);
}

/// blitAll hDC pixelPtr info: the whole bitmap at the window's origin.
void blitAll(Hdc hDC, Buffer pixels, Header info, Tcl_Interp* interp) {
    Bitmap bm;
    if (!usable(*hDC.p, interp) || !readBitmap(info, pixels, bm)) return;
    blit(*hDC.p, bm, 0, 0, bm.width, bm.height);
}

/// blitRegion hDC pixelPtr info x y dx dy: the rectangle whose top-left
/// pixel is (x, y), at (x, y) of the window. The device's source rectangle
/// would have its lower-left corner at source y H - dy - y, counted from
/// the bottom row: the same rows.
void blitRegion(Hdc hDC, Buffer pixels, Header info, int x, int y, int dx, int dy, Tcl_Interp* interp) {
    Bitmap bm;
    if (!usable(*hDC.p, interp) || !readBitmap(info, pixels, bm) || dx <= 0 || dy <= 0) return;
    std::int64_t sourceY = bm.height - dy - y;  // lower-left, bottom-up
    blit(*hDC.p, bm, x, bm.height - sourceY - dy, dx, dy);
}

// Photo images
// ----------------------------------------------------------------------------

/// Whether the interpreter still has Tk's main window, which every image
/// lookup needs (it is gone after "destroy ."); the interpreter's result is
/// left as it was.
bool haveMainWindow(Tcl_Interp* interp) {
    if (!haveTk(interp)) return false;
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
/// time a command is about to use it. Records live as long as the process
/// (the ledger keeps their address).
struct PhotoMemory {
    Tcl_Interp* interp;
    std::string name;
    Tk_PhotoHandle handle;
};

std::vector<PhotoMemory*>* photoRecords;

void forgetInterp(ClientData cd, Tcl_Interp*) { static_cast<PhotoMemory*>(cd)->interp = nullptr; }

PhotoMemory* photoRecord(Tcl_Interp* interp, const char* name, Tk_PhotoHandle h) {
    if (!photoRecords) photoRecords = new std::vector<PhotoMemory*>();
    for (PhotoMemory* r : *photoRecords)
        if (r->interp == interp && r->name == name) {
            r->handle = h;
            return r;
        }
    auto* r = new PhotoMemory{interp, name, h};
    Tcl_CallWhenDeleted(interp, &forgetInterp, r);
    photoRecords->push_back(r);
    return r;
}

/// The ledger's check of borrowed photo memory: still the same photo's
/// memory, at the same address, of at least that size. Memory that is no
/// longer the photo's leaves the ledger.
int photoMemoryLive(void* ctx, std::uintptr_t base, std::uint64_t size) {
    auto* r = static_cast<PhotoMemory*>(ctx);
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

// Command table
// ----------------------------------------------------------------------------

const Command commands[] = {
    command(nullptr, def<&getDC>("o:lumo::GetDC hWnd ")),
    command(nullptr, def<&releaseDC>("oo:lumo::ReleaseDC hWnd hDC ")),
    command(nullptr, def<&mallocBuffer>("|o:lumo::malloc_buffer ?nbytes? ")),
    command(nullptr, def<&freeBuffer>("o:lumo::free_buffer ptr ")),
    command(nullptr, def<&mallocHeader>("|o:lumo::malloc_BITMAPINFOHEADER ?nbytes? ")),
    command(nullptr, def<&freeHeader>("o:lumo::free_BITMAPINFOHEADER ptr ")),
    command(nullptr, def<&setHeader>("oooo:lumo::setBITMAPINFOHEADER p width height bpp ")),
    command(nullptr, def<&blitAll>("ooo:lumo::blitAll hDC pixelPtr info ")),
    command(nullptr, def<&blitRegion>("ooooooo:lumo::blitRegion hDC pixelPtr info x y dx dy ")),
    command(nullptr, def<&photoInfo>("o:lumo::TkPhotoInfo photoName ")),
    command(nullptr, def<&pixmapToPhoto>("ooooooooo:lumo::Tk_Pixmap2Photo pPtr pDx pDy pPitch x0 y0 dx dy imageName ")),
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
    // This comes first so that a failed load returns before any command is created.
    if (!beginLoad(interp, library)) return TCL_ERROR;
    createCommands(interp, std::begin(commands), std::end(commands));
    return TCL_OK;
}

// Tcl calls this entry point when the library is loaded into a safe interpreter; delegating gives
// it the same command table.
extern "C" __attribute__((visibility("default"))) int Photolink_SafeInit(Tcl_Interp* interp) {
    return Photolink_Init(interp);
}
