// Showing pixels on X: rows of blue, green, red, alpha bytes converted for
// the drawable's visual and put there, through a shared-memory image when
// the display offers the MIT-SHM extension, else through the connection.
// Compiled into each library that shows pixels (the window blits and the
// companion's image type); knows Xlib and Tk's error handlers, nothing of
// the drawing library.
#pragma once

#include <cstddef>
#include <cstdint>

#include <X11/Xlib.h>

namespace display {

/// A colour the pixels are composed over (premultiplied pixels on an opaque
/// ground, as an image on a widget).
struct Ground {
    std::uint8_t r, g, b;
};

/// Source pixels: row y of the rectangle starts at first + y * stride (the
/// stride negative for rows that lie bottom-up in memory).
struct Rows {
    const std::uint8_t* first;
    std::ptrdiff_t stride;
};

/// One drawable's way of showing pixels, keeping its shared-memory segment
/// (if any) from one put to the next. Used on the thread of the display's
/// interpreter only.
class Presenter {
public:
    Presenter() = default;
    ~Presenter() { release(); }
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    /// Whether pixels can be shown on the visual: TrueColor and DirectColor
    /// visuals, as Tk's photo images show them.
    static bool supports(const Visual* visual);

    /// Puts w x h pixels at (x, y) of the drawable, converted for the
    /// visual: with a ground, premultiplied pixels composed over it; without
    /// one, the colour bytes as they are. False when nothing could be shown
    /// (a visual it does not support, no memory); X errors are swallowed.
    /// The pixels are on the drawable (and the rows free again) on return.
    bool put(Display* display, Drawable drawable, GC gc, Visual* visual, int depth, int x, int y, unsigned w,
             unsigned h, Rows rows, const Ground* ground);

    /// Whether the last put went through shared memory.
    bool shared() const { return shared_; }

    /// Gives the shared-memory segment back (while its display is open).
    void release();

    /// Never shared memory for this presenter (for a comparison).
    void avoidSharedMemory() { noShm_ = true; }

private:
    struct Segment;
    Segment* segment_ = nullptr;
    bool noShm_ = false;
    bool shared_ = false;
};

}  // namespace display
