// The drawing queue: a ring of slots taken in order. Workers take posted
// drawings in the order of their slots, run them, and mark them finished;
// a drawing about to write looks back over the unfinished ones before it.
#include "engine/workers/DrawQueue.h"

#include <atomic>
#include <mutex>
#include <new>
#include <thread>

#include <pthread.h>

#include "engine/workers/Parallel.h"

namespace vellum::fast {

namespace {

enum class Phase { Free, Reserved, Posted, Taken, Finished };

/// Spins this many times (a pause each) for a change before sleeping: the
/// thread posting drawings posts one every few microseconds, and a worker
/// put to sleep costs it a system call to wake.
constexpr int kSpins = 400;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

struct DrawQueue::State {
    // A slot's seq and phase are written by whoever holds it (the thread
    // that reserved it, then the worker that took it), its footprint, run
    // and job only before it is posted. A slot is reused once every slot
    // up to it has finished.
    /// A footprint read by drawings that look back while the slot may be
    /// given to a later drawing: a torn read is told by the slot's seq,
    /// which changes before a later drawing writes its footprint.
    struct SharedFootprint {
        std::atomic<std::uint64_t> w[8];
        void store(const Footprint& f) {
            const std::uint64_t v[8] = {f.lo, f.hi, f.base, std::uint64_t(f.stride),
                                        std::uint64_t(std::int64_t(f.x1)), std::uint64_t(std::int64_t(f.y1)),
                                        std::uint64_t(std::int64_t(f.x2)), std::uint64_t(std::int64_t(f.y2))};
            for (int i = 0; i < 8; ++i) w[i].store(v[i], std::memory_order_release);
        }
        Footprint load() const {
            std::uint64_t v[8];
            for (int i = 0; i < 8; ++i) v[i] = w[i].load(std::memory_order_acquire);
            return {std::uintptr_t(v[0]), std::uintptr_t(v[1]), std::uintptr_t(v[2]), (long long)v[3],
                    int(std::int64_t(v[4])), int(std::int64_t(v[5])), int(std::int64_t(v[6])), int(std::int64_t(v[7]))};
        }
    };
    struct Slot {
        std::atomic<Phase> phase{Phase::Free};
        std::atomic<std::uint64_t> seq{~std::uint64_t(0)};
        SharedFootprint footprint;
        Run run = nullptr;
        void* job = nullptr;
    };
    std::mutex reserving;                  ///< between threads that post
    std::mutex handing;                    ///< for locked()
    std::atomic<std::uint32_t> posts{0};   ///< counts posts, for idle workers
    std::atomic<std::uint32_t> ends{0};    ///< counts finishes, for everyone else
    std::atomic<int> idle{0};              ///< workers asleep on posts
    std::atomic<int> looking{0};           ///< workers spinning for posts
    std::atomic<int> waiting{0};           ///< threads asleep on ends
    Slot slots[kSlots];
    std::atomic<std::uint64_t> next{0};    ///< slots reserved so far
    std::atomic<std::uint64_t> taken{0};   ///< slots taken by workers so far
    std::atomic<std::uint64_t> oldest{0};  ///< the oldest slot not finished (or next)
    std::atomic<std::uint64_t> open{0};    ///< reserved and not finished

    Slot& at(std::uint64_t seq) { return slots[seq % kSlots]; }

    /// Whether slot `seq` (seq < next) has finished. A slot found holding
    /// a later drawing was reused: every slot up to it had finished.
    bool finished(std::uint64_t seq) {
        Slot& s = at(seq);
        Phase p = s.phase.load();
        return s.seq.load() != seq || p == Phase::Finished;
    }

    /// Whether an earlier drawing still running meets slot `seq`'s (which
    /// the caller runs). Those before it have all been taken, so their
    /// footprints stay as posted while they run.
    bool blocked(std::uint64_t seq) {
        const Footprint f = at(seq).footprint.load();
        for (std::uint64_t j = oldest.load(); j < seq; ++j) {
            if (finished(j)) continue;
            if (meets(at(j).footprint.load(), f) && !finished(j)) return true;
        }
        return false;
    }

    /// Waits until `ready()` holds, spinning for changes of `counter`,
    /// then sleeping on it (counted in `sleepers`).
    template <class Ready>
    static void await(std::atomic<std::uint32_t>& counter, std::atomic<int>& sleepers, Ready ready,
                      std::atomic<int>* spinners = nullptr) {
        for (;;) {
            std::uint32_t seen = counter.load();
            if (ready()) return;
            int spins = 0;
            if (spinners) spinners->fetch_add(1);
            while (counter.load(std::memory_order_relaxed) == seen && spins < kSpins) {
                pause();
                ++spins;
            }
            if (spinners) spinners->fetch_sub(1);
            if (spins < kSpins) continue;
            sleepers.fetch_add(1);
            // A change after the look and before the count is seen here:
            // whoever changes the counter then looks at the sleepers.
            if (counter.load() == seen) counter.wait(seen);
            sleepers.fetch_sub(1);
        }
    }
    template <class Ready>
    void awaitEnds(Ready ready) {
        await(ends, waiting, ready);
    }

    /// Takes the next posted slot, if there is one: its number, else -1.
    long long take(std::uint64_t limit = ~std::uint64_t(0)) {
        std::uint64_t t = taken.load();
        if (t >= next.load() || t >= limit) return -1;
        Slot& s = at(t);
        if (s.seq.load(std::memory_order_acquire) != t || s.phase.load(std::memory_order_acquire) != Phase::Posted)
            return -1;
        if (!taken.compare_exchange_strong(t, t + 1)) return -1;
        s.phase.store(Phase::Taken, std::memory_order_relaxed);
        return (long long)t;
    }

