// Fonts: the faces text is laid out with. A font description resolves to
// its own face (as FontEngine resolves names) and to fontconfig's sorted
// list of faces for it, which lends a character the face lacks: the first
// face of the list whose character set holds it. Faces are opened with
// FreeType and shaped through HarfBuzz's FreeType glue.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "engine/glyph/FontEngine.h"
#include "engine/layout/Layout.h"

typedef struct _FcCharSet FcCharSet;

namespace vellum::layout {

/// An open face: FreeType's, HarfBuzz's over it, and a HarfBuzz font whose
/// scale is set for each layout (64 units a pixel).
struct OpenFace {
    FaceFile file;
    FT_Face ft = nullptr;
    hb_face_t* hbFace = nullptr;
    hb_font_t* font = nullptr;
    int upem = 1000;
    /// The metrics last asked for, at metricsSize (none yet when negative).
    double metricsSize = -1.0;
    FontMetrics metrics;
    /// Glyph extents at the HarfBuzz scale extentsScale, by glyph index;
    /// false for a glyph without any.
    int extentsScale = 0;
    std::unordered_map<std::uint32_t, std::pair<bool, hb_glyph_extents_t>> extents;
};

/// One font description's faces: its own, and the ones that lend it
/// characters, found by character block and kept.
struct FontSet {
    FontDescription desc;
    int own = -1;  ///< the face id of the font's own face; -1: none could be had
    struct Candidate {
        FaceFile file;
        FcCharSet* chars = nullptr;  ///< owned (a reference of fontconfig's)
        int face = -2;               ///< its face id once opened, -1 when it cannot be
    };
    std::vector<Candidate> candidates;
    bool sorted = false;  ///< candidates asked of fontconfig
    /// Per block of 128 characters, the candidate that lent the last one.
    std::unordered_map<std::uint32_t, int> blockLender;
    /// Per character, the face id that draws it (the own face when none has it).
    std::unordered_map<std::uint32_t, int> lent;
    /// The characters asked for last, by their low bits, and the face id
    /// found for each: what faceFor answered, found again without asking
    /// the faces.
    struct Recent {
        std::uint32_t c = 0xFFFFFFFF;
        int face = -1;
    };
    std::array<Recent, 1024> recent;
};

/// The faces of one layouter. Not shared between threads.
class Fonts {
public:
    /// Faces kept open, font descriptions kept: beyond either, all are
    /// dropped at the next layout (layouts name faces by file, not by id).
    static constexpr std::size_t kMaxFaces = 64;
    static constexpr std::size_t kMaxSets = 32;
    /// Candidates read from fontconfig's sorted list.
    static constexpr std::size_t kMaxCandidates = 64;
    /// Characters remembered per font description before starting afresh.
    static constexpr std::size_t kMaxLent = 16384;
    /// Sizes beyond this (pixels) lay out nothing.
    static constexpr double kMaxSize = 65536.0;

    Fonts() = default;
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    /// The font set of `desc`, or null when no face can be had for it.
    FontSet* set(const FontDescription& desc);
    /// The face that draws `c` for the set: the own face when it has the
    /// character, else the first lender that has it, else the own face
    /// (whose missing-glyph box then stands for it).
    int faceFor(FontSet& s, std::uint32_t c);
    bool hasChar(int face, std::uint32_t c) const;
    OpenFace& face(int id) { return faces_[std::size_t(id)]; }
    /// The extents of glyph `index` of a face at HarfBuzz scale `scale`
    /// (which its font is set to), as hb_font_get_glyph_extents gives them.
    bool extents(int face, int scale, std::uint32_t index, hb_glyph_extents_t& e);
    /// Glyph extents kept per face before starting afresh.
    static constexpr std::size_t kMaxExtents = 8192;
    /// The metrics of a face at `size` pixels, FreeType's ascender,
    /// descender and height scaled; cap and x heights from the OS/2 table,
    /// else from the glyphs H and x.
    FontMetrics metrics(int face, double size);
    /// Drops everything when more than the limits are kept.
    void trim();

private:
    int open(const FaceFile& f);
    void sort(FontSet& s);
    /// faceFor, without the characters asked for last.
    int lookUp(FontSet& s, std::uint32_t c);

    FT_Library library_ = nullptr;
    bool libraryFailed_ = false;
    std::vector<OpenFace> faces_;
    std::vector<std::unique_ptr<FontSet>> sets_;
};

/// The fontconfig key of a font description, used to tell sets apart.
std::string fontKey(const FontDescription& desc);

}  // namespace vellum::layout
