// Fonts - faces for layout, fallback by character coverage, metrics.
#include "engine/layout/Fonts.h"

#include <cmath>

#include <fontconfig/fontconfig.h>
#include <hb-ft.h>

#include FT_TRUETYPE_TABLES_H

namespace vellum::layout {

namespace {

// Faces come in two weights here: 500 takes the regular face, 600 and up the bold one. Slant is
// reduced the same way, oblique counting as italic.
bool isBold(const FontDescription& s) { return s.weight >= 600; }
bool isSlanted(const FontDescription& s) { return s.slant != Slant::Roman; }

// Gives back the character set references that sort took. A Candidate does not release its own, so
// this has to run before a set is thrown away.
void dropSet(FontSet& s) {
    for (FontSet::Candidate& c : s.candidates)
        if (c.chars) FcCharSetDestroy(c.chars);
    s.candidates.clear();
}

}  // namespace

std::string fontKey(const FontDescription& desc) {
    std::string key = desc.family;
    // The zero byte ends the family name. Without it, family "A1" at weight 400 and family "A" at
    // weight 1400 would both give "A1400r".
    key += '\0';
    key += std::to_string(desc.weight);
    key += desc.slant == Slant::Roman ? 'r' : desc.slant == Slant::Italic ? 'i' : 'o';
    return key;
}

Fonts::~Fonts() {
    for (auto& s : sets_) dropSet(*s);
    for (OpenFace& f : faces_) {
        // HarfBuzz's font goes before its face, and the face before FreeType's. The HarfBuzz face
        // holds its own reference to the FT_Face, so both must be given up, and all of it before
        // the library closes.
        hb_font_destroy(f.font);
        hb_face_destroy(f.hbFace);
        FT_Done_Face(f.ft);
    }
    if (library_) FT_Done_FreeType(library_);
}

// All or nothing: sets and candidates store face ids, which are positions in faces_, so neither
// list can be emptied without the other. Pointers from set() and ids got earlier are void
// afterwards, hence the call comes before set(). The library stays open.
void Fonts::trim() {
    if (faces_.size() <= kMaxFaces && sets_.size() <= kMaxSets) return;
    for (auto& s : sets_) dropSet(*s);
    sets_.clear();
    for (OpenFace& f : faces_) {
        hb_font_destroy(f.font);
        hb_face_destroy(f.hbFace);
        FT_Done_Face(f.ft);
    }
    faces_.clear();
}

// Returns a position in faces_, or -1. Synthetic bold and slant are part of the identity, so one
// file can be open more than once. Adding a face may move the others: don't hold an OpenFace
// reference across a call that can open one, such as faceFor.
int Fonts::open(const FaceFile& file) {
    if (file.path.empty()) return -1;
    for (std::size_t i = 0; i < faces_.size(); ++i)
        if (faces_[i].file.index == file.index && faces_[i].file.path == file.path &&
            faces_[i].file.embolden == file.embolden && faces_[i].file.slant == file.slant)
            return int(i);
    if (!library_) {
        if (libraryFailed_) return -1;
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            libraryFailed_ = true;
            return -1;
        }
    }
    FT_Face ft = nullptr;
    if (FT_New_Face(library_, file.path.c_str(), FT_Long(file.index), &ft) != 0) return -1;
    // Bitmap-only faces are turned away, as metrics and shaping need outlines that scale from the
    // em.
    if (!FT_IS_SCALABLE(ft)) {
        FT_Done_Face(ft);
        return -1;
    }
    OpenFace f;
    f.file = file;
    f.ft = ft;
    f.hbFace = hb_ft_face_create_referenced(ft);
    f.font = hb_font_create(f.hbFace);
    f.upem = int(hb_face_get_upem(f.hbFace));
    if (f.upem <= 0) f.upem = 1000;
    faces_.push_back(f);
    return int(faces_.size() - 1);
}

// A description that found no face is kept too, with own at -1, so it is not resolved again. Size
// plays no part in the match. The sets are held by pointer, so the one returned stays put when
// sets_ grows.
FontSet* Fonts::set(const FontDescription& desc) {
    for (auto& s : sets_)
        if (s->desc.weight == desc.weight && s->desc.slant == desc.slant && s->desc.family == desc.family)
            return s->own >= 0 ? s.get() : nullptr;
    auto s = std::make_unique<FontSet>();
    s->desc = desc;
    s->desc.size = 0.0;
    s->own = open(resolveFace(desc.family.c_str(), isBold(desc), isSlanted(desc)));
    sets_.push_back(std::move(s));
    return sets_.back()->own >= 0 ? sets_.back().get() : nullptr;
}