    /// Runs the next posted drawing before `limit` on the calling thread,
    /// one that would wait for the queue otherwise: whether there was one.
    /// (Where the workers get little of the processors, the waiting thread
    /// still draws.)
    bool help(std::uint64_t limit = ~std::uint64_t(0)) {
        long long t = take(limit);
        if (t < 0) return false;
        Slot& s = at(std::uint64_t(t));
        s.run(s.job, kHelper);
        finish(std::uint64_t(t));
        return true;
    }

    void finish(std::uint64_t seq) {
        // Sequentially consistent, as the looks below: of two drawings
        // finishing at once, one sees the other's end and moves past both.
        at(seq).phase.store(Phase::Finished);
        for (;;) {
            std::uint64_t o = oldest.load();
            if (o >= next.load() || !finished(o) || at(o).seq.load() != o) break;
            oldest.compare_exchange_strong(o, o + 1);
        }
        open.fetch_sub(1);
        ends.fetch_add(1);
        if (waiting.load()) ends.notify_all();
    }

    void workLoop(unsigned worker) {
        for (;;) {
            long long t = -1;
            await(posts, idle, [&] { return (t = take()) >= 0; }, &looking);
            Slot& s = at(std::uint64_t(t));
            s.run(s.job, worker);
            finish(std::uint64_t(t));
        }
    }
};

DrawQueue::DrawQueue(State* s) : s_(s) {}

namespace {

// Never destroyed: the workers wait on it until the process ends. A child
// of fork has none of the workers, so it starts a queue of its own (the
// parent's drawings were all finished before the fork).
std::atomic<DrawQueue*> queue{nullptr};
std::atomic<bool> unavailable{false};
std::mutex making;

}  // namespace

DrawQueue* DrawQueue::shared() {
    DrawQueue* q = queue.load(std::memory_order_acquire);
    if (q || unavailable.load()) return q;
    std::lock_guard<std::mutex> g(making);
    q = queue.load();
    if (q || unavailable.load()) return q;
    static std::once_flag forkHandler;
    std::call_once(forkHandler, [] {
        pthread_atfork(&settleDrawings, nullptr, [] {
            queue.store(nullptr);
            unavailable.store(false);
        });
    });
    // Without memory or threads to be had (a process at its limits) the
    // queue is not made, and paths are drawn at once, as on one core.
    State* s = new (std::nothrow) State;
    unsigned started = 0;
    for (unsigned i = 0; s && i < workers(); ++i) {
        try {
            std::thread([s, i] { s->workLoop(i); }).detach();
            ++started;
        } catch (...) {
            break;
        }
    }
    if (started < workers()) {
        // Workers that did start wait for posts that never come.
        unavailable.store(true);
        return nullptr;
    }
    q = new (std::nothrow) DrawQueue(s);
    if (!q) {
        unavailable.store(true);
        return nullptr;
    }
    queue.store(q, std::memory_order_release);
    return q;
}


unsigned DrawQueue::workers() { return threadCount() - 1; }

int DrawQueue::reserve(Holds holds, void* ctx) {
    for (;;) {
        s_->awaitEnds([&] { return s_->next.load() - s_->oldest.load() < kSlots || s_->help(); });
        std::lock_guard<std::mutex> g(s_->reserving);
        std::uint64_t seq = s_->next.load();
        if (seq - s_->oldest.load() >= kSlots) continue;  // another thread took the last slot
        // Counted before `holds` looks: whoever takes the target away after
        // that look (and then settles) sees the count and waits for this one.
        s_->open.fetch_add(1);
        if (holds && !holds(ctx)) {
            s_->open.fetch_sub(1);
            return -1;
        }
        State::Slot& s = s_->at(seq);
        s.phase.store(Phase::Reserved, std::memory_order_relaxed);
        s.seq.store(seq, std::memory_order_release);
        s_->next.store(seq + 1);
        return int(seq % kSlots);
    }
}

void DrawQueue::post(int slot, const Footprint& f, Run run, void* job) {
    State::Slot& s = s_->slots[slot];
    s.footprint.store(f);
    s.run = run;
    s.job = job;
    s.phase.store(Phase::Posted, std::memory_order_release);
    s_->posts.fetch_add(1);
    // A worker spinning sees the post; one that stops spinning after this
    // look sees it before it sleeps.
    if (s_->looking.load() == 0 && s_->idle.load()) s_->posts.notify_one();
}

void DrawQueue::waitTurn(int slot) {
    std::uint64_t seq = s_->slots[slot].seq.load();
    s_->awaitEnds([&] { return !s_->blocked(seq); });
}

void DrawQueue::settle() {
    if (s_->open.load() == 0) return;
    std::uint64_t until;
    {
        std::lock_guard<std::mutex> g(s_->reserving);
        until = s_->next.load();
    }
    s_->awaitEnds([&] {
        while (s_->oldest.load() < until)
            if (!s_->help(until)) return false;
        return true;
    });
}


void DrawQueue::locked(void (*fn)(void*), void* ctx) {
    std::lock_guard<std::mutex> g(s_->handing);
    fn(ctx);
}

void settleDrawings() {
    if (DrawQueue* q = queue.load(std::memory_order_acquire)) q->settle();
}

}  // namespace vellum::fast
