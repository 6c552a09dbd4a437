// Clip: what every pixel write of the engine passes through. A clip mask
// (one coverage byte per target pixel, from a clip path) limits where
// pixels change, and a damage rectangle records where they did.
//
// ClipPixfmt wraps each of the engine's four pixel formats. Without a mask
// it forwards every write unchanged; with one, each written span is blended
// back towards its old pixels by the mask: new = old + (written - old) * m,
// so a mask byte of 0 leaves a pixel untouched and 255 takes the write as
// it is, for every blender and compositing operation alike.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "agg_basics.h"

namespace vellum {

/// The smallest rectangle holding every pixel written: what the pixel watch
/// holds since the damage was last taken, and what a renderer that writes the
/// target's rows itself collects before it reports to the watch.
struct Damage {
    int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;  ///< inclusive
    bool empty() const { return x1 > x2; }
    /// Adds a run of len pixels from (x, y).
    [[gnu::always_inline]] void add(int x, int y, int len) {
        if (x < x1) x1 = x;
        if (x + len - 1 > x2) x2 = x + len - 1;
        if (y < y1) y1 = y;
        if (y > y2) y2 = y;
    }
    /// Adds the pixels of another.
    void merge(const Damage& o) {
        if (o.empty()) return;
        if (o.x1 < x1) x1 = o.x1;
        if (o.y1 < y1) y1 = o.y1;
        if (o.x2 > x2) x2 = o.x2;
        if (o.y2 > y2) y2 = o.y2;
    }
};

/// Told once when pixels change after the damage was taken (the first write
/// that makes it non-empty); may not draw.
using DamageNotify = void (*)(void* ctx);

/// The state the four wrapped pixel formats share: the clip mask, the
/// damage and a scratch row.
class PixelWatch {
public:
    /// The mask rows (width bytes each, row y at y * width); null when none.
    const std::uint8_t* mask() const { return mask_.get(); }
    unsigned maskWidth() const { return maskW_; }
    /// Installs a mask of w x h bytes (ownership passes); null for none.
    void setMask(std::unique_ptr<std::uint8_t[]> m, unsigned w, unsigned h) {
        mask_ = std::move(m);
        maskW_ = mask_ ? w : 0;
        maskH_ = mask_ ? h : 0;
    }
    unsigned maskHeight() const { return maskH_; }

    /// Records a write of a w x h rectangle at (x, y).
    void damage(int x, int y, unsigned w, unsigned h) {
        if (!w || !h) return;
        bool was = damage_.empty();
        int ex = int(std::min<long long>(INT_MAX, (long long)x + w - 1));
        int ey = int(std::min<long long>(INT_MAX, (long long)y + h - 1));
        if (x < damage_.x1) damage_.x1 = x;
        if (y < damage_.y1) damage_.y1 = y;
        if (ex > damage_.x2) damage_.x2 = ex;
        if (ey > damage_.y2) damage_.y2 = ey;
        if (was && notify_) notify_(notifyCtx_);
    }
    /// Records the pixels a renderer wrote itself.
    void damage(const Damage& d) {
        if (d.empty()) return;
        bool was = damage_.empty();
        damage_.merge(d);
        if (was && notify_) notify_(notifyCtx_);
    }
    /// The damage so far, emptied.
    Damage takeDamage() {
        Damage d = damage_;
        damage_ = Damage();
        return d;
    }
    const Damage& damageSoFar() const { return damage_; }
    void setDamageNotify(DamageNotify fn, void* ctx) {
        notify_ = fn;
        notifyCtx_ = ctx;
    }
    DamageNotify damageNotify() const { return notify_; }
    void* damageNotifyContext() const { return notifyCtx_; }

    /// Scratch space for the old pixels of one span.
    std::uint8_t* scratch(std::size_t bytes) {
        if (saved_.size() < bytes) saved_.resize(bytes);
        return saved_.data();
    }

private:
    std::unique_ptr<std::uint8_t[]> mask_;
    unsigned maskW_ = 0, maskH_ = 0;
    Damage damage_;
    DamageNotify notify_ = nullptr;
    void* notifyCtx_ = nullptr;
    std::vector<std::uint8_t> saved_;
};

/// Blends `len` pixels of 4 bytes from `old` towards `now` by the mask bytes.
void applyMask(std::uint8_t* now, const std::uint8_t* old, const std::uint8_t* mask, unsigned len);

/// A pixel format whose writes honour the watch's clip mask and are recorded
/// as damage. Reads and everything else are the wrapped format's.
template <class Base>
class ClipPixfmt : public Base {
public:
    using Base::Base;
    using color_type = typename Base::color_type;
    using cover_type = agg::cover_type;

    void watch(PixelWatch* w) { watch_ = w; }

