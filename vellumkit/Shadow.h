// The companion package - drop shadows of surface drawings: the -shadow
// value, and the layer a shape's shadow is drawn, blurred and tinted in
// before it is blended under the shape.
#pragma once

#include "vellumkit/Kit.h"

namespace kit {

/// What -shadow {dx dy blur colour} says: an offset in pixels (device
/// space), a blur radius (the Gaussian's deviation is half of it, as
/// $s blur and CSS read a blur radius) and the colour; `on` false for {}.
struct Shadow {
    bool on = false;
    double dx = 0, dy = 0, blur = 0;
    VellumColor color{0, 0, 0, 255};
};

/// The largest blur radius a shadow takes.
constexpr double kMaxShadowBlur = 200.0;

/// {dx dy blur colour} or "" (no shadow). Errors:
///     bad shadow "1 2": must be a list {dx dy blur colour} or {}
/// and those of the numbers and the colour, all with {VELLUMKIT VALUE}
/// (the colour's {VELLUMKIT COLOR}).
bool shadowValue(Tcl_Interp* interp, Tcl_Obj* o, Shadow& out);

/// Starts a shadow of a drawing on a width x height surface whose matrix
/// is `matrix`: the interpreter's shadow object, attached to a transparent
/// layer larger than the surface by the blur's reach on every side, its
/// matrix moved by the offset (and the margin), without clip, drawing with
/// the pipeline and shaping of `like`. Null, with the error set, when there
/// is no memory or no object for it.
VellumDrawing* beginShadow(Tcl_Interp* interp, const Shadow& sh, int width, int height, const double* matrix,
                           VellumDrawing* like);

/// Blurs what was drawn on the layer, tints its alpha with the shadow's
/// colour and blends it onto `target` (source over, through target's clip:
/// its blend mode and master alpha are left as plain alpha blending at
/// full strength, its matrix as it was). May run target's change
/// notification. False, with the error set, when there is no memory to
/// blur.
bool endShadow(Tcl_Interp* interp, const Shadow& sh, VellumDrawing* target);

}  // namespace kit
