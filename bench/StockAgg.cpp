// The reference program: the scenes drawn by stock AGG, called directly,
// with AGG's own pixel format, blender and renderers (no part of Vellum).
#include <cmath>
#include <cstdio>
#include <string>

#include "agg_bezier_arc.h"
#include "agg_conv_curve.h"
#include "agg_conv_stroke.h"
#include "agg_conv_transform.h"
#include "agg_font_cache_manager.h"
#include "agg_font_freetype.h"
#include "agg_gradient_lut.h"
#include "agg_path_storage.h"
#include "agg_pixfmt_rgba.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_rendering_buffer.h"
#include "agg_rounded_rect.h"
#include "agg_scanline_u.h"
#include "agg_span_allocator.h"
#include "agg_span_gradient.h"
#include "agg_span_interpolator_linear.h"
#include "agg_trans_affine.h"

#include "bench/Scenes.h"

namespace bench {

namespace {

using Pixfmt = agg::pixfmt_alpha_blend_rgba<agg::blender_rgba<agg::rgba8, agg::order_bgra>, agg::rendering_buffer>;
using RendererBase = agg::renderer_base<Pixfmt>;
using Solid = agg::renderer_scanline_aa_solid<RendererBase>;
using Table = agg::pod_auto_array<agg::rgba8, 256>;
using Interpolator = agg::span_interpolator_linear<>;

// Going through srgba8 makes AGG decode the sRGB coding into the linear values its blender works
// on; alpha is carried over as it is. Bytes given straight to rgba8 would count as linear already.
agg::rgba8 linear(Rgba c) { return agg::rgba8(agg::srgba8(c.r, c.g, c.b, c.a)); }

/// The two-colour table with its ramp over entries 1 ... 254: the sRGB
/// bytes blended, then converted.
void ramp(Table& t, Rgba c1, Rgba c2) {
    // Entry 1 gets factor 0 and so repeats c1, entry 128 gets 127 / 254 = 0.5, and entry 254 stops
    // at 253 / 254, so pure c2 is set by hand at 255.
    agg::srgba8 a(c1.r, c1.g, c1.b, c1.a), b(c2.r, c2.g, c2.b, c2.a);
    t[0] = agg::rgba8(a);
    for (int i = 1; i < 255; ++i) t[i] = agg::rgba8(a.gradient(b, (i - 1) * (1.0 / 254)));
    t[255] = agg::rgba8(b);
}

using FontEngine = agg::font_engine_freetype_int32;
using FontCache = agg::font_cache_manager<FontEngine>;

/// DejaVu Sans Book as fontconfig finds it (Debian's fonts-dejavu-core).
std::string fontFile() {
    std::string path;
    // The format has no newline, so the output is the bare path; the loop joins paths longer than
    // the buffer. If the command can't be started, the path stays empty.
    if (FILE* f = popen("fc-match -f '%{file}' 'DejaVu Sans:style=Book'", "r")) {
        char b[512];
        while (std::fgets(b, sizeof b, f)) path += b;
        pclose(f);
    }
    return path;
}

/// The font engine and its glyph cache, for the program's life: warm from
/// the cold run on, as in a program that draws text again.
struct Fonts {
    // Members are built in this order, and the cache refers to the engine, so the engine must stay
    // declared before it.
    std::string file = fontFile();
    FontEngine engine;
    FontCache cache{engine};
};

Fonts& fonts() {
    // Built on the first call, so fc-match runs once, and not at all for a scene without a Font
    // call.
    static Fonts f;
    return f;
}

// Plays calls as a small state machine: setting calls only store state, shape calls rebuild path_
// and paint it at once with the state of that moment. The buffer, pixel format, base renderer and
// solid renderer each point to the one before, so their declaration order matters and a copied
// Painter would still refer to the original.
class Painter {
public:
    explicit Painter(std::uint8_t* pixels)
        : rbuf_(pixels, kWidth, kHeight, kStride), pixf_(rbuf_), rb_(pixf_), solid_(rb_) {
        // The clip box and the filling rule both outlast ras_.reset(), so they are not set again
        // for each shape.
        ras_.clip_box(0, 0, kWidth, kHeight);
    }

