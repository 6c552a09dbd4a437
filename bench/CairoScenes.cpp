// The scenes drawn by cairo's image surface, as close as its settings come:
// the same geometry and the same linear colour values, round caps and
// joins, default anti-aliasing and tolerance.
#include <cairo.h>

#include <cmath>

#include "bench/Scenes.h"

namespace bench {

namespace {

/// The colour as the other two programs paint it: r, g and b converted
/// from sRGB to linear bytes, alpha as it is.
double toLinear(std::uint8_t v) {
    double x = v / 255.0;
    double l = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    // Rounding to a whole byte before scaling back keeps cairo on the same 256 levels as a byte
    // colour: 128 gives 0.2159, is rounded to 55 and returned as 55/255.
    return std::floor(255.0 * l + 0.5) / 255.0;
}

// Cairo takes unpremultiplied components, so the colour is not multiplied by alpha here.
void source(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, toLinear(c.r), toLinear(c.g), toLinear(c.b), c.a / 255.0); }

void stop(cairo_pattern_t* p, double at, Rgba c) {
    cairo_pattern_add_color_stop_rgba(p, at, toLinear(c.r), toLinear(c.g), toLinear(c.b), c.a / 255.0);
}

// Replays scene calls on a cairo context. Cairo has a single source for filling and stroking,
// while the calls set fill and line paint separately, so both are kept here and made the source
// just before they are used. The context is borrowed and must outlive the Painter; pattern_ is
// owned.
class Painter {
public:
    // The cap is only a starting value, which a LineCap call replaces; the join stays round.
    explicit Painter(cairo_t* cr) : cr_(cr) {
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    }
    ~Painter() {
        if (pattern_) cairo_pattern_destroy(pattern_);
    }