    void copy_pixel(int x, int y, const color_type& c) {
        Span s(*this, x, y, 1, false);
        Base::copy_pixel(x, y, c);
    }
    void blend_pixel(int x, int y, const color_type& c, cover_type cover) {
        Span s(*this, x, y, 1, false);
        Base::blend_pixel(x, y, c, cover);
    }
    void copy_hline(int x, int y, unsigned len, const color_type& c) {
        Span s(*this, x, y, len, false);
        Base::copy_hline(x, y, len, c);
    }
    void copy_vline(int x, int y, unsigned len, const color_type& c) {
        Span s(*this, x, y, len, true);
        Base::copy_vline(x, y, len, c);
    }
    void blend_hline(int x, int y, unsigned len, const color_type& c, cover_type cover) {
        Span s(*this, x, y, len, false);
        Base::blend_hline(x, y, len, c, cover);
    }
    void blend_vline(int x, int y, unsigned len, const color_type& c, cover_type cover) {
        Span s(*this, x, y, len, true);
        Base::blend_vline(x, y, len, c, cover);
    }
    void blend_solid_hspan(int x, int y, unsigned len, const color_type& c, const cover_type* covers) {
        Span s(*this, x, y, len, false);
        Base::blend_solid_hspan(x, y, len, c, covers);
    }
    void blend_solid_vspan(int x, int y, unsigned len, const color_type& c, const cover_type* covers) {
        Span s(*this, x, y, len, true);
        Base::blend_solid_vspan(x, y, len, c, covers);
    }
    void copy_color_hspan(int x, int y, unsigned len, const color_type* colors) {
        Span s(*this, x, y, len, false);
        Base::copy_color_hspan(x, y, len, colors);
    }
    void copy_color_vspan(int x, int y, unsigned len, const color_type* colors) {
        Span s(*this, x, y, len, true);
        Base::copy_color_vspan(x, y, len, colors);
    }
    void blend_color_hspan(int x, int y, unsigned len, const color_type* colors, const cover_type* covers,
                           cover_type cover) {
        Span s(*this, x, y, len, false);
        Base::blend_color_hspan(x, y, len, colors, covers, cover);
    }
    void blend_color_vspan(int x, int y, unsigned len, const color_type* colors, const cover_type* covers,
                           cover_type cover) {
        Span s(*this, x, y, len, true);
        Base::blend_color_vspan(x, y, len, colors, covers, cover);
    }
    template <class RenBuf2>
    void copy_from(const RenBuf2& from, int xdst, int ydst, int xsrc, int ysrc, unsigned len) {
        Span s(*this, xdst, ydst, len, false);
        Base::copy_from(from, xdst, ydst, xsrc, ysrc, len);
    }
    template <class Src>
    void blend_from(const Src& from, int xdst, int ydst, int xsrc, int ysrc, unsigned len, cover_type cover) {
        Span s(*this, xdst, ydst, len, false);
        Base::blend_from(from, xdst, ydst, xsrc, ysrc, len, cover);
    }
    template <class Src>
    void blend_from_color(const Src& from, const color_type& color, int xdst, int ydst, int xsrc, int ysrc,
                          unsigned len, cover_type cover) {
        Span s(*this, xdst, ydst, len, false);
        Base::blend_from_color(from, color, xdst, ydst, xsrc, ysrc, len, cover);
    }
    template <class Src>
    void blend_from_lut(const Src& from, const color_type* lut, int xdst, int ydst, int xsrc, int ysrc,
                        unsigned len, cover_type cover) {
        Span s(*this, xdst, ydst, len, false);
        Base::blend_from_lut(from, lut, xdst, ydst, xsrc, ysrc, len, cover);
    }

private:
    /// One write of `len` pixels from (x, y), along a row or down a column:
    /// records it, and with a mask keeps the old pixels to blend back after.
    class Span {
    public:
        Span(ClipPixfmt& f, int x, int y, unsigned len, bool vertical)
            : f_(f), x_(x), y_(y), len_(len), vertical_(vertical) {
            PixelWatch* w = f.watch_;
            if (!w || !len) return;
            w->damage(x, y, vertical ? 1 : len, vertical ? len : 1);
            if (!w->mask()) return;
            old_ = w->scratch(4 * std::size_t(len));
            for (unsigned i = 0; i < len; ++i) std::memcpy(old_ + 4 * i, pixel(i), 4);
        }
        ~Span() {
            if (!old_) return;
            const PixelWatch& w = *f_.watch_;
            long long W = w.maskWidth(), H = w.maskHeight();
            if (!vertical_ && x_ >= 0 && y_ >= 0 && x_ + (long long)len_ <= W && y_ < H) {
                applyMask(f_.pix_ptr(x_, y_), old_, w.mask() + std::size_t(y_) * W + x_, len_);
                return;
            }
            // Pixels the mask does not cover count as clipped away.
            for (unsigned i = 0; i < len_; ++i) {
                long long px = vertical_ ? x_ : x_ + (long long)i, py = vertical_ ? y_ + (long long)i : y_;
                std::uint8_t m = px >= 0 && py >= 0 && px < W && py < H ? w.mask()[std::size_t(py * W + px)] : 0;
                applyMask(pixel(i), old_ + 4 * std::size_t(i), &m, 1);
            }
        }
        Span(const Span&) = delete;
        Span& operator=(const Span&) = delete;

    private:
        std::uint8_t* pixel(unsigned i) {
            return vertical_ ? f_.pix_ptr(x_, y_ + int(i)) : f_.pix_ptr(x_, y_) + 4 * std::size_t(i);
        }
        ClipPixfmt& f_;
        int x_, y_;
        unsigned len_;
        bool vertical_;
        std::uint8_t* old_ = nullptr;
    };

    PixelWatch* watch_ = nullptr;
};

}  // namespace vellum
