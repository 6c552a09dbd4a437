// AggKit - Laid-out text
//
// The glyphs of a layout drawn by glyph index from the object's cache of
// glyphs by index (engine/glyph/GlyphIndex.h): raster glyphs painted as the
// glyphs of `text` are, vector glyphs drawn as outline text is.
#include <cmath>

#include "engine/AggKit.h"
#include "engine/GlyphPath.h"
#include "engine/GlyphRun.h"
#include "engine/glyph/GlyphIndex.h"
#include "engine/Utf8.h"
#include "engine/layout/Layouter.h"

namespace vellum {

namespace {

int roundHalfAway(double v) { return int(v < 0.0 ? v - 0.5 : v + 0.5); }

/// Walks the visible glyphs of `l` in the form `font` gives (its face
/// replaced by each glyph's): `wanted(x, y)` says from the glyph's
/// position whether to make it, `visit(glyph, x, y)` sees it. `release()`
/// is called whenever records seen so far are about to be dropped.
template <class Wanted, class Visit, class Release>
void walkLayout(IndexGlyphs& glyphs, const layout::Layout& l, IndexFont font, double x, double y, double dy,
                Wanted wanted, Visit visit, Release release) {
    std::size_t current = l.faces.size();
    bool usable = false;
    for (const layout::Glyph& g : l.glyphs) {
        if (!g.visible || g.face >= l.faces.size()) continue;
        double px = x + g.x, py = y + dy * g.y;
        if (!wanted(px, py)) continue;
        if (g.face != current) {
            font.face = l.faces[g.face];
            if (glyphs.selectDrops(font)) release();
            usable = glyphs.select(font);
            current = g.face;
        }
        if (!usable) continue;
        const agg::glyph_cache* c = glyphs.glyph(g.index);
        if (!c) continue;
        if (!visit(c, px, py)) current = l.faces.size();  // the visit ran code: select again
        if (glyphs.full()) {
            release();
            glyphs.restartIfFull();
            current = l.faces.size();
        }
    }
}

}  // namespace

layout::Layouter& AggKit::layouter() {
    if (!layouter_) layouter_ = std::make_unique<layout::Layouter>();
    return *layouter_;
}

// AggKit - Text through the layout layer
// ----------------------------------------------------------------------------

// The font as `font` asked for it, laid out at its glyph height.
double AggKit::shapedWidth(const char* str) {
    layout::FontDescription desc{fontName_, fontGlyphHeight_, fontBold_ ? 700 : 400,
                          fontItalic_ ? layout::Slant::Italic : layout::Slant::Roman};
    codes_.clear();
    decodeUtf8(str, codes_);
    double w = layouter().layout(codes_.data(), codes_.size(), desc)->advance;
    return fontCacheKind_ != FontCacheType::Vector ? screenToWorldDistance(w) : w;
}

// As text places the glyphs of its characters: aligned by the advance
// (horizontally) and the capital height (vertically), the pen start
// truncated when asked, then moved by (dx, dy); the lines of the layout
// from there.
void AggKit::shapedText(double x, double y, const char* str, bool roundOff, double dx, double dy) {
    layout::FontDescription desc{fontName_, fontGlyphHeight_, fontBold_ ? 700 : 400,
                          fontItalic_ ? layout::Slant::Italic : layout::Slant::Roman};
    // The codes are needed only until the layout is found: a script run
    // while it is drawn may use codes_ again.
    codes_.clear();
    decodeUtf8(str, codes_);
    std::shared_ptr<const layout::Layout> l = layouter().layout(codes_.data(), codes_.size(), desc);
    if (l->glyphs.empty()) return;
    bool isRaster = fontCacheKind_ != FontCacheType::Vector;
    double advance = isRaster ? screenToWorldDistance(l->advance) : l->advance;
    double h = fontHeight_;
    if (l->metrics.capHeight > 0.0) h = isRaster ? screenToWorldDistance(l->metrics.capHeight) : l->metrics.capHeight;
    double sx, sy;
    penStart(x, y, alignOffset(textAlignX_, advance), alignOffset(textAlignY_, h), fonts_->flip(), roundOff, dx, dy,
             sx, sy);
    if (isRaster) drawLayout(*l, sx, sy, FontCacheType::Raster);
    else vectorLayout(*l, sx, sy, x, y);
}

IndexGlyphs& AggKit::indexGlyphs() {
    if (!indexGlyphs_) indexGlyphs_ = std::make_unique<IndexGlyphs>();
    return *indexGlyphs_;
}

void AggKit::drawLayout(const layout::Layout& l, double x, double y, FontCacheType form) {
    if (form == FontCacheType::Vector) {
        vectorLayout(l, x, y, x, y);
        return;
    }
    if (l.glyphs.empty()) return;
    double sx = x, sy = y;
    worldToScreen(sx, sy);
    if (!std::isfinite(sx) || !std::isfinite(sy)) return;
    bool flip = fonts_->flip();
    IndexGlyphs& glyphs = indexGlyphs();
    fast::GlyphRun* run = glyphRunPaint();
    if (run) run->clear();
    // Glyphs whose pen lies this far outside the clip box are not made.
    double margin = 4.0 * l.size + 4.0;
    auto wanted = [&](double px, double py) {
        return std::fabs(px) < kPenLimit && std::fabs(py) < kPenLimit && px + margin >= rbPlain_.xmin() &&
               px - margin <= rbPlain_.xmax() && py + margin >= rbPlain_.ymin() && py - margin <= rbPlain_.ymax();
    };
    auto visit = [&](const agg::glyph_cache* g, double px, double py) {
        const agg::rect_i& b = g->bounds;
        if (g->data_type != agg::glyph_data_gray8 || b.x1 >= b.x2 || b.y1 >= b.y2) return true;
        int ix = roundHalfAway(px), iy = roundHalfAway(py);
        if (!(ix + b.x2 >= rbPlain_.xmin() && ix + b.x1 <= rbPlain_.xmax() && iy + b.y2 >= rbPlain_.ymin() &&
              iy + b.y1 <= rbPlain_.ymax()))
            return true;
        fast::GlyphBitmap bitmap;
        if (run && fast::readGlyphBitmap(g->data, g->data_size, bitmap)) {
            run->add(bitmap, ix, iy, g->data, fast::glyphScanlineBytes(g->data, g->data_size));
            return true;
        }
        if (run) paintGlyphRun(*run);
        paintCoverage(glyphs.coverage(g, double(ix), double(iy)), glyphs.coverageLine());
        return true;
    };
    auto release = [&] {
        if (run) paintGlyphRun(*run);
    };
    walkLayout(glyphs, l, IndexFont{{}, l.size, false, textHints_, flip}, sx, sy, flip ? 1.0 : -1.0, wanted, visit,
               release);
    release();
}

bool AggKit::layoutPixels(const layout::Layout& l, double x, double y, int& x1, int& y1, int& x2, int& y2) {
    x1 = y1 = 1;
    x2 = y2 = 0;
    double sx = x, sy = y;
    worldToScreen(sx, sy);
    if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
    bool flip = fonts_->flip();
    bool any = false;
    auto wanted = [](double px, double py) { return std::fabs(px) < kPenLimit && std::fabs(py) < kPenLimit; };
    auto visit = [&](const agg::glyph_cache* g, double px, double py) {
        const agg::rect_i& b = g->bounds;
        if (g->data_type != agg::glyph_data_gray8 || b.x1 >= b.x2 || b.y1 >= b.y2) return true;
        int ix = roundHalfAway(px), iy = roundHalfAway(py);
        int gx1 = ix + b.x1, gy1 = iy + b.y1, gx2 = ix + b.x2 - 1, gy2 = iy + b.y2 - 1;
        if (!any) x1 = gx1, y1 = gy1, x2 = gx2, y2 = gy2;
        x1 = std::min(x1, gx1), y1 = std::min(y1, gy1), x2 = std::max(x2, gx2), y2 = std::max(y2, gy2);
        any = true;
        return true;
    };
    walkLayout(indexGlyphs(), l, IndexFont{{}, l.size, false, textHints_, flip}, sx, sy, flip ? 1.0 : -1.0, wanted,
               visit, [] {});
    return any;
}

bool AggKit::textExtents(const char* str, double* metrics, int* ink, bool& inked) {
    inked = false;
    if (fontName_.empty() || !(fontGlyphHeight_ > 0)) return false;
    layout::FontDescription desc{fontName_, fontGlyphHeight_, fontBold_ ? 700 : 400,
                          fontItalic_ ? layout::Slant::Italic : layout::Slant::Roman};
    codes_.clear();
    decodeUtf8(str, codes_);
    std::shared_ptr<const layout::Layout> l = layouter().layout(codes_.data(), codes_.size(), desc);
    metrics[0] = l->metrics.ascent;
    metrics[1] = l->metrics.descent;
    metrics[2] = l->metrics.lineGap;
    if (fontCacheKind_ != FontCacheType::Vector && layoutPixels(*l, 0.0, 0.0, ink[0], ink[1], ink[2], ink[3])) {
        double ox = 0.0, oy = 0.0;
        worldToScreen(ox, oy);
        int ix = int(std::lround(ox)), iy = int(std::lround(oy));
        ink[0] -= ix, ink[2] -= ix, ink[1] -= iy, ink[3] -= iy;
        inked = true;
    }
    return l->metrics.ascent + l->metrics.descent > 0.0;
}

// Outline glyphs from the world pen, turned about the anchor. Each glyph
// that can reach the clip box, and always the first one drawn, becomes the
// current path and is drawn with FillAndStroke.
void AggKit::vectorLayout(const layout::Layout& l, double x, double y, double ax, double ay) {
    if (l.glyphs.empty()) return;
    agg::trans_affine turn = agg::trans_affine_translation(-ax, -ay);
    turn *= agg::trans_affine_rotation(textAngle_);
    turn *= agg::trans_affine_translation(ax, ay);
    bool flip = fonts_->flip();
    IndexGlyphs& glyphs = indexGlyphs();
    double s = 1.0;
    bool first = true;
    auto visit = [&](const agg::glyph_cache* g, double px, double py) {
        if (g->data_type != agg::glyph_data_outline) return true;
        s = glyphs.scale();
        if (!first && !outlineGlyphReaches(g->bounds, px, py, s, turn)) return true;
        first = false;
        IndexGlyphs::Outline& outline = glyphs.outline(g, px, py);
        path_.remove_all();
        Turned<IndexGlyphs::Outline> turned{outline, turn};
        path_.concat_path(turned);
        unsigned runs = outsideRuns_;
        drawPath(DrawPathFlag::FillAndStroke);
        return runs == outsideRuns_;
    };
    walkLayout(glyphs, l, IndexFont{{}, l.size, true, false, flip}, x, y, flip ? 1.0 : -1.0,
               [](double px, double py) { return std::isfinite(px) && std::isfinite(py); }, visit, [] {});
}

}  // namespace vellum
