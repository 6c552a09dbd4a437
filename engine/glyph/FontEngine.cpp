// FontEngine - face resolution with fontconfig, glyphs from AGG's FreeType
// engine, synthetic bold and slant, and the glyph cache over them.
#include "engine/glyph/FontEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include "agg_conv_contour.h"
#include "agg_conv_curve.h"
#include "agg_path_storage.h"
#include "agg_path_storage_integer.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_scanline.h"
#include "agg_scanline_storage_aa.h"
#include "agg_scanline_u.h"

namespace vellum {

// FontEngine - Face resolution
// ----------------------------------------------------------------------------

namespace {

/// Face indexes beyond this are refused (no font file holds so many).
constexpr unsigned kMaxFaceIndex = 255;
/// The slant given to upright faces asked for italic (x per unit of height).
constexpr double kSlant = 0.2126;

bool isRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && path.size() < 4096 && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// `name` as a font file: the whole name, or the name up to a final ":N".
bool asFontFile(const char* name, FaceFile& face) {
    std::string s(name);
    if (isRegularFile(s)) {
        face.path = s;
        return true;
    }
    std::size_t colon = s.rfind(':');
    if (colon == std::string::npos || colon + 1 == s.size() || s.size() - colon > 4) return false;
    unsigned index = 0;
    for (std::size_t i = colon + 1; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        index = index * 10 + unsigned(s[i] - '0');
    }
    if (index > kMaxFaceIndex || !isRegularFile(s.substr(0, colon))) return false;
    face.path = s.substr(0, colon);
    face.index = index;
    return true;
}

/// The weight and slant fontconfig reads from a pattern (regular, roman
/// when it says nothing).
void styleOf(FcPattern* p, int& weight, int& slant) {
    weight = FC_WEIGHT_REGULAR;
    slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
}

void styleNeeds(FaceFile& face, int weight, int slant, bool bold, bool italic) {
    face.embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
    face.slant = italic && slant == FC_SLANT_ROMAN;
}

/// What a family match needs. Fontconfig's own rules for synthetic styles
/// rewrite a match's weight and slant to the ones asked for, and say with
/// the embolden flag and a slanting matrix that the face itself lacks them:
/// either sign, or the face's own style, asks for the synthetic form.
void matchNeeds(FaceFile& face, FcPattern* match, bool bold, bool italic) {
    int weight, slant;
    styleOf(match, weight, slant);
    styleNeeds(face, weight, slant, bold, italic);
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden) face.embolden = bold;
    FcMatrix* matrix = nullptr;
    if (FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix && matrix->xy != 0.0)
        face.slant = italic;
}

}  // namespace

FaceFile resolveFace(const char* name, bool bold, bool italic) {
    FaceFile face;
    if (!name) name = "";
    if (asFontFile(name, face)) {
        int count = 0, weight, slant;
        FcPattern* p = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(face.path.c_str()), int(face.index),
                                       nullptr, &count);
        if (p) {
            styleOf(p, weight, slant);
            FcPatternDestroy(p);
            styleNeeds(face, weight, slant, bold, italic);
            return face;
        }
        // A file without that face is no font: the name is a face name.
        face = FaceFile{};
    }
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return face;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(bold ? 700 : 400));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return face;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (index >= 0 && unsigned(index & 0xFFFF) <= kMaxFaceIndex) {
            face.path = reinterpret_cast<const char*>(file);
            face.index = unsigned(index);
            matchNeeds(face, match, bold, italic);
        }
    }
    FcPatternDestroy(match);
    return face;
}

bool faceFamily(const FaceFile& face, std::string& family, bool& bold, bool& italic) {
    if (face.path.empty()) return false;
    int count = 0;
    FcPattern* p =
        FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(face.path.c_str()), int(face.index), nullptr, &count);
    if (!p) return false;
    FcChar8* name = nullptr;
    family = FcPatternGetString(p, FC_FAMILY, 0, &name) == FcResultMatch && name ? reinterpret_cast<const char*>(name)
                                                                                 : "";
    int weight, slant;
    styleOf(p, weight, slant);
    FcPatternDestroy(p);
    bold = weight >= FC_WEIGHT_DEMIBOLD;
    italic = slant != FC_SLANT_ROMAN;
    return true;
}

// FontEngine - Glyph maker
// ----------------------------------------------------------------------------

