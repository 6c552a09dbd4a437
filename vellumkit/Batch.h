// The companion package - batched drawing: the drawing calls a surface makes
// on its drawing object, kept in order and rendered later by bands of rows
// on the drawing library's worker pool.
//
// While a batch is open on a drawing object, the companion's function table
// (api()) records the calls made on that object instead of only making
// them. Calls that set state (paint, stroke, path, transformation, clip,
// font) are made on the object at once as well, so that what the companion
// asks of it afterwards (its transformation, a text's width) is answered as
// before; the calls that write pixels (drawPath, clear, drawText,
// drawImage) are only recorded, with a copy of everything they read. A
// render replays the calls, in order, on one drawing object per band, each
// writing only its band's rows of the same target: the engine gathers a
// path's coverage over the whole target for every band, so each pixel gets
// what one drawing object drawing the calls one by one gives it. A band
// skips the pixel work of a path whose rows lie outside it (its bounds, as
// the engine's stroker can reach no farther).
//
// An error of the pixel work itself (no memory for a path) is kept and
// given, as the drawing library words it, by the next command that
// synchronises (one that reads or shows the pixels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "vellum/VellumStubs.h"

namespace kit {

/// The companion's function table over the drawing library's `real` one:
/// the same functions, but those on an object with an open batch record.
const VellumStubs& recordingTable(const VellumStubs* real);

class Batch {
public:
    /// A batch takes at most this many bytes before it is rendered.
    static constexpr std::size_t kMaxBytes = std::size_t(48) << 20;

    Batch() = default;
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch() { close(false); }

    /// Starts recording the calls on `main` (attached to a target `height`
    /// rows high), to be rendered by `bands` band objects of about equal
    /// rows; `painted(ctx)` is called when a call that writes pixels is
    /// recorded. False (nothing opened) when there is no memory for a band.
    bool open(VellumDrawing* main, unsigned bands, int height, void (*painted)(void*), void* ctx);
    /// Drops what is recorded (unrendered) and the band objects, once a
    /// render in progress has ended; the main object (unless `mainLive` is
    /// false: a script deleted it) is left with the paint last set.
    void close(bool mainLive = true);
    bool isOpen() const { return main_ != nullptr; }
    /// Whether anything waits to be rendered (or is being rendered), or a
    /// render left damage or an error not yet taken.
    bool pending() const { return handed_ || book_->paints != 0 || damage_.x1 <= damage_.x2 || error_; }
    unsigned bands() const { return unsigned(bands_.size()); }

    /// Renders everything recorded and forgets it, once a render in
    /// progress has ended: by the main object when it is little work and
    /// the main object holds the state of its pixel calls, else by the
    /// bands on the worker pool. Calls that set state alone are
    /// kept for the next render unless `state`. Without `mainLive` (a
    /// script deleted the main object) the bands draw everything.
    void render(bool state = false, bool mainLive = true);
    /// The box written since last asked (inclusive; x1 > x2 for none), of
    /// renders that have ended.
    VellumDamage takeDamage();
    /// The first error of the pixel work since last asked (null for none),
    /// of renders that have ended.
    std::exception_ptr takeError();

private:
    friend struct Recorder;
    enum class Kind : std::uint8_t {
        FillColor, LineColor, Gradient, GradientSpread, LineWidth, MasterAlpha, BlendMode, Path, DrawPath, Clear,
        Transformation, Font, DrawText, Dash, LineCap, LineJoin, EvenOdd, ClipToPath, ResetClip, Shaping,
        ExactColors, Pipeline, Image
    };
    /// One call: its numbers, and where its larger arguments lie in the pools.
    struct Op {
        Kind kind;
        int i0 = 0, i1 = 0, i2 = 0, i3 = 0;
        double d[6] = {};
        VellumColor color{0, 0, 0, 0};
        std::uint32_t at = 0, count = 0;
        int row1 = 0, row2 = -1;  ///< the rows a pixel call may write, inclusive (row1 > row2: all)
    };
    /// Calls recorded in order, with the pools of their larger arguments.
    struct Book {
        std::vector<Op> ops;
        std::vector<VellumStep> steps;
        std::vector<double> numbers;
        std::vector<VellumColor> colors;
        std::string text;
        std::vector<std::vector<std::uint8_t>> images;
        std::size_t imageBytes = 0;
        std::size_t paints = 0;
        std::uint64_t work = 0;  ///< about how many pixels the pixel calls cover
        std::uint32_t path = UINT32_MAX;  ///< the path op set last
        /// Whether a call that sets state follows a pixel call: the state
        /// the main object holds then is not that of every pixel call.
        bool mixed = false;
        std::size_t bytes() const;
        void clear();
    };
    struct Band {
        VellumDrawing* object = nullptr;
        int y0 = 0, y1 = 0;
        std::uint32_t path = UINT32_MAX;  ///< the path op last set on it
        std::exception_ptr error;
    };

