// A small pool of worker threads for work split into independent pieces
// (bands of rows): never more threads than cores, created on first need.
#pragma once

#include <functional>

namespace vellum::fast {

/// How many threads (the caller's included) parallelFor may use: the
/// number of cores, at most kMaxThreads; 1 on a single core.
unsigned threadCount();
constexpr unsigned kMaxThreads = 8;

/// Runs piece(0) ... piece(n - 1), on the pool and the calling thread, and
/// returns when all are done. Pieces must touch disjoint memory. While
/// another thread uses the pool, everything runs on the calling thread.
void parallelFor(unsigned n, const std::function<void(unsigned)>& piece);

/// Splits [0, total) into at most `parts` ranges of about equal weight,
/// weight(i) being that of item i: returns the boundaries (parts + 1 values
/// at most, first 0, last total).
template <class Weight>
unsigned splitByWeight(unsigned total, unsigned parts, Weight weight, unsigned* bounds) {
    unsigned long long sum = 0;
    for (unsigned i = 0; i < total; ++i) sum += weight(i);
    unsigned n = 0;
    bounds[n++] = 0;
    unsigned long long acc = 0;
    for (unsigned i = 0; i < total && n < parts; ++i) {
        acc += weight(i);
        if (acc * parts >= sum * n && i + 1 < total) bounds[n++] = i + 1;
    }
    bounds[n] = total;
    return n;
}

}  // namespace vellum::fast
