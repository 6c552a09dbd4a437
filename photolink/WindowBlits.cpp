// Device contexts and window blits
#include "photolink/WindowBlits.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <X11/Xutil.h>

#include "photolink/TkLink.h"

using namespace frame;

namespace photolink {
namespace {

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

/// Whether the cell is a device on the interpreter's display.
bool usable(const DeviceContext& dc, Tcl_Interp* interp) {
    return dc.display && dc.display == tkDisplay(interp);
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
    display::Rows rows{bm.row(y0) + 4 * x0, bm.bottomUp ? -bm.rowBytes() : bm.rowBytes()};
    dc.presenter.put(dc.display, dc.window, dc.gc, a.visual, a.depth, int(x0), int(y0), w, h, rows, nullptr);
    XSync(dc.display, False);
}

}  // namespace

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

int releaseDC(TclLong hWnd, Hdc hDC, Tcl_Interp* interp) {
    DeviceContext& dc = *hDC.p;
    if (!usable(dc, interp) || dc.window != Window(hWnd.value)) return 0;
    dc.presenter.release();
    {
        XErrorTrap trap(dc.display);
        XFreeGC(dc.display, dc.gc);
        XSync(dc.display, False);
    }
    dc.display = nullptr;
    dc.gc = nullptr;
    return 1;
}

void blitAll(Hdc hDC, Buffer pixels, Header info, Tcl_Interp* interp) {
    Bitmap bm;
    if (!usable(*hDC.p, interp) || !readBitmap(info, pixels, bm)) return;
    blit(*hDC.p, bm, 0, 0, bm.width, bm.height);
}

// The device's source rectangle would have its lower-left corner at source
// y H - dy - y, counted from the bottom row: the same rows.
void blitRegion(Hdc hDC, Buffer pixels, Header info, int x, int y, int dx, int dy, Tcl_Interp* interp) {
    Bitmap bm;
    if (!usable(*hDC.p, interp) || !readBitmap(info, pixels, bm) || dx <= 0 || dy <= 0) return;
    std::int64_t sourceY = bm.height - dy - y;  // lower-left, bottom-up
    blit(*hDC.p, bm, x, bm.height - sourceY - dy, dx, dy);
}

}  // namespace photolink
