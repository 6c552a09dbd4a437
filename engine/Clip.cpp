// AggKit - Clip paths and the pixel watch
#include "engine/Clip.h"

#include <new>

#include "agg_pixfmt_gray.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"

#include "engine/AggKit.h"

namespace vellum {

void applyMask(std::uint8_t* now, const std::uint8_t* old, const std::uint8_t* mask, unsigned len) {
    for (unsigned i = 0; i < len; ++i, now += 4, old += 4) {
        unsigned m = mask[i];
        if (m == 255) continue;
        if (m == 0) {
            std::memcpy(now, old, 4);
            continue;
        }
        // old + (now - old) * m / 255, rounded, per byte: premultiplied
        // pixels stay premultiplied.
        for (int c = 0; c < 4; ++c) {
            int d = (int(now[c]) - int(old[c])) * int(m);
            int q = d >= 0 ? (d + 127) / 255 : -((-d + 127) / 255);
            now[c] = std::uint8_t(int(old[c]) + q);
        }
    }
}

void AggKit::watchPixelFormats() {
    pixPlain_.watch(&watch_);
    pixComp_.watch(&watch_);
    pixPre_.watch(&watch_);
    pixCompPre_.watch(&watch_);
}

void AggKit::clipToPath() {
    unsigned w = rbuf_.width(), h = rbuf_.height();
    if (!w || !h) return;
    std::size_t n = std::size_t(w) * h;
    std::unique_ptr<std::uint8_t[]> mask(new (std::nothrow) std::uint8_t[n]());
    if (!mask) {
        // No room for a mask: nothing is inside the clip.
        watch_.setMask(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[1]()), 0, 0);
        return;
    }
    bool empty = rbPlain_.xmin() > rbPlain_.xmax() || rbPlain_.ymin() > rbPlain_.ymax();
    if (!empty) {
        using GrayPixfmt = agg::pixfmt_gray8;
        agg::rendering_buffer mb(mask.get(), w, h, int(w));
        GrayPixfmt pf(mb);
        agg::renderer_base<GrayPixfmt> rb(pf);
        rb.clip_box(rbPlain_.xmin(), rbPlain_.ymin(), rbPlain_.xmax(), rbPlain_.ymax());
        agg::renderer_scanline_aa_solid<agg::renderer_base<GrayPixfmt>> solid(rb);
        solid.color(agg::gray8(255));
        // The coverage of the path with the fill rule, without master alpha
        // or gamma.
        startCoverage();
        ras_.gamma(agg::gamma_none());
        addFill(buildSafePath());
        agg::render_scanlines(ras_, sl_, solid);
        ras_.reset();
        applyCoverageTable();
    }
    if (const std::uint8_t* old = watch_.mask()) {
        // Nested clips intersect: the product of both coverages.
        if (watch_.maskWidth() == w && watch_.maskHeight() == h) {
            for (std::size_t i = 0; i < n; ++i) {
                unsigned t = unsigned(old[i]) * mask[i] + 128;
                mask[i] = std::uint8_t((t + (t >> 8)) >> 8);
            }
        } else {
            std::memset(mask.get(), 0, n);
        }
    }
    watch_.setMask(std::move(mask), w, h);
}

void AggKit::resetClip() { watch_.setMask(nullptr, 0, 0); }

}  // namespace vellum
