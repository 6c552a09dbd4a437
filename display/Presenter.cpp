// Showing pixels on X - conversion for the visual, shared-memory images
#include "display/Presenter.h"

#include <cstdlib>
#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <tk.h>

namespace display {
namespace {

/// Counts the X errors of the requests made while it lives, and keeps them
/// from the user. Tk matches errors that arrive later to these requests, so
/// the handler touches only the flag, which lives as long as the trap.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* d) : handler_(Tk_CreateErrorHandler(d, -1, -1, -1, &seen, &errors_)) {}
    ~ErrorTrap() { Tk_DeleteErrorHandler(handler_); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool failed() const { return errors_ != 0; }

private:
    static int seen(ClientData cd, XErrorEvent*) {
        ++*static_cast<int*>(cd);
        return 0;
    }
    int errors_ = 0;
    Tk_ErrorHandler handler_;
};

/// One colour byte placed under a channel mask of the visual.
struct Channel {
    int shift = 0, bits = 0;
    explicit Channel(unsigned long mask) {
        if (!mask) return;
        shift = __builtin_ctzl(mask);
        bits = __builtin_popcountl(mask >> shift);
    }
    unsigned long put(unsigned v) const {
        return bits >= 8 ? (unsigned long)v << (shift + bits - 8) : (unsigned long)(v >> (8 - bits)) << shift;
    }
};

/// A premultiplied channel over an opaque ground channel, as a display byte.
inline unsigned over(unsigned c, unsigned a, unsigned ground) {
    unsigned t = ground * (255 - a) + 128;
    unsigned v = c + ((t + (t >> 8)) >> 8);
    return v > 255 ? 255 : v;
}

/// Fills the image (w x h) from the rows.
void convert(XImage* img, unsigned w, unsigned h, Rows rows, const Ground* ground) {
    Channel r(img->red_mask), g(img->green_mask), b(img->blue_mask);
    // Blue, green, red in the low three bytes of a little-endian word: the
    // layout of the source pixels themselves.
    bool same = img->bits_per_pixel == 32 && img->byte_order == LSBFirst && img->red_mask == 0xFF0000 &&
                img->green_mask == 0xFF00 && img->blue_mask == 0xFF;
    for (unsigned y = 0; y < h; ++y) {
        const std::uint8_t* src = rows.first + std::ptrdiff_t(y) * rows.stride;
        char* line = img->data + std::size_t(y) * std::size_t(img->bytes_per_line);
        if (same && !ground) {
            std::memcpy(line, src, std::size_t(w) * 4);
            continue;
        }
        auto* word = reinterpret_cast<std::uint32_t*>(line);
        if (same) {
            // Opaque pixels are their own display colour; transparent ones
            // the ground's.
            const std::uint32_t groundWord = std::uint32_t(ground->r) << 16 | std::uint32_t(ground->g) << 8 | ground->b;
            // Eight opaque pixels at once, as they are (a frame drawn over
            // an opaque background is all of them).
            constexpr std::uint64_t kAlphas = 0xFF000000FF000000u;
            for (unsigned x = 0; x < w; ++x, src += 4) {
                if ((x & 7) == 0 && x + 8 <= w) {
                    std::uint64_t q[4];
                    std::memcpy(q, src, 32);
                    if ((q[0] & q[1] & q[2] & q[3] & kAlphas) == kAlphas) {
                        std::memcpy(word + x, q, 32);
                        x += 7, src += 28;
                        continue;
                    }
                }
                std::uint32_t p;
                std::memcpy(&p, src, 4);
                unsigned a = p >> 24;
                if (a == 255) {
                    word[x] = p;
                } else if (a == 0 && (p & 0xFFFFFF) == 0) {
                    word[x] = groundWord;
                } else {
                    word[x] = over(src[2], a, ground->r) << 16 | over(src[1], a, ground->g) << 8 |
                              over(src[0], a, ground->b);
                }
            }
            continue;
        }
        for (unsigned x = 0; x < w; ++x, src += 4) {
            unsigned rv = src[2], gv = src[1], bv = src[0];
            if (ground) {
                unsigned a = src[3];
                rv = over(rv, a, ground->r), gv = over(gv, a, ground->g), bv = over(bv, a, ground->b);
            }
            unsigned long px = r.put(rv) | g.put(gv) | b.put(bv);
            if (same) word[x] = std::uint32_t(px);
            else XPutPixel(img, int(x), int(y), px);
        }
    }
}

}  // namespace

/// A shared-memory segment the X server has attached.
struct Presenter::Segment {
    Display* display = nullptr;
    XShmSegmentInfo info{};
    std::size_t bytes = 0;
};

bool Presenter::supports(const Visual* visual) {
    return visual && (visual->c_class == TrueColor || visual->c_class == DirectColor) && visual->red_mask &&
           visual->green_mask && visual->blue_mask;
}

void Presenter::release() {
    if (!segment_) return;
    {
        ErrorTrap trap(segment_->display);
        XShmDetach(segment_->display, &segment_->info);
        XSync(segment_->display, False);
    }
    shmdt(segment_->info.shmaddr);
    delete segment_;
    segment_ = nullptr;
}

bool Presenter::put(Display* display, Drawable drawable, GC gc, Visual* visual, int depth, int x, int y,
                    unsigned w, unsigned h, Rows rows, const Ground* ground) {
    shared_ = false;
    if (!display || !supports(visual) || w == 0 || h == 0) return false;
    ErrorTrap trap(display);
    if (segment_ && segment_->display != display) release();
    if (!noShm_ && XShmQueryExtension(display)) {
        XImage* img = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, nullptr, w, h);
        if (img) {
            std::size_t bytes = std::size_t(img->bytes_per_line) * h;
            if (segment_ && segment_->bytes < bytes) release();
            if (!segment_) {
                // Rounded up, so that a window growing by a little reuses it.
                std::size_t want = bytes + bytes / 4 + 65536;
                auto* s = new Segment;
                s->display = display;
                s->info.shmid = shmget(IPC_PRIVATE, want, IPC_CREAT | 0600);
                void* at = s->info.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(s->info.shmid, nullptr, 0);
                bool attached = false;
                if (at != reinterpret_cast<void*>(-1)) {
                    s->info.shmaddr = static_cast<char*>(at);
                    s->info.readOnly = False;
                    s->bytes = want;
                    ErrorTrap attach(display);
                    attached = XShmAttach(display, &s->info) && (XSync(display, False), !attach.failed());
                }
                // Marked for removal at once: it goes when both sides let go,
                // however this process ends.
                if (s->info.shmid >= 0) shmctl(s->info.shmid, IPC_RMID, nullptr);
                if (attached) {
                    segment_ = s;
                } else {
                    // A display that cannot share memory with us (a remote
                    // one): the connection from now on.
                    if (at != reinterpret_cast<void*>(-1)) shmdt(at);
                    delete s;
                    noShm_ = true;
                }
            }
            if (segment_) {
                img->data = segment_->info.shmaddr;
                img->obdata = reinterpret_cast<char*>(&segment_->info);
                convert(img, w, h, rows, ground);
                XShmPutImage(display, drawable, gc, img, 0, 0, x, y, w, h, False);
                // The server has read the segment once this returns.
                XSync(display, False);
                img->data = nullptr;
                XDestroyImage(img);
                shared_ = true;
                return true;
            }
            img->data = nullptr;
            XDestroyImage(img);
        }
    }
    XImage* img = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, nullptr, w, h, 32, 0);
    if (!img) return false;
    img->data = static_cast<char*>(std::malloc(std::size_t(img->bytes_per_line) * h));
    if (!img->data) {
        XDestroyImage(img);
        return false;
    }
    convert(img, w, h, rows, ground);
    XPutImage(display, drawable, gc, img, 0, 0, x, y, w, h);
    XDestroyImage(img);  // frees the data too: Xlib holds its copy
    return true;
}

}  // namespace display
