// GlyphIndex: glyphs by glyph index, for text that has been shaped. A
// shaper names glyphs by their index in a face, not by character code; these
// are made straight from FreeType (outlines decomposed, coverage made by
// AGG's rasterizer, as the character glyphs are) and kept by AGG's glyph
// cache, keyed by the font (face, size, form, hinting, flip, synthetic
// style) and the glyph index. Nothing here knows of Tcl or of the drawing
// state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "agg_font_cache_manager.h"
#include "agg_path_storage_integer.h"
#include "agg_scanline_bin.h"
#include "agg_scanline_storage_aa.h"
#include "agg_scanline_storage_bin.h"

#include "engine/glyph/FontEngine.h"

namespace vellum {

// GlyphIndex - The glyph maker
// ----------------------------------------------------------------------------

/// A font of glyphs by index: the face, its em size in pixels (coverage) or
/// in any unit (outlines, made at FontEngine::kOutlineEm and scaled), the
/// glyph form, hinting and flip.
struct IndexFont {
    FaceFile face;
    double size = 0.0;
    bool outline = false;
    bool hinting = false;
    bool flip = false;
};

/// The glyph source of an AGG glyph cache whose codes are glyph indices.
/// Faces are opened on a FreeType library of its own (a few kept open); a
/// glyph index the face does not have, or a font that cannot be loaded,
/// gives no glyph. Identity: the face file and index, the size, form,
/// hinting, flip and synthetic style.
class IndexGlyphMaker {
public:
    using path_adaptor_type = agg::serialized_integer_path_adaptor<agg::int32, 6>;
    using gray8_adaptor_type = agg::serialized_scanlines_adaptor_aa<agg::int8u>;
    using mono_adaptor_type = agg::serialized_scanlines_adaptor_bin;

    /// At most this many faces are kept open; the next one closes the oldest.
    static constexpr std::size_t kMaxFaces = 8;

    IndexGlyphMaker() = default;
    ~IndexGlyphMaker();
    IndexGlyphMaker(const IndexGlyphMaker&) = delete;
    IndexGlyphMaker& operator=(const IndexGlyphMaker&) = delete;

    /// Selects a font; false (and no glyphs until the next select) when it
    /// cannot be had: no face, a size that is not positive, finite and (for
    /// coverage) at most FontEngine::kMaxCoverageHeight. `signature`, when
    /// given, is the one this font had when it was selected before (saves
    /// writing it afresh).
    bool select(const IndexFont& f, const std::string* signature = nullptr);
    /// Glyph units per unit of the font's size: 1 for coverage, size /
    /// kOutlineEm for outlines.
    double scale() const { return scale_; }

    // The interface agg::font_cache_manager reads.
    const char* font_signature() const { return signature_.c_str(); }
    int change_stamp() const { return stamp_; }
    bool prepare_glyph(unsigned index);
    unsigned glyph_index() const { return index_; }
    unsigned data_size() const { return unsigned(data_.size()); }
    agg::glyph_data_type data_type() const { return type_; }
    const agg::rect_i& bounds() const { return bounds_; }
    double advance_x() const { return advanceX_; }
    double advance_y() const { return advanceY_; }
    void write_glyph_to(agg::int8u* data) const;
    bool add_kerning(unsigned, unsigned, double*, double*) { return false; }

    /// Bytes of glyph records made since the last reset.
    std::size_t madeBytes() const { return made_; }
    void resetMadeBytes() { made_ = 0; }

private:
    struct OpenFace {
        std::string path;
        unsigned index;
        FT_Face face;
        double em;  ///< the size last set, 0 for none
    };
    OpenFace* open(const FaceFile& f);

    FT_Library library_ = nullptr;
    bool libraryFailed_ = false;
    std::vector<OpenFace> faces_;  // oldest first
    FT_Face face_ = nullptr;       // the selected face, null for none
    IndexFont font_;
    double scale_ = 1.0;
    std::string signature_ = "none";
    int stamp_ = 0;
    // The glyph last prepared.
    unsigned index_ = 0;
    std::vector<agg::int8u> data_;
    agg::glyph_data_type type_ = agg::glyph_data_invalid;
    agg::rect_i bounds_{0, 0, 0, 0};
    double advanceX_ = 0.0, advanceY_ = 0.0;
    std::size_t made_ = 0;
};

// GlyphIndex - The cache
// ----------------------------------------------------------------------------

/// Glyphs by index for one drawing object: at most kMaxFonts fonts and
/// kMaxBytes of glyph data; beyond either the cache starts afresh when the
/// caller says it holds no glyph (restartIfFull), or at the next font.
class IndexGlyphs {
public:
    using Cache = agg::font_cache_manager<IndexGlyphMaker>;
    using Coverage = Cache::gray8_adaptor_type;
    using CoverageLine = Cache::gray8_scanline_type;
    using Outline = Cache::path_adaptor_type;

    static constexpr unsigned kMaxFonts = 32;
    static constexpr std::size_t kMaxBytes = std::size_t(64) << 20;

    IndexGlyphs() = default;
    IndexGlyphs(const IndexGlyphs&) = delete;
    IndexGlyphs& operator=(const IndexGlyphs&) = delete;

    /// Selects a font (see IndexGlyphMaker::select). Glyph records found
    /// before may be dropped by this call.
    bool select(const IndexFont& f);
    /// Whether selecting `f` now could drop glyph records found before.
    bool selectDrops(const IndexFont& f) const;
    /// The glyph of index `index` in the selected font, or null. The record
    /// stays valid until the next select or restartIfFull.
    const agg::glyph_cache* glyph(unsigned index);
    /// Starts the cache afresh when it holds kMaxBytes or more; records
    /// found before are then dropped.
    void restartIfFull();
    /// Whether the cache holds kMaxBytes or more.
    bool full() const { return maker_.madeBytes() >= kMaxBytes; }
    double scale() const { return maker_.scale(); }

    Coverage& coverage(const agg::glyph_cache* g, double x, double y);
    CoverageLine& coverageLine() { return cache_->gray8_scanline(); }
    /// Positions `g`'s outline at (x, y), scaled by scale().
    Outline& outline(const agg::glyph_cache* g, double x, double y);

private:
    void restart();

    IndexGlyphMaker maker_;
    std::unique_ptr<Cache> cache_ = std::make_unique<Cache>(maker_, kMaxFonts);
    std::vector<std::string> identities_;  // the fonts cache_ holds
    std::vector<IndexFont> fonts_;         // ... as they were asked for
    // The font selected last, and whether it could be had.
    IndexFont current_;
    bool selected_ = false, usable_ = false;
};

}  // namespace vellum
