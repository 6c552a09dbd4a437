// AggKit - Text
//
// Font selection, measuring and drawing of single-line text. Raster glyphs
// are coverage at whole screen pixels, painted straight into the target with
// the fill paint; vector glyphs are outlines in world units that become the
// current path one by one and are drawn by drawPath.
#include <cmath>

#include "engine/AggKit.h"
#include "engine/glyph/FontEngine.h"
#include "engine/Utf8.h"
#include "engine/GlyphPath.h"
#include "engine/GlyphRun.h"

namespace vellum {

namespace {

/// Every kind but the vector one makes coverage glyphs.
bool raster(FontCacheType ch) { return ch != FontCacheType::Vector; }

/// Walks the pen over the glyphs of `codes`: a code without a glyph is
/// passed over; before each glyph but the first the pen moves by the pair's
/// kerning, then `visit(glyph, index, x, y)` sees the glyph at the pen, and
/// the pen moves by the glyph's advance. Kerning and advances are in glyph
/// units, times `scale`; both are read before the visit, which may run a
/// script that drops the glyph.
template <class Visit>
void walkGlyphs(FontEngine& fonts, const std::vector<std::uint32_t>& codes, double scale, double& x, double& y,
                Visit visit) {
    bool found = false;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const agg::glyph_cache* g = fonts.glyph(codes[i]);
        if (!g) continue;
        if (found) {
            double kx = 0.0, ky = 0.0;
            fonts.addKerning(kx, ky);
            x += kx * scale;
            y += ky * scale;
        }
        found = true;
        double advanceX = g->advance_x * scale, advanceY = g->advance_y * scale;
        visit(g, i, x, y);
        x += advanceX;
        y += advanceY;
    }
}

int roundHalfAway(double v) { return int(v < 0.0 ? v - 0.5 : v + 0.5); }

}  // namespace

void AggKit::font(const char* name, double height, bool bold, bool italic, FontCacheType ch, double angle) {
    textAngle_ = agg::deg2rad(angle);
    fontHeight_ = height;
    fontCacheKind_ = ch;
    bool outline = !raster(ch);
    // A negative height asks for the same size as its magnitude.
    double glyphHeight = outline ? std::fabs(height) : worldToScreenDistance(height);
    fonts_->select({name, glyphHeight, bold, italic, outline, textHints_});
    fontName_ = name ? name : "";
    fontBold_ = bold;
    fontItalic_ = italic;
    fontGlyphHeight_ = glyphHeight;
}

bool AggKit::fontExtents(double& ascent, double& descent) {
    if (!fonts_->extents(ascent, descent)) return false;
    ascent *= fonts_->scale();
    descent *= fonts_->scale();
    if (raster(fontCacheKind_)) {
        ascent = screenToWorldDistance(ascent);
        descent = screenToWorldDistance(descent);
    }
    return true;
}

void AggKit::setTextFlip(bool on) { fonts_->flip(on); }

bool AggKit::textFlip() const { return fonts_->flip(); }

double AggKit::textWidth(const char* str) {
    if (shaping_) return shapedWidth(str);
    codes_.clear();
    decodeUtf8(str, codes_);
    return advanceWidth(codes_);
}

// The pen's horizontal travel over `codes`, kerning included, in world units.
double AggKit::advanceWidth(const std::vector<std::uint32_t>& codes) {
    double x = 0.0, y = 0.0;
    walkGlyphs(*fonts_, codes, fonts_->scale(), x, y, [](const agg::glyph_cache*, std::size_t, double, double) {});
    return raster(fontCacheKind_) ? screenToWorldDistance(x) : x;
}

void AggKit::text(double x, double y, const char* str, bool roundOff, double dx, double dy) {
    if (shaping_) {
        shapedText(x, y, str, roundOff, dx, dy);
        return;
    }
    // The codes are the call's own: a script run while a glyph is drawn may
    // measure or draw text with this object. The outermost call decodes into
    // the object's vector, a nested one into its own.
    std::vector<std::uint32_t> nested;
    std::vector<std::uint32_t>& codes = drawingText_ ? nested : textCodes_;
    struct Drawing {
        bool& flag;
        bool was;
        ~Drawing() { flag = was; }
    } drawing{drawingText_, drawingText_};
    drawingText_ = true;
    codes.clear();
    decodeUtf8(str, codes);
    if (codes.empty()) return;
    bool isRaster = raster(fontCacheKind_);
    // The advance is measured only when the alignment needs it.
    double ax = textAlignX_ == TextAlign::LeftOrBaseline ? 0.0 : alignOffset(textAlignX_, advanceWidth(codes));
    double h = fontHeight_;
    int capital = 0;
    if (fonts_->capitalHeight(capital)) {
        h = double(capital) * fonts_->scale();
        if (isRaster) h = screenToWorldDistance(h);
    }
    double sx, sy;
    penStart(x, y, ax, alignOffset(textAlignY_, h), fonts_->flip(), roundOff, dx, dy, sx, sy);
    if (isRaster) rasterText(codes, sx, sy);
    else vectorText(codes, x, y, sx, sy);
}