    Op& add(Kind k);
    /// Runs `f`, which stores the larger arguments of the op added last; if
    /// it throws, that op is taken back, and the call is not made.
    template <class F>
    void keep(F f) {
        try {
            f();
        } catch (...) {
            book_->ops.pop_back();
            throw;
        }
    }
    void painted(Op& op);
    /// Replays every call of `book` on `b`; with `paint`, also the pixel
    /// calls that may write its rows.
    void replay(const Book& book, Band& b, bool paint) noexcept;
    void setPathOn(const Book& book, Band& b, std::uint32_t path);
    /// Renders `book`, then empties it: on the render thread, or with
    /// `caller` on the thread that records, which may draw a small book's
    /// pixel calls with the main object itself (it holds their state).
    void renderBook(Book& book, bool caller);
    /// The pixel calls of `book` made on the main object.
    void paintOnMain(const Book& book) noexcept;
    /// Sets on the main object the gradients recorded but not yet set on it.
    void settleGradients() noexcept;
    /// Appends the calls of `from` that set state to the backlog.
    void keepState(const Book& from);
    /// The bands replay the backlog (in parallel), which is emptied.
    void catchUp();
    /// Starts a new book for recording: it begins with the path the old
    /// one set last, which the bands hold once that one is rendered.
    void turnPage(Book& from, Book& to);
    /// Hands the recorded book to the render thread when it is enough work
    /// and the thread is free.
    void handOff();
    /// Waits until the render thread has no book.
    void wait();
    void renderThread();

    VellumDrawing* main_ = nullptr;
    std::vector<Band> bands_;
    void (*painted_)(void*) = nullptr;
    void* ctx_ = nullptr;
    int height_ = 0;

    Book books_[2];
    Book* book_ = &books_[0];  ///< the one recorded into
    /// The calls that set state of the books the main object drew, which
    /// the bands replay before their next book (so that a small batch costs
    /// no more than drawing at once, and a copy).
    Book backlog_;
    std::vector<std::uint32_t> keptIndex_;  ///< keepState's map of op numbers

    /// A gradient set on a side (fill 0, line 1) and not yet on the main
    /// object, which draws only small batches: set there when it draws, or
    /// when the batch closes, through the matrix in force when it was set.
    struct LateGradient {
        bool waiting = false, spread = false;
        int kind = 0, spreadKind = 0;
        double geometry[6] = {};
        double matrix[6] = {};
        VellumColor colors[256];
    };
    LateGradient late_[2];

    // What the recorded calls left, for the rows of the next path.
    double matrix_[6] = {1, 0, 0, 1, 0, 0};
    double lineWidth_ = -1;  ///< not known: a stroke may reach any row

    VellumDamage damage_{1, 1, 0, 0};
    std::exception_ptr error_;

    // The render thread: it renders `handed_` while the calling thread
    // records into the other book.
    struct Renderer;
    Renderer* renderer_ = nullptr;
    bool handed_ = false;  ///< a book was handed over since the last wait
};

}  // namespace kit
