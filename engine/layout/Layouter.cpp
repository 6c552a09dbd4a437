// Layouter - bidirectional reordering, itemization, shaping, line breaking
// and placement, and the layouts kept.
#include "engine/layout/Layouter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>

#include <fribidi.h>
#include <linebreak.h>

namespace vellum::layout {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// Tabs count as controls too. A control keeps the font's own face, and its glyph is made invisible
// with no advance; a tab gets its advance later, when lines are cut.
bool isControl(std::uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029; }

/// Characters whose advance hangs past the end of a line.
bool isSpace(std::uint32_t c) {
    // U+2007 is left out, as is U+00A0: both are non-breaking and keep their width at the end of a
    // line.
    return c == ' ' || c == '\t' || c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) || c == 0x205F ||
           c == 0x3000;
}

/// Marks shaped in a row, at most.
constexpr std::size_t kMaxMarks = 32;

bool isMark(hb_unicode_funcs_t* uf, std::uint32_t c) {
    hb_unicode_general_category_t g = hb_unicode_general_category(uf, c);
    return g == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || g == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           g == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

/// Characters that belong with the one before them, whatever face has
/// them: marks (`mark`), joiners and variation selectors.
bool joinsPrevious(std::uint32_t c, bool mark) {
    return mark || c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool realScript(hb_script_t s) {
    return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN;
}

// libunibreak's tables belong to the process, not to a layouter, so they are set up once whatever
// number of layouters or threads there are.
std::once_flag lineBreakTables;

bool isRegionalIndicator(std::uint32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

/// libunibreak's break opportunities after each of s[0, n). Its line
/// breaker stops the process on regional indicators (the letters of flags)
/// and on U+FFFF (which it reads as the end of the text): it is given
/// U+4E00 (class ID, whose rules are nearly theirs) and U+FFFD in their
/// place, and a pair of regional indicators is then kept together.
void lineBreaks(const std::uint32_t* s, std::size_t n, std::vector<std::uint32_t>& safe, char* breaks) {
    bool replaced = false;
    // Looks before copying, so ordinary text goes to the breaker as it is.
    for (std::size_t i = 0; i < n && !replaced; ++i) replaced = isRegionalIndicator(s[i]) || s[i] == 0xFFFF;
    if (!replaced) {
        set_linebreaks_utf32(reinterpret_cast<const utf32_t*>(s), n, nullptr, breaks);
        return;
    }
    safe.assign(s, s + n);
    for (std::uint32_t& c : safe) c = isRegionalIndicator(c) ? 0x4E00 : c == 0xFFFF ? kReplacement : c;
    set_linebreaks_utf32(reinterpret_cast<const utf32_t*>(safe.data()), n, nullptr, breaks);
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && isRegionalIndicator(s[j])) ++j;
        // Breaks are barred after the first letter of each pair, counted from the start of the
        // row. In a row of four, breaks[0] and breaks[2] are barred while the one between the two
        // flags stays; an odd last letter is left as it was.
        for (std::size_t k = i; k + 1 < j; k += 2) breaks[k] = LINEBREAK_NOBREAK;
        i = j > i ? j : i + 1;
    }
}

/// Whether a line must end after `c` (followed by `next`): the characters
/// of the line-breaking classes BK, CR (but before LF), LF and NL, as
/// libunibreak finds them.
bool mustBreakAfter(std::uint32_t c, std::uint32_t next) {
    // CR followed by LF gives one break, after the LF. The caller passes 0 as `next` at the end of
    // the paragraph.
    return c == 0x0B || c == 0x0C || c == 0x2028 || c == 0x2029 || c == 0x85 || c == '\n' || (c == '\r' && next != '\n');
}

/// Whether a paragraph's bidirectional types may give it any level but 0:
/// right-to-left characters, Arabic digits, embeddings, overrides and
/// isolates.
bool needsBidi(const FriBidiCharType* types, std::size_t n) {
    // A cheap test that lets make skip the whole bidirectional algorithm for most left-to-right
    // text.
    for (std::size_t i = 0; i < n; ++i) {
        FriBidiCharType t = types[i];
        if (t == FRIBIDI_TYPE_RTL || t == FRIBIDI_TYPE_AL || t == FRIBIDI_TYPE_AN || FRIBIDI_IS_EXPLICIT(t) ||
            FRIBIDI_IS_ISOLATE(t))
            return true;
    }
    return false;
}

}  // namespace

