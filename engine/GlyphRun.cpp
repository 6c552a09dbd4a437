// The coverage glyphs of one string: batching and merging into layers.
#include "engine/GlyphRun.h"

#include <algorithm>
#include <cstring>

#include "engine/simd/GlyphKernel.h"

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
    std::size_t at = std::size_t(g.y + g.b.y - top_) * stride_ + std::size_t(g.x + g.b.x - left_);
    return glyphKernels().fits(g.b.covers, g.b.stride, g.b.height, layers_[0].covers.data() + at,
                               layers_[1].covers.data() + at, stride_);
}

void GlyphRun::place(const Placed& g) {
    int dx = g.x + g.b.x - left_, dy = g.y + g.b.y - top_;
    int last = dx + g.b.width - 1;
    Layer &first = layers_[0], &second = layers_[1];
    first.used = true;
    GlyphRows rows{g.b.covers,
                   g.b.stride,
                   g.b.height,
                   first.covers.data() + std::size_t(dy) * stride_ + std::size_t(dx),
                   second.covers.data() + std::size_t(dy) * stride_ + std::size_t(dx),
                   stride_,
                   dx,
                   last};
    if (dx > placedRight_) {
        // Right of every glyph merged so far: the first layer holds zeros
        // where the rows go.
        placedRight_ = last;
        glyphKernels().copy(rows, first.x1.data() + dy, first.x2.data() + dy);
        return;
    }
    if (last > placedRight_) placedRight_ = last;
    if (glyphKernels().merge(rows, first.x1.data() + dy, first.x2.data() + dy, second.x1.data() + dy,
                             second.x2.data() + dy))
        second.used = true;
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