    void run(const Call& c) {
        switch (c.op) {
        case Op::Clear: rb_.clear(linear(c.c1)); break;
        case Op::LineWidth: width_ = c.v[0]; break;
        case Op::LineCap: cap_ = agg::line_cap_e(int(c.v[0])); break;
        case Op::LineColor: line_ = c.c1; break;
        case Op::FillColor:
            fill_ = c.c1;
            // A plain colour switches the gradient off. The gradient calls leave fill_ alone, and
            // text goes on using it.
            gradient_ = 0;
            break;
        case Op::FillEvenOdd: ras_.filling_rule(c.v[0] != 0 ? agg::fill_even_odd : agg::fill_non_zero); break;
        case Op::Line:
            path_.remove_all();
            path_.move_to(c.v[0], c.v[1]);
            path_.line_to(c.v[2], c.v[3]);
            draw(false, true);
            break;
        // The arc starts at the right end: centre (100, 80) with radii 30 and 20 begins at (130,
        // 80). It yields Bezier curves, flattened later in draw(). Closing the path gives the
        // stroke a join there instead of two caps.
        case Op::Ellipse: {
            agg::bezier_arc arc(c.v[0], c.v[1], c.v[2], c.v[3], 0.0, 2.0 * agg::pi);
            path_.remove_all();
            path_.concat_path(arc);
            path_.close_polygon();
            draw(true, true);
            break;
        }
        case Op::RoundedRect: {
            agg::rounded_rect rr(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4]);
            // Shrinks radii that don't fit: radius 8 on a side of 10 is scaled by 10 / 16 to 5.
            // The corners become line segments while concat_path reads them, so the finer scale
            // must be set before that.
            rr.normalize_radius();
            rr.approximation_scale(2.0);
            path_.remove_all();
            path_.concat_path(rr);
            draw(true, true);
            break;
        }
        case Op::Rectangle:
            path_.remove_all();
            path_.move_to(c.v[0], c.v[1]);
            path_.line_to(c.v[2], c.v[1]);
            path_.line_to(c.v[2], c.v[3]);
            path_.line_to(c.v[0], c.v[3]);
            path_.close_polygon();
            draw(true, true);
            break;
        case Op::LinearGradient: {
            double x1 = c.v[0], y1 = c.v[1], x2 = c.v[2], y2 = c.v[3];
            ramp(table_, c.c1, c.c2);
            // Rotation and translation place the x axis along the gradient line; the inverse takes
            // image points back to it. From (10, 20) to (10, 120), d2_ is 100 and the point (10,
            // 70) maps to x = 50, which is table entry 128.
            mtx_.reset();
            mtx_ *= agg::trans_affine_rotation(std::atan2(y2 - y1, x2 - x1));
            mtx_ *= agg::trans_affine_translation(x1, y1);
            mtx_.invert();
            d2_ = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
            gradient_ = 1;
            break;
        }
        case Op::RadialGradient:
            ramp(table_, c.c1, c.c2);
            // Already the image-to-gradient direction, hence the negated centre and no invert().
            mtx_ = agg::trans_affine_translation(-c.v[0], -c.v[1]);
            d2_ = c.v[2];
            gradient_ = 2;
            break;
        case Op::Polygon:
            points(c.points);
            path_.close_polygon();
            draw(true, false);
            break;
        case Op::Polyline:
            points(c.points);
            draw(false, true);
            break;
        case Op::TextFlip: flip_ = c.v[0] != 0; break;
        // The flip is read here, so TextFlip must precede Font. The shared engine keeps its
        // settings between painters, which is why each Font call sets them all again.
        case Op::Font:
            // The raster glyph cache: 8-bit coverage glyphs, hinted.
            fontOk_ = fonts().engine.load_font(fonts().file.c_str(), 0, agg::glyph_ren_agg_gray8);
            fonts().engine.hinting(true);
            fonts().engine.flip_y(flip_);
            fonts().engine.height(c.v[0]);
            fonts().engine.width(c.v[0]);
            break;
        case Op::Text: text(c.v[0], c.v[1], c.text); break;
        default: break;
        }
    }

private:
    /// Glyph by glyph from (x, y), kerned, in the fill colour.
    void text(double x, double y, const std::string& str) {
        if (!fontOk_) return;
        FontCache& cache = fonts().cache;
        cache.glyph('H');  // the cap height, as every text call looks it up
        // Without this the first character would be kerned against the 'H' just looked up.
        cache.reset_last_glyph();
        solid_.color(linear(fill_));
        for (unsigned char ch : str) {
            const agg::glyph_cache* g = cache.glyph(ch);
            if (!g) continue;
            // Kerning needs the pair that glyph() has just recorded, and must move the position
            // before the adaptors are placed there.
            cache.add_kerning(&x, &y);
            cache.init_embedded_adaptors(g, x, y);
            agg::render_scanlines(cache.gray8_adaptor(), cache.gray8_scanline(), solid_);
            x += g->advance_x;
            y += g->advance_y;
        }
    }