void Fonts::sort(FontSet& s) {
    // Marked first, so that a failure below leaves an empty list and is not tried again at the
    // next character.
    s.sorted = true;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(s.desc.family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(isBold(s.desc) ? 700 : 400));
    FcPatternAddInteger(pattern, FC_SLANT, isSlanted(s.desc) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The FcTrue asks fontconfig to leave out faces that add no characters to those before them.
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!sorted) return;
    const FaceFile& own = faces_[std::size_t(s.own)].file;
    for (int i = 0; i < sorted->nfont && s.candidates.size() < kMaxCandidates; ++i) {
        FcPattern* p = sorted->fonts[i];
        FcChar8* file = nullptr;
        int index = 0;
        FcCharSet* chars = nullptr;
        FcBool outline = FcTrue;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        if (FcPatternGetCharSet(p, FC_CHARSET, 0, &chars) != FcResultMatch || !chars) continue;
        if (FcPatternGetBool(p, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) continue;
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        if (index < 0) continue;
        FontSet::Candidate c;
        c.file.path = reinterpret_cast<const char*>(file);
        c.file.index = unsigned(index);
        if (c.file.path == own.path && c.file.index == own.index) continue;
        // Takes a reference of its own, since the pattern that owns the set goes with
        // FcFontSetDestroy below.
        c.chars = FcCharSetCopy(chars);
        s.candidates.push_back(std::move(c));
    }
    FcFontSetDestroy(sorted);
}

bool Fonts::hasChar(int face, std::uint32_t c) const {
    return face >= 0 && FT_Get_Char_Index(faces_[std::size_t(face)].ft, c) != 0;
}

// A direct-mapped cache in front of lookUp: with 1024 places, U+0041 and U+0441 share place 65,
// and the later one replaces the earlier.
int Fonts::faceFor(FontSet& s, std::uint32_t c) {
    FontSet::Recent& recent = s.recent[c % s.recent.size()];
    if (recent.c == c) return recent.face;
    int face = lookUp(s, c);
    recent = {c, face};
    return face;
}

bool Fonts::extents(int id, int scale, std::uint32_t index, hb_glyph_extents_t& e) {
    OpenFace& f = faces_[std::size_t(id)];
    // Extents hold for one scale, so a new scale empties the map.
    if (f.extentsScale != scale || f.extents.size() >= kMaxExtents) {
        f.extents.clear();
        f.extentsScale = scale;
    }
    auto known = f.extents.find(index);
    if (known == f.extents.end()) {
        std::pair<bool, hb_glyph_extents_t> made;
        made.first = hb_font_get_glyph_extents(f.font, index, &made.second);
        known = f.extents.emplace(index, made).first;
    }
    e = known->second.second;
    return known->second.first;
}

int Fonts::lookUp(FontSet& s, std::uint32_t c) {
    if (hasChar(s.own, c)) return s.own;
    auto known = s.lent.find(c);
    if (known != s.lent.end()) return known->second;
    if (!s.sorted) sort(s);
    int found = s.own;
    // Blocks of 128: U+4E2D falls in block 0x9C, which runs from U+4E00 to U+4E7F.
    std::uint32_t block = c >> 7;
    auto lender = s.blockLender.find(block);
    auto tryCandidate = [&](int i) {
        FontSet::Candidate& k = s.candidates[std::size_t(i)];
        // fontconfig's set is asked first, so a file is opened just when it claims the character;
        // the opened face then has the last word.
        if (!FcCharSetHasChar(k.chars, c)) return false;
        if (k.face == -2) k.face = open(k.file);
        if (!hasChar(k.face, c)) return false;
        found = k.face;
        s.blockLender[block] = i;
        return true;
    };
    // The block's last lender goes first, which keeps neighbouring characters in one face and
    // spares the walk down the list.
    bool done = lender != s.blockLender.end() && tryCandidate(lender->second);
    for (int i = 0; !done && i < int(s.candidates.size()); ++i) done = tryCandidate(i);
    if (s.lent.size() >= kMaxLent) {
        s.lent.clear();
        s.recent.fill(FontSet::Recent{});
    }
    if (s.blockLender.size() >= kMaxLent) s.blockLender.clear();
    s.lent.emplace(c, found);
    return found;
}

FontMetrics Fonts::metrics(int id, double size) {
    FontMetrics m;
    if (id < 0) return m;
    OpenFace& f = faces_[std::size_t(id)];
    if (f.metricsSize == size) return f.metrics;
    // At size 20 with 1000 units an em, scale is 0.02: an ascender of 800 gives 16, a descender of
    // -200 gives 4, and a height of 1200 leaves a gap of 200 units, or 4 pixels.
    double scale = size / double(f.ft->units_per_EM ? f.ft->units_per_EM : f.upem);
    m.ascent = double(f.ft->ascender) * scale;
    m.descent = -double(f.ft->descender) * scale;
    double gap = double(f.ft->height) - double(f.ft->ascender) + double(f.ft->descender);
    m.lineGap = gap > 0.0 ? gap * scale : 0.0;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_OS2));
    auto glyphTop = [&](std::uint32_t c) {
        FT_UInt g = FT_Get_Char_Index(f.ft, c);
        if (g == 0 || FT_Load_Glyph(f.ft, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return 0.0;
        return double(f.ft->glyph->metrics.horiBearingY) * scale;
    };
    // Version 0xFFFF is FreeType's mark for a missing table, and the two heights exist from
    // version 2 on.
    if (os2 && os2->version != 0xFFFF && os2->version >= 2 && os2->sCapHeight > 0)
        m.capHeight = double(os2->sCapHeight) * scale;
    else
        m.capHeight = glyphTop('H');
    if (os2 && os2->version != 0xFFFF && os2->version >= 2 && os2->sxHeight > 0)
        m.xHeight = double(os2->sxHeight) * scale;
    else
        m.xHeight = glyphTop('x');
    f.metricsSize = size;
    f.metrics = m;
    return m;
}

}  // namespace vellum::layout
