// The utility library's argument kinds: bitmap header blocks, device-context
// cells, names, and what the photo commands hand back; with their converters
// and results.
#pragma once

#include <cstddef>

#include <tk.h>

#include "display/Presenter.h"

#include "binding/Convert.h"

namespace photolink {

/// The library's records in use for "_p_BITMAPINFOHEADER" and "_p_HDC".
const frame::TypeInfo& headerType();
const frame::TypeInfo& hdcType();

/// The 40-byte Win32 bitmap header, little-endian, no padding.
constexpr std::size_t kHeaderSize = 40;

/// Bitmap header blocks: an address inside a live header block, or "NULL".
struct HeaderMemory {
    static constexpr const char* name = "BITMAPINFOHEADER *";
    static const frame::TypeInfo& type() { return headerType(); }
};
using Header = frame::Block<HeaderMemory>;

/// What a window blit needs: Tk's display, the window and a graphics
/// context on it. A null display is the null device: blits to it draw
/// nothing. Cells are never freed; a released cell is a null device.
struct DeviceContext {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    display::Presenter presenter;  ///< the window's way of showing pixels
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
    frame::Refusal refusal{};
    const char* missing = nullptr;
};

/// Sets the error of a missing photo image, error code {SWIG LumoException}:
///     image "nosuchphoto" does not exist.
/// The name shown is cut to at most 20 bytes, never inside a character.
int noPhoto(Tcl_Interp* interp, const char* name);

}  // namespace photolink

template <>
struct frame::Caster<photolink::Hdc> : CasterBase<photolink::Hdc> {
    static constexpr const char* name = "HDC";
    static const Failure* load(Call& c, Tcl_Obj* o, photolink::Hdc& v) {
        void* p = nullptr;
        const Failure* f = loadObject(c, o, photolink::hdcType(), &p);
        v.p = static_cast<photolink::DeviceContext*>(p);
        return f;
    }
};
template <>
struct frame::Result<photolink::Hdc> {
    static int set(Call& c, photolink::Hdc v) {
        Tcl_SetObjResult(c.interp, newPointerObj(v.p, photolink::hdcType()));
        return TCL_OK;
    }
};
template <>
struct frame::Caster<photolink::Text> : CasterBase<photolink::Text> {
    static constexpr const char* name = "char *";
    static const Failure* load(Call&, Tcl_Obj* o, photolink::Text& v) {
        v.value = Tcl_GetString(o);
        return nullptr;
    }
};
template <class T>
struct frame::Result<photolink::PhotoOutcome<T>> {
    static int set(Call& c, photolink::PhotoOutcome<T> r) {
        if (r.missing) return photolink::noPhoto(c.interp, r.missing);
        if (r.refusal.failure) return Result<Refusal>::set(c, r.refusal);
        return Result<T>::set(c, r.value);
    }
};
