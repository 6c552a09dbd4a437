// The companion package - batched drawing (see Batch.h)
#include "vellumkit/Batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <new>
#include <utility>

namespace kit {

namespace {

/// The drawing library's own table.
const VellumStubs* real = nullptr;
/// The table the companion calls through.
VellumStubs recording;

/// The open batches of this thread's interpreters, by drawing object.
thread_local std::vector<std::pair<VellumDrawing*, Batch*>> openBatches;

void makeRecording(const VellumStubs* table);

// Returns null when no batch is open on `d` in this thread. The list is thread-local, so a call
// made on another thread than the one that ran open() finds nothing and goes straight to the
// library.
Batch* batchOf(VellumDrawing* d) {
    for (const auto& b : openBatches)
        if (b.first == d) return b.second;
    return nullptr;
}

/// Below this much work (pixels covered, about) a batch is rendered on the
/// calling thread by one drawing object.
constexpr std::uint64_t kSmallWork = 1u << 15;
/// What a pixel call is counted as besides its pixels.
constexpr std::uint64_t kCallWork = 256;
/// From this much work on, a book is handed to the render thread (when it
/// is free) and the calls that follow go into the other.
constexpr std::uint64_t kHandOffWork = 1u << 22;

}  // namespace

// Batch - recording
// ----------------------------------------------------------------------------

/// The recording functions of the companion's table: on an object with an
/// open batch they record (and make the calls that set state at once too);
/// on any other they are the drawing library's.
struct Recorder {
    using Kind = Batch::Kind;

