// Memory handed to scripts - fresh addresses, and giving back after the
// commands that may use it
#include "binding/FreshMemory.h"

#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VELLUM_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VELLUM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VELLUM_POISON(p, n) ((void)(p), (void)(n))
#define VELLUM_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace frame {
namespace {

// Fresh addresses
// ----------------------------------------------------------------------------
//
// Every mapping is made below all mappings made before (the floor only goes
// down), so an address range once handed out is never handed out again;
// ranges given back are unmapped, their pages returned to the system. Small
// blocks share runs of pages, each block at the next free offset of the
// run, never at one used before; a run is unmapped once it is full and
// all its blocks are given back. Rounding is to 64 bytes inside a run and to
// a page for a mapping of its own, so the address space lasts: a million
// blocks of 64 MB use 64 TB of the 128 TB a process has.

constexpr std::uint64_t kAlign = 64;
constexpr std::uint64_t kSmall = 4096;              // blocks up to this many bytes share runs
constexpr std::uint64_t kRunBytes = 1024 * 1024;    // one run of small blocks
constexpr std::uintptr_t kLowest = 1 << 20;         // nothing is mapped below this
constexpr int kAttempts = 64;

struct Mapping {
    std::uint64_t bytes;
    std::uint64_t live;  // blocks handed out and not yet given back
    bool run;            // a run of small blocks
    bool open;           // a run that still hands out blocks
};

struct Addresses {
    std::mutex mutex;
    std::uintptr_t floor = 0;  // the lowest address mapped so far; 0 before the first mapping
    std::map<std::uintptr_t, Mapping> mappings;
    std::map<std::uintptr_t, std::uint64_t> blocks;  // block -> bytes handed out
    std::uintptr_t run = 0;                          // the open run, or 0
    std::uint64_t runUsed = 0;
};

// Never destroyed: blocks may be given back while the process ends.
Addresses& addresses() {
    static Addresses* a = new Addresses();
    return *a;
}

std::uint64_t pageBytes() {
    static const std::uint64_t n = std::uint64_t(sysconf(_SC_PAGESIZE));
    return n;
}

/// Maps `bytes` (a multiple of the page size) below the floor and lowers
/// the floor to it; null when no room is left. Caller holds the mutex.
void* mapBelowFloor(Addresses& a, std::uint64_t bytes) {
    // The kernel maps at the address asked for when that range is free.
    // What it maps elsewhere may lie where something was handed out before,
    // and is given back; then a lower address is tried, ever further down
    // past whatever occupies the range.
    std::uintptr_t below = a.floor;
    std::uint64_t step = bytes;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        void* hint = nullptr;
        if (below) {
            if (below < kLowest || below - kLowest < bytes) return nullptr;
            hint = reinterpret_cast<void*>(below - bytes);
        }
        void* p = mmap(hint, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        auto at = reinterpret_cast<std::uintptr_t>(p);
        if (!a.floor || (at <= a.floor && a.floor - at >= bytes)) {
            a.floor = at;
            return p;
        }
        munmap(p, bytes);
        if (!below) return nullptr;
        if (below < step) return nullptr;
        below -= step;
        if (step < (std::uint64_t(1) << 44)) step *= 2;
    }
    return nullptr;
}

void* allocateNow(std::uint64_t size) {
    Addresses& a = addresses();
    std::lock_guard<std::mutex> g(a.mutex);
    std::uint64_t n = size ? size : 1;
    if (n <= kSmall) {
        std::uint64_t slot = (n + kAlign - 1) / kAlign * kAlign;
        if (!a.run || a.runUsed + slot > kRunBytes) {
            if (a.run) {
                Mapping& old = a.mappings[a.run];
                old.open = false;
                if (!old.live) {
                    VELLUM_UNPOISON(reinterpret_cast<void*>(a.run), old.bytes);
                    munmap(reinterpret_cast<void*>(a.run), old.bytes);
                    a.mappings.erase(a.run);
                }
                a.run = 0;
            }
            void* r = mapBelowFloor(a, kRunBytes);
            if (!r) return nullptr;
            a.run = reinterpret_cast<std::uintptr_t>(r);
            a.runUsed = 0;
            a.mappings[a.run] = Mapping{kRunBytes, 0, true, true};
            // What is not handed out yet is nobody's.
            VELLUM_POISON(r, kRunBytes);
        }
        std::uintptr_t p = a.run + a.runUsed;
        a.runUsed += slot;
        a.mappings[a.run].live++;
        a.blocks[p] = n;
        VELLUM_UNPOISON(reinterpret_cast<void*>(p), n);
        return reinterpret_cast<void*>(p);
    }
    std::uint64_t page = pageBytes();
    if (n > UINT64_MAX - page) return nullptr;
    std::uint64_t bytes = (n + page - 1) / page * page;
    if (bytes > SIZE_MAX) return nullptr;
    void* p = mapBelowFloor(a, bytes);
    if (!p) return nullptr;
    auto at = reinterpret_cast<std::uintptr_t>(p);
    a.mappings[at] = Mapping{bytes, 1, false, false};
    a.blocks[at] = n;
    return p;
}

/// Unmaps a block's memory, or its share of a run. Unknown addresses are
/// left alone.
void giveBackNow(void* block) {
    Addresses& a = addresses();
    std::lock_guard<std::mutex> g(a.mutex);
    auto at = reinterpret_cast<std::uintptr_t>(block);
    auto b = a.blocks.find(at);
    if (b == a.blocks.end()) return;
    std::uint64_t n = b->second;
    a.blocks.erase(b);
    auto m = a.mappings.upper_bound(at);
    if (m == a.mappings.begin()) return;
    --m;
    Mapping& map = m->second;
    if (map.run) VELLUM_POISON(block, n);
    if (--map.live || map.open) return;
    // Only runs were poisoned: the sanitizer's shadow of a mapping of its
    // own is still clear, and clearing it again would make its pages
    // resident for the life of the process (these addresses never come
    // back), so that the sanitizer build grew by an eighth of every such
    // block given back.
    if (map.run) VELLUM_UNPOISON(reinterpret_cast<void*>(m->first), map.bytes);
    munmap(reinterpret_cast<void*>(m->first), map.bytes);
    a.mappings.erase(m);
}

// Giving back after the commands that may use it
// ----------------------------------------------------------------------------
//
// Each thread records, while it runs a command of the libraries, the clock
// reading at which its outermost command began. Memory given back gets the
// next clock reading, after its ledger entry went; it is unmapped once no
// thread runs a command that began before that. A command that began later
// cannot have found the memory live: the ledger's change count and these
// readings are all sequentially consistent, so either the thread giving
// back sees the command running, or the command sees the entry gone.

struct ThreadRecord {
    std::atomic<std::uint64_t> since{0};  // 0 between commands
    int depth = 0;
    /// The number of the thread it serves; 0 once that thread has ended,
    /// when a new thread may take it.
    std::atomic<std::uint64_t> thread{0};
    ThreadRecord* next = nullptr;
};

struct Pending {
    void* block;
    std::uint64_t at;
};

struct Later {
    std::mutex mutex;
    ThreadRecord* threads = nullptr;  // never shrinks: a record outlives its thread, for the next one
    std::vector<Pending> pending;
    std::atomic<std::uint64_t> clock{1};
    std::atomic<std::size_t> waiting{0};
    std::atomic<std::uint64_t> threadNumbers{0};
    pthread_key_t ended;  // its destructor hands a record on when its thread ends
    /// The system can make every thread of the process pass a full memory
    /// barrier at once: a command's start then stores without one.
    bool expedited = false;
};

bool processBarrier() {
    return syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
}

void reclaim();
void threadEnded(void* record);

Later& later() {
    static Later* l = [] {
        auto* made = new Later();
        pthread_key_create(&made->ended, &threadEnded);
        long cmds = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        made->expedited = cmds > 0 && (cmds & MEMBARRIER_CMD_PRIVATE_EXPEDITED) &&
                          syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 &&
                          processBarrier();
        return made;
    }();
    return *l;
}

// Plain thread_local values, written only while the thread runs: the
// record it uses and its number (numbers, unlike thread handles, are never
// given twice). When the thread ends, the key's destructor hands the record
// on without writing the ending thread's storage.
struct Current {
    ThreadRecord* record;
    std::uint64_t number;
};
thread_local Current current{nullptr, 0};

void threadEnded(void* p) {
    auto* r = static_cast<ThreadRecord*>(p);
    Later& l = later();
    {
        std::lock_guard<std::mutex> g(l.mutex);
        r->since.store(0);
        r->depth = 0;
        r->thread.store(0);
    }
    if (l.waiting.load()) reclaim();
}

/// The calling thread's record, taken on its first command.
ThreadRecord* enrol() {
    Later& l = later();
    if (!current.number) current.number = l.threadNumbers.fetch_add(1) + 1;
    ThreadRecord* r = nullptr;
    {
        std::lock_guard<std::mutex> g(l.mutex);
        for (ThreadRecord* v = l.threads; v && !r; v = v->next)
            if (!v->thread.load()) r = v;
        if (!r) {
            r = new ThreadRecord();
            r->next = l.threads;
            l.threads = r;
        }
        r->depth = 0;
        r->thread.store(current.number);
    }
    pthread_setspecific(l.ended, r);
    current.record = r;
    return r;
}

/// Unmaps what no running command may use any more.
void reclaim() {
    Later& l = later();
    std::vector<void*> ready;
    {
        std::lock_guard<std::mutex> g(l.mutex);
        std::uint64_t oldest = UINT64_MAX;
        for (ThreadRecord* r = l.threads; r; r = r->next) {
            std::uint64_t s = r->since.load();
            if (s && s < oldest) oldest = s;
        }
        std::size_t kept = 0;
        for (const Pending& p : l.pending) {
            if (p.at <= oldest) ready.push_back(p.block);
            else l.pending[kept++] = p;
        }
        l.pending.resize(kept);
        l.waiting.store(kept);
    }
    for (void* p : ready) giveBackNow(p);
}

void* allocate(std::uint64_t size) { return allocateNow(size); }

void release(void* p) {
    if (!p) return;
    Later& l = later();
    std::uint64_t at = l.clock.fetch_add(1) + 1;
    // Every command's start stored before this point is seen by whoever
    // finds the memory pending; one that starts after it reads the clock
    // at `at` or later, and finds the ledger entry gone.
    if (l.expedited && !processBarrier()) l.expedited = false;
    {
        std::lock_guard<std::mutex> g(l.mutex);
        l.pending.push_back(Pending{p, at});
        l.waiting.store(l.pending.size());
    }
    reclaim();
}

void commandBegin() {
    ThreadRecord* r = current.record;
    // A record handed on when this thread's end began is taken again.
    if (!r || r->thread.load(std::memory_order_relaxed) != current.number) r = enrol();
    if (r->depth++ == 0) {
        Later& l = later();
        std::uint64_t now = l.clock.load();
        if (l.expedited) {
            r->since.store(now, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
        } else {
            r->since.store(now);
        }
    }
}

void commandEnd() {
    ThreadRecord* r = current.record;
    if (!r || r->thread.load(std::memory_order_relaxed) != current.number || --r->depth != 0) return;
    // Everything the command did happens before whoever sees it ended.
    r->since.store(0, std::memory_order_release);
    if (later().waiting.load()) reclaim();
}

}  // namespace

MemoryApi localMemory() { return MemoryApi{&allocate, &release, &commandBegin, &commandEnd}; }

}  // namespace frame
