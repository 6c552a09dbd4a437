// The ledger - process-wide, guarded by one mutex
#include "binding/Ledger.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace frame {
namespace {

struct Entry {
    std::uint64_t size;
    const char* type;
    std::uint32_t kind;
    BorrowCheck check;
    void* ctx;
    std::uint64_t generation;
    std::uint64_t owner;  ///< the thread that entered it; 0 for blocks, which every thread may use
};

// Threads are told apart by a number given once: unlike a thread's handle,
// it never names a later thread.
std::atomic<std::uint64_t> threadNumbers{0};
thread_local std::uint64_t threadNumber = 0;

std::uint64_t thisThread() {
    if (!threadNumber) threadNumber = threadNumbers.fetch_add(1) + 1;
    return threadNumber;
}

bool foreign(const Entry& e) { return e.owner && e.owner != thisThread(); }

std::mutex ledgerMutex;
std::map<std::uintptr_t, Entry>* entries;  // never destroyed: the ledger lives as long as the process
std::atomic<std::uint64_t> removals{0};
std::uint64_t generations = 0;  // guarded by ledgerMutex

// Each thread remembers its latest answers: an address found live for a
// type, with the count of changes to the ledger at that moment. While the
// count stays the same no entry has been entered or removed, so the answer
// still holds; memory someone else owns is asked again on every use.
struct Remembered {
    std::uintptr_t addr;
    const char* type;  // never null once filled: empty slots match nothing
    std::uint64_t changes;
};
constexpr std::size_t kRemembered = 16;
thread_local Remembered remembered[kRemembered];

Remembered& slotOf(std::uintptr_t addr) { return remembered[(addr >> 4 ^ addr >> 12) % kRemembered]; }

std::map<std::uintptr_t, Entry>& table() {
    if (!entries) entries = new std::map<std::uintptr_t, Entry>();
    return *entries;
}

bool sameType(const char* a, const char* b) { return a == b || std::strcmp(a, b) == 0; }

void enter(std::uintptr_t base, std::uint64_t size, const char* type, std::uint32_t kind,
           BorrowCheck check, void* ctx) {
    std::lock_guard<std::mutex> g(ledgerMutex);
    Entry& e = table()[base];
    // The same owner entering its memory again keeps the entry's generation:
    // holders of a checked span over it stay valid.
    bool same = e.type && kind == LedgerBorrowed && e.kind == kind && sameType(e.type, type) &&
                e.check == check && e.ctx == ctx;
    std::uint64_t generation = same ? e.generation : ++generations;
    e = Entry{size, type, kind, check, ctx, generation, kind == LedgerBlock ? 0 : thisThread()};
    removals.fetch_add(1);  // a replaced entry may have been checked by someone
}

int leave(std::uintptr_t base, const char* type, std::uint32_t kind) {
    {
        std::lock_guard<std::mutex> g(ledgerMutex);
        auto& t = table();
        auto it = t.find(base);
        if (it == t.end() || it->second.kind != kind || !sameType(it->second.type, type)) return 0;
        // Only the thread that entered an object or borrowed memory takes it out.
        if (foreign(it->second)) return 0;
        t.erase(it);
        removals.fetch_add(1);
    }
    // Memory leaves before it is given back: paths the workers still paint
    // into it finish first. One handed over later saw the removal (the
    // drawing queue counts it before it looks at the ledger) and is drawn
    // at once instead.
    if (kind != LedgerObject) settleDrawing();
    return 1;
}

// The entry of `type` whose memory holds addr, or end(). Caller holds the lock.
std::map<std::uintptr_t, Entry>::iterator holder(std::uintptr_t addr, const char* type) {
    auto& t = table();
    auto it = t.upper_bound(addr);
    if (it == t.begin()) return t.end();
    --it;
    const Entry& e = it->second;
    if (!sameType(e.type, type)) return t.end();
    if (e.kind == LedgerObject) return it->first == addr ? it : t.end();
    if (addr - it->first < e.size || (e.size == 0 && addr == it->first)) return it;
    return t.end();
}

int live(std::uintptr_t addr, const char* type) {
    Remembered& r = slotOf(addr);
    // Sequentially consistent: a command that starts after memory was
    // given back either sees the removal here or is waited for (see
    // ReleaseLater.cpp).
    if (r.addr == addr && r.type == type && r.changes == removals.load()) return LedgerLive;
    BorrowCheck check;
    void* ctx;
    std::uintptr_t base;
    std::uint64_t size;
    {
        std::lock_guard<std::mutex> g(ledgerMutex);
        auto it = holder(addr, type);
        if (it == table().end()) return LedgerGone;
        if (foreign(it->second)) return it->second.kind == LedgerObject ? LedgerForeign : LedgerGone;
        check = it->second.check;
        ctx = it->second.ctx;
        base = it->first;
        size = it->second.size;
        // The count changes only under the lock: it belongs to this answer.
        if (!check) r = Remembered{addr, type, removals.load(std::memory_order_relaxed)};
    }
    return !check || check(ctx, base, size) ? LedgerLive : LedgerGone;
}

LedgerSpan span(std::uintptr_t addr, std::uint64_t len, const char* type) {
    LedgerSpan s{};
    {
        std::lock_guard<std::mutex> g(ledgerMutex);
        auto it = holder(addr, type);
        if (it == table().end()) return s;
        const Entry& e = it->second;
        std::uint64_t offset = addr - it->first;
        if (e.kind == LedgerObject || offset > e.size || len > e.size - offset || foreign(e)) return s;
        s = LedgerSpan{1, it->first, e.size, e.check, e.ctx, e.generation};
    }
    if (s.check && !s.check(s.ctx, s.base, s.size)) s.live = 0;
    return s;
}

std::uint64_t epoch() { return removals.load(); }

}  // namespace

LedgerApi localLedger() { return LedgerApi{&enter, &leave, &live, &span, &epoch}; }

bool CheckedSpan::check(const void* p, std::uint64_t len, const TypeInfo& t) {
    addr_ = reinterpret_cast<std::uintptr_t>(p);
    len_ = len;
    type_ = t.name;
    epoch_ = ledger().epoch();
    span_ = ledger().span(addr_, len_, type_);
    return span_.live != 0;
}

bool CheckedSpan::stillLive() {
    if (!type_ || !span_.live) return false;
    if (!span_.check && ledger().epoch() == epoch_) return true;
    // Live again only in the very entry checked first: a later block at the
    // same address is other memory. Once dead, the span stays dead.
    epoch_ = ledger().epoch();
    LedgerSpan now = ledger().span(addr_, len_, type_);
    if (!now.live || now.base != span_.base || now.generation != span_.generation) {
        span_.live = 0;
        return false;
    }
    span_ = now;
    return true;
}

}  // namespace frame
