// The companion package - the values of surface commands in Tk canvas terms:
// paints (colours with alpha, gradients by name), option words, dash
// patterns, font descriptions and SVG path data, each read once and kept in
// the Tcl value it came from.
#pragma once

#include <string>
#include <vector>

#include "vellumkit/Kit.h"

namespace kit {

// CanvasOptions - paints
// ----------------------------------------------------------------------------

/// A gradient made by `vellumkit::gradient create`: its table of 256
/// straight-alpha colours, its geometry in world units and its spread.
struct Gradient {
    int kind = VELLUM_GRADIENT_LINEAR;
    double geometry[5] = {0, 0, 0, 0, 0};  ///< x1 y1 x2 y2, x y r fx fy, or x y angle
    int spread = VELLUM_SPREAD_PAD;
    bool focused = false;                  ///< radial with a focus of its own
    VellumColor table[256];
    Tcl_Obj* options = nullptr;            ///< the options as given, for cget
};

/// Sets the gradient on the fill (line 0) or the line side of `o`, with
/// `table` for its colours (its own, or one faded from it).
void setGradientPaint(VellumDrawing* o, int line, const Gradient& g, const VellumColor* table);

/// What a colour option names: nothing (""), a colour, or a gradient.
struct Paint {
    enum Kind { None, Solid, Shaded } kind = None;
    VellumColor color{0, 0, 0, 255};
    const Gradient* gradient = nullptr;
};

/// A Tk colour (a standard name or "#" form), "#RRGGBBAA", the drawing
/// library's "#RRGGBB,AA" or "name,AA"; read without Tk. Errors
///     unknown color name "bleu"
/// with {VELLUMKIT COLOR}.
bool readColour(Tcl_Interp* interp, Tcl_Obj* o, VellumColor& out);
/// A colour, a gradient's name, or "" for none.
bool paintValue(Tcl_Interp* interp, Tcl_Obj* o, Paint& out);
/// "#RRGGBBAA".
Tcl_Obj* colorObj(VellumColor c);

/// The gradients of `interp` by name (null when there is none of that name).
const Gradient* findGradient(Tcl_Interp* interp, const char* name);

// CanvasOptions - words, numbers, dashes, fonts
// ----------------------------------------------------------------------------

/// One of `words` (null-terminated), exactly; bad what "x": must be a, b, or c.
bool wordValue(Tcl_Interp* interp, Tcl_Obj* o, const char* const* words, const char* what, int& out);
/// A finite number in [lo, hi]; "expected number from lo to hi but got ..."
/// (or "expected non-negative number ..." when hi is infinite and lo 0).
bool numberValue(Tcl_Interp* interp, Tcl_Obj* o, double lo, double hi, double& out);
/// A point given as two finite numbers, x then y, each read by numberValue.
bool pointValue(Tcl_Interp* interp, Tcl_Obj* xo, Tcl_Obj* yo, double& x, double& y);
/// Numbers: a list of them, or the words themselves when there are
/// several; at least `least`, an even count when `pairs`.
bool coordsValue(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], std::vector<double>& out);

/// Dash lengths from a list of positive numbers or a Tk dash string such
/// as "-." (each of . , - _ a dash of 2, 4, 6 or 8 times the line width
/// with a gap of 4 times it, each further blank adding 4 times it).
bool dashValue(Tcl_Interp* interp, Tcl_Obj* o, double lineWidth, std::vector<double>& out);

/// A font as a Tk description names it: {family ?size? ?style ...?}; size
/// in points (at 96 pixels an inch) or, negative, in pixels; styles bold,
/// italic, normal, roman, underline, overstrike.
struct FontDescription {
    std::string family = "DejaVu Sans";
    double pixels = 16.0;  ///< the em size in pixels
    double points = 12.0;  ///< as given (negative for pixels)
    bool bold = false, italic = false;
};
bool fontValue(Tcl_Interp* interp, Tcl_Obj* o, FontDescription& out);

/// SVG path data as path steps; bad path data "M 0": expected number at offset 3
bool pathValue(Tcl_Interp* interp, Tcl_Obj* o, std::vector<VellumStep>& out);

// CanvasOptions - the gradient command
// ----------------------------------------------------------------------------

Code gradientCreate(Tcl_Interp* interp, Tcl_Obj* name, frame::Words<> options);
Code gradientDestroy(Tcl_Interp* interp, Tcl_Obj* name);
Code gradientNames(Tcl_Interp* interp);
Code gradientCget(Tcl_Interp* interp, Tcl_Obj* name, Tcl_Obj* option);

/// The colour at t (0 to 1) between sorted stops {offset colour ...},
/// blended in straight sRGB bytes.
VellumColor stopColor(const std::vector<std::pair<double, VellumColor>>& stops, double t);

}  // namespace kit
