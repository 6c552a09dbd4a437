// AggKit - Paths drawn on the worker pool
//
// A small path is handed to the drawing queue as a copy of everything its
// drawing reads: the path, the transformation, the line style, both paints,
// the clip box, the coverage table, the blend mode and the target. A worker
// draws it with an engine of its own, set to that state, through the same
// drawPath: the same steps, so the same pixels. Its paints wait for their
// turn (engine/workers/DrawQueue.h), so that overlapping paths are painted
// in the order they were drawn.
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/AggKit.h"
#include "engine/GlyphRun.h"
#include "engine/workers/Parallel.h"

namespace vellum {

/// What a deferred path's drawing reads, copied when it was handed over;
/// or a string's glyphs, with their colour.
struct DeferredPath {
    AggKit* source = nullptr;  ///< null for a slot that draws nothing
    int slot = -1;
    bool glyphs = false;
    fast::GlyphRun run;
    std::vector<std::uint8_t> runStore;
    agg::rgba8 runColor;
    DrawPathFlag flag = DrawPathFlag::FillAndStroke;
    AggPixmap target;
    Pipeline pipeline = Pipeline::Fast;
    RectD clip;
    double masterAlpha = 1.0, gamma = 1.0;
    BlendMode blendMode = BlendMode::Alpha;
    LineCap lineCap = LineCap::Round;
    LineJoin lineJoin = LineJoin::Round;
    double lineWidth = 1.0;
    bool evenOdd = false;
    bool exactColors = false;
    AggKit::Paint fill{Color{}}, line{Color{}};
    Transformations mtx;
    /// The curve and stroke approximation scales: the matrix's when it was
    /// last scaled or set, which rotations and translations keep.
    double curveScale = 1.0, strokeScale = 1.0;
    PathStore path;
};

namespace {

/// A paint as its drawing reads it: the table and geometry of a gradient,
/// the colour alone of a solid paint.
void copyPaint(AggKit::Paint& to, const AggKit::Paint& from) {
    if (from.gradient()) {
        to = from;
        return;
    }
    to.color = from.color;
    to.kind = from.kind;
}

bool sameBits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

/// The slots' jobs: slot i of the queue draws jobs[i].
DeferredPath jobs[fast::DrawQueue::kSlots];

}  // namespace

/// A worker's engine: takes a deferred path's state and draws it, its
/// paints waiting for their turn.
class WorkerKit : public AggKit {
public:
    WorkerKit() { inWorker_ = true; }

    void render(bool fill) override {
        fast::DrawQueue::shared()->waitTurn(slot_);
        AggKit::render(fill);
    }

    /// Runs on a worker: draws the job, then hands its damage (and
    /// whether it failed) to the object that handed it over.
    static void run(void* p, unsigned worker);

private:
    void draw(DeferredPath& j) {
        slot_ = j.slot;
        if (j.glyphs) {
            adoptTarget(j);
            fast::DrawQueue::shared()->waitTurn(slot_);
            // Merged in this worker's rows: a slot keeps only its glyphs.
            fast::Written w;
            run_.swapGlyphs(j.run);
            run_.render(rbPlain_, j.runColor, w);
            run_.swapGlyphs(j.run);
            watch_.damage(w);
            return;
        }
        adopt(j);
        drawPath(j.flag);
    }

    void adoptTarget(const DeferredPath& j) {
        const AggPixmap& t = j.target;
        if (target_.buffer != t.buffer || target_.width != t.width || target_.height != t.height ||
            target_.stride != t.stride)
            attach(t.buffer, t.width, t.height, t.stride);
        setTargetLive(t.live);
        if (!sameBits(&clip_, &j.clip, sizeof clip_)) setClipBox(j.clip.x1, j.clip.y1, j.clip.x2, j.clip.y2);
    }
    // Only what differs is set again: the coverage table costs 256 powers.
    void adopt(const DeferredPath& j) {
        adoptTarget(j);
        if (pipeline_ != j.pipeline) setPipeline(j.pipeline);
        if (!sameBits(&masterAlpha_, &j.masterAlpha, sizeof(double)) || !sameBits(&gamma_, &j.gamma, sizeof(double))) {
            masterAlpha_ = j.masterAlpha;
            gamma_ = j.gamma;
            applyCoverageTable();
        }
        if (blendMode_ != j.blendMode) setBlendMode(j.blendMode);
        lineCap_ = j.lineCap;
        lineJoin_ = j.lineJoin;
        setLineWidth(j.lineWidth);
        if (evenOdd_ != j.evenOdd) setFillEvenOdd(j.evenOdd);
        exactColors_ = j.exactColors;
        copyPaint(fill_, j.fill);
        copyPaint(line_, j.line);
        Transformations m = transformations();
        if (!sameBits(&m, &j.mtx, sizeof m)) setTransformations(j.mtx);
        curve_.approximation_scale(j.curveScale);
        stroke_.approximation_scale(j.strokeScale);
        path_ = j.path;
    }