namespace {

/// The name AGG's engine keeps a face under. It tells faces apart by name
/// alone, so each face index of a file gets a path of its own that opens
/// the same file ("dir/./././name" for index 3).
std::string faceKey(const FaceFile& face) {
    if (face.index == 0) return face.path;
    std::size_t slash = face.path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : face.path.substr(0, slash);
    std::string file = slash == std::string::npos ? face.path : face.path.substr(slash + 1);
    std::string key = dir + "/";
    for (unsigned i = 0; i < (face.index & 0xFFFF); ++i) key += "./";
    return key + file;
}

int toInt26p6(double v) { return int(std::lround(v * 64.0)); }

/// The curve approximation AGG's engine makes its coverage glyphs with.
constexpr double kCoverageApproximation = 4.0;

/// The code points, U+0000 to U+10FFFF.
constexpr unsigned kCodePoints = 0x110000;

}  // namespace

void GlyphMaker::restart() {
    base_ = std::make_unique<Base>(maxFaces_ + 1);
    base_->resolution(72);
    base_->flip_y(flip_);
    faces_.clear();
}

bool GlyphMaker::select(const FaceFile& face, agg::glyph_rendering kind, double height, bool hinting) {
    bold_ = face.embolden;
    coverageHere_ = kind == agg::glyph_ren_agg_gray8;
    boldWidth_ = height / 24.0;
    slant_ = face.slant;
    std::string key = faceKey(face);
    if (std::find(faces_.begin(), faces_.end(), key) == faces_.end()) {
        if (faces_.size() >= maxFaces_) restart();
        faces_.push_back(key);
    }
    base_->hinting(hinting);
    // AGG's engine gives outlines; emboldening and coverage are made here.
    loaded_ = base_->load_font(key.c_str(), face.index, agg::glyph_ren_outline) && base_->height(height);
    applySlant();
    newIdentity();
    return loaded_;
}

void GlyphMaker::selectNone() {
    loaded_ = bold_ = coverageHere_ = slant_ = false;
    newIdentity();
}

void GlyphMaker::flip(bool on) {
    flip_ = on;
    base_->flip_y(on);
    applySlant();
    newIdentity();
}

// The slant leans the tops of letters forward, whichever way y points.
void GlyphMaker::applySlant() {
    double k = slant_ ? (flip_ ? -kSlant : kSlant) : 0.0;
    base_->transform(agg::trans_affine(1.0, 0.0, k, 1.0, 0.0, 0.0));
}

void GlyphMaker::newIdentity() {
    if (anyMissing_) std::fill(missing_.begin(), missing_.end(), 0);
    anyMissing_ = false;
    if (!loaded_) signature_ = "none";
    else signature_ = std::string(base_->font_signature()) + (bold_ ? ",bold" : "") + (coverageHere_ ? ",gray8" : "");
    ++stamp_;
}

bool GlyphMaker::prepare_glyph(unsigned code) {
    if (!loaded_) return false;
    bool known = code < kCodePoints;
    if (known && anyMissing_ && (missing_[code >> 6] >> (code & 63) & 1u)) return false;
    bool made = base_->prepare_glyph(code) && base_->glyph_index() != 0;
    // Coverage takes memory in proportion to the glyph's box: the outline's
    // box (widened by emboldening) is checked before it is made.
    if (made && coverageHere_) {
        const agg::rect_i& b = base_->bounds();
        double grow = bold_ ? boldWidth_ + 1.0 : 1.0;
        made = fast::coverageFits(b.x1 - grow, b.y1 - grow, b.x2 + grow, b.y2 + grow);
    }
    if (!made) {
        if (known) {
            if (missing_.empty()) missing_.assign(kCodePoints / 64, 0);
            missing_[code >> 6] |= std::uint64_t(1) << (code & 63);
            anyMissing_ = true;
        }
        return false;
    }
    if (bold_) {
        embolden();
    } else if (coverageHere_) {
        outline_.assign(base_->data_size(), 0);
        base_->write_glyph_to(outline_.data());
        path_adaptor_type src;
        src.init(outline_.data(), unsigned(outline_.size()), 0.0, 0.0, 1.0);
        agg::conv_curve<path_adaptor_type> curves(src);
        curves.approximation_scale(kCoverageApproximation);
        rasterize(curves, false);
    }
    if (data_type() == agg::glyph_data_gray8) fast::appendGlyphBitmap(coverage_);
    return true;
}