// Layouter - The scratch of one layout
// ----------------------------------------------------------------------------

/// One paragraph's arrays, kept between layouts.
struct Layouter::Work {
    hb_buffer_t* buffer = hb_buffer_create();
    std::vector<std::uint32_t> text;  // the whole string, sanitized
    std::vector<FriBidiCharType> types;
    std::vector<FriBidiBracketType> brackets;
    std::vector<FriBidiLevel> levels, lineLevels;
    std::vector<hb_script_t> scripts;
    std::vector<char> marks;  // per code point: whether it is a mark
    std::vector<int> faces;
    std::vector<char> breaks;
    std::vector<std::uint32_t> safe;  // the paragraph as the line breaker is given it
    std::vector<double> advance;  // per code point: its cluster's advance (tabs: as placed)
    std::vector<char> clusterStart;
    std::vector<std::size_t> chunks;  // where a run's shaping pieces start
    struct Run {
        std::size_t start, end;  // code points of the paragraph
        FriBidiLevel level;
        hb_script_t script;
        int face;
        // Half-open range in glyphs, in the order HarfBuzz gives: clusters rise in a left-to-right
        // run and fall in a right-to-left one. Placing relies on this to search by halves.
        std::size_t firstGlyph, endGlyph;
    };
    std::vector<Run> runs;
    struct Shaped {
        std::uint32_t index;
        std::uint32_t cluster;  // in the paragraph
        double advance, dx, dy;
        bool visible;
    };
    std::vector<Shaped> glyphs;
    // The part of a run that falls on one line at one level. Pieces are what gets reordered;
    // glyphs are not touched.
    struct Piece {
        std::size_t start, end;
        FriBidiLevel level;
        std::size_t run;
    };
    std::vector<Piece> pieces;
    std::vector<std::size_t> order;
    std::vector<int> layoutFace;  // face id -> index in Layout::faces, -1 when not there yet
    std::vector<int> faceIds;     // index in Layout::faces -> face id
    ~Work() { hb_buffer_destroy(buffer); }
};

// Layouter - Keeping layouts
// ----------------------------------------------------------------------------

namespace {

// Everything that layout compares on a hit goes into the hash. Slant has three values and is
// packed under weight times 4, and justify times 3 plus direction gives a different number for
// each of the nine pairs.
std::size_t hashOf(const std::uint32_t* codes, std::size_t n, const FontDescription& f, const Options& o) {
    std::size_t h = std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(codes), n * sizeof(std::uint32_t)));
    auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>()(f.family));
    mix(std::hash<double>()(f.size));
    mix(std::size_t(f.weight) * 4 + std::size_t(f.slant));
    mix(std::hash<double>()(o.width));
    mix(std::size_t(o.justify) * 3 + std::size_t(o.direction));
    return h;
}

bool sameFont(const FontDescription& a, const FontDescription& b) {
    return a.size == b.size && a.weight == b.weight && a.slant == b.slant && a.family == b.family;
}

// Width is compared exactly, which works because layout has already turned NaN and other unusable
// widths into 0; a NaN would never match itself.
bool sameOptions(const Options& a, const Options& b) {
    return a.width == b.width && a.justify == b.justify && a.direction == b.direction;
}

}  // namespace

Layouter::Layouter() : work_(std::make_unique<Work>()) {}

Layouter::~Layouter() = default;

// Open addressing with linear probing: with 8 places, hash 13 starts at place 5, then 6, 7, 0.
// Returns the place holding this hash or the first empty one on the way. The table must not be
// empty, its size must be a power of two for the mask, and it must have a free place or the search
// would not end.
Layouter::Slot& Layouter::slotOf(std::size_t hash) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask)
        if (slots_[i].kept == kNone || slots_[i].hash == hash) return slots_[i];
}

// Drops the layouts used longest ago, split at the median of their stamps. With stamps 4, 9, 2, 7
// the middle is 7, so 4 and 2 go. Stamps come from a rising clock, so no two are equal.
void Layouter::dropOlderHalf() {
    std::vector<std::uint64_t> used;
    used.reserve(kept_.size());
    for (const Kept& k : kept_) used.push_back(k.used);
    auto middle = used.begin() + std::ptrdiff_t(used.size() / 2);
    std::nth_element(used.begin(), middle, used.end());
    // A single entry is its own median and would survive; the highest value drops it instead, so
    // that the loop in keep always makes progress.
    std::uint64_t keepFrom = used.size() > 1 ? *middle : ~std::uint64_t(0);
    std::size_t to = 0;
    for (std::size_t from = 0; from < kept_.size(); ++from) {
        if (kept_[from].used < keepFrom) {
            keptCodes_ -= kept_[from].size + 1;
            continue;
        }
        if (to != from) kept_[to] = std::move(kept_[from]);
        ++to;
    }
    kept_.erase(kept_.begin() + std::ptrdiff_t(to), kept_.end());
    // The survivors moved down in kept_, so the positions stored in the table are stale until it
    // is rebuilt.
    placeAll(slots_.size());
}