    // Recorded for the bands and also made on the main object at once. The state setters follow
    // this pattern, so the main object holds the state of the latest call while pixel calls wait,
    // and paintOnMain() can make the pixel calls alone.
    static void setFillColor(VellumDrawing* d, VellumColor c) {
        if (Batch* b = batchOf(d)) {
            b->add(Kind::FillColor).color = c;
            b->late_[0].waiting = false;  // replaces any gradient
        }
        real->setFillColor(d, c);
    }
    static void setLineColor(VellumDrawing* d, VellumColor c) {
        if (Batch* b = batchOf(d)) {
            b->add(Kind::LineColor).color = c;
            b->late_[1].waiting = false;
        }
        real->setLineColor(d, c);
    }
    // Stores one gradient call in the book. The op keeps an offset into `colors` instead of a
    // pointer, so it stays right when that vector grows and moves; the 256 entries are copied
    // because the caller's table may not last until the render.
    static void gradient(Batch* b, Kind k, int line, int kind, const double* geometry, unsigned n, int spread,
                         const VellumColor* colors) {
        Batch::Op& op = b->add(k);
        op.i0 = line, op.i1 = kind, op.i2 = spread;
        std::copy(geometry, geometry + n, op.d);
        op.at = std::uint32_t(b->book_->colors.size());
        b->keep([&] { b->book_->colors.insert(b->book_->colors.end(), colors, colors + 256); });
    }
    /// The gradient waits for the main object (Batch::LateGradient).
    static void late(Batch* b, bool spread, int line, int kind, const double* geometry, unsigned n, int spreadKind,
                     const VellumColor* colors) {
        // Slot 0 is the fill, slot 1 the line. A second gradient for the same side overwrites the
        // first, so the main object is given the latest one when it needs it.
        Batch::LateGradient& g = b->late_[line ? 1 : 0];
        g.waiting = true;
        g.spread = spread;
        g.kind = kind;
        g.spreadKind = spreadKind;
        std::copy(geometry, geometry + n, g.geometry);
        // The matrix in force now is kept with the gradient, because the transformation may change
        // before settleGradients() makes the call on the main object.
        std::copy(b->matrix_, b->matrix_ + 6, g.matrix);
        std::copy(colors, colors + 256, g.colors);
    }
    // With an open batch the library is not called here: the bands get the gradient from the book,
    // and the main object gets it from `late_` if it has to draw or the batch closes.
    static void setGradient(VellumDrawing* d, int line, int kind, const double* geometry, const VellumColor* colors) {
        // Linear {x1 y1 x2 y2}, radial {x y r}.
        unsigned n = kind == 2 ? 3 : 4;
        if (Batch* b = batchOf(d)) {
            gradient(b, Kind::Gradient, line, kind, geometry, n, 0, colors);
            late(b, false, line, kind, geometry, n, 0, colors);
            return;
        }
        real->setGradient(d, line, kind, geometry, colors);
    }
    static void setGradientSpread(VellumDrawing* d, int line, int kind, const double* geometry, int spread,
                                  const VellumColor* colors) {
        // Linear {x1 y1 x2 y2}, radial {x y r fx fy}, conic {x y angle}.
        unsigned n = kind == VELLUM_GRADIENT_LINEAR ? 4 : kind == VELLUM_GRADIENT_RADIAL ? 5 : 3;
        if (Batch* b = batchOf(d)) {
            gradient(b, Kind::GradientSpread, line, kind, geometry, n, spread, colors);
            late(b, true, line, kind, geometry, n, spread, colors);
            return;
        }
        real->setGradientSpread(d, line, kind, geometry, spread, colors);
    }
    static void setLineWidth(VellumDrawing* d, double w) {
        if (Batch* b = batchOf(d)) {
            b->add(Kind::LineWidth).d[0] = w;
            // pathRows() needs the width to widen a stroke's rows. Until the first call it is the
            // -1 that open() sets, and strokes then count as touching all rows.
            b->lineWidth_ = w;
        }
        real->setLineWidth(d, w);
    }
    static void setMasterAlpha(VellumDrawing* d, double a) {
        if (Batch* b = batchOf(d)) b->add(Kind::MasterAlpha).d[0] = a;
        real->setMasterAlpha(d, a);
    }
    static void setCompositing(VellumDrawing* d, int m) {
        if (Batch* b = batchOf(d)) b->add(Kind::BlendMode).i0 = m;
        real->setBlendMode(d, m);
    }
    static void setPath(VellumDrawing* d, const VellumStep* steps, unsigned n) {
        if (Batch* b = batchOf(d)) {
            Batch::Op& op = b->add(Kind::Path);
            // `book_` is read after add(), since add() may render a full book and switch to the
            // other one; an offset taken earlier could belong to the wrong book.
            op.at = std::uint32_t(b->book_->steps.size());
            op.count = n;
            b->keep([&] { b->book_->steps.insert(b->book_->steps.end(), steps, steps + n); });
            // The current path is known by the index of its op. DrawPath and ClipToPath ops store
            // that index, so several of them can share one copy of the steps.
            b->book_->path = std::uint32_t(b->book_->ops.size() - 1);
        }
        real->setPath(d, steps, n);
    }
    // Pixel calls are recorded and not made on the main object; their result appears when the book
    // is rendered.
    static void drawPath(VellumDrawing* d, int what) {
        Batch* b = batchOf(d);
        if (!b) return real->drawPath(d, what);
        Batch::Op& op = b->add(Kind::DrawPath);
        op.i0 = what;
        // With no path set, UINT32_MAX is stored as -1 and turns back into UINT32_MAX in replay(),
        // where setPathOn() ignores it.
        op.i1 = int(b->book_->path);
        pathRows(*b, op, what != VELLUM_DRAW_FILL);
        // This comes last: painted() may hand the book to the render thread, which clears it, so
        // `op` must not be used afterwards.
        b->painted(op);
    }
    static void clear(VellumDrawing* d, VellumColor c) {
        Batch* b = batchOf(d);
        if (!b) return real->clear(d, c);
        Batch::Op& op = b->add(Kind::Clear);
        op.color = c;
        b->painted(op);
    }
    static void setTransformation(VellumDrawing* d, const double* m) {
        if (Batch* b = batchOf(d)) {
            std::copy(m, m + 6, b->add(Kind::Transformation).d);
            // The copy serves pathRows(), which places the path's box with it, and late(), which
            // saves it beside a gradient.
            std::copy(m, m + 6, b->matrix_);
        }
        real->setTransformation(d, m);
    }
    static void setFont(VellumDrawing* d, const char* face, double height, int bold, int italic, int outlines) {
        if (Batch* b = batchOf(d)) {
            Batch::Op& op = b->add(Kind::Font);
            op.d[0] = height;
            op.i0 = bold, op.i1 = italic, op.i2 = outlines;
            text(*b, op, face);
        }
        real->setFont(d, face, height, bold, italic, outlines);
    }
    static void drawText(VellumDrawing* d, double x, double y, const char* s, int alignX, int alignY) {
        Batch* b = batchOf(d);
        if (!b) return real->drawText(d, x, y, s, alignX, alignY);
        Batch::Op& op = b->add(Kind::DrawText);
        op.d[0] = x, op.d[1] = y;
        op.i0 = alignX, op.i1 = alignY;
        text(*b, op, s);
        b->painted(op);
    }
    static void setDash(VellumDrawing* d, const double* lengths, unsigned n, double offset) {
        if (Batch* b = batchOf(d)) {
            Batch::Op& op = b->add(Kind::Dash);
            op.d[0] = offset;
            op.at = std::uint32_t(b->book_->numbers.size());
            op.count = n;
            b->keep([&] { b->book_->numbers.insert(b->book_->numbers.end(), lengths, lengths + n); });
        }
        real->setDash(d, lengths, n, offset);
    }
    static void setLineCap(VellumDrawing* d, int v) {
        if (Batch* b = batchOf(d)) b->add(Kind::LineCap).i0 = v;
        real->setLineCap(d, v);
    }
    static void setLineJoin(VellumDrawing* d, int v) {
        if (Batch* b = batchOf(d)) b->add(Kind::LineJoin).i0 = v;
        real->setLineJoin(d, v);
    }
    static void setFillEvenOdd(VellumDrawing* d, int v) {
        if (Batch* b = batchOf(d)) b->add(Kind::EvenOdd).i0 = v;
        real->setFillEvenOdd(d, v);
    }
    static void clipToPath(VellumDrawing* d) {
        real->clipToPath(d);
        if (Batch* b = batchOf(d)) b->add(Kind::ClipToPath).i1 = int(b->book_->path);
    }
    static void resetClip(VellumDrawing* d) {
        real->resetClip(d);
        if (Batch* b = batchOf(d)) b->add(Kind::ResetClip);
    }
    static void setShaping(VellumDrawing* d, int v) {
        if (Batch* b = batchOf(d)) b->add(Kind::Shaping).i0 = v;
        real->setShaping(d, v);
    }
    static void setExactColors(VellumDrawing* d, int v) {
        if (Batch* b = batchOf(d)) b->add(Kind::ExactColors).i0 = v;
        real->setExactColors(d, v);
    }
    static void setPipeline(VellumDrawing* d, int v) {
        if (Batch* b = batchOf(d)) b->add(Kind::Pipeline).i0 = v;
        real->setPipeline(d, v);
    }
    static void drawImage(VellumDrawing* d, const VellumRows* image, int filter, const double* box) {
        Batch* b = batchOf(d);
        if (!b) return real->drawImage(d, image, filter, box);
        // A copy of the rows: the caller's memory may change or go before
        // the render.
        std::vector<std::uint8_t> rows(4 * std::size_t(image->width) * image->height);
        // Rows are packed while copying: at width 3 each takes 12 bytes and row 2 starts at byte
        // 24, whatever the source stride. The signed product lets a negative stride walk upwards
        // through memory. The replay relies on this packing when it passes 4 * width as the
        // stride.
        for (unsigned y = 0; y < image->height; ++y)
            std::memcpy(rows.data() + 4 * std::size_t(y) * image->width,
                        image->firstRow + std::ptrdiff_t(y) * image->stride, 4 * std::size_t(image->width));
        Batch::Op& op = b->add(Kind::Image);
        op.i0 = filter;
        op.i1 = int(image->width), op.i2 = int(image->height);
        std::copy(box, box + 4, op.d);
        op.at = std::uint32_t(b->book_->images.size());
        b->keep([&] { b->book_->images.push_back(std::move(rows)); });
        // bytes() counts pixel memory through this sum, so large images bring the book to its size
        // limit as well.
        b->book_->imageBytes += b->book_->images.back().size();
        b->painted(op);
    }

