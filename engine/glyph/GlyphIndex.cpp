// GlyphIndex - glyphs by glyph index straight from FreeType, and their cache.
#include "engine/glyph/GlyphIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include "agg_conv_curve.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_scanline.h"
#include "agg_scanline_u.h"

#include "engine/glyph/GlyphBitmap.h"

namespace vellum {

// GlyphIndex - The glyph maker
// ----------------------------------------------------------------------------

namespace {

/// The slant given to upright faces asked for italic (x per unit of height),
/// as for the character glyphs.
constexpr double kSlant = 0.2126;

using IntegerPath = agg::path_storage_integer<agg::int32, 6>;

/// FreeType's outline, in 26.6 units, into an AGG integer path; y negated
/// when `flip`.
struct Decomposer {
    IntegerPath& path;
    int sign;
    // All four callbacks return 0, because FT_Outline_Decompose stops at any other value.
    // Coordinates go in unscaled: FreeType's 26.6 units and the path's 6 fractional bits agree, so
    // 64 is one pixel in both.
    static int moveTo(const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        d->path.move_to(agg::int32(to->x), d->sign * agg::int32(to->y));
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        d->path.line_to(agg::int32(to->x), d->sign * agg::int32(to->y));
        return 0;
    }
    static int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        d->path.curve3(agg::int32(c->x), d->sign * agg::int32(c->y), agg::int32(to->x), d->sign * agg::int32(to->y));
        return 0;
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposer*>(user);
        d->path.curve4(agg::int32(c1->x), d->sign * agg::int32(c1->y), agg::int32(c2->x), d->sign * agg::int32(c2->y),
                       agg::int32(to->x), d->sign * agg::int32(to->y));
        return 0;
    }
};

/// Outline coordinates beyond this (26.6 units) are refused: AGG's integer
/// path and rasterizer keep them in 32 bits with room to spare.
constexpr long kMaxCoordinate = 1L << 24;

}  // namespace

IndexGlyphMaker::~IndexGlyphMaker() {
    // Faces go before the library, since FT_Done_FreeType destroys those still open and a later
    // FT_Done_Face would touch freed memory.
    for (OpenFace& f : faces_) FT_Done_Face(f.face);
    if (library_) FT_Done_FreeType(library_);
}

// The result points into faces_, so it holds only until the next call that opens a face. A failed
// library start is remembered and not retried; a face that fails to load is tried again each time.
IndexGlyphMaker::OpenFace* IndexGlyphMaker::open(const FaceFile& f) {
    for (OpenFace& o : faces_)
        if (o.index == f.index && o.path == f.path) return &o;
    if (!library_) {
        if (libraryFailed_) return nullptr;
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            libraryFailed_ = true;
            return nullptr;
        }
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library_, f.path.c_str(), FT_Long(f.index), &face) != 0) return nullptr;
    // The face opened longest ago goes, however recently it was used, as a hit above does not
    // reorder the table. face_ may be that very face, which is why select clears it before calling
    // here.
    if (faces_.size() >= kMaxFaces) {
        FT_Done_Face(faces_.front().face);
        faces_.erase(faces_.begin());
    }
    faces_.push_back({f.path, f.index, face, 0.0});
    return &faces_.back();
}

bool IndexGlyphMaker::select(const IndexFont& f, const std::string* signature) {
    font_ = f;
    face_ = nullptr;
    scale_ = 1.0;
    // A coverage size below 1/64 pixel is less than one 26.6 unit. Outlines take any positive
    // finite size, as they are made at kOutlineEm.
    bool usable = std::isfinite(f.size) && f.size > 0.0 &&
                  (f.outline || (f.size >= 1.0 / 64.0 && f.size <= FontEngine::kMaxCoverageHeight));
    OpenFace* open = usable && !f.face.path.empty() ? this->open(f.face) : nullptr;
    double em = f.outline ? FontEngine::kOutlineEm : f.size;
    // Setting a size runs the face's hinting program: only when it changes.
    if (open && open->em != em) {
        // Cleared first, so that after a failure the face counts as unsized and the next select
        // tries again. At 72 dpi a point is a pixel: an em of 12.5 is passed as 800.
        open->em = 0.0;
        if (FT_Set_Char_Size(open->face, 0, FT_F26Dot6(std::lround(em * 64.0)), 72, 72) == 0) open->em = em;
    }
    if (open && open->em == em) face_ = open->face;
    // Reusing the signature leads AGG's cache back to the glyph set it already holds. A font that
    // failed earlier has "none" and gets a real signature below once it loads.
    if (face_ && signature && *signature != "none") {
        if (f.outline) scale_ = f.size / FontEngine::kOutlineEm;
        signature_ = *signature;
    } else if (face_) {
        if (f.outline) scale_ = f.size / FontEngine::kOutlineEm;
        char sizes[96];
        // 17 digits tell any two doubles apart. Outline fonts write the fixed em instead of their
        // size, so sizes 12 and 24 of one face share a signature and its glyphs, and differ only
        // in scale_.
        std::snprintf(sizes, sizeof sizes, ":%u,%.17g,%c%c%c%c%c", f.face.index, em, f.outline ? 'o' : 'c',
                      f.hinting ? 'h' : '-', f.flip ? 'f' : '-', f.face.embolden ? 'b' : '-', f.face.slant ? 'i' : '-');
        signature_ = f.face.path + sizes;
    } else {
        signature_ = "none";
    }
    // Raised on failure too, so that the cache notices the change and leaves the previous font's
    // glyph set.
    ++stamp_;
    return face_ != nullptr;
}