void Layouter::placeAll(std::size_t places) {
    slots_.assign(places, Slot{});
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        Slot& slot = slotOf(kept_[i].hash);
        slot.hash = kept_[i].hash;
        slot.kept = std::uint32_t(i);
    }
}

void Layouter::keep(std::size_t hash, const std::uint32_t* codes, std::size_t n, const FontDescription& font,
                    const Options& options, std::shared_ptr<const Layout> layout) {
    // One is added so that empty strings count against the limit too.
    std::size_t size = n + 1;
    // A string this long would push out too much of the rest; it is laid out afresh each time.
    if (size > kMaxKeptCodes / 4) return;
    if (slots_.empty()) slots_.resize(kMinPlaces);
    Slot* slot = &slotOf(hash);
    if (slot->kept == kNone) {
        while (!kept_.empty() && (kept_.size() >= kMaxKept || keptCodes_ + size > kMaxKeptCodes)) dropOlderHalf();
        // At most a quarter of the places are taken: the table grows with
        // what is kept, up to four times kMaxKept places.
        if (4 * (kept_.size() + 1) > slots_.size()) placeAll(2 * slots_.size());
        // Looked up again, because dropping and growing both refill the table and leave the
        // earlier pointer stale.
        slot = &slotOf(hash);
        slot->hash = hash;
        slot->kept = std::uint32_t(kept_.size());
        kept_.emplace_back();
    } else {
        // Another string of the same hash: replaced.
        keptCodes_ -= kept_[slot->kept].size + 1;
    }
    Kept& k = kept_[slot->kept];
    k.hash = hash;
    k.font = font;
    k.options = options;
    k.layout = std::move(layout);
    // A new stamp marks the entry as the one used last; a hit in layout does the same.
    k.used = ++clock_;
    k.size = n;
    if (n <= kInline) {
        std::copy(codes, codes + n, k.short_.begin());
        k.long_.clear();
    } else {
        k.long_.assign(codes, codes + n);
    }
    keptCodes_ += size;
}

void Layouter::forget() {
    // Few kept: their places emptied one by one (the table stays empty
    // apart from them, with nothing to probe past).
    if (kept_.size() < slots_.size() / 64) {
        for (const Kept& k : kept_) slotOf(k.hash) = Slot{};
    } else {
        std::fill(slots_.begin(), slots_.end(), Slot{});
    }
    kept_.clear();
    keptCodes_ = 0;
}

std::shared_ptr<const Layout> Layouter::layout(const std::uint32_t* codes, std::size_t n, const FontDescription& font,
                                               const Options& options) {
    Options o = options;
    // Written as a negation so that NaN fails as well. Zero, negative, infinite and NaN widths all
    // become 0 and so share one kept layout.
    if (!(std::isfinite(o.width) && o.width > 0.0)) o.width = 0.0;
    // An unusable size gives a layout with no lines, which is neither kept nor counted as made.
    // The upper bound also keeps the scale of 64 units a pixel within an int.
    if (!(std::isfinite(font.size) && font.size > 0.0 && font.size <= Fonts::kMaxSize)) {
        auto empty = std::make_shared<Layout>();
        empty->size = 0.0;
        return empty;
    }
    std::size_t h = hashOf(codes, n, font, o);
    const Slot* slot = slots_.empty() ? nullptr : &slotOf(h);
    if (slot && slot->kept != kNone) {
        Kept& k = kept_[slot->kept];
        // Equal hashes are not proof: the text, font and options are compared in full before a
        // kept layout is handed out.
        if (k.size == n && std::equal(codes, codes + n, k.text()) && sameFont(k.font, font) &&
            sameOptions(k.options, o)) {
            k.used = ++clock_;
            // The caller shares the layout, so it outlives being dropped from kept_.
            return k.layout;
        }
    }
    std::shared_ptr<const Layout> made = make(codes, n, font, o);
    ++made_;
    keep(h, codes, n, font, o, made);
    return made;
}

