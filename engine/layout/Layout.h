// Layout: what the text layout layer makes of a string. Lines of positioned
// glyphs, named by glyph index and face, with the metrics of the font and
// the boxes of the text. Coordinates are in units of the font size (pixels
// for raster drawing), x to the right and y downwards, the first line's
// baseline at y = 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/glyph/FontEngine.h"

namespace vellum::layout {

// Layout - What is asked for
// ----------------------------------------------------------------------------

enum class Slant { Roman, Italic, Oblique };

/// A font description: family (or font file, as FontEngine resolves it),
/// size in pixels (the em size), OpenType weight (400 regular, 700 bold)
/// and slant.
struct FontDescription {
    std::string family;
    double size = 12.0;
    int weight = 400;
    Slant slant = Slant::Roman;
};

enum class Justify { Left, Center, Right };
/// The base direction of each paragraph: from its first strong character
/// (left to right when it has none), or as given.
enum class BaseDirection { Auto, LeftToRight, RightToLeft };

struct Options {
    /// Lines are wrapped to this width when it is positive and finite;
    /// otherwise only line breaks ("\n", U+2028, U+2029, ...) end lines.
    double width = 0.0;
    Justify justify = Justify::Left;
    BaseDirection direction = BaseDirection::Auto;
};

// Layout - What is made
// ----------------------------------------------------------------------------

/// A box, y downwards; empty when x1 > x2 or y1 > y2.
struct Box {
    double x1 = 0.0, y1 = 0.0, x2 = -1.0, y2 = -1.0;
    bool empty() const { return x1 > x2 || y1 > y2; }
    void add(const Box& b) {
        if (b.empty()) return;
        if (empty()) {
            *this = b;
            return;
        }
        x1 = b.x1 < x1 ? b.x1 : x1;
        y1 = b.y1 < y1 ? b.y1 : y1;
        x2 = b.x2 > x2 ? b.x2 : x2;
        y2 = b.y2 > y2 ? b.y2 : y2;
    }
};

/// A face's metrics at a size, in pixels: ascent and descent both positive
/// (above and below the baseline), the gap between lines, the heights of
/// capitals and of lower-case letters.
struct FontMetrics {
    double ascent = 0.0, descent = 0.0, lineGap = 0.0, capHeight = 0.0, xHeight = 0.0;
    double lineHeight() const { return ascent + descent + lineGap; }
};

struct Glyph {
    std::uint32_t index = 0;    ///< glyph index in its face (0: the missing-glyph box)
    std::uint16_t face = 0;     ///< index in Layout::faces
    bool visible = true;        ///< false for controls, tabs and line breaks: nothing to draw
    double x = 0.0, y = 0.0;    ///< the glyph's origin
    std::uint32_t cluster = 0;  ///< the first code point of the glyph's cluster
};

struct Line {
    std::size_t firstGlyph = 0, glyphCount = 0;  ///< in Layout::glyphs, in visual order
    std::size_t start = 0, end = 0;              ///< code points [start, end) of the text
    double baseline = 0.0;
    double x = 0.0;        ///< the left end of the line's visible part
    double width = 0.0;    ///< the visible part: without trailing white space
    double advance = 0.0;  ///< all of it
    bool rightToLeft = false;  ///< the paragraph's direction
    /// x to x + width, baseline - ascent to baseline + descent.
    Box box() const;
    double ascent = 0.0, descent = 0.0;
};

struct Layout {
    double size = 0.0;
    /// The faces the glyphs name; the first is the font's own face.
    std::vector<FaceFile> faces;
    std::vector<Glyph> glyphs;
    std::vector<Line> lines;
    FontMetrics metrics;  ///< of the font's own face
    double advance = 0.0;  ///< the widest line's advance
    Box ink;               ///< where the glyphs' outlines lie
    /// The union of the lines' boxes.
    Box logical() const;
};

inline Box Line::box() const { return Box{x, baseline - ascent, x + width, baseline + descent}; }

inline Box Layout::logical() const {
    Box b;
    for (const Line& l : lines) b.add(l.box());
    return b;
}

}  // namespace vellum::layout
