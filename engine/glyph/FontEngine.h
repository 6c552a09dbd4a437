// FontEngine: the engine's glyph source. Face names are resolved with
// fontconfig, glyphs are made by AGG's FreeType engine and kept by AGG's
// glyph cache. Nothing here knows of Tcl or of the drawing state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "agg_font_freetype.h"

#include "engine/glyph/GlyphBitmap.h"

namespace vellum {

// FontEngine - Face resolution
// ----------------------------------------------------------------------------

/// Where a face lives and what styling it has to be given.
struct FaceFile {
    std::string path;       ///< empty when nothing was found
    unsigned index = 0;     ///< the face's index in the file
    bool embolden = false;  ///< bold asked for, the file's face is lighter
    bool slant = false;     ///< italic asked for, the file's face is upright
};

/// Resolves `name`: an existing font file (optionally followed by ":N", the
/// face index) that holds that face, else a family name matched by
/// fontconfig with weight 700
/// (bold) or 400 and the italic flag. A family fontconfig does not know gives
/// its default match. The result's path is empty only when fontconfig finds
/// no font at all.
FaceFile resolveFace(const char* name, bool bold, bool italic);

/// The family a face's file gives it (its first family name) and whether
/// the face itself is bold (demibold or heavier) and italic or oblique;
/// false when the file holds no such face.
bool faceFamily(const FaceFile& face, std::string& family, bool& bold, bool& italic);

// FontEngine - Glyph maker
// ----------------------------------------------------------------------------

/// The glyph source AGG's glyph cache is built over: AGG's FreeType engine,
/// plus what it lacks. A code the face has no glyph for gives none (instead
/// of the face's placeholder glyph), a failed selection gives no glyphs at
/// all, and faces without a bold form are emboldened here. AGG's engine
/// gives outlines only: coverage is made here from them (as AGG makes it),
/// after their box is checked (fast::coverageFits). Identity: AGG's font
/// signature, extended by the emboldening and the coverage.
class GlyphMaker {
public:
    using Base = agg::font_engine_freetype_int32;
    using path_adaptor_type = Base::path_adaptor_type;
    using gray8_adaptor_type = Base::gray8_adaptor_type;
    using mono_adaptor_type = Base::mono_adaptor_type;

    explicit GlyphMaker(unsigned maxFaces) : maxFaces_(maxFaces) { restart(); }
    GlyphMaker(const GlyphMaker&) = delete;
    GlyphMaker& operator=(const GlyphMaker&) = delete;

    /// Selects a face at `height` glyph units (the em size); the kind is
    /// agg::glyph_ren_agg_gray8 or agg::glyph_ren_outline. Returns whether
    /// the face could be loaded; glyphs come only after a successful call.
    bool select(const FaceFile& face, agg::glyph_rendering kind, double height, bool hinting);
    /// Selects nothing: every lookup gives none until the next select.
    void selectNone();
    /// The face's ascent and descent (both positive) at the selected
    /// height, in glyph units: its line height divided as the face divides
    /// it. False when no face is loaded.
    bool extents(double& ascent, double& descent) const {
        if (!loaded_) return false;
        ascent = base_->ascender();
        descent = -base_->descender();
        return true;
    }
    void flip(bool on);
    bool flip() const { return flip_; }

    // The interface agg::font_cache_manager reads.
    const char* font_signature() const { return signature_.c_str(); }
    int change_stamp() const { return stamp_; }
    bool prepare_glyph(unsigned code);
    unsigned glyph_index() const { return base_->glyph_index(); }
    unsigned data_size() const {
        if (data_type() == agg::glyph_data_gray8) return unsigned(coverage_.size());
        return bold_ ? unsigned(boldData_.size()) : base_->data_size();
    }
    agg::glyph_data_type data_type() const { return madeHere() ? madeType_ : base_->data_type(); }
    const agg::rect_i& bounds() const { return madeHere() ? madeBounds_ : base_->bounds(); }
    double advance_x() const {
        return base_->advance_x() + (bold_ && base_->advance_x() != 0.0 ? boldWidth_ : 0.0);
    }
    double advance_y() const { return base_->advance_y(); }
    void write_glyph_to(agg::int8u* data) const;
    bool add_kerning(unsigned first, unsigned second, double* x, double* y) {
        return loaded_ && base_->add_kerning(first, second, x, y);
    }

private:
    void restart();
    void applySlant();
    void newIdentity();
    bool madeHere() const { return bold_ || coverageHere_; }
    void embolden();
    template <class Source> void rasterize(Source& path, bool boldBounds);

