// Colour names and numeric colour forms, read without a display: what Tk
// accepts on X11 for the standard names and the "#" forms.
#pragma once

#include "engine/color/Color.h"

namespace vellum {

/// Reads a colour name of the standard database (case and blanks ignored)
/// or "#RGB" (each digit doubled), "#RRGGBB", "#RRRGGGBBB", "#RRRRGGGGBBBB"
/// (the leading 8 bits of each channel), as Tk reads them, into r, g and b;
/// alpha is left alone.
bool parseColorName(const char* text, Color& out);

/// The same, with names matched as Tk matches them on X11: whole, case
/// ignored, no blanks; false for anything else (names with blanks among
/// them), which only Tk can answer.
bool parseExactColorName(const char* text, Color& out);

}  // namespace vellum
