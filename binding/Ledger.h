// The ledger: every address the system hands out as a pointer string, with
// its type and size. Reading a pointer string succeeds only for a live entry,
// so no script can reach memory it was not given.
#pragma once

#include <cstdint>

#include "binding/Runtime.h"

namespace frame {

/// This library's implementation, installed in the shared runtime when this
/// library is the one that creates it.
LedgerApi localLedger();

inline const LedgerApi& ledger() { return runtime().ledger; }

inline void ledgerEnter(const void* p, std::uint64_t size, const TypeInfo& t, LedgerKind kind,
                        BorrowCheck check = nullptr, void* ctx = nullptr) {
    ledger().enter(reinterpret_cast<std::uintptr_t>(p), size, t.name, kind, check, ctx);
}
inline bool ledgerLeave(const void* p, const TypeInfo& t, LedgerKind kind = LedgerObject) {
    return ledger().leave(reinterpret_cast<std::uintptr_t>(p), t.name, kind) != 0;
}
/// Whether `p` is live for `t` and usable in this thread.
inline bool ledgerLive(const void* p, const TypeInfo& t) {
    return ledger().live(reinterpret_cast<std::uintptr_t>(p), t.name) == LedgerLive;
}
/// The same, telling an object of another thread from one that is gone.
inline LedgerState ledgerState(const void* p, const TypeInfo& t) {
    return LedgerState(ledger().live(reinterpret_cast<std::uintptr_t>(p), t.name));
}

/// The words every refusal of another thread's object uses (the macro for
/// messages put together at compile time).
#define VELLUM_FOREIGN_WORDS "belongs to another thread"
inline constexpr const char* kForeignWords = VELLUM_FOREIGN_WORDS;

/// Bytes that `height` rows of `width` pixels at `stride` cover, from the
/// lowest row in memory; all in 64 bits.
inline std::uint64_t rowSpanBytes(unsigned width, unsigned height, int stride) {
    if (width == 0 || height == 0) return 0;
    std::uint64_t s = stride < 0 ? std::uint64_t(-std::int64_t(stride)) : std::uint64_t(stride);
    return std::uint64_t(height - 1) * s + 4 * std::uint64_t(width);
}

/// A checked span of pixel memory that can be checked again cheaply.
class CheckedSpan {
public:
    /// Checks [p, p + len) and remembers the answer.
    bool check(const void* p, std::uint64_t len, const TypeInfo& t);
    /// Whether the span checked last is still live: free unless something
    /// was released since, or the memory is borrowed.
    bool stillLive();
    void reset() { *this = CheckedSpan(); }
    /// Whether the span checked last lies in memory the ledger itself
    /// tracks (a block): memory that leaves the ledger before it is given
    /// back. Borrowed memory may go away with its owner at any time.
    bool tracked() const { return span_.live && !span_.check; }

private:
    std::uintptr_t addr_ = 0;
    std::uint64_t len_ = 0;
    const char* type_ = nullptr;
    std::uint64_t epoch_ = 0;
    LedgerSpan span_{};
};

}  // namespace frame