// Coverage as AGG's engine makes it: the outline swept by AGG's rasterizer
// into AGG's serialized scanlines, the bounds ending past the last column
// and row. An empty glyph's bounds are AGG's inverted ones, or all 0 for a
// bold glyph.
template <class Source>
void GlyphMaker::rasterize(Source& path, bool boldBounds) {
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    agg::scanline_storage_aa8 store;
    ras.add_path(path);
    store.prepare();
    agg::render_scanlines(ras, sl, store);
    coverage_.resize(store.byte_size());
    store.serialize(coverage_.data());
    if (store.min_x() <= store.max_x() || !boldBounds)
        madeBounds_ = agg::rect_i(store.min_x(), store.min_y(), store.max_x() + 1, store.max_y() + 1);
    else
        madeBounds_ = agg::rect_i(0, 0, 0, 0);
    madeType_ = agg::glyph_data_gray8;
}

void GlyphMaker::write_glyph_to(agg::int8u* data) const {
    if (data_type() == agg::glyph_data_gray8) {
        std::memcpy(data, coverage_.data(), coverage_.size());
    } else if (bold_) {
        if (!boldData_.empty()) std::memcpy(data, boldData_.data(), boldData_.size());
    } else {
        base_->write_glyph_to(data);
    }
}

// Widens the base glyph's outline by boldWidth_ / 2 on every side of its
// strokes, as coverage or as an outline of straight segments. Each contour
// is offset on its own: outer contours (those turning as the largest one)
// outwards, holes inwards.
void GlyphMaker::embolden() {
    outline_.assign(base_->data_size(), 0);
    base_->write_glyph_to(outline_.data());
    path_adaptor_type src;
    src.init(outline_.data(), unsigned(outline_.size()), 0.0, 0.0, 1.0);
    agg::conv_curve<path_adaptor_type> curves(src);
    // Pixel-sized outlines are flattened finer than em-sized ones.
    curves.approximation_scale(coverageHere_ ? kCoverageApproximation : 1.0);
    std::vector<agg::path_storage> contours;
    double x, y;
    curves.rewind(0);
    for (unsigned cmd; !agg::is_stop(cmd = curves.vertex(&x, &y));) {
        if (agg::is_move_to(cmd)) contours.emplace_back();
        if (agg::is_vertex(cmd) && !contours.empty()) {
            if (contours.back().total_vertices() == 0) contours.back().move_to(x, y);
            else contours.back().line_to(x, y);
        }
    }
    std::vector<double> areas;
    double largest = 0.0;
    for (agg::path_storage& c : contours) {
        c.close_polygon();
        double area = 0.0, px, py, qx, qy;
        unsigned n = c.total_vertices();
        for (unsigned i = 0; i < n; ++i) {
            c.vertex(i, &px, &py);
            c.vertex((i + 1) % n, &qx, &qy);
            area += px * qy - qx * py;
        }
        areas.push_back(area);
        if (std::fabs(area) > std::fabs(largest)) largest = area;
    }
    agg::path_storage widened;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        agg::conv_contour<agg::path_storage> contour(contours[i]);
        contour.auto_detect_orientation(true);
        contour.width((areas[i] < 0.0) == (largest < 0.0) ? boldWidth_ : -boldWidth_);
        widened.concat_path(contour);
    }
    boldData_.clear();
    if (coverageHere_) {
        rasterize(widened, true);
        return;
    }
    agg::path_storage_integer<agg::int32, 6> path;
    double x1 = std::numeric_limits<double>::max(), y1 = x1, x2 = -x1, y2 = -x1;
    widened.rewind(0);
    for (unsigned cmd; !agg::is_stop(cmd = widened.vertex(&x, &y));) {
        if (!agg::is_vertex(cmd)) continue;
        if (agg::is_move_to(cmd)) path.move_to(toInt26p6(x), toInt26p6(y));
        else path.line_to(toInt26p6(x), toInt26p6(y));
        x1 = std::fmin(x1, x), y1 = std::fmin(y1, y), x2 = std::fmax(x2, x), y2 = std::fmax(y2, y);
    }
    boldData_.resize(path.byte_size());
    if (!boldData_.empty()) path.serialize(boldData_.data());
    if (x1 <= x2)
        madeBounds_ = agg::rect_i(int(std::floor(x1)), int(std::floor(y1)), int(std::ceil(x2)), int(std::ceil(y2)));
    else
        madeBounds_ = agg::rect_i(0, 0, 0, 0);
    madeType_ = agg::glyph_data_outline;
}

