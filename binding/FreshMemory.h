// Memory handed to scripts: at addresses never handed out before, given
// back to the system only when no command may still be using it.
//
// A pointer string holds an address. Were an address ever handed out
// twice, a string kept from a freed block or a deleted object would name
// whatever came next at that address; so blocks, objects and views all
// come from here. And since a block may be freed in one thread while a
// command in another is drawing into it, a block given back stays mapped
// until every command that was running then has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "binding/Runtime.h"

namespace frame {

/// This library's implementation, installed in the shared runtime when this
/// library is the one that creates it.
MemoryApi localMemory();

inline const MemoryApi& memory() { return runtime().memory; }

/// Zeroed memory at a fresh address; null when the system has none.
inline void* freshAllocate(std::uint64_t size) { return memory().allocate(size); }
/// Gives back memory from freshAllocate, once no running command may use it.
inline void freshRelease(void* p) { memory().release(p); }

/// One command of the libraries, from its start to its end: memory it
/// found live stays mapped until then, whoever gives it back meanwhile.
class CommandScope {
public:
    CommandScope() { memory().commandBegin(); }
    ~CommandScope() { memory().commandEnd(); }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;
};

/// A base that places a class's objects at fresh addresses: their pointer
/// strings never name a later object.
struct FreshAddress {
    static void* operator new(std::size_t n) {
        if (void* p = freshAllocate(n)) return p;
        throw std::bad_alloc();
    }
    static void* operator new(std::size_t n, std::align_val_t a) {
        if (std::size_t(a) > 64) throw std::bad_alloc();
        return operator new(n);
    }
    static void operator delete(void* p) noexcept { freshRelease(p); }
    static void operator delete(void* p, std::align_val_t) noexcept { freshRelease(p); }
};

}  // namespace frame
