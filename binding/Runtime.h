// The record that the two libraries share in one process.
//
// Both libraries carry their own copy of the binding frame. The first one
// loaded creates the shared runtime and registers it with Tcl as an object
// type named kRuntimeName; the second finds it there. Scripts cannot create
// or replace object types, so the runtime (and the chain of type registries
// and the ledger inside it) is found only through what native code put
// there. Everything in it is plain C layout, and all behaviour is reached
// through function pointers set by the library that created it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <tcl.h>

namespace frame {

struct ClassInfo;

/// One pointer type: mangled name ("_p_Vellum"), display name ("Vellum *")
/// and, for the drawing library's two classes, the class binding.
struct TypeInfo {
    const char* name;
    const char* display;
    const ClassInfo* cls;
};

/// One library's type table, sorted by mangled name, and its link in the
/// circular chain of all registries loaded into the process.
struct TypeRegistry {
    TypeInfo* const* types;
    std::size_t count;
    TypeRegistry* next;
};

/// A library's own pointer types, given sorted by mangled name; the registry
/// that joins them to the chain (Library::registry); and, once it has joined,
/// the record in use for each (Library::inUse), looked up by the type's
/// index: `types[VellumT]`.
template <std::size_t N>
struct TypeTable {
    template <class... T>
    explicit TypeTable(T*... own) : own_{own...}, registry{own_, N, nullptr} {}
    TypeTable(const TypeTable&) = delete;
    TypeTable& operator=(const TypeTable&) = delete;

    const TypeInfo& operator[](std::size_t index) const { return *inUse[index]; }

private:
    TypeInfo* own_[N];

public:
    TypeRegistry registry;
    const TypeInfo* inUse[N] = {};
};
template <class... T>
TypeTable(T*...) -> TypeTable<sizeof...(T)>;

/// What an entry of the ledger stands for.
enum LedgerKind : std::uint32_t {
    LedgerObject = 0,    ///< a native object: only its exact address is live
    LedgerBlock = 1,     ///< heap memory: any address inside it is live
    LedgerBorrowed = 2,  ///< memory owned by someone else, checked on each use
};

/// The answers of LedgerApi::live.
enum LedgerState : int {
    LedgerGone = 0,     ///< no live entry of the type holds the address
    LedgerLive = 1,     ///< live, and usable in the calling thread
    LedgerForeign = 2,  ///< an object live in another thread: not usable here
};

/// Asks the owner of borrowed memory whether [base, base + size) is still
/// its memory. Called with the ledger unlocked, only in the thread that
/// entered the memory.
using BorrowCheck = int (*)(void* ctx, std::uintptr_t base, std::uint64_t size);

/// The answer of a span query: whether the span lies in one live entry,
/// and, when it does, how to check it again later.
struct LedgerSpan {
    int live;
    std::uintptr_t base;
    std::uint64_t size;
    BorrowCheck check;  ///< null for memory the ledger itself tracks
    void* ctx;
    /// Tells the entry from a later one at the same address: every block
    /// entered gets a new number (re-entering the same borrowed memory for
    /// the same owner keeps it).
    std::uint64_t generation;
};

/// The process-wide ledger of everything handed out as a pointer string.
struct LedgerApi {
    void (*enter)(std::uintptr_t base, std::uint64_t size, const char* type, std::uint32_t kind,
                  BorrowCheck check, void* ctx);
    /// Removes the entry at exactly `base` of `type` and `kind`; 1 when there was one.
    int (*leave)(std::uintptr_t base, const char* type, std::uint32_t kind);
    /// Whether `addr` is live for `type` (exact address, or inside a block):
    /// a LedgerState. Objects and borrowed memory belong to the thread that
    /// entered them; blocks belong to every thread.
    int (*live)(std::uintptr_t addr, const char* type);
    /// Whether [addr, addr + len) lies inside one live entry of `type`.
    LedgerSpan (*span)(std::uintptr_t addr, std::uint64_t len, const char* type);
    /// Counts removals, so that holders of a checked span know when to look again.
    std::uint64_t (*epoch)();
};

/// Memory handed to scripts: every address it gives is one never given
/// before in the process, so an old pointer string can never name new
/// memory; and memory given back is returned to the system only once no
/// command that may still be using it runs, in any thread.
struct MemoryApi {
    /// `size` bytes, all zero, at an address never handed out before
    /// (aligned to 64 bytes); null when the system has no more.
    void* (*allocate)(std::uint64_t size);
    /// Gives back memory from `allocate` (null does nothing): it stays
    /// readable until every command running now, in every thread, has ended.
    void (*release)(void* p);
    /// A command of one of the libraries starts and ends in the calling
    /// thread (they nest): what it checked stays valid until it ends.
    void (*commandBegin)();
    void (*commandEnd)();
};

inline constexpr const char* kRuntimeName = "vellum-runtime-4";
inline constexpr std::uint32_t kRuntimeVersion = 4;

struct SharedRuntime {
    Tcl_ObjType header;  ///< registered under kRuntimeName; must stay first
    std::uint32_t version;
    std::uint32_t size;
    LedgerApi ledger;
    MemoryApi memory;
    const Tcl_ObjType* pointerType;  ///< internal rep of pointer strings
    TypeRegistry* chain;             ///< any registry of the chain
    void (*lock)();
    void (*unlock)();
    /// Waits until every path the drawing library handed to its worker
    /// pool is in its pixels; set by the drawing library when it loads
    /// (null before, and in a process without it).
    std::atomic<void (*)()> settle;
};

/// The shared runtime once this library has found it; null before.
extern std::atomic<SharedRuntime*> foundRuntime;
/// Finds or creates the shared runtime (the first use in this library).
SharedRuntime& findRuntime();

/// The shared runtime of this process (created on first use). Every
/// pointer read and every command asks for it: after the first time, one load.
inline SharedRuntime& runtime() {
    if (SharedRuntime* rt = foundRuntime.load(std::memory_order_acquire)) return *rt;
    return findRuntime();
}

/// Waits for the paths the drawing library's workers still paint (see
/// SharedRuntime::settle): before any pixel is read, and before memory that
/// may hold pixels is given back.
inline void settleDrawing() {
    if (void (*f)() = runtime().settle.load(std::memory_order_acquire)) f();
}

/// Joins `reg` to the chain of the process and publishes the chain in the
/// interpreter's "swig_runtime_data_type_pointer4" variable. Rewrites the
/// variable when it holds anything but the address of a registry of the
/// chain. `types` is then the table of records in use, type by type.
void joinRegistry(Tcl_Interp* interp, TypeRegistry& reg, const TypeInfo** inUse);

}  // namespace frame