    // Appends the string with its terminating zero, so a replay can pass `c_str() + at` directly.
    // `count` leaves the zero out: "ab" followed by "c" gives offsets 0 and 3 with counts 2 and 1.
    static void text(Batch& b, Batch::Op& op, const char* s) {
        std::size_t n = std::strlen(s);
        op.at = std::uint32_t(b.book_->text.size());
        op.count = std::uint32_t(n);
        b.keep([&] {
            b.book_->text.append(s, n);
            b.book_->text.push_back('\0');
        });
    }

    /// The rows a fill (and, with `stroke`, a stroke) of the batch's current
    /// path may write: its points' box (curves lie in their control points'
    /// hull) through the transformation, widened by what the stroker may
    /// add (miters of limit 4 reach twice the width; caps and round joins
    /// less), scaled by the matrix's largest stretch, and by the
    /// rasterizer's pixel of coverage. All rows when anything is not finite.
    static void pathRows(Batch& b, Batch::Op& op, bool stroke) {
        // row1 > row2 stands for "all rows". It is set first so that each early return below
        // leaves that answer, which replay() and painted() both understand.
        op.row1 = 0, op.row2 = -1;
        // Written as a negated comparison so that a NaN width is caught along with the -1 of a
        // width not yet known.
        if (b.book_->path == UINT32_MAX || (stroke && !(b.lineWidth_ >= 0))) return;
        const Batch::Op& path = b.book_->ops[b.book_->path];
        double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
        auto take = [&](double x, double y) {
            x1 = std::min(x1, x), x2 = std::max(x2, x);
            y1 = std::min(y1, y), y2 = std::max(y2, y);
        };
        const VellumStep* s = b.book_->steps.data() + path.at;
        for (std::uint32_t i = 0; i < path.count; ++i) {
            const VellumStep& st = s[i];
            // A close step adds no point of its own, so its coordinates are not read.
            if (st.kind == VELLUM_STEP_CLOSE) continue;
            take(st.x, st.y);
            if (st.kind == VELLUM_STEP_QUAD || st.kind == VELLUM_STEP_CUBIC) take(st.x1, st.y1);
            if (st.kind == VELLUM_STEP_CUBIC) take(st.x2, st.y2);
        }
        if (!(x1 <= x2)) {
            // Only closes: a path of the origin alone.
            x1 = x2 = y1 = y2 = 0;
        }
        const double* m = b.matrix_;
        double top = HUGE_VAL, bottom = -HUGE_VAL;
        // An affine map takes a box to a parallelogram whose highest and lowest points are
        // corners, so four corners are enough even under rotation or shear. Just the y part of the
        // matrix matters, as bands divide the surface by rows.
        for (double x : {x1, x2})
            for (double y : {y1, y2}) {
                double ty = m[1] * x + m[3] * y + m[5];
                top = std::min(top, ty), bottom = std::max(bottom, ty);
            }
        double grow = 2.0;
        // The root of the summed squares is never less than the largest stretch, so the estimate
        // errs on the wide side. With the identity matrix and width 3, grow is 2 + 6 * 1.414 =
        // 10.49, and a path over y 20 to 30 gets rows 9 to 41.
        if (stroke) grow += 2.0 * b.lineWidth_ * std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
        top -= grow, bottom += grow;
        // The limits keep both values within the range of a 32-bit int, as converting a double
        // outside it is undefined. Returning here leaves "all rows".
        if (!std::isfinite(top) || !std::isfinite(bottom) || top < -2e9 || bottom > 2e9) return;
        op.row1 = int(std::floor(top));
        op.row2 = int(std::ceil(bottom));
        if (op.row1 > op.row2) op.row1 = 0, op.row2 = -1;
    }
};

namespace {

// The whole table is copied first, so entries not replaced below still lead to the library. `real`
// keeps the unchanged table, through which the recorders and the renderer make their calls.
void makeRecording(const VellumStubs* table) {
    real = table;
    recording = *table;
    recording.setFillColor = &Recorder::setFillColor;
    recording.setLineColor = &Recorder::setLineColor;
    recording.setGradient = &Recorder::setGradient;
    recording.setGradientSpread = &Recorder::setGradientSpread;
    recording.setLineWidth = &Recorder::setLineWidth;
    recording.setMasterAlpha = &Recorder::setMasterAlpha;
    recording.setBlendMode = &Recorder::setCompositing;
    recording.setPath = &Recorder::setPath;
    recording.drawPath = &Recorder::drawPath;
    recording.clear = &Recorder::clear;
    recording.setTransformation = &Recorder::setTransformation;
    recording.setFont = &Recorder::setFont;
    recording.drawText = &Recorder::drawText;
    recording.setDash = &Recorder::setDash;
    recording.setLineCap = &Recorder::setLineCap;
    recording.setLineJoin = &Recorder::setLineJoin;
    recording.setFillEvenOdd = &Recorder::setFillEvenOdd;
    recording.clipToPath = &Recorder::clipToPath;
    recording.resetClip = &Recorder::resetClip;
    recording.setShaping = &Recorder::setShaping;
    recording.setExactColors = &Recorder::setExactColors;
    recording.setPipeline = &Recorder::setPipeline;
    recording.drawImage = &Recorder::drawImage;
}

}  // namespace

// Has to run before a batch is opened, because this is where `real` gets its value.
const VellumStubs& recordingTable(const VellumStubs* table) {
    // One drawing library per process: every load finds the same table.
    static std::once_flag made;
    // Concurrent first callers wait here until the table is filled. Later calls leave it as it is,
    // whatever table they pass.
    std::call_once(made, [table] { makeRecording(table); });
    return recording;
}

// Batch - books
// ----------------------------------------------------------------------------

std::size_t Batch::Book::bytes() const {
    // Counts the elements in use, not the capacity of the vectors. add() and renderBook() compare
    // the sum with limits derived from kMaxBytes.
    return ops.size() * sizeof(Op) + steps.size() * sizeof(VellumStep) + numbers.size() * sizeof(double) +
           colors.size() * sizeof(VellumColor) + text.size() + imageBytes;
}

// Clearing a vector keeps its capacity, so the two books are reused in turn largely without new
// allocations. UINT32_MAX as the path means that none is set in this book.
void Batch::Book::clear() {
    ops.clear();
    steps.clear();
    numbers.clear();
    colors.clear();
    text.clear();
    images.clear();
    imageBytes = 0;
    paints = 0;
    work = 0;
    path = UINT32_MAX;
    mixed = false;
}

// Starts `to` with the current path of `from` as op 0, because path indices are valid only inside
// their own book. Steps 120 to 124 of the old book, for example, become steps 0 to 4. Other state
// needs no copy, since the bands keep what they have replayed. Must run before `from` is rendered,
// which clears it.
void Batch::turnPage(Book& from, Book& to) {
    to.clear();
    if (from.path == UINT32_MAX) return;
    const Op& p = from.ops[from.path];
    to.steps.assign(from.steps.begin() + p.at, from.steps.begin() + p.at + p.count);
    to.ops.emplace_back();
    Op& op = to.ops.back();
    op.kind = Kind::Path;
    op.at = 0;
    op.count = p.count;
    to.path = 0;
}

// Batch - the render thread
// ----------------------------------------------------------------------------

struct Batch::Renderer {
    std::thread thread;
    // Guards `handed` and `stop`. The one condition variable serves both directions: it tells the
    // thread of a book or of the end, and tells wait() that the book is done.
    std::mutex m;
    std::condition_variable cv;
    Book* handed = nullptr;  ///< the book being rendered
    bool stop = false;
};

void Batch::renderThread() {
    Renderer& r = *renderer_;
    std::unique_lock<std::mutex> g(r.m);
    for (;;) {
        r.cv.wait(g, [&] { return r.handed || r.stop; });
        // `handed` is looked at before `stop`, so a book already handed over is still rendered
        // before the thread ends.
        if (!r.handed) return;
        Book* book = r.handed;
        // Rendering runs without the lock, so handOff() can find the thread busy and return
        // instead of blocking the recording thread.
        g.unlock();
        // Passing false keeps this thread away from the main object, which the recording thread
        // goes on using.
        renderBook(*book, false);
        g.lock();
        // Reset only after renderBook() has returned. From then on the bands, the backlog, the
        // damage and the error may be used by the recording thread again.
        r.handed = nullptr;
        r.cv.notify_all();
    }
}

// Blocks until the render thread has finished its book. `handed_` belongs to the recording side,
// so when nothing was handed over this returns without taking the lock.
void Batch::wait() {
    if (!handed_) return;
    std::unique_lock<std::mutex> g(renderer_->m);
    renderer_->cv.wait(g, [&] { return !renderer_->handed; });
    handed_ = false;
}

// Gives a large enough book to the render thread and goes on recording in the other one. A single
// band is not worth a thread. The thread is started at the first hand-off, and a failed start is
// tried again at a later one.
void Batch::handOff() {
    if (book_->work < kHandOffWork || bands_.size() < 2) return;
    if (!renderer_) {
        try {
            renderer_ = new Renderer;
            renderer_->thread = std::thread([this] { renderThread(); });
        } catch (...) {
            // No thread: batches are rendered when read.
            delete renderer_;
            renderer_ = nullptr;
            return;
        }
    }
    std::lock_guard<std::mutex> g(renderer_->m);
    if (renderer_->handed) return;  // busy: the book grows
    Book* next = book_ == &books_[0] ? &books_[1] : &books_[0];
    // Done before any field changes: if the copy runs out of memory, nothing has been handed over
    // and recording can go on in the same book. The other book is free here, because `handed` is
    // null.
    turnPage(*book_, *next);
    renderer_->handed = book_;
    handed_ = true;
    book_ = next;
    renderer_->cv.notify_all();
}

// Batch - lifetime
// ----------------------------------------------------------------------------

bool Batch::open(VellumDrawing* main, unsigned bands, int height, void (*painted)(void*), void* ctx) {
    // Any earlier batch of this object is closed first. The members are filled in after all bands
    // exist and the batch is listed, so a failed open leaves it closed.
    close();
    bands = std::max(1u, bands);
    std::vector<Band> made;
    auto dropAll = [&] {
        for (Band& b : made) real->freeBand(b.object);
    };
    try {
        // Room is reserved before the first band is made, so push_back() cannot throw and lose an
        // object that newBand() has just returned.
        made.reserve(bands);
        for (unsigned i = 0; i < bands; ++i) {
            Band b;
            // Each band ends where the next begins, with y1 exclusive: height 100 in 3 bands gives
            // 0 to 33, 33 to 66 and 66 to 100. The 64-bit product cannot overflow for int heights.
            b.y0 = int(std::int64_t(height) * i / bands);
            b.y1 = int(std::int64_t(height) * (i + 1) / bands);
            b.object = real->newBand(main, b.y0, b.y1);
            if (!b.object) {
                dropAll();
                return false;
            }
            made.push_back(b);
        }
        openBatches.push_back({main, this});
    } catch (const std::bad_alloc&) {
        dropAll();
        return false;
    }
    bands_ = std::move(made);
    main_ = main;
    height_ = height;
    painted_ = painted;
    ctx_ = ctx;
    // Recording starts under whatever transformation the main object already has, so pathRows()
    // and late() need that matrix before the first setTransformation().
    real->transformation(main, matrix_);
    lineWidth_ = -1;
    late_[0].waiting = late_[1].waiting = false;
    books_[0].clear();
    books_[1].clear();
    backlog_.clear();
    book_ = &books_[0];
    return true;
}

// Calls still in the book are dropped here, so render() has to come first if they are to show.
// With `mainLive` false the main object is not called at all.
void Batch::close(bool mainLive) {
    wait();
    // From here on the main object draws for itself, so a gradient that is still waiting must be
    // set on it now.
    if (main_ && mainLive) settleGradients();
    if (renderer_) {
        {
            // Setting the flag under the lock keeps the thread from missing it between testing its
            // condition and going to sleep.
            std::lock_guard<std::mutex> g(renderer_->m);
            renderer_->stop = true;
        }
        renderer_->cv.notify_all();
        renderer_->thread.join();
        delete renderer_;
        renderer_ = nullptr;
    }
    if (!main_) return;
    for (auto i = openBatches.begin(); i != openBatches.end(); ++i)
        if (i->second == this) {
            openBatches.erase(i);
            break;
        }
    // The render thread has been joined by now, so nothing draws on the bands while they are
    // freed.
    for (Band& b : bands_) real->freeBand(b.object);
    bands_.clear();
    main_ = nullptr;
    books_[0].clear();
    books_[1].clear();
    backlog_.clear();
    book_ = &books_[0];
}

// Appends an op to the current book. The reference holds until the next op is added or the book is
// rendered or handed over, so callers fill it in at once.
Batch::Op& Batch::add(Kind k) {
    // Bounded memory: a batch grown too large is rendered first.
    if (book_->bytes() > kMaxBytes) render(true);
    // State that changes after a pixel call makes the book mixed: the main object then holds later
    // state than that call was meant to use, so the book cannot be drawn there.
    if (book_->paints && k != Kind::DrawPath && k != Kind::Clear && k != Kind::DrawText && k != Kind::Image)
        book_->mixed = true;
    book_->ops.emplace_back();
    book_->ops.back().kind = k;
    return book_->ops.back();
}

// Adds the call to the book's estimated work. A path over rows 10 to 19 counts 256 + 10 * 64 =
// 896. A call with unknown rows is counted over the full height, and rows beyond the height are
// cut off by the minimum.
void Batch::painted(Op& op) {
    ++book_->paints;
    std::uint64_t rows = op.row1 <= op.row2 ? std::uint64_t(op.row2 - op.row1 + 1) : std::uint64_t(height_);
    book_->work += kCallWork + std::min<std::uint64_t>(rows, std::uint64_t(height_)) * 64;
    if (painted_) painted_(ctx_);
    handOff();
}

// Batch - rendering
// ----------------------------------------------------------------------------

void Batch::setPathOn(const Book& book, Band& b, std::uint32_t path) {
    // Skips the library call when the band already holds this path. `b.path` is an index into the
    // book being replayed, which is why replay() resets it at its start.
    if (path == UINT32_MAX || b.path == path) return;
    const Op& p = book.ops[path];
    real->setPath(b.object, book.steps.data() + p.at, p.count);
    b.path = path;
}

// Runs a book on one band. With `paint` false the pixel calls are left out and the band just takes
// over the state. An exception ends this band's replay and is kept in `b.error`, as nothing may
// leave a noexcept function.
void Batch::replay(const Book& book, Band& b, bool paint) noexcept {
    const VellumStubs& t = *real;
    VellumDrawing* o = b.object;
    b.path = UINT32_MAX;
    try {
        for (const Op& op : book.ops) {
            switch (op.kind) {
                case Kind::FillColor: t.setFillColor(o, op.color); break;
                case Kind::LineColor: t.setLineColor(o, op.color); break;
                case Kind::Gradient: t.setGradient(o, op.i0, op.i1, op.d, book.colors.data() + op.at); break;
                case Kind::GradientSpread:
                    t.setGradientSpread(o, op.i0, op.i1, op.d, op.i2, book.colors.data() + op.at);
                    break;
                case Kind::LineWidth: t.setLineWidth(o, op.d[0]); break;
                case Kind::MasterAlpha: t.setMasterAlpha(o, op.d[0]); break;
                case Kind::BlendMode: t.setBlendMode(o, op.i0); break;
                case Kind::Path: break;  // set where a drawing or clip needs it
                case Kind::DrawPath:
                    if (!paint) break;
                    // Skips a drawing that lies wholly outside the band. For band 100 to 200, rows
                    // 60 to 99 and rows 200 to 240 are skipped, while 60 to 100 is drawn. Known
                    // rows have row1 <= row2; otherwise the call is made.
                    if (op.row1 <= op.row2 && (op.row2 < b.y0 || op.row1 >= b.y1)) break;
                    setPathOn(book, b, std::uint32_t(op.i1));
                    t.drawPath(o, op.i0);
                    break;
                case Kind::Clear:
                    if (paint) t.clear(o, op.color);
                    break;
                case Kind::Transformation: t.setTransformation(o, op.d); break;
                case Kind::Font: t.setFont(o, book.text.c_str() + op.at, op.d[0], op.i0, op.i1, op.i2); break;
                case Kind::DrawText:
                    if (paint) t.drawText(o, op.d[0], op.d[1], book.text.c_str() + op.at, op.i0, op.i1);
                    break;
                case Kind::Dash: t.setDash(o, book.numbers.data() + op.at, op.count, op.d[0]); break;
                case Kind::LineCap: t.setLineCap(o, op.i0); break;
                case Kind::LineJoin: t.setLineJoin(o, op.i0); break;
                case Kind::EvenOdd: t.setFillEvenOdd(o, op.i0); break;
                case Kind::ClipToPath:
                    // A clip needs its path even when `paint` is false, as the clip is state that
                    // later drawings depend on.
                    setPathOn(book, b, std::uint32_t(op.i1));
                    t.clipToPath(o);
                    break;
                case Kind::ResetClip: t.resetClip(o); break;
                case Kind::Shaping: t.setShaping(o, op.i0); break;
                case Kind::ExactColors: t.setExactColors(o, op.i0); break;
                case Kind::Pipeline: t.setPipeline(o, op.i0); break;
                case Kind::Image: {
                    if (!paint) break;
                    const std::vector<std::uint8_t>& px = book.images[op.at];
                    auto* first = const_cast<std::uint8_t*>(px.data());
                    VellumRows rows{first, first, unsigned(op.i1), unsigned(op.i2), 4 * op.i1};
                    t.drawImage(o, &rows, op.i0, op.d);
                    break;
                }
            }
        }
        // The band holds the path the main object holds.
        setPathOn(book, b, book.path);
    } catch (...) {
        if (!b.error) b.error = std::current_exception();
    }
}

// Appends the state calls of `from` to the backlog, for the bands to replay later. Offsets and
// path indices are rewritten, since the data lands behind what the backlog already holds.
void Batch::keepState(const Book& from) {
    std::vector<std::uint32_t>& index = keptIndex_;
    // Maps op positions in `from` to positions in the backlog; pixel calls keep UINT32_MAX.
    index.assign(from.ops.size(), UINT32_MAX);
    for (std::size_t i = 0; i < from.ops.size(); ++i) {
        Op op = from.ops[i];
        switch (op.kind) {
            case Kind::DrawPath:
            case Kind::Clear:
            case Kind::DrawText:
            case Kind::Image: continue;  // pixel calls: the bands leave them out
            case Kind::Path:
                op.at = std::uint32_t(backlog_.steps.size());
                // The source offset is read from `from.ops[i]`, because `op.at` already holds the
                // new one. With 12 steps in the backlog, a path at offset 0 moves to offset 12.
                backlog_.steps.insert(backlog_.steps.end(), from.steps.begin() + from.ops[i].at,
                                      from.steps.begin() + from.ops[i].at + op.count);
                break;
            case Kind::Gradient:
            case Kind::GradientSpread:
                op.at = std::uint32_t(backlog_.colors.size());
                backlog_.colors.insert(backlog_.colors.end(), from.colors.begin() + from.ops[i].at,
                                       from.colors.begin() + from.ops[i].at + 256);
                break;
            case Kind::Dash:
                op.at = std::uint32_t(backlog_.numbers.size());
                backlog_.numbers.insert(backlog_.numbers.end(), from.numbers.begin() + from.ops[i].at,
                                        from.numbers.begin() + from.ops[i].at + op.count);
                break;
            case Kind::Font:
                op.at = std::uint32_t(backlog_.text.size());
                backlog_.text.append(from.text, from.ops[i].at, op.count);
                backlog_.text.push_back('\0');
                break;
            case Kind::ClipToPath:
                // The path op stands before its clip, so its new index is known by now. If ops 2
                // and 4 were pixel calls and the backlog was empty, path op 5 is found at 3. A
                // clip without a path stays -1.
                op.i1 = op.i1 >= 0 && std::size_t(op.i1) < index.size() ? int(index[std::size_t(op.i1)]) : -1;
                break;
            default: break;
        }
        index[i] = std::uint32_t(backlog_.ops.size());
        backlog_.ops.push_back(op);
    }
    // If this book has no path, the backlog keeps the one it had.
    if (from.path != UINT32_MAX) backlog_.path = index[from.path];
}

// Brings the bands up to the state the main object already has, without painting, and then empties
// the backlog.
void Batch::catchUp() {
    if (backlog_.ops.empty()) return;
    struct Job {
        Batch* batch;
    } job{this};
    real->runParallel(
        unsigned(bands_.size()),
        [](void* ctx, unsigned i) {
            Batch* b = static_cast<Job*>(ctx)->batch;
            b->replay(b->backlog_, b->bands_[i], false);
        },
        &job);
    backlog_.clear();
}

// Sets the waiting gradients on the main object, each under the matrix it was recorded with, and
// then restores the current matrix.
void Batch::settleGradients() noexcept {
    const VellumStubs& t = *real;
    for (int side = 0; side < 2; ++side) {
        LateGradient& g = late_[side];
        if (!g.waiting) continue;
        // Cleared before the calls, so a gradient that fails is reported once and not tried again.
        g.waiting = false;
        try {
            double now[6];
            t.transformation(main_, now);
            t.setTransformation(main_, g.matrix);
            if (g.spread) t.setGradientSpread(main_, side, g.kind, g.geometry, g.spreadKind, g.colors);
            else t.setGradient(main_, side, g.kind, g.geometry, g.colors);
            t.setTransformation(main_, now);
        } catch (...) {
            if (!error_) error_ = std::current_exception();
        }
    }
}

// Makes the pixel calls of a book on the main object, which already has their state. The try block
// is inside the loop: one failing call does not stop the later ones, and the first error is the
// one kept.
void Batch::paintOnMain(const Book& book) noexcept {
    const VellumStubs& t = *real;
    VellumDrawing* o = main_;
    // A book without pixel calls leaves the gradients waiting, as nothing is drawn with them yet.
    if (book.paints) settleGradients();
    for (const Op& op : book.ops) {
        try {
            switch (op.kind) {
                case Kind::DrawPath: t.drawPath(o, op.i0); break;
                case Kind::Clear: t.clear(o, op.color); break;
                case Kind::DrawText: t.drawText(o, op.d[0], op.d[1], book.text.c_str() + op.at, op.i0, op.i1); break;
                case Kind::Image: {
                    const std::vector<std::uint8_t>& px = book.images[op.at];
                    auto* first = const_cast<std::uint8_t*>(px.data());
                    VellumRows rows{first, first, unsigned(op.i1), unsigned(op.i2), 4 * op.i1};
                    t.drawImage(o, &rows, op.i0, op.d);
                    break;
                }
                default: break;
            }
        } catch (...) {
            if (!error_) error_ = std::current_exception();
        }
    }
}

void Batch::renderBook(Book& book, bool caller) {
    // The main object may be used only when the caller allows it. A fill over 300 rows counts 256
    // + 300 * 64 = 19456, below the limit of 32768, and is drawn directly; two of them make 38912
    // and go to the bands.
    bool small = caller && (book.paints == 0 || (book.work < kSmallWork && !book.mixed));
    if (small) {
        // The main object holds the state of every pixel call: it draws
        // them, as it would have at once; the bands take the state later.
        paintOnMain(book);
        // keepState() can fail halfway through its copies. These sizes allow the backlog to be cut
        // back to what it held before.
        std::size_t ops = backlog_.ops.size(), steps = backlog_.steps.size(), colors = backlog_.colors.size(),
                    numbers = backlog_.numbers.size(), text = backlog_.text.size();
        std::uint32_t path = backlog_.path;
        try {
            keepState(book);
        } catch (const std::bad_alloc&) {
            // No room to keep it: the backlog as it was, and the bands take
            // the book now.
            backlog_.ops.resize(ops);
            backlog_.steps.resize(steps);
            backlog_.colors.resize(colors);
            backlog_.numbers.resize(numbers);
            backlog_.text.resize(text);
            backlog_.path = path;
            // The older backlog goes first, then this book, so that the bands see the calls in
            // order. Painting is off because the main object has already drawn the pixels.
            catchUp();
            for (Band& b : bands_) replay(book, b, false);
        }
        if (backlog_.bytes() > kMaxBytes / 4) catchUp();
    } else {
        // The job lives in this stack frame and the backlog is cleared right after the call, so
        // both rely on runParallel() returning after all bands are done.
        struct Job {
            Batch* batch;
            const Book* book;
        } job{this, &book};
        real->runParallel(
            unsigned(bands_.size()),
            [](void* ctx, unsigned i) {
                // The bands share the backlog and the book for reading, and each index writes to
                // its own band, so no lock is needed.
                auto* j = static_cast<Job*>(ctx);
                Batch* b = j->batch;
                // What the band has not replayed yet, first.
                if (!b->backlog_.ops.empty()) b->replay(b->backlog_, b->bands_[i], false);
                b->replay(*j->book, b->bands_[i], true);
            },
            &job);
        backlog_.clear();
    }
    // Bands that drew (the main object's damage reaches the surface itself).
    for (Band& b : bands_) {
        if (small) continue;
        VellumDamage d = real->takeDamage(b.object);
        // A box with x1 > x2 is empty. Other boxes are merged into one that encloses both: {0, 0,
        // 9, 9} and {5, 20, 14, 29} give {0, 0, 14, 29}.
        if (d.x1 <= d.x2 && d.y1 <= d.y2) {
            if (damage_.x1 > damage_.x2) damage_ = d;
            else
                damage_ = {std::min(damage_.x1, d.x1), std::min(damage_.y1, d.y1), std::max(damage_.x2, d.x2),
                           std::max(damage_.y2, d.y2)};
        }
        // The first error is kept until takeError() fetches it. The band's own is reset either
        // way, so that it does not show up again with the next book.
        if (b.error && !error_) error_ = b.error;
        b.error = nullptr;
    }
    book.clear();
}

// Renders what has been recorded so far. Unless `state` is true, a book holding nothing but state
// calls is left to grow.
void Batch::render(bool state, bool mainLive) {
    // The book handed over earlier comes first in drawing order and uses the same bands. Waiting
    // also makes sure that the other book is free for turnPage().
    wait();
    // Calls that set state only wait for the next pixel call.
    if (!main_ || book_->ops.empty() || (book_->paints == 0 && !state)) return;
    Book* next = book_ == &books_[0] ? &books_[1] : &books_[0];
    turnPage(*book_, *next);
    Book* done = book_;
    // The books are switched before rendering, because renderBook() clears the finished one.
    book_ = next;
    renderBook(*done, mainLive);
}

// Returns the area the bands have drawn since the last call and resets it to an empty box. It
// waits first because the render thread may still be adding to it. Calls not rendered yet are not
// included.
VellumDamage Batch::takeDamage() {
    wait();
    VellumDamage d = damage_;
    damage_ = {1, 1, 0, 0};
    return d;
}

// Hands over the first error kept since the last call, or null, and forgets it. Nothing is thrown
// here; that is left to the caller.
std::exception_ptr Batch::takeError() {
    wait();
    std::exception_ptr e = error_;
    error_ = nullptr;
    return e;
}

}  // namespace kit
