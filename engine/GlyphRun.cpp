// The coverage glyphs of one string: batching and merging into layers.
#include "engine/GlyphRun.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

namespace vellum::fast {

namespace {

/// A batch's rows take at most this many bytes per layer (a single glyph
/// may take more).
constexpr long long kMaxBatchBytes = 1 << 18;
/// Bytes each row has beyond the batch's columns: the padding of a glyph's
/// last sixteen bytes, the eight-byte reads of the coverage scan and the
/// lengthening of a stretch to whole blender steps.
constexpr long long kRowSlack = 32;
/// Batches up to this many bytes a layer are cleared in one go.
constexpr std::size_t kWholeClearBytes = 16384;

__m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

void store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

std::size_t GlyphRun::startBatch(std::size_t from) {
    long long x1 = LLONG_MAX, y1 = LLONG_MAX, x2 = LLONG_MIN, y2 = LLONG_MIN;
    std::size_t to = from;
    for (; to < glyphs_.size(); ++to) {
        const Placed& g = glyphs_[to];
        long long gx = (long long)g.x + g.b.x, gy = (long long)g.y + g.b.y;
        long long nx1 = std::min(x1, gx), ny1 = std::min(y1, gy);
        long long nx2 = std::max(x2, gx + g.b.width - 1), ny2 = std::max(y2, gy + g.b.height - 1);
        if (to > from && (nx2 - nx1 + 1 + kRowSlack) * (ny2 - ny1 + 1) > kMaxBatchBytes) break;
        x1 = nx1, y1 = ny1, x2 = nx2, y2 = ny2;
    }
    left_ = int(x1);
    top_ = int(y1);
    columns_ = int(x2 - x1 + 1);
    rows_ = int(y2 - y1 + 1);
    stride_ = std::size_t((columns_ + kRowSlack + 15) / 16 * 16);
    for (Layer& l : layers_) {
        // The rows are all zeros: new ones are, and flushes clear the old.
        if (l.covers.size() < stride_ * std::size_t(rows_)) l.covers.resize(stride_ * std::size_t(rows_), 0);
        l.x1.assign(std::size_t(rows_), INT_MAX);
        l.x2.assign(std::size_t(rows_), INT_MIN);
        l.used = false;
    }
    placedRight_ = INT_MIN;
    return to;
}

bool GlyphRun::fits(const Placed& g) const {
    if (!layers_[1].used) return true;
    const __m128i zero = _mm_setzero_si128();
    std::size_t at = std::size_t(g.y + g.b.y - top_) * stride_ + std::size_t(g.x + g.b.x - left_);
    const std::uint8_t* a = layers_[0].covers.data() + at;
    const std::uint8_t* b = layers_[1].covers.data() + at;
    const std::uint8_t* s = g.b.covers;
    for (int r = 0; r < g.b.height; ++r, a += stride_, b += stride_, s += g.b.stride) {
        for (int k = 0; k < g.b.stride; k += 16) {
            // A pixel with coverage in both layers and in the glyph.
            __m128i none = _mm_or_si128(_mm_cmpeq_epi8(load(s + k), zero), _mm_cmpeq_epi8(load(a + k), zero));
            none = _mm_or_si128(none, _mm_cmpeq_epi8(load(b + k), zero));
            if (_mm_movemask_epi8(none) != 0xFFFF) return false;
        }
    }
    return true;
}

void GlyphRun::place(const Placed& g) {
    const __m128i zero = _mm_setzero_si128();
    int dx = g.x + g.b.x - left_, dy = g.y + g.b.y - top_;
    int last = dx + g.b.width - 1, height = g.b.height, stride = g.b.stride;
    Layer &first = layers_[0], &second = layers_[1];
    first.used = true;
    // Stores through the byte pointers may alias anything: everything the
    // loop reads is taken out first.
    std::uint8_t* a = first.covers.data() + std::size_t(dy) * stride_ + std::size_t(dx);
    std::uint8_t* b = second.covers.data() + std::size_t(dy) * stride_ + std::size_t(dx);
    int *x1a = first.x1.data() + dy, *x2a = first.x2.data() + dy;
    int *x1b = second.x1.data() + dy, *x2b = second.x2.data() + dy;
    const std::uint8_t* s = g.b.covers;
    const std::size_t rowStep = stride_;
    if (dx > placedRight_) {
        // Right of every glyph merged so far: the first layer holds zeros
        // where the rows go.
        placedRight_ = last;
        for (int r = 0; r < height; ++r, a += rowStep, s += stride) {
            for (int k = 0; k < stride; k += 16) store(a + k, load(s + k));
            x1a[r] = std::min(x1a[r], dx);
            x2a[r] = std::max(x2a[r], last);
        }
        return;
    }
    if (last > placedRight_) placedRight_ = last;
    bool spilled = false;
    for (int r = 0; r < height; ++r, a += rowStep, b += rowStep, s += stride) {
        bool spill = false;
        for (int k = 0; k < stride; k += 16) {
            __m128i v = load(s + k), old = load(a + k);
            __m128i free = _mm_cmpeq_epi8(old, zero);
            store(a + k, _mm_or_si128(old, _mm_and_si128(v, free)));
            // Coverage where the first layer already has some: the second.
            __m128i over = _mm_andnot_si128(free, v);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(over, zero)) != 0xFFFF) {
                store(b + k, _mm_or_si128(load(b + k), over));
                spill = true;
            }
        }
        x1a[r] = std::min(x1a[r], dx);
        x2a[r] = std::max(x2a[r], last);
        if (spill) {
            spilled = true;
            x1b[r] = std::min(x1b[r], dx);
            x2b[r] = std::max(x2b[r], last);
        }
    }
    if (spilled) second.used = true;
}

void GlyphRun::clearLayers() {
    placedRight_ = INT_MIN;
    // A small batch's rows are cleared at once, a large one's where they
    // held coverage.
    bool whole = stride_ * std::size_t(rows_) <= kWholeClearBytes;
    for (Layer& l : layers_) {
        if (!l.used) continue;
        if (whole) std::memset(l.covers.data(), 0, stride_ * std::size_t(rows_));
        for (int r = 0; r < rows_; ++r) {
            int x1 = l.x1[std::size_t(r)], x2 = l.x2[std::size_t(r)];
            if (!whole && x1 <= x2)
                std::memset(l.covers.data() + std::size_t(r) * stride_ + std::size_t(x1), 0, std::size_t(x2 - x1 + 1));
            l.x1[std::size_t(r)] = INT_MAX;
            l.x2[std::size_t(r)] = INT_MIN;
        }
        l.used = false;
    }
}

}  // namespace vellum::fast