// Coverage glyphs at whole pixels from the screen pen; glyphs wholly outside
// the clip rectangle are passed over. Where the paint allows, the glyphs are
// gathered into a run and painted together, in their order.
void AggKit::rasterText(const std::vector<std::uint32_t>& codes, double sx, double sy) {
    worldToScreen(sx, sy);
    // Characters beyond U+FFFF may start their glyph cache afresh while the
    // string is walked: their strings paint glyph by glyph.
    fast::GlyphRun* run = glyphRunPaint();
    for (std::uint32_t c : codes)
        if (c > 0xFFFF) run = nullptr;
    if (run) run->clear();
    walkGlyphs(*fonts_, codes, 1.0, sx, sy, [this, run](const agg::glyph_cache* g, std::size_t, double x, double y) {
        const agg::rect_i& b = g->bounds;
        // Blank glyphs (a space) hold no scanlines, and their box no pixels.
        if (g->data_type != agg::glyph_data_gray8 || b.x1 >= b.x2 || b.y1 >= b.y2) return;
        if (!(std::fabs(x) < kPenLimit && std::fabs(y) < kPenLimit)) return;
        int px = roundHalfAway(x), py = roundHalfAway(y);
        if (!(px + b.x2 >= rbPlain_.xmin() && px + b.x1 <= rbPlain_.xmax() && py + b.y2 >= rbPlain_.ymin() &&
              py + b.y1 <= rbPlain_.ymax()))
            return;
        fast::GlyphBitmap bitmap;
        if (run && FontEngine::bitmap(g, bitmap)) {
            run->add(bitmap, px, py, g->data, FontEngine::scanlineBytes(g));
            return;
        }
        if (run) paintGlyphRun(*run);
        paintCoverage(fonts_->coverage(g, x, y), fonts_->coverageLine());
    });
    if (run) paintGlyphRun(*run);
}

bool AggKit::outlineGlyphReaches(const agg::rect_i& b, double px, double py, double s,
                                 const agg::trans_affine& turn) const {
    // k bounds how much the transformation can lengthen a world distance.
    double k = std::sqrt(mtx_.sx * mtx_.sx + mtx_.shy * mtx_.shy + mtx_.shx * mtx_.shx + mtx_.sy * mtx_.sy);
    double margin = 2.0;
    if (line_.color.a != 0 && lineWidth_ > 0.0) margin += 2.0 * lineWidth_ * k;
    double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
    const double cx[2] = {px + b.x1 * s, px + b.x2 * s}, cy[2] = {py + b.y1 * s, py + b.y2 * s};
    for (double gx : cx) {
        for (double gy : cy) {
            double tx = gx, ty = gy;
            turn.transform(&tx, &ty);
            mtx_.transform(&tx, &ty);
            if (!std::isfinite(tx) || !std::isfinite(ty)) return true;
            x1 = std::fmin(x1, tx), y1 = std::fmin(y1, ty), x2 = std::fmax(x2, tx), y2 = std::fmax(y2, ty);
        }
    }
    if (!std::isfinite(margin)) return true;
    return x2 + margin >= rbPlain_.xmin() && x1 - margin <= rbPlain_.xmax() + 1.0 &&
           y2 + margin >= rbPlain_.ymin() && y1 - margin <= rbPlain_.ymax() + 1.0;
}

// Outline glyphs from the world pen, turned about the anchor (x, y). Each
// glyph that can reach the clip rectangle, and always the first and the last
// one, becomes the current path and is drawn with FillAndStroke.
void AggKit::vectorText(const std::vector<std::uint32_t>& codes, double x, double y, double sx, double sy) {
    agg::trans_affine turn = agg::trans_affine_translation(-x, -y);
    turn *= agg::trans_affine_rotation(textAngle_);
    turn *= agg::trans_affine_translation(x, y);
    double s = fonts_->scale();
    std::size_t last = codes.size();
    for (std::size_t i = codes.size(); i-- > 0;) {
        if (fonts_->glyph(codes[i])) {
            last = i;
            break;
        }
    }
    if (last == codes.size()) return;
    // The first glyph is drawn wherever it lies, so that the change
    // notification comes after the first glyph's fill whatever the clip.
    bool first = true;
    walkGlyphs(*fonts_, codes, s, sx, sy, [&](const agg::glyph_cache* g, std::size_t i, double px, double py) {
        if (g->data_type != agg::glyph_data_outline) return;
        if (!first && i < last && !outlineGlyphReaches(g->bounds, px, py, s, turn)) return;
        first = false;
        FontEngine::Outline& outline = fonts_->outline(g, px, py);
        path_.remove_all();
        Turned<FontEngine::Outline> turned{outline, turn};
        path_.concat_path(turned);
        drawPath(DrawPathFlag::FillAndStroke);
    });
}

}  // namespace vellum
