// Layouter: text layout. A string of code points, a font description and
// options become a Layout (engine/layout/Layout.h): paragraphs split at
// line breaks, each reordered by the bidirectional algorithm (FriBidi),
// split into runs of one direction, script and face (a face lends the
// characters the font's own face lacks, engine/layout/Fonts.h), each run
// shaped by HarfBuzz, lines wrapped at libunibreak's break opportunities,
// placed by the justification. Layouts are kept per (string, font,
// options), a bounded number of them. Not shared between threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/layout/Fonts.h"
#include "engine/layout/Layout.h"

namespace vellum::layout {

class Layouter {
public:
    /// Layouts kept, and the code points they may hold together; longer
    /// strings are laid out afresh each time.
    static constexpr std::size_t kMaxKept = 4096;
    static constexpr std::size_t kMaxKeptCodes = std::size_t(1) << 18;

    Layouter();
    ~Layouter();
    Layouter(const Layouter&) = delete;
    Layouter& operator=(const Layouter&) = delete;

    /// The layout of `text`. Never fails: a font that cannot be had, or a
    /// size that is not positive, finite and at most Fonts::kMaxSize, gives
    /// a layout without lines. Code points that are none (surrogates,
    /// values beyond U+10FFFF) stand as U+FFFD.
    std::shared_ptr<const Layout> layout(const std::u32string& text, const FontDescription& font,
                                         const Options& options = {}) {
        std::vector<std::uint32_t> codes(text.begin(), text.end());
        return layout(codes.data(), codes.size(), font, options);
    }
    /// The same for the `n` code points at `codes`.
    std::shared_ptr<const Layout> layout(const std::uint32_t* codes, std::size_t n, const FontDescription& font,
                                         const Options& options = {});
    /// The metrics of the font's own face at its size; zeros when it
    /// cannot be had.
    FontMetrics metrics(const FontDescription& font);
    /// How many layouts were made (not found among the kept ones).
    std::size_t made() const { return made_; }
    /// Drops the kept layouts (the faces and what they lend stay open):
    /// the next layout of any string is made afresh.
    void forget();

private:
    /// Strings of at most this many code points are kept inside their
    /// record (found again without reading another block of memory).
    static constexpr std::size_t kInline = 24;
    /// A layout kept, with what it was made of.
    struct Kept {
        std::size_t hash = 0;
        std::size_t size = 0;  ///< code points
        std::array<std::uint32_t, kInline> short_{};
        FontDescription font;
        Options options;
        std::shared_ptr<const Layout> layout;
        std::uint64_t used = 0;            ///< when it was last made or found (clock_)
        std::vector<std::uint32_t> long_;  ///< the code points, beyond kInline of them
        const std::uint32_t* text() const { return size <= kInline ? short_.data() : long_.data(); }
    };
    /// A place of the table of kept layouts: the hash of one, and where it is
    /// in kept_ (kNone: an empty place).
    struct Slot {
        std::size_t hash = 0;
        std::uint32_t kept = kNone;
    };
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    std::shared_ptr<Layout> make(const std::uint32_t* codes, std::size_t n, const FontDescription& font,
                                 const Options& options);
    void keep(std::size_t hash, const std::uint32_t* codes, std::size_t n, const FontDescription& font,
              const Options& options, std::shared_ptr<const Layout> layout);
    /// Drops the less recently used half of the kept layouts.
    void dropOlderHalf();
    /// Makes the table `places` places (a power of two) and places every
    /// kept layout in it.
    void placeAll(std::size_t places);
    static constexpr std::size_t kMinPlaces = 64;
    /// The slot of `hash`: the one that holds it, else the empty one where
    /// it would go.
    Slot& slotOf(std::size_t hash);

    Fonts fonts_;
    struct Work;
    std::unique_ptr<Work> work_;  // the scratch of one layout
    /// The kept layouts, and an open-addressed table of them by hash (at
    /// least four times as many places, probed linearly); of two with one
    /// hash, the later.
    std::vector<Kept> kept_;
    std::vector<Slot> slots_;
    std::uint64_t clock_ = 0;
    std::size_t keptCodes_ = 0;
    std::size_t made_ = 0;
};

}  // namespace vellum::layout