// Every refusal comes before the first member is written, so a failed call leaves the previous
// glyph's data and metrics whole. Indexes stop at 0xFFFF because AGG's cache files glyphs under
// 16-bit codes.
bool IndexGlyphMaker::prepare_glyph(unsigned index) {
    if (!face_ || index > 0xFFFF || FT_Long(index) >= face_->num_glyphs) return false;
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (font_.hinting ? FT_LOAD_DEFAULT : FT_LOAD_NO_HINTING);
    // Hinting would fit the outline to the pixel grid of the 1024 em, which means nothing once it
    // is scaled to the requested size.
    if (font_.outline) flags |= FT_LOAD_NO_HINTING;
    if (FT_Load_Glyph(face_, index, flags) != 0) return false;
    FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Outline& outline = slot->outline;
    if (font_.face.embolden) {
        // The product is the em in 26.6 units. For a 48 pixel em that is 3072, giving a strength
        // of 128, or two pixels.
        FT_Pos strength = FT_MulFix(face_->units_per_EM, face_->size->metrics.y_scale) / 24;
        FT_Outline_EmboldenXY(&outline, strength, strength);
    }
    if (font_.face.slant) {
        // In 16.16 this is x + 0.2126 y: a point 10 pixels above the baseline moves 2.126 pixels
        // right, and the baseline stays put.
        FT_Matrix m{0x10000, FT_Fixed(std::lround(kSlant * 65536.0)), 0, 0x10000};
        FT_Outline_Transform(&outline, &m);
    }
    FT_BBox box;
    // Taken after emboldening and slanting, so the checks see the final shape. The control box
    // includes off-curve points, so it bounds every coordinate the path will receive.
    FT_Outline_Get_CBox(&outline, &box);
    if (outline.n_points > 0 && (std::labs(box.xMin) > kMaxCoordinate || std::labs(box.xMax) > kMaxCoordinate ||
                                 std::labs(box.yMin) > kMaxCoordinate || std::labs(box.yMax) > kMaxCoordinate))
        return false;
    // Checked before rasterizing, since the scanline storage is what would grow. A box of 8192 by
    // 1024 pixels has exactly the largest area allowed.
    if (!font_.outline && outline.n_points > 0 &&
        !fast::coverageFits(box.xMin / 64.0, box.yMin / 64.0, box.xMax / 64.0, box.yMax / 64.0))
        return false;
    IntegerPath path;
    Decomposer d{path, font_.flip ? -1 : 1};
    FT_Outline_Funcs funcs{&Decomposer::moveTo, &Decomposer::lineTo, &Decomposer::conicTo, &Decomposer::cubicTo, 0, 0};
    // A glyph without points, such as a space, skips this and still succeeds with an empty path
    // and its advance.
    if (outline.n_points > 0 && FT_Outline_Decompose(&outline, &funcs, &d) != 0) return false;
    index_ = index;
    // The total that IndexGlyphs holds against kMaxBytes: the cache's record here, the glyph's
    // data further down.
    made_ += sizeof(agg::glyph_cache);
    advanceX_ = double(slot->advance.x) / 64.0;
    advanceY_ = 0.0;
    data_.clear();
    if (font_.outline) {
        data_.resize(path.byte_size());
        if (!data_.empty()) path.serialize(data_.data());
        made_ += data_.size();
        type_ = agg::glyph_data_outline;
        if (outline.n_points > 0) {
            int y1 = int(std::floor(box.yMin / 64.0)), y2 = int(std::ceil(box.yMax / 64.0));
            // Mirroring swaps the edges: a box from -2.5 to 10.2 rounds to -3 and 11, then becomes
            // -11 and 3, so y1 stays the smaller.
            if (font_.flip) std::swap(y1, y2), y1 = -y1, y2 = -y2;
            bounds_ = agg::rect_i(int(std::floor(box.xMin / 64.0)), y1, int(std::ceil(box.xMax / 64.0)), y2);
        } else {
            bounds_ = agg::rect_i(0, 0, 0, 0);
        }
        return true;
    }
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    agg::scanline_storage_aa8 store;
    // The rasterizer takes straight segments only, so the curves are flattened on the way in.
    agg::conv_curve<IntegerPath> curves(path);
    ras.add_path(curves);
    store.prepare();
    agg::render_scanlines(ras, sl, store);
    data_.resize(store.byte_size());
    store.serialize(data_.data());
    // The store's maxima are inclusive, hence the + 1: ink in columns 2 to 9 gives 2 and 10.
    // Without any span the minimum stays above the maximum.
    if (store.min_x() <= store.max_x())
        bounds_ = agg::rect_i(store.min_x(), store.min_y(), store.max_x() + 1, store.max_y() + 1);
    else
        bounds_ = agg::rect_i(0, 0, 0, 0);
    fast::appendGlyphBitmap(data_);
    made_ += data_.size();
    type_ = agg::glyph_data_gray8;
    return true;
}