    // AGG's engine drops its oldest face by copying its face table onto
    // itself, which is undefined behaviour; so it is never let fill up.
    // When a face beyond maxFaces_ is wanted, the engine starts afresh.
    unsigned maxFaces_;
    std::unique_ptr<Base> base_;
    std::vector<std::string> faces_;  // the faces base_ holds
    bool flip_ = false;
    bool loaded_ = false;
    bool slant_ = false;
    bool bold_ = false;           ///< synthetic emboldening of the selected face
    bool coverageHere_ = false;   ///< coverage wanted (made here, from outlines)
    double boldWidth_ = 0.0;      ///< what emboldening adds to each side, times 2
    std::string signature_ = "none";
    int stamp_ = 0;
    // Codes found to have no glyph under the current identity, one bit per
    // code point (a face is asked once, not once per character: asking
    // makes FreeType load and draw the face's placeholder glyph).
    std::vector<std::uint64_t> missing_;
    bool anyMissing_ = false;
    std::vector<agg::int8u> outline_;   // the base glyph's outline, while made into another
    std::vector<agg::int8u> boldData_;  // an emboldened outline
    agg::glyph_data_type madeType_ = agg::glyph_data_invalid;  // of a glyph made here
    agg::rect_i madeBounds_{0, 0, 0, 0};
    // A coverage glyph's data: its scanlines, then its bitmap
    // (engine/glyph/GlyphBitmap.h).
    std::vector<agg::int8u> coverage_;
};

/// The glyph source of a second glyph cache, for characters beyond U+FFFF
/// (AGG's cache files glyphs under 16-bit codes). Such a character is filed
/// under a key that FontEngine gives out, the key's index in `codes`; its
/// glyph is made by the same maker, under the same identity.
class WideGlyphMaker {
public:
    using path_adaptor_type = GlyphMaker::path_adaptor_type;
    using gray8_adaptor_type = GlyphMaker::gray8_adaptor_type;
    using mono_adaptor_type = GlyphMaker::mono_adaptor_type;

    WideGlyphMaker(GlyphMaker& maker, const std::vector<std::uint32_t>& codes) : maker_(maker), codes_(codes) {}

    const char* font_signature() const { return maker_.font_signature(); }
    int change_stamp() const { return maker_.change_stamp(); }
    bool prepare_glyph(unsigned key) { return key < codes_.size() && maker_.prepare_glyph(codes_[key]); }
    unsigned glyph_index() const { return maker_.glyph_index(); }
    unsigned data_size() const { return maker_.data_size(); }
    agg::glyph_data_type data_type() const { return maker_.data_type(); }
    const agg::rect_i& bounds() const { return maker_.bounds(); }
    double advance_x() const { return maker_.advance_x(); }
    double advance_y() const { return maker_.advance_y(); }
    void write_glyph_to(agg::int8u* data) const { maker_.write_glyph_to(data); }
    bool add_kerning(unsigned first, unsigned second, double* x, double* y) {
        return maker_.add_kerning(first, second, x, y);
    }

private:
    GlyphMaker& maker_;
    const std::vector<std::uint32_t>& codes_;
};

// FontEngine - The engine
// ----------------------------------------------------------------------------

/// What the drawing engine asks for a font: face name, height in glyph
/// units, weight, italic flag, glyph form and hinting.
struct FontRequest {
    const char* name;
    double height;
    bool bold;
    bool italic;
    bool outline;  ///< outlines (world units) rather than coverage (pixels)
    bool hinting;
};

/// One drawing object's fonts: at most 32 faces and 32 glyph sets; the
/// 33rd of either starts its table afresh. The FreeType library handle (the
/// font device) is taken at construction (and again with a fresh face
/// table) and given back at destruction; when it cannot be taken, no font
/// is ever selected.
class FontEngine {
public:
    using Cache = agg::font_cache_manager<GlyphMaker>;
    using WideCache = agg::font_cache_manager<WideGlyphMaker>;
    using Coverage = Cache::gray8_adaptor_type;
    using CoverageLine = Cache::gray8_scanline_type;
    using Outline = Cache::path_adaptor_type;

    static constexpr unsigned kMaxFonts = 32;
    /// Coverage glyphs are made up to this height in pixels; a larger
    /// request selects no font.
    static constexpr double kMaxCoverageHeight = 1024.0;
    /// Outlines are made at this em size and scaled to the requested height,
    /// which keeps small heights precise and large ones inside the integer
    /// outline format.
    static constexpr double kOutlineEm = 1024.0;
    /// Characters beyond U+FFFF given keys before the wide cache starts afresh.
    static constexpr unsigned kMaxWideCodes = 65536;

    FontEngine() { admit(); }
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    /// Selects a font; a request that cannot be served (no face found, a
    /// height that is not a positive finite size within range) leaves no
    /// font selected. Faces are resolved here, never per glyph.
    void select(const FontRequest& r);
    void flip(bool on) {
        maker_.flip(on);
        admit();
    }
    bool flip() const { return maker_.flip(); }