FontMetrics Layouter::metrics(const FontDescription& font) {
    if (!(std::isfinite(font.size) && font.size > 0.0 && font.size <= Fonts::kMaxSize)) return {};
    // Trimmed before the set is fetched, since trimming would free it.
    fonts_.trim();
    FontSet* set = fonts_.set(font);
    return set ? fonts_.metrics(set->own, font.size) : FontMetrics{};
}

// Layouter - Making a layout
// ----------------------------------------------------------------------------

std::shared_ptr<Layout> Layouter::make(const std::uint32_t* codes, std::size_t count, const FontDescription& font,
                                       const Options& o) {
    // Each paragraph gets a level, script and face per code point, and is cut into runs that are
    // shaped once. Lines are then cut from the shaped glyphs without shaping again, and each is
    // put in visual order. Justification and the ink box come last, as they need every line's
    // width.
    std::call_once(lineBreakTables, init_linebreak);
    auto out = std::make_shared<Layout>();
    Layout& L = *out;
    L.size = font.size;
    L.glyphs.reserve(count < 4096 ? count + 8 : 4096);
    fonts_.trim();
    FontSet* set = fonts_.set(font);
    // An empty string still gets the font's metrics, but no lines and no faces.
    if (!set || count == 0) {
        if (set) L.metrics = fonts_.metrics(set->own, font.size);
        return out;
    }
    Work& w = *work_;
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    L.metrics = fonts_.metrics(set->own, font.size);
    const double lineHeight = L.metrics.lineHeight();
    // HarfBuzz works in 64ths of a pixel here: size 12.5 gives scale 800, and `unit` turns its
    // results back into pixels.
    const int scale = int(std::lround(font.size * 64.0));
    const double unit = 1.0 / 64.0;

    w.text.assign(codes, codes + count);
    // Surrogates and values past U+10FFFF are replaced one for one, so clusters and line bounds
    // still count the caller's code points.
    for (std::uint32_t& c : w.text)
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    w.layoutFace.assign(Fonts::kMaxFaces + Fonts::kMaxCandidates + 2, -1);
    // Gives a face its place in the layout when it is first used, so the layout lists just the
    // faces its lines name, plus the font's own.
    auto layoutFace = [&](int id) {
        if (std::size_t(id) >= w.layoutFace.size()) w.layoutFace.resize(std::size_t(id) + 1, -1);
        if (w.layoutFace[std::size_t(id)] < 0) {
            w.layoutFace[std::size_t(id)] = int(L.faces.size());
            L.faces.push_back(fonts_.face(id).file);
        }
        return std::uint16_t(w.layoutFace[std::size_t(id)]);
    };
    // Asked for first so that the font's own face is always faces[0], even if no glyph uses it.
    layoutFace(set->own);
    hb_font_t* own = fonts_.face(set->own).font;
    // The font may still have the scale of an earlier layout, so it is set before the space is
    // measured.
    hb_font_set_scale(own, scale, scale);
    double tabStop = 0.0;
    {
        hb_codepoint_t space = 0;
        // A stop every eight spaces: a 4 pixel space gives stops at 32, 64 and so on. Without a
        // usable space, stops are four ems apart.
        if (hb_font_get_nominal_glyph(own, ' ', &space)) tabStop = 8.0 * hb_font_get_glyph_h_advance(own, space) * unit;
        if (!(tabStop > 0.0)) tabStop = 4.0 * font.size;
    }
    const bool wrap = o.width > 0.0;
    std::size_t lineCount = 0;

    const std::size_t total = w.text.size();
    // The bound includes `total`, so text ending in a line feed gets a last, empty line: "a\n"
    // makes two paragraphs, the second with n at 0. The separator itself belongs to no line.
    for (std::size_t ps = 0; ps <= total;) {
        std::size_t pe = ps;
        while (pe < total && w.text[pe] != '\n' && w.text[pe] != 0x2029) ++pe;
        const std::size_t n = pe - ps;
        const std::uint32_t* s = w.text.data() + ps;

        // Bidirectional levels.
        w.types.resize(n);
        w.brackets.resize(n);
        w.levels.assign(n, 0);
        FriBidiParType base = o.direction == BaseDirection::LeftToRight   ? FRIBIDI_PAR_LTR
                              : o.direction == BaseDirection::RightToLeft ? FRIBIDI_PAR_RTL
                                                                          : FRIBIDI_PAR_ON;
        FriBidiLevel paraLevel = 0;
        // Wanted even when the levels are skipped, since placing a line reads the types for its
        // trailing white space.
        if (n > 0) fribidi_get_bidi_types(s, FriBidiStrIndex(n), w.types.data());
        // Text without a right-to-left character, Arabic digit or explicit
        // direction is at level 0 throughout, in a left-to-right paragraph.
        if (n > 0 && (o.direction == BaseDirection::RightToLeft || needsBidi(w.types.data(), n))) {
            fribidi_get_bracket_types(s, FriBidiStrIndex(n), w.types.data(), w.brackets.data());
            // FriBidi returns 0 on failure; the paragraph is then laid out left to right at level
            // 0.
            if (!fribidi_get_par_embedding_levels_ex(w.types.data(), w.brackets.data(), FriBidiStrIndex(n), &base,
                                                     w.levels.data()))
                std::fill(w.levels.begin(), w.levels.end(), FriBidiLevel(0)), base = FRIBIDI_PAR_LTR;
        }
        // Says so for an empty paragraph as well, so that its line is still marked right to left
        // when that was asked for.
        if (o.direction == BaseDirection::RightToLeft || (n > 0 && FRIBIDI_IS_RTL(base))) paraLevel = 1;

        // Scripts: common and inherited characters take their neighbours'.
        w.scripts.resize(n);
        hb_script_t last = HB_SCRIPT_INVALID;
        w.marks.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            w.marks[i] = isMark(uf, s[i]);
            hb_script_t sc = hb_unicode_script(uf, s[i]);
            if (realScript(sc)) last = sc;
            // A space or digit takes the script before it, so it does not split a run. Those ahead
            // of the first real script stay INVALID for now.
            w.scripts[i] = realScript(sc) ? sc : last;
        }
        {
            hb_script_t next = HB_SCRIPT_LATIN;
            for (std::size_t i = 0; i < n; ++i)
                if (w.scripts[i] != HB_SCRIPT_INVALID) {
                    next = w.scripts[i];
                    break;
                }
            // Just a leading stretch can still be INVALID. An opening bracket before Arabic text
            // becomes Arabic; a paragraph with no real script becomes Latin.
            for (std::size_t i = 0; i < n && w.scripts[i] == HB_SCRIPT_INVALID; ++i) w.scripts[i] = next;
        }

        // Faces.
        w.faces.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Controls never go looking for a lender. A mark or selector stays with the face
            // before it if that face has it, or if the font's own face lacks it too; joiners stay
            // in any case. This keeps a base and what follows it in one run, where HarfBuzz can
            // combine them.
            std::uint32_t c = s[i];
            if (isControl(c)) w.faces[i] = set->own;
            else if (i > 0 && joinsPrevious(c, w.marks[i]) &&
                     (fonts_.hasChar(w.faces[i - 1], c) || c == 0x200C || c == 0x200D || !fonts_.hasChar(set->own, c)))
                w.faces[i] = w.faces[i - 1];
            else w.faces[i] = fonts_.faceFor(*set, c);
        }

        // Runs of one level, script and face, each shaped.
        w.runs.clear();
        w.glyphs.clear();
        for (std::size_t i = 0; i < n;) {
            std::size_t j = i + 1;
            while (j < n && w.levels[j] == w.levels[i] && w.scripts[j] == w.scripts[i] && w.faces[j] == w.faces[i]) ++j;
            Work::Run r{i, j, w.levels[i], w.scripts[i], w.faces[i], w.glyphs.size(), 0};
            hb_font_t* hbFont = fonts_.face(r.face).font;
            // Fonts are shared by layouts of all sizes, so each run sets its scale before shaping.
            hb_font_set_scale(hbFont, scale, scale);
            // Shaped in pieces that hold at most kMaxMarks marks in a row
            // (as the stream-safe text format bounds them): the positioning
            // of a mark looks back over the marks before it.
            w.chunks.clear();
            w.chunks.push_back(i);
            for (std::size_t k = i, marks = 0; k < j; ++k) {
                marks = w.marks[k] ? marks + 1 : 0;
                // The 33rd mark in a row starts a new piece and counts as the first there.
                if (marks > kMaxMarks) {
                    w.chunks.push_back(k);
                    marks = 1;
                }
            }
            w.chunks.push_back(j);
            const bool rtl = r.level & 1;
            for (std::size_t c = 0; c + 1 < w.chunks.size(); ++c) {
                // HarfBuzz gives right-to-left glyphs from last cluster to first, so the pieces
                // are taken from last to first as well. Otherwise the clusters of the run would
                // not fall steadily, and the searches made when placing would go wrong.
                std::size_t at = rtl ? w.chunks.size() - 2 - c : c;
                std::size_t a = w.chunks[at], b = w.chunks[at + 1];
                hb_buffer_clear_contents(w.buffer);
                // The whole paragraph is passed, with [a, b) as the part to shape. The rest serves
                // as context, so Arabic letters still join across a cut, and clusters come back as
                // positions in the paragraph.
                hb_buffer_add_codepoints(w.buffer, s, int(n), unsigned(a), int(b - a));
                hb_buffer_set_direction(w.buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
                hb_buffer_set_script(w.buffer, r.script);
                hb_buffer_set_language(w.buffer, hb_language_get_default());
                hb_shape(hbFont, w.buffer, nullptr, 0);
                unsigned count = 0;
                hb_glyph_info_t* info = hb_buffer_get_glyph_infos(w.buffer, &count);
                hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(w.buffer, &count);
                for (unsigned k = 0; k < count; ++k) {
                    std::uint32_t cl = info[k].cluster;
                    // Holds the cluster within the piece, since it is used as an index into s,
                    // advance and clusterStart.
                    if (cl < a || cl >= b) cl = std::uint32_t(a);
                    bool visible = !isControl(s[cl]);
                    w.glyphs.push_back({info[k].codepoint, cl, visible ? pos[k].x_advance * unit : 0.0,
                                        pos[k].x_offset * unit, pos[k].y_offset * unit, visible});
                }
            }
            r.endGlyph = w.glyphs.size();
            w.runs.push_back(r);
            i = j;
        }
        w.advance.assign(n, 0.0);
        w.clusterStart.assign(n + 1, 0);
        w.clusterStart[n] = 1;
        for (const Work::Shaped& g : w.glyphs) {
            // The whole width of a cluster lands on its first code point. An "fi" ligature puts
            // all of it on the f; the i has no advance and no cluster start, so no line can break
            // between them.
            w.advance[g.cluster] += g.advance;
            w.clusterStart[g.cluster] = 1;
        }

        // Lines: at mandatory breaks, and at opportunities where the width
        // would be passed.
        // Without a width only the mandatory breaks count.
        w.breaks.resize(n);
        if (wrap && n > 0) {
            lineBreaks(s, n, w.safe, w.breaks.data());
        } else {
            for (std::size_t i = 0; i < n; ++i)
                w.breaks[i] = mustBreakAfter(s[i], i + 1 < n ? s[i + 1] : 0) ? LINEBREAK_MUSTBREAK : LINEBREAK_NOBREAK;
        }
        // Runs at least once, so an empty paragraph still makes a line.
        for (std::size_t ls = 0;;) {
            double pen = 0.0, tail = 0.0;
            std::size_t end = n, lastBreak = n;
            for (std::size_t i = ls; i < n; ++i) {
                std::uint32_t c = s[i];
                if (c == '\t') {
                    // The next stop strictly past the pen: with stops every 32, a pen at 10 gives
                    // an advance of 22, and a pen at 32 goes on to 64. The small addition keeps a
                    // pen that rounding left just short of a stop from getting a sliver. A tab
                    // carried to the next line is measured again there.
                    double next = (std::floor(pen / tabStop + 1e-9) + 1.0) * tabStop;
                    w.advance[i] = next - pen;
                }
                pen += w.advance[i];
                // Width of the white space the line would end with at this point. A cluster
                // without width, such as a control, leaves it as it is; anything else that is not
                // a space sets it back to 0.
                tail = isSpace(c) ? tail + w.advance[i] : (w.advance[i] != 0.0 || !w.clusterStart[i] ? 0.0 : tail);
                // White space may hang past the width; only visible text forces a break. With
                // letters and spaces 10 wide and a width of 50, "aaa bbb" passes it at the second
                // b and is cut after the space. With no opportunity seen yet, a long word runs
                // over until one comes.
                if (wrap && pen - tail > o.width + 1e-9 && lastBreak < n) {
                    end = lastBreak + 1;
                    break;
                }
                // A break after the last character is the end of the paragraph and adds no further
                // line.
                if (i + 1 < n && w.breaks[i] == LINEBREAK_MUSTBREAK) {
                    end = i + 1;
                    break;
                }
                if (i + 1 < n && w.breaks[i] == LINEBREAK_ALLOWBREAK && w.clusterStart[i + 1]) lastBreak = i;
            }
            // Placing [ls, end): levels after rule L1, pieces of runs, then
            // the pieces reversed by level (rule L2).
            w.lineLevels.assign(w.levels.begin() + std::ptrdiff_t(ls), w.levels.begin() + std::ptrdiff_t(end));
            bool trailing = true;
            // Walks back from the line's end: white space there, or before a tab or separator,
            // drops to the paragraph's level, so it ends up at the line's trailing edge. This
            // depends on where the line was cut, hence the copy in lineLevels.
            for (std::size_t i = end; i-- > ls;) {
                FriBidiCharType t = w.types[i];
                FriBidiLevel& lv = w.lineLevels[i - ls];
                if (t == FRIBIDI_TYPE_SS || t == FRIBIDI_TYPE_BS) {
                    lv = paraLevel;
                    trailing = true;
                } else if (trailing && (FRIBIDI_IS_EXPLICIT_OR_BN_OR_WS(t) || FRIBIDI_IS_ISOLATE(t))) {
                    lv = paraLevel;
                } else {
                    trailing = false;
                }
            }
            double tailWidth = 0.0;
            // Measured afresh over the final line, since `tail` may have run past the break.
            // Controls are stepped over here too.
            for (std::size_t i = end; i-- > ls && (isSpace(s[i]) || isControl(s[i]));) tailWidth += w.advance[i];
            w.pieces.clear();
            auto firstRun = std::partition_point(w.runs.begin(), w.runs.end(),
                                                 [ls](const Work::Run& r) { return r.end <= ls; });
            // Runs are in text order, so this stops at the first one past the line. A run that
            // spans several lines gives pieces to each.
            for (std::size_t r = std::size_t(firstRun - w.runs.begin()); r < w.runs.size() && w.runs[r].start < end; ++r) {
                std::size_t a = std::max(ls, w.runs[r].start), b = std::min(end, w.runs[r].end);
                for (std::size_t i = a; i < b;) {
                    std::size_t j = i + 1;
                    while (j < b && w.lineLevels[j - ls] == w.lineLevels[i - ls]) ++j;
                    w.pieces.push_back({i, j, w.lineLevels[i - ls], r});
                    i = j;
                }
            }
            w.order.resize(w.pieces.size());
            for (std::size_t i = 0; i < w.order.size(); ++i) w.order[i] = i;
            // With no odd level lowOdd stays above `high`, so the loop below does nothing and the
            // text order stands.
            int high = 0, lowOdd = 256;  // above every level FriBidi gives
            for (const Work::Piece& p : w.pieces) {
                high = std::max(high, int(p.level));
                if (p.level & 1) lowOdd = std::min(lowOdd, int(p.level));
            }
            // From the highest level down to the lowest odd one, every stretch at that level or
            // above is turned round. Pieces A, B, C, D at levels 0, 1, 2, 1: level 2 turns C
            // alone, level 1 turns B C D, giving A D C B. Glyphs inside a piece are already in
            // visual order.
            for (int lv = high; lv >= int(lowOdd) && lv > 0; --lv) {
                for (std::size_t i = 0; i < w.order.size();) {
                    if (w.pieces[w.order[i]].level < lv) {
                        ++i;
                        continue;
                    }
                    std::size_t j = i;
                    while (j < w.order.size() && w.pieces[w.order[j]].level >= lv) ++j;
                    std::reverse(w.order.begin() + std::ptrdiff_t(i), w.order.begin() + std::ptrdiff_t(j));
                    i = j;
                }
            }
            Line line;
            line.start = ps + ls;
            line.end = ps + end;
            // lineCount goes on across paragraphs, so the baselines are evenly spaced over the
            // whole text.
            line.baseline = double(lineCount) * lineHeight;
            line.ascent = L.metrics.ascent;
            line.descent = L.metrics.descent;
            line.rightToLeft = paraLevel & 1;
            line.firstGlyph = L.glyphs.size();
            double x = 0.0;
            for (std::size_t k : w.order) {
                const Work::Piece& p = w.pieces[k];
                const Work::Run& run = w.runs[p.run];
                // The run's glyphs are in cluster order, backwards in a run
                // from right to left: those of the piece lie together.
                auto g0 = w.glyphs.begin() + std::ptrdiff_t(run.firstGlyph);
                auto g1 = w.glyphs.begin() + std::ptrdiff_t(run.endGlyph);
                bool rtl = run.level & 1;
                auto before = [&](std::size_t c) {
                    // True for the glyphs that come before the bound in the run's own order. In a
                    // right-to-left run with clusters 5, 4, 3, 2 and a piece [3, 5), `from` skips
                    // 5 and `to` stops at 2, which leaves 4 and 3.
                    return [c, rtl](const Work::Shaped& g) { return rtl ? g.cluster >= c : g.cluster < c; };
                };
                auto from = std::partition_point(g0, g1, before(rtl ? p.end : p.start));
                auto to = std::partition_point(from, g1, before(rtl ? p.start : p.end));
                std::uint16_t face = layoutFace(run.face);
                for (auto g = from; g != to; ++g) {
                    Glyph out;
                    out.index = g->index;
                    out.face = face;
                    out.visible = g->visible;
                    out.x = x + g->dx;
                    // HarfBuzz's y points up and the layout's down, so the offset is subtracted.
                    out.y = line.baseline - g->dy;
                    out.cluster = std::uint32_t(ps + g->cluster);
                    // A tab takes the width worked out for this line, once per cluster even if it
                    // has several glyphs. The test against `from` comes first so that g[-1] is not
                    // read before the piece.
                    double a = s[g->cluster] == '\t' ? (g == from || g[-1].cluster != g->cluster ? w.advance[g->cluster] : 0.0)
                                                     : g->advance;
                    x += a;
                    L.glyphs.push_back(out);
                }
            }
            line.glyphCount = L.glyphs.size() - line.firstGlyph;
            line.advance = x;
            line.width = x - tailWidth;
            // Negative advances could bring the difference below zero.
            if (line.width < 0.0) line.width = 0.0;
            // Where the visible part starts, before justification.
            line.x = line.rightToLeft ? x - line.width : 0.0;
            L.lines.push_back(line);
            ++lineCount;
            if (end >= n) break;
            ls = end;
        }
        if (pe >= total) break;
        ps = pe + 1;
    }

    // Justification, boxes.
    double widest = 0.0;
    for (const Line& l : L.lines) {
        widest = std::max(widest, l.width);
        L.advance = std::max(L.advance, l.advance);
    }
    // Without wrapping, lines are aligned within the widest visible width, so the longest one
    // fills the box.
    double box = wrap ? o.width : widest;
    for (Line& l : L.lines) {
        double at = o.justify == Justify::Center ? (box - l.width) * 0.5 : o.justify == Justify::Right ? box - l.width : 0.0;
        // Moves the visible part to `at`, not the line's first glyph. A right-to-left line with
        // advance 70 and width 60 starts with x at 10; set left it shifts by -10, and its trailing
        // space hangs out on the left.
        double shift = at - l.x;
        for (std::size_t i = l.firstGlyph; i < l.firstGlyph + l.glyphCount; ++i) L.glyphs[i].x += shift;
        l.x = at;
    }
    // The face id of each of the layout's faces.
    w.faceIds.assign(L.faces.size(), set->own);
    // Turns the id-to-place table round, because the extents are asked for by face id while glyphs
    // name places in the layout.
    for (std::size_t id = 0; id < w.layoutFace.size(); ++id)
        if (w.layoutFace[id] >= 0) w.faceIds[std::size_t(w.layoutFace[id])] = int(id);
    for (const Glyph& g : L.glyphs) {
        if (!g.visible) continue;
        hb_glyph_extents_t e;
        // Glyphs without extents or with an empty box, such as spaces, add no ink.
        if (!fonts_.extents(w.faceIds[g.face], scale, g.index, e) || e.width == 0 || e.height == 0) continue;
        Box b;
        b.x1 = g.x + e.x_bearing * unit;
        b.x2 = b.x1 + e.width * unit;
        b.y1 = g.y - e.y_bearing * unit;
        // HarfBuzz's height is negative for a box that goes down from its top: a bearing of 640
        // and a height of -640 on baseline 0 give y1 at -10 and y2 at 0. The swaps below put a box
        // with other signs in order, since Box::add would take it for empty.
        b.y2 = b.y1 - e.height * unit;
        if (b.x1 > b.x2) std::swap(b.x1, b.x2);
        if (b.y1 > b.y2) std::swap(b.y1, b.y2);
        L.ink.add(b);
    }
    return out;
}

}  // namespace vellum::layout