    int slot_ = -1;
    fast::GlyphRun run_;
};

namespace {

/// One engine per worker, made by that worker when it first draws.
std::unique_ptr<WorkerKit> kits[fast::kMaxThreads];

struct Handover {
    AggKit* source;
    Damage damage;
    bool failed;
};

}  // namespace

void WorkerKit::run(void* p, unsigned worker) {
    DeferredPath& j = *static_cast<DeferredPath*>(p);
    if (!j.source) return;
    bool failed = false;
    Damage damage;
    try {
        // A thread that waits for the queue draws with an engine of its own.
        thread_local std::unique_ptr<WorkerKit> helperKit;
        std::unique_ptr<WorkerKit>& kit = worker < fast::kMaxThreads ? kits[worker] : helperKit;
        if (!kit) kit = std::make_unique<WorkerKit>();
        WorkerKit& k = *kit;
        try {
            k.draw(j);
        } catch (const std::bad_alloc&) {
            // drawPath has put the engine back; what was painted stays.
            failed = true;
        }
        damage = k.pixelWatch().takeDamage();
    } catch (...) {
        failed = true;
    }
    Handover h{j.source, damage, failed};
    fast::DrawQueue::shared()->locked(
        [](void* c) {
            auto& h = *static_cast<Handover*>(c);
            h.source->deferredDamage_.merge(h.damage);
            if (h.failed) h.source->deferredFailed_.store(true);
            h.source->deferredPending_.store(true);
        },
        &h);
}

void AggKit::setDeferredDrawing(bool on) {
    if (!on) settleDrawing();
    deferring_ = on && !inWorker_ && fast::DrawQueue::workers() > 0;
}

void AggKit::settleDrawing() {
    if (inWorker_) return;
    fast::settleDrawings();
    if (!deferredPending_.load()) return;
    fast::DrawQueue::shared()->locked(
        [](void* c) {
            auto& k = *static_cast<AggKit*>(c);
            k.watch_.damage(k.deferredDamage_);
            k.deferredDamage_ = Damage();
            k.deferredPending_.store(false);
        },
        this);
}

namespace {

/// The target's memory as a footprint, with an empty box.
fast::Footprint targetFootprint(const AggPixmap& t) {
    fast::Footprint f;
    // The rows lie from the buffer upwards whatever the sign of the stride.
    std::uint64_t s = t.stride < 0 ? std::uint64_t(-std::int64_t(t.stride)) : std::uint64_t(t.stride);
    std::uint64_t bytes = std::uint64_t(t.height - 1) * s + 4 * std::uint64_t(t.width);
    f.lo = reinterpret_cast<std::uintptr_t>(t.buffer);
    f.hi = f.lo + bytes;
    f.base = f.lo;
    f.stride = t.stride;
    return f;
}

}  // namespace

bool AggKit::pathFootprint(DrawPathFlag flag, fast::Footprint& f) const {
    // Larger paths are drawn at once, their bands spread over the pool.
    constexpr unsigned kMaxVertices = 4096;
    constexpr double kCurveLimit = 16777216.0;  // as drawPath's: farther goes through the sanitized copy
    constexpr double kScaleLimit = 1099511627776.0;
    double scale = curve_.approximation_scale();
    if (!(scale >= 0.0 && scale <= kScaleLimit)) return false;
    unsigned n = path_.total_vertices();
    if (n > kMaxVertices) return false;
    double inf = std::numeric_limits<double>::infinity();
    double x1 = inf, y1 = inf, x2 = -inf, y2 = -inf;
    for (unsigned i = 0; i < n; ++i) {
        double x, y;
        if (!agg::is_vertex(path_.vertex(i, &x, &y))) continue;
        if (!(std::fabs(x) <= kWorldLimit && std::fabs(y) <= kWorldLimit)) return false;
        mtx_.transform(&x, &y);
        if (!(std::fabs(x) <= kCurveLimit && std::fabs(y) <= kCurveLimit)) return false;
        x1 = std::fmin(x1, x), y1 = std::fmin(y1, y), x2 = std::fmax(x2, x), y2 = std::fmax(y2, y);
    }
    // Curves lie inside their control points; a stroke's joins (miters to
    // four half widths out) and caps, through the matrix, inside three
    // widths times its norm; anti-aliasing inside a pixel more.
    double e = 2.0;
    bool strokes = flag == DrawPathFlag::StrokeOnly || flag == DrawPathFlag::FillAndStroke;
    if (strokes && line_.color.a != 0 && lineWidth_ > 0.0 && std::isfinite(lineWidth_)) {
        double norm = std::sqrt(mtx_.sx * mtx_.sx + mtx_.shy * mtx_.shy + mtx_.shx * mtx_.shx + mtx_.sy * mtx_.sy);
        e += 3.0 * lineWidth_ * norm;
        if (!(e < inf)) e = inf;
    }
    double w = target_.width, h = target_.height;
    auto cut = [](double v, double hi) { return int(v < 0.0 ? 0.0 : v > hi ? hi : v); };
    if (x1 <= x2) {
        f.x1 = cut(std::floor(x1 - e), w), f.x2 = cut(std::floor(x2 + e) + 1.0, w);
        f.y1 = cut(std::floor(y1 - e), h), f.y2 = cut(std::floor(y2 + e) + 1.0, h);
    }
    fast::Footprint t = targetFootprint(target_);
    f.lo = t.lo, f.hi = t.hi, f.base = t.base, f.stride = t.stride;
    return true;
}

bool AggKit::mayHandOver() const {
    // A band of rows (setRowWindow) is one of several drawn side by side already.
    return !inWorker_ && mayDeferDrawing() && !watch_.mask() && !watch_.damageNotify() && target_.hasPixels() &&
           rowsFrom_ == INT_MIN && rowsTo_ == INT_MAX;
}


bool AggKit::deferGlyphs(const fast::GlyphRun& run) {
    if (!mayHandOver()) return false;
    fast::Footprint f = targetFootprint(target_);
    long long x1, y1, x2, y2;
    if (run.pixels(x1, y1, x2, y2)) {
        auto cut = [](long long v, long long hi) { return int(v < 0 ? 0 : v > hi ? hi : v); };
        // A run's stretches are blended in whole blender steps, up to seven
        // pixels past the glyphs' last (written back as they were).
        f.x1 = cut(x1, target_.width), f.x2 = cut(x2 + 16, target_.width);
        f.y1 = cut(y1, target_.height), f.y2 = cut(y2, target_.height);
    }
    fast::DrawQueue* queue = fast::DrawQueue::shared();
    if (!queue) return false;
    int slot = queue->reserve([](void* c) { return static_cast<AggKit*>(c)->targetHolds(); }, this);
    if (slot < 0) return false;
    DeferredPath& j = jobs[slot];
    j.source = nullptr;
    j.slot = slot;
    bool copied = true;
    try {
        j.run.copyOf(run, j.runStore);
    } catch (const std::bad_alloc&) {
        copied = false;
    }
    if (copied) {
        j.source = this;
        j.glyphs = true;
        j.target = target_;
        j.clip = clip_;
        j.runColor = paintColor(fill_.color);
    }
    queue->post(slot, f, &WorkerKit::run, &j);
    return copied;
}

bool AggKit::deferPath(DrawPathFlag flag) {
    if (!mayHandOver() || dash_.active()) return false;
    fast::Footprint f;
    if (!pathFootprint(flag, f)) return false;
    fast::DrawQueue* queue = fast::DrawQueue::shared();
    if (!queue) return false;
    fast::DrawQueue& q = *queue;
    int slot = q.reserve([](void* c) { return static_cast<AggKit*>(c)->targetHolds(); }, this);
    if (slot < 0) return false;
    DeferredPath& j = jobs[slot];
    j.source = nullptr;
    j.slot = slot;
    bool copied = true;
    try {
        j.path = path_;
    } catch (const std::bad_alloc&) {
        copied = false;
    }
    if (copied) {
        j.source = this;
        j.glyphs = false;
        j.flag = flag;
        j.target = target_;
        j.pipeline = pipeline_;
        j.clip = clip_;
        j.masterAlpha = masterAlpha_;
        j.gamma = gamma_;
        j.blendMode = blendMode_;
        j.lineCap = lineCap_;
        j.lineJoin = lineJoin_;
        j.lineWidth = lineWidth_;
        j.evenOdd = evenOdd_;
        j.exactColors = exactColors_;
        copyPaint(j.fill, fill_);
        copyPaint(j.line, line_);
        j.mtx = transformations();
        j.curveScale = curve_.approximation_scale();
        j.strokeScale = stroke_.approximation_scale();
    }
    // A slot taken is always posted; one whose path could not be copied
    // draws nothing, and the caller draws the path itself.
    q.post(slot, f, &WorkerKit::run, &j);
    return copied;
}

}  // namespace vellum