    /// The glyph for a character code, or null (no font, no such glyph).
    /// The record stays valid until its font's glyph set is dropped.
    const agg::glyph_cache* glyph(std::uint32_t code);
    /// Adds the kerning of the last two glyphs found to (x, y), in glyph
    /// units; nothing when the pair has none.
    void addKerning(double& x, double& y);
    /// Glyph units per unit of the requested height's units: 1 for coverage,
    /// height / kOutlineEm for outlines.
    double scale() const { return scale_; }

    /// Positions `g`'s coverage at the pixel nearest to (x, y).
    Coverage& coverage(const agg::glyph_cache* g, double x, double y);
    /// The coverage glyph `g` as a bitmap; false when it has none.
    static bool bitmap(const agg::glyph_cache* g, fast::GlyphBitmap& out) {
        return fast::readGlyphBitmap(g->data, g->data_size, out);
    }
    /// The bytes of `g`'s serialized coverage scanlines, from g->data on.
    static unsigned scanlineBytes(const agg::glyph_cache* g) {
        return fast::glyphScanlineBytes(g->data, g->data_size);
    }
    /// The height (y2 - y1 of its bounds) of the selected font's capital H,
    /// in glyph units (0 for an H without ink); false when the font has none.
    /// Looked up once per font.
    bool capitalHeight(int& h);
    /// The selected font's ascent and descent in glyph units (GlyphMaker::extents).
    bool extents(double& ascent, double& descent) const { return maker_.extents(ascent, descent); }
    CoverageLine& coverageLine() { return cache_->gray8_scanline(); }
    /// Positions `g`'s outline at (x, y), scaled by scale().
    Outline& outline(const agg::glyph_cache* g, double x, double y);

private:
    /// Face resolutions already made, newest last (a few are kept).
    struct Resolved {
        std::string name;
        bool bold, italic;
        FaceFile face;
    };
    const FaceFile& resolve(const char* name, bool bold, bool italic);
    void select(const FontRequest& r, double& scale);
    /// Makes room for the maker's current identity. AGG's glyph cache drops
    /// its oldest set by copying its table onto itself (undefined behaviour),
    /// so it is never let fill up: when a set beyond kMaxFonts is wanted,
    /// the cache starts afresh.
    void admit();
    const agg::glyph_cache* wideGlyph(std::uint32_t code);

    /// Kerning pairs already asked of the glyph maker, by glyph indexes:
    /// open addressing over a power-of-two table kept at most half full, up
    /// to kMaxSlots slots, emptied when that fills.
    class KerningTable {
    public:
        /// The kerning of (first, second) when known.
        const double* find(unsigned first, unsigned second) const;
        void insert(unsigned first, unsigned second, double x, double y);

    private:
        static constexpr std::size_t kMaxSlots = 1 << 15;  // 768 KiB
        struct Entry {
            std::uint64_t key = 0;  // 0: empty (glyph index 0 is never found)
            double x = 0.0, y = 0.0;
        };
        std::vector<Entry> entries_;
        std::size_t count_ = 0;
    };
    /// What is kept per glyph set beside the glyphs. Pairs of ASCII codes
    /// have their kerning in a dense table of small numbers: 0 for a pair
    /// not asked yet, else 1 + its value's place among the distinct values.
    struct FontFacts {
        std::vector<std::uint8_t> asciiKerning;  // 128 x 128, made at the first pair
        std::vector<std::pair<double, double>> kerningValues;  // at most 255
        KerningTable kerning;                    // every other pair
        enum class Capital { Unknown, Absent, Found } capital = Capital::Unknown;  // the H
        int capitalHeight = 0;
    };

    GlyphMaker maker_{kMaxFonts};
    std::unique_ptr<Cache> cache_ = std::make_unique<Cache>(maker_, kMaxFonts);
    std::vector<std::string> identities_;  // the glyph sets cache_ (and wide_) hold
    std::vector<FontFacts> facts_;         // ... and what is known of each
    std::size_t current_ = 0;              // the maker's identity in identities_
    // Characters beyond U+FFFF: key -> code, code -> key, and their cache.
    std::vector<std::uint32_t> wideCodes_;
    std::unordered_map<std::uint32_t, unsigned> wideKeys_;
    WideGlyphMaker wideMaker_{maker_, wideCodes_};
    std::unique_ptr<WideCache> wide_ = std::make_unique<WideCache>(wideMaker_, kMaxFonts);
    // The glyph indexes of the last two glyphs found (held_ of them), for
    // kerning across both caches.
    unsigned prevIndex_ = 0, lastIndex_ = 0;
    std::uint32_t prevCode_ = 0, lastCode_ = 0;  // ... and their codes
    int held_ = 0;
    double scale_ = 1.0;
    std::vector<Resolved> resolved_;
};

}  // namespace vellum