    void run(const Call& c) {
        switch (c.op) {
        case Op::Clear:
            // SOURCE replaces the pixels, alpha included, where OVER would blend a translucent
            // clear colour with the old contents. OVER must come back afterwards, or later shapes
            // would not blend.
            cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
            source(cr_, c.c1);
            cairo_paint(cr_);
            cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
            break;
        case Op::LineWidth: cairo_set_line_width(cr_, c.v[0]); break;
        case Op::LineCap:
            cairo_set_line_cap(cr_, int(c.v[0]) == 2   ? CAIRO_LINE_CAP_ROUND
                                    : int(c.v[0]) == 1 ? CAIRO_LINE_CAP_SQUARE
                                                       : CAIRO_LINE_CAP_BUTT);
            break;
        case Op::LineColor: line_ = c.c1; break;
        case Op::FillColor:
            fill_ = c.c1;
            // draw() prefers a pattern to fill_, so the gradient must go before a plain colour can
            // show.
            setPattern(nullptr);
            break;
        case Op::FillEvenOdd:
            cairo_set_fill_rule(cr_, c.v[0] != 0 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            break;
        case Op::Line:
            cairo_move_to(cr_, c.v[0], c.v[1]);
            cairo_line_to(cr_, c.v[2], c.v[3]);
            draw(false, true);
            break;
        case Op::Ellipse:
            // The path is a unit circle under a scaled matrix. The matrix is restored before
            // draw(), since stroking under it would stretch the pen; the path itself survives
            // cairo_restore.
            cairo_save(cr_);
            cairo_translate(cr_, c.v[0], c.v[1]);
            cairo_scale(cr_, c.v[2], c.v[3]);
            cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr_);
            draw(true, true);
            break;
        case Op::RoundedRect: {
            double x1 = c.v[0], y1 = c.v[1], x2 = c.v[2], y2 = c.v[3];
            // The radius is held to half the shorter side so that corners cannot overlap: a 10 by
            // 30 box with radius 12 gets 5.
            double r = std::fmin(c.v[4], std::fmin(x2 - x1, y2 - y1) / 2);
            // A new sub-path keeps the first arc from being joined to an earlier current point.
            // The arcs then run from the top right clockwise on screen; cairo links each to the
            // one before with a straight side, and closing adds the top one.
            cairo_new_sub_path(cr_);
            cairo_arc(cr_, x2 - r, y1 + r, r, -M_PI / 2, 0);
            cairo_arc(cr_, x2 - r, y2 - r, r, 0, M_PI / 2);
            cairo_arc(cr_, x1 + r, y2 - r, r, M_PI / 2, M_PI);
            cairo_arc(cr_, x1 + r, y1 + r, r, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr_);
            draw(true, true);
            break;
        }
        case Op::Rectangle:
            cairo_rectangle(cr_, c.v[0], c.v[1], c.v[2] - c.v[0], c.v[3] - c.v[1]);
            draw(true, true);
            break;
        case Op::LinearGradient: {
            cairo_pattern_t* p = cairo_pattern_create_linear(c.v[0], c.v[1], c.v[2], c.v[3]);
            stop(p, 0, c.c1);
            stop(p, 1, c.c2);
            cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
            // Hands over the reference from the create call; the gradient then serves every shape
            // and text until the next FillColor or gradient.
            setPattern(p);
            break;
        }
        case Op::RadialGradient: {
            // The inner circle has radius 0, so c1 sits at the centre and c2 at distance v[2].
            cairo_pattern_t* p = cairo_pattern_create_radial(c.v[0], c.v[1], 0, c.v[0], c.v[1], c.v[2]);
            stop(p, 0, c.c1);
            stop(p, 1, c.c2);
            cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
            setPattern(p);
            break;
        }
        case Op::Polygon:
        case Op::Polyline:
            // Points are a flat list of x, y pairs; an odd last number is ignored.
            for (std::size_t i = 0; i + 1 < c.points.size(); i += 2) {
                if (i == 0) cairo_move_to(cr_, c.points[i], c.points[i + 1]);
                else cairo_line_to(cr_, c.points[i], c.points[i + 1]);
            }
            // A polygon is filled but not stroked, whatever the line colour; a polyline is stroked
            // and left open.
            if (c.op == Op::Polygon) {
                cairo_close_path(cr_);
                draw(true, false);
            } else {
                draw(false, true);
            }
            break;
        case Op::Font:
            cairo_select_font_face(cr_, c.text.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr_, c.v[0]);
            break;
        case Op::Text:
            // Text is painted with the fill paint, never the line colour.
            if (pattern_) cairo_set_source(cr_, pattern_);
            else source(cr_, fill_);
            cairo_move_to(cr_, c.v[0], c.v[1]);
            cairo_show_text(cr_, c.text.c_str());
            // cairo_show_text leaves a current point behind, from which the next ellipse's arc
            // would draw a line.
            cairo_new_path(cr_);
            break;
        // TextFlip ends here: cairo already draws upright text with y pointing down.
        default: break;
        }
    }

private:
    // Takes over the caller's reference; null means the plain fill_ colour. A pattern that is
    // still the context's source lives on through cairo's own reference.
    void setPattern(cairo_pattern_t* p) {
        if (pattern_) cairo_pattern_destroy(pattern_);
        pattern_ = p;
    }
    // Paints the current path, fill first and stroke on top, and uses it up. A colour with alpha 0
    // means that part is skipped, but a gradient fills whatever the alpha of fill_.
    void draw(bool fill, bool stroke) {
        bool doStroke = stroke && line_.a != 0;
        if (fill && (pattern_ || fill_.a != 0)) {
            if (pattern_) cairo_set_source(cr_, pattern_);
            else source(cr_, fill_);
            // The path is kept only if the stroke still needs it.
            if (doStroke) cairo_fill_preserve(cr_);
            else cairo_fill(cr_);
        }
        if (doStroke) {
            source(cr_, line_);
            cairo_stroke(cr_);
        }
        // When both parts are skipped nothing has consumed the path, and it would leak into the
        // next shape.
        cairo_new_path(cr_);
    }

    cairo_t* cr_;
    cairo_pattern_t* pattern_ = nullptr;
    Rgba fill_{255, 255, 255, 255}, line_{0, 0, 0, 255};
};

}  // namespace

// Draws into the caller's buffer of kStride * kHeight bytes, which cairo uses in place and does
// not free.
bool drawCairo(const Scene& s, std::uint8_t* pixels) {
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, kWidth, kHeight, kStride);
    cairo_t* cr = cairo_create(surface);
    {
        Painter p(cr);
        for (const Call& c : s.calls) p.run(c);
    }
    cairo_destroy(cr);
    // Finishes any pending drawing, so that the caller can read the pixels.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return true;
}

}  // namespace bench
