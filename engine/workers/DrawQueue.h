// The drawing queue: small drawings handed to worker threads by the thread
// that asked for them, so that it can go on with the next command while they
// draw. Each drawing says which pixels it may write (its footprint); a
// drawing starts writing only once every earlier drawing whose footprint
// meets its own has finished, so the pixels are those of drawing them one
// after the other in the order they were posted. Drawings that meet nothing
// earlier run side by side.
#pragma once

#include <cstdint>

namespace vellum::fast {

/// The pixels a drawing may write: its target's memory [lo, hi), and, within
/// a target of rows `stride` bytes apart from `base`, the pixel box
/// x1 <= x < x2, y1 <= y < y2. Two footprints meet when their memory
/// overlaps and either their targets differ or their boxes overlap.
struct Footprint {
    std::uintptr_t lo = 0, hi = 0;
    std::uintptr_t base = 0;
    long long stride = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

inline bool meets(const Footprint& a, const Footprint& b) {
    if (!(a.lo < b.hi && b.lo < a.hi)) return false;
    if (a.base != b.base || a.stride != b.stride) return true;
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

class DrawQueue {
public:
    /// Drawings posted and not yet finished, at most.
    static constexpr unsigned kSlots = 64;
    /// Runs a posted drawing on worker `worker` (0 ... workers() - 1), or
    /// on a thread that waits for the queue and draws meanwhile (kHelper).
    using Run = void (*)(void* job, unsigned worker);
    static constexpr unsigned kHelper = ~0u;
    /// Says, under the queue's lock, whether the drawing may still be
    /// posted (its target still the caller's to draw into).
    using Holds = bool (*)(void* ctx);

    /// The queue of the process, with its workers; made on first use.
    /// Null when it could not be made (no memory or no threads to be had).
    static DrawQueue* shared();
    /// The worker threads the queue runs: one less than threadCount().
    static unsigned workers();

    /// Takes a slot for the next drawing, waiting while all are taken (and
    /// drawing posted ones itself meanwhile), and
    /// returns its number (0 ... kSlots - 1); -1 when `holds` says no (the
    /// caller then draws itself). The caller fills its job for that slot,
    /// then posts it, with no other call to the queue in between.
    int reserve(Holds holds, void* ctx);
    /// Posts the drawing of slot `slot`: a worker runs run(job, worker).
    void post(int slot, const Footprint& f, Run run, void* job);
    /// Called by a running drawing before it writes pixels: waits until
    /// every earlier drawing whose footprint meets its own has finished.
    void waitTurn(int slot);
    /// Waits until every drawing reserved before the call has finished,
    /// drawing posted ones itself while they wait for a worker.
    void settle();

    /// Runs `fn(ctx)` under the queue's lock, for state that running
    /// drawings hand to their owners.
    void locked(void (*fn)(void*), void* ctx);

private:
    struct State;
    explicit DrawQueue(State* s);
    State* s_;
};

/// Waits for every drawing posted so far, when the queue exists.
void settleDrawings();

}  // namespace vellum::fast
