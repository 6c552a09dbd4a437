// The structured values scripts write: colours, rectangles and matrices,
// with their heading errors and printed forms.
#pragma once

#include <tcl.h>

#include "binding/Convert.h"
#include "engine/AggKit.h"
#include "engine/color/Color.h"

namespace frame {

/// Interpreter data under this name (any value) lets colours be read without
/// Tk's main window: the standard names and the "#" forms.
inline constexpr const char* kOfflineColorsKey = "vellum-offline-colors-1";

/// A Tk colour, optionally followed by a comma and two hex digits of alpha.
const Failure* readColor(Tcl_Interp* interp, Tcl_Obj* o, vellum::Color& out);
/// "#%02X%02X%02X,%02X" of red, green, blue and alpha.
Tcl_Obj* newColorObj(vellum::Color c);
/// A list of exactly n numbers under `heading`.
const Failure* readNumbers(Tcl_Interp* interp, Tcl_Obj* o, int n, const Failure& count, const Failure& number,
                           double* out);
Tcl_Obj* newNumbersObj(const double* v, int n);

inline constexpr Failure kRectCount{Failure::Heading, 0, "Rectangle specification:",
                                    "expected list of 4 floating-point numbers"};
inline constexpr Failure kRectNumber{Failure::Heading, 0, "Rectangle specification:",
                                     "Parameters must be floating-point numbers"};
inline constexpr Failure kMatrixCount{Failure::Heading, 0, "Matrix Transformation:",
                                      "expected list of 6 floating-point numbers"};
inline constexpr Failure kMatrixNumber{Failure::Heading, 0, "Matrix Transformation:",
                                       "Parameters must be floating-point numbers"};

template <>
struct Caster<vellum::Color> : CasterBase<vellum::Color> {
    static constexpr const char* name = "Color";
    static const Failure* load(Call& c, Tcl_Obj* o, vellum::Color& v) { return readColor(c.interp, o, v); }
};
template <>
struct Result<vellum::Color> {
    static int set(Call& c, vellum::Color v) {
        Tcl_SetObjResult(c.interp, newColorObj(v));
        return TCL_OK;
    }
};

/// A fixed-size list of numbers read into consecutive double fields of T.
template <class T, int N, const Failure& Count, const Failure& Number>
struct NumbersCaster : CasterBase<T> {
    static const Failure* load(Call& c, Tcl_Obj* o, T& v) {
        return readNumbers(c.interp, o, N, Count, Number, reinterpret_cast<double*>(&v));
    }
};
template <class T, int N>
struct NumbersResult {
    static int set(Call& c, const T& v) {
        Tcl_SetObjResult(c.interp, newNumbersObj(reinterpret_cast<const double*>(&v), N));
        return TCL_OK;
    }
};

template <>
struct Caster<vellum::RectD> : NumbersCaster<vellum::RectD, 4, kRectCount, kRectNumber> {
    static constexpr const char* name = "RectD";
};
template <>
struct Result<vellum::RectD> : NumbersResult<vellum::RectD, 4> {};

template <>
struct Caster<vellum::Transformations>
    : NumbersCaster<vellum::Transformations, 6, kMatrixCount, kMatrixNumber> {
    static constexpr const char* name = "Transformations";
};
template <>
struct Result<vellum::Transformations> : NumbersResult<vellum::Transformations, 6> {};

}  // namespace frame
