// Structured values - colours through Tk, rectangles and matrices
#include "vellum/Values.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <tk.h>

#include "tk/TkStubs.h"

#include "engine/color/ColorNames.h"

namespace frame {
namespace {

constexpr Failure kAlphaLength{Failure::Heading, 0, "Color specification:", "alpha must be 2 dgits in hex-format"};
constexpr Failure kAlphaDigits{Failure::Heading, 0, "Color specification:", "alpha must be 2 digists in hex-format"};
constexpr Failure kUnknownColor{Failure::Heading, 0, "Color specification:", "unknown color name"};
constexpr Failure kNoTk{Failure::Heading, 0, "Color specification:",
                        "colours need Tk's main window (package require Tk)"};

// The Tk main window of the interpreter, or null when Tk is not there.
// The stub table is set up on first need, so the library loads without Tk.
Tk_Window mainWindow(Tcl_Interp* interp) {
    if (!tk::haveTk(interp)) return nullptr;
    Tk_Window w = Tk_MainWindow(interp);
    if (!w) Tcl_ResetResult(interp);
    return w;
}

// A resolved colour is kept in the value's internal representation; the
// text is never touched.
const Tcl_ObjType colorType = {const_cast<char*>("vellum-color"), nullptr,
                               [](Tcl_Obj* src, Tcl_Obj* dup) {
                                   dup->internalRep = src->internalRep;
                                   dup->typePtr = src->typePtr;
                               },
                               nullptr, nullptr};

bool lookupTk(Tcl_Interp* interp, Tk_Window w, const char* name, vellum::Color& out) {
    XColor* xc = Tk_GetColor(interp, w, Tk_GetUid(name));
    if (!xc) {
        Tcl_ResetResult(interp);
        return false;
    }
    out.r = std::uint8_t(xc->red & 0xFF);
    out.g = std::uint8_t(xc->green & 0xFF);
    out.b = std::uint8_t(xc->blue & 0xFF);
    Tk_FreeColor(xc);
    return true;
}

/// Whether the window's visual stores 8 bits of each channel as they are
/// (TrueColor, as every X server of today offers): Tk's answer for a
/// standard name or a "#" form is then the standard value, read without a
/// round trip to the X server.
bool exactVisual(Tk_Window w) {
    const Visual* v = Tk_Visual(w);
    auto eightBits = [](unsigned long mask) { return __builtin_popcountl(mask) == 8; };
    return v && v->c_class == TrueColor && eightBits(v->red_mask) && eightBits(v->green_mask) &&
           eightBits(v->blue_mask);
}

enum class Lookup { Found, Unknown, NoTk };

/// A colour name as Tk's main window reads it: locally where the visual
/// gives Tk's answer, else (and for names only Tk knows) through Tk;
/// without a main window, through the standard names when the interpreter
/// opted in (kOfflineColorsKey).
Lookup lookupColor(Tcl_Interp* interp, const char* name, vellum::Color& c) {
    if (Tk_Window w = mainWindow(interp)) {
        if (exactVisual(w) && vellum::parseExactColorName(name, c)) return Lookup::Found;
        return lookupTk(interp, w, name, c) ? Lookup::Found : Lookup::Unknown;
    }
    if (!Tcl_GetAssocData(interp, kOfflineColorsKey, nullptr)) return Lookup::NoTk;
    return vellum::parseColorName(name, c) ? Lookup::Found : Lookup::Unknown;
}

}  // namespace

const Failure* readColor(Tcl_Interp* interp, Tcl_Obj* o, vellum::Color& out) {
    if (o->typePtr == &colorType) {
        unsigned long v = static_cast<unsigned long>(o->internalRep.longValue);
        out = vellum::Color{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
        return nullptr;
    }
    int len;
    const char* text = Tcl_GetStringFromObj(o, &len);
    vellum::Color c;
    c.a = 255;
    const char* comma = std::strchr(text, ',');
    if (comma) {
        if (std::strlen(comma + 1) != 2) return &kAlphaLength;
        std::string name(text, std::size_t(comma - text));
        Lookup found = lookupColor(interp, name.c_str(), c);
        if (found == Lookup::NoTk) return &kNoTk;
        char* end;
        long alpha = std::strtol(comma + 1, &end, 16);
        if (end != comma + 3) return &kAlphaDigits;
        c.a = std::uint8_t(alpha & 0xFF);
        if (found != Lookup::Found) return &kUnknownColor;
    } else {
        Lookup found = lookupColor(interp, text, c);
        if (found == Lookup::NoTk) return &kNoTk;
        if (found != Lookup::Found) return &kUnknownColor;
    }
    out = c;
    if (o->typePtr && o->typePtr->freeIntRepProc) o->typePtr->freeIntRepProc(o);
    o->internalRep.longValue = long(std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16 |
                                    std::uint32_t(c.a) << 24);
    o->typePtr = &colorType;
    return nullptr;
}

Tcl_Obj* newColorObj(vellum::Color c) { return Tcl_ObjPrintf("#%02X%02X%02X,%02X", c.r, c.g, c.b, c.a); }

const Failure* readNumbers(Tcl_Interp* interp, Tcl_Obj* o, int n, const Failure& count, const Failure& number,
                           double* out) {
    int len;
    Tcl_Obj** elems;
    if (Tcl_ListObjGetElements(interp, o, &len, &elems) != TCL_OK) return &kInterpError;
    if (len != n) return &count;
    for (int i = 0; i < n; ++i)
        if (!readDouble(elems[i], out[i])) return &number;
    return nullptr;
}

Tcl_Obj* newNumbersObj(const double* v, int n) {
    Tcl_Obj* e[6];
    for (int i = 0; i < n; ++i) e[i] = Tcl_NewDoubleObj(v[i]);
    return Tcl_NewListObj(n, e);
}

}  // namespace frame
