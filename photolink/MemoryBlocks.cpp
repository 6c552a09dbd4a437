// Memory blocks and bitmap headers
#include "photolink/MemoryBlocks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "binding/FreshMemory.h"

using namespace frame;

namespace photolink {
namespace {

/// A new block, entered in the ledger; null when the system has none. The
/// block is cleared, so no script ever sees what the memory held before,
/// and its address was never handed out before, so no string kept from an
/// earlier block names it.
void* newBlock(std::uint64_t n, const TypeInfo& t) {
    void* p = freshAllocate(n);
    if (p) ledgerEnter(p, n, t, LedgerBlock);
    return p;
}

/// Frees a block this library handed out, and nothing else. Commands
/// running in other threads may still be using it: its memory goes back
/// to the system when they have ended.
Refusal freeBlock(void* p, const TypeInfo& t) {
    if (!p) return {};
    if (!ledgerLeave(p, t, LedgerBlock)) return {&kDangling, 1};
    freshRelease(p);
    return {};
}

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

}  // namespace

Buffer mallocBuffer(Opt<Size, 1> n) { return {static_cast<std::uint8_t*>(newBlock(n.value.value, bufferType()))}; }
Refusal freeBuffer(Buffer b) { return freeBlock(b.data, bufferType()); }
Header mallocHeader(Opt<Size, 40> n) { return {static_cast<std::uint8_t*>(newBlock(n.value.value, headerType()))}; }
Refusal freeHeader(Header h) { return freeBlock(h.data, headerType()); }

Refusal setHeader(Header h, int width, int height, int bpp) {
    CheckedSpan span;
    if (!h.data || !span.check(h.data, kHeaderSize, headerType())) return {&kTooSmall, 1};
    std::uint8_t* p = h.data;
    std::memset(p, 0, kHeaderSize);
    put32(p + 0, kHeaderSize);
    put32(p + 4, std::uint32_t(width));
    put32(p + 8, std::uint32_t(height));
    put16(p + 12, 1);
    put16(p + 14, std::uint16_t(bpp));
    return {};
}

}  // namespace photolink