void IndexGlyphMaker::write_glyph_to(agg::int8u* data) const {
    if (!data_.empty()) std::memcpy(data, data_.data(), data_.size());
}

// GlyphIndex - The cache
// ----------------------------------------------------------------------------

namespace {

/// The signature a font would have, to find it among the cached ones
/// without selecting it.
bool sameFont(const IndexFont& a, const IndexFont& b) {
    // Sizes are compared exactly, in step with the signature's 17 digits.
    return a.face.path == b.face.path && a.face.index == b.face.index && a.face.embolden == b.face.embolden &&
           a.face.slant == b.face.slant && a.size == b.size && a.outline == b.outline && a.hinting == b.hinting &&
           a.flip == b.flip;
}

}  // namespace

// Frees every glyph record handed out so far. Clearing selected_ makes the next select go through
// the maker and record its identity again.
void IndexGlyphs::restart() {
    cache_ = std::make_unique<Cache>(maker_, kMaxFonts);
    identities_.clear();
    fonts_.clear();
    selected_ = false;
    maker_.resetMadeBytes();
}

// Tells beforehand whether select(f) would free the records, testing in the same order. It may say
// true needlessly: an outline font at a new size counts as new here, though its identity may be
// held.
bool IndexGlyphs::selectDrops(const IndexFont& f) const {
    if (maker_.madeBytes() >= kMaxBytes) return true;
    if (selected_ && sameFont(current_, f)) return false;
    for (const IndexFont& k : fonts_)
        if (sameFont(k, f)) return false;
    return identities_.size() >= kMaxFonts;
}

bool IndexGlyphs::select(const IndexFont& f) {
    if (maker_.madeBytes() >= kMaxBytes) restart();
    if (selected_ && sameFont(current_, f)) return usable_;
    // A font cached before keeps the signature it had.
    std::size_t known = 0;
    while (known < fonts_.size() && !sameFont(fonts_[known], f)) ++known;
    bool ok = maker_.select(f, known < fonts_.size() ? &identities_[known] : nullptr);
    // AGG's glyph cache drops its oldest font by copying its table onto
    // itself (undefined behaviour): it is never let fill up.
    const char* id = maker_.font_signature();
    // A request not seen before can still have a known identity, as with a second outline size or
    // a further failed font ("none"); it then takes no new place.
    if (!(known < fonts_.size() && identities_[known] == id) &&
        std::find(identities_.begin(), identities_.end(), id) == identities_.end()) {
        if (identities_.size() >= kMaxFonts) {
            restart();
            // The new cache synchronizes with the maker at its first glyph.
        }
        // The two lists grow together, so one index serves both.
        identities_.push_back(id);
        fonts_.push_back(f);
    }
    current_ = f;
    selected_ = true;
    usable_ = ok;
    return ok;
}

// The byte limit is not checked here, so records already held survive a run of lookups; select and
// restartIfFull apply it.
const agg::glyph_cache* IndexGlyphs::glyph(unsigned index) {
    return cache_->glyph(index);
}

void IndexGlyphs::restartIfFull() {
    if (maker_.madeBytes() >= kMaxBytes) restart();
}

IndexGlyphs::Coverage& IndexGlyphs::coverage(const agg::glyph_cache* g, double x, double y) {
    // Only the scanlines' bytes are passed, as the adaptor would read the bitmap behind them as
    // more scanlines. The cache has one such adaptor, so the next call repositions it.
    cache_->gray8_adaptor().init(g->data, fast::glyphScanlineBytes(g->data, g->data_size), x, y);
    return cache_->gray8_adaptor();
}

IndexGlyphs::Outline& IndexGlyphs::outline(const agg::glyph_cache* g, double x, double y) {
    // The scale is that of the selected font, so g must belong to it. At size 12 it is 12 / 1024,
    // which puts an outline x of 512 six units right of x.
    cache_->init_embedded_adaptors(g, x, y, maker_.scale());
    return cache_->path_adaptor();
}

}  // namespace vellum