// FontEngine - The engine
// ----------------------------------------------------------------------------

const FaceFile& FontEngine::resolve(const char* name, bool bold, bool italic) {
    for (const Resolved& r : resolved_)
        if (r.bold == bold && r.italic == italic && r.name == name) return r.face;
    if (resolved_.size() >= 8) resolved_.erase(resolved_.begin());
    resolved_.push_back({name, bold, italic, resolveFace(name, bold, italic)});
    return resolved_.back().face;
}

void FontEngine::admit() {
    const char* id = maker_.font_signature();
    auto known = std::find(identities_.begin(), identities_.end(), id);
    if (known != identities_.end()) {
        current_ = std::size_t(known - identities_.begin());
        return;
    }
    if (identities_.size() >= kMaxFonts) {
        cache_ = std::make_unique<Cache>(maker_, kMaxFonts);
        wide_ = std::make_unique<WideCache>(wideMaker_, kMaxFonts);
        identities_.clear();
        facts_.clear();
        held_ = 0;
    }
    current_ = identities_.size();
    identities_.push_back(id);
    facts_.emplace_back();
}

void FontEngine::select(const FontRequest& r) {
    select(r, scale_);
    admit();
}

void FontEngine::select(const FontRequest& r, double& scale) {
    scale = 1.0;
    double h = r.height;
    // Outlines are made at one em size whatever the height; coverage at the
    // height itself, in FreeType's 1/64 pixel.
    bool usable = std::isfinite(h) && h > 0.0 && (r.outline || (h >= 1.0 / 64.0 && h <= kMaxCoverageHeight));
    if (!usable) {
        maker_.selectNone();
        return;
    }
    const FaceFile& face = resolve(r.name ? r.name : "", r.bold, r.italic);
    if (face.path.empty()) {
        maker_.selectNone();
        return;
    }
    auto kind = r.outline ? agg::glyph_ren_outline : agg::glyph_ren_agg_gray8;
    if (maker_.select(face, kind, r.outline ? kOutlineEm : h, r.hinting) && r.outline) scale = h / kOutlineEm;
}

const agg::glyph_cache* FontEngine::glyph(std::uint32_t code) {
    // The glyph cache files glyphs under 16-bit codes; the wide one takes
    // the rest.
    const agg::glyph_cache* g = nullptr;
    if (code <= 0xFFFF) g = cache_->glyph(code);
    else if (code <= 0x10FFFF) g = wideGlyph(code);
    if (g) {
        prevIndex_ = lastIndex_;
        lastIndex_ = g->glyph_index;
        prevCode_ = lastCode_;
        lastCode_ = code;
        if (held_ < 2) ++held_;
    }
    return g;
}

const agg::glyph_cache* FontEngine::wideGlyph(std::uint32_t code) {
    auto it = wideKeys_.find(code);
    if (it != wideKeys_.end()) return wide_->glyph(it->second);
    if (wideCodes_.size() >= kMaxWideCodes) {
        wide_ = std::make_unique<WideCache>(wideMaker_, kMaxFonts);
        wideCodes_.clear();
        wideKeys_.clear();
    }
    unsigned key = unsigned(wideCodes_.size());
    wideCodes_.push_back(code);
    wideKeys_.emplace(code, key);
    return wide_->glyph(key);
}