    /// The path through the points x0 y0 x1 y1 ...
    void points(const std::vector<double>& xy) {
        path_.remove_all();
        // An odd last number is dropped: five values give two points.
        for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
            if (i == 0) path_.move_to(xy[i], xy[i + 1]);
            else path_.line_to(xy[i], xy[i + 1]);
        }
    }

    /// Fill (when asked and visible), then stroke (likewise), the rasterizer
    /// reset before each.
    void draw(bool fill, bool stroke) {
        // Curves are flattened first because the stroker offsets straight segments. Fill and
        // stroke each read path_ from its start. The stroke comes second, so its inner half covers
        // the edge of the fill.
        agg::conv_curve<agg::path_storage> curve(path_);
        agg::trans_affine identity;
        // With a gradient on, the alpha of fill_ plays no part.
        if (fill && (gradient_ || fill_.a != 0)) {
            ras_.reset();
            agg::conv_transform<decltype(curve)> t(curve, identity);
            ras_.add_path(t);
            paintFill();
        }
        if (stroke && line_.a != 0) {
            ras_.reset();
            agg::conv_stroke<decltype(curve)> s(curve);
            s.width(width_);
            s.line_cap(cap_);
            s.line_join(agg::round_join);
            agg::conv_transform<decltype(s)> t(s, identity);
            ras_.add_path(t);
            solid_.color(linear(line_));
            agg::render_scanlines(ras_, sl_, solid_);
        }
    }

    // Expects the shape in ras_ already. The span generator keeps pointers to the interpolator,
    // gradient function and table, so these must live until render_scanlines returns. Distances
    // from 0 to d2_ spread over the table, and those beyond take its end entries. The branches
    // differ only in the gradient function, which is a template argument.
    void paintFill() {
        if (gradient_ == 0) {
            solid_.color(linear(fill_));
            agg::render_scanlines(ras_, sl_, solid_);
            return;
        }
        Interpolator inter(mtx_);
        if (gradient_ == 1) {
            agg::gradient_x g;
            agg::span_gradient<agg::rgba8, Interpolator, agg::gradient_x, Table> sg(inter, g, table_, 0.0, d2_);
            agg::renderer_scanline_aa<RendererBase, agg::span_allocator<agg::rgba8>, decltype(sg)> r(rb_, spans_, sg);
            agg::render_scanlines(ras_, sl_, r);
        } else {
            agg::gradient_radial g;
            agg::span_gradient<agg::rgba8, Interpolator, agg::gradient_radial, Table> sg(inter, g, table_, 0.0, d2_);
            agg::renderer_scanline_aa<RendererBase, agg::span_allocator<agg::rgba8>, decltype(sg)> r(rb_, spans_, sg);
            agg::render_scanlines(ras_, sl_, r);
        }
    }

    agg::rendering_buffer rbuf_;
    Pixfmt pixf_;
    RendererBase rb_;
    Solid solid_;
    agg::rasterizer_scanline_aa<> ras_;
    agg::scanline_u8 sl_;
    agg::span_allocator<agg::rgba8> spans_;
    agg::path_storage path_;
    double width_ = 1.0;
    agg::line_cap_e cap_ = agg::round_cap;
    Rgba fill_{255, 255, 255, 255}, line_{0, 0, 0, 255};
    // 0 is the plain colour, 1 linear, 2 radial; table_, mtx_ and d2_ hold meaningful values only
    // once a gradient call has set them.
    int gradient_ = 0;
    Table table_;
    agg::trans_affine mtx_;
    double d2_ = 100.0;
    bool flip_ = false, fontOk_ = false;
};

}  // namespace

bool drawStockAgg(const Scene& s, std::uint8_t* pixels) {
    // A new Painter for each scene starts from the default settings; only the fonts carry over.
    Painter p(pixels);
    for (const Call& c : s.calls) p.run(c);
    return true;
}

}  // namespace bench