// The maker's kerning of a pair, asked once per glyph set: the same values,
// without FreeType's kerning lookup and scaling for every pair drawn.
void FontEngine::addKerning(double& x, double& y) {
    if (held_ != 2) return;
    FontFacts& f = facts_[current_];
    std::uint8_t* ascii = nullptr;
    if (prevCode_ < 128 && lastCode_ < 128) {
        if (f.asciiKerning.empty()) f.asciiKerning.assign(128 * 128, 0);
        ascii = &f.asciiKerning[prevCode_ * 128 + lastCode_];
        if (*ascii) {
            const std::pair<double, double>& k = f.kerningValues[*ascii - 1u];
            x += k.first;
            y += k.second;
            return;
        }
    }
    // Beyond 255 distinct values ASCII pairs go to the table too.
    if (!ascii || f.kerningValues.size() == 255) {
        if (const double* k = f.kerning.find(prevIndex_, lastIndex_)) {
            x += k[0];
            y += k[1];
            return;
        }
    }
    double kx = 0.0, ky = 0.0;
    maker_.add_kerning(prevIndex_, lastIndex_, &kx, &ky);
    x += kx;
    y += ky;
    if (!ascii) {
        f.kerning.insert(prevIndex_, lastIndex_, kx, ky);
        return;
    }
    // Compared bit for bit: -0.0 is a value of its own.
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    std::size_t i = 0;
    auto known = [&](std::size_t i) {
        return same(f.kerningValues[i].first, kx) && same(f.kerningValues[i].second, ky);
    };
    while (i < f.kerningValues.size() && !known(i)) ++i;
    if (i == f.kerningValues.size()) {
        if (i == 255) {
            f.kerning.insert(prevIndex_, lastIndex_, kx, ky);
            return;
        }
        f.kerningValues.emplace_back(kx, ky);
    }
    *ascii = std::uint8_t(i + 1);
}

namespace {

/// The capital H: its box gives the height used for vertical alignment.
constexpr std::uint32_t kCapitalH = 72;

}  // namespace

bool FontEngine::capitalHeight(int& h) {
    using Capital = FontFacts::Capital;
    FontFacts& f = facts_[current_];
    if (f.capital == Capital::Unknown) {
        const agg::glyph_cache* g = glyph(kCapitalH);
        f.capital = g ? Capital::Found : Capital::Absent;
        // A glyph without ink (AGG gives it the inverted box of extreme
        // values) has no height; the difference is taken in 64 bits.
        std::int64_t span = g ? std::int64_t(g->bounds.y2) - g->bounds.y1 : 0;
        f.capitalHeight = span < 0 ? 0 : int(std::min<std::int64_t>(span, INT_MAX));
    }
    h = f.capitalHeight;
    return f.capital == Capital::Found;
}

namespace {

std::size_t kerningSlot(std::uint64_t key, std::size_t mask) {
    key *= 0x9E3779B97F4A7C15ull;
    return std::size_t(key >> 32) & mask;
}

}  // namespace

const double* FontEngine::KerningTable::find(unsigned first, unsigned second) const {
    if (entries_.empty()) return nullptr;
    std::uint64_t key = std::uint64_t(first) << 32 | second;
    std::size_t mask = entries_.size() - 1;
    for (std::size_t i = kerningSlot(key, mask);; i = (i + 1) & mask) {
        const Entry& e = entries_[i];
        if (e.key == key) return &e.x;
        if (e.key == 0) return nullptr;
    }
}

void FontEngine::KerningTable::insert(unsigned first, unsigned second, double x, double y) {
    std::uint64_t key = std::uint64_t(first) << 32 | second;
    if (key == 0) return;
    // At most half full; a full table starts afresh.
    if (2 * (count_ + 1) > entries_.size()) {
        if (entries_.size() >= kMaxSlots) {
            std::fill(entries_.begin(), entries_.end(), Entry{});
            count_ = 0;
        } else {
            std::vector<Entry> kept(entries_.empty() ? 256 : 2 * entries_.size());
            kept.swap(entries_);
            count_ = 0;
            for (const Entry& e : kept)
                if (e.key) insert(unsigned(e.key >> 32), unsigned(e.key), e.x, e.y);
        }
    }
    std::size_t mask = entries_.size() - 1;
    std::size_t i = kerningSlot(key, mask);
    while (entries_[i].key != 0 && entries_[i].key != key) i = (i + 1) & mask;
    if (entries_[i].key == 0) ++count_;
    entries_[i] = {key, x, y};
}

FontEngine::Coverage& FontEngine::coverage(const agg::glyph_cache* g, double x, double y) {
    cache_->gray8_adaptor().init(g->data, scanlineBytes(g), x, y);
    return cache_->gray8_adaptor();
}

FontEngine::Outline& FontEngine::outline(const agg::glyph_cache* g, double x, double y) {
    cache_->init_embedded_adaptors(g, x, y, scale_);
    return cache_->path_adaptor();
}

}  // namespace vellum
