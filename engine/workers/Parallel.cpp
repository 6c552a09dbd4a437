// The worker pool: threads wait for a generation number to change, then
// take pieces by an atomic counter until none is left.
#include "engine/workers/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace vellum::fast {

namespace {

class Pool {
public:
    explicit Pool(unsigned workers) {
        for (unsigned i = 0; i < workers; ++i) std::thread([this] { work(); }).detach();
    }

    void run(unsigned n, const std::function<void(unsigned)>& piece) {
        std::unique_lock<std::mutex> busy(use_, std::try_to_lock);
        if (!busy.owns_lock()) {
            for (unsigned i = 0; i < n; ++i) piece(i);
            return;
        }
        Job job;
        {
            std::lock_guard<std::mutex> g(m_);
            job = {++generation_, n, &piece};
            job_ = job;
            left_ = n;
            ticket_.store(std::uint64_t(job.generation) << 32);
        }
        wake_.notify_all();
        take(job);
        std::unique_lock<std::mutex> g(m_);
        done_.wait(g, [this] { return left_ == 0; });
    }

private:
    struct Job {
        std::uint32_t generation = 0;
        unsigned count = 0;
        const std::function<void(unsigned)>* piece = nullptr;
    };

    // A ticket is the generation (high half) and the next piece (low half):
    // a worker late from an earlier job sees another generation and takes
    // nothing.
    void take(const Job& job) {
        std::uint64_t t = ticket_.load();
        for (;;) {
            if (std::uint32_t(t >> 32) != job.generation || std::uint32_t(t) >= job.count) return;
            if (!ticket_.compare_exchange_weak(t, t + 1)) continue;
            (*job.piece)(std::uint32_t(t));
            std::lock_guard<std::mutex> g(m_);
            if (--left_ == 0) done_.notify_all();
            t = ticket_.load();
        }
    }

    void work() {
        std::uint32_t seen = 0;
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> g(m_);
                wake_.wait(g, [&] { return generation_ != seen; });
                seen = generation_;
                job = job_;
            }
            take(job);
        }
    }

    std::mutex use_;  // one user at a time
    std::mutex m_;
    std::condition_variable wake_, done_;
    Job job_;
    std::atomic<std::uint64_t> ticket_{0};
    unsigned left_ = 0;
    std::uint32_t generation_ = 0;
};

}  // namespace

/// The processors this process may run on (its affinity mask, as taskset
/// or a container sets it), else the machine's.
static unsigned processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return unsigned(n);
    }
    return std::thread::hardware_concurrency();
}

unsigned threadCount() {
    static const unsigned n = std::max(1u, std::min(processors(), kMaxThreads));
    return n;
}

namespace {

// Never destroyed: the workers wait on it until the process ends. A child
// of fork has none of the workers, so it starts a pool of its own.
std::atomic<Pool*> pool{nullptr};
std::once_flag forkHandler;

}  // namespace

void parallelFor(unsigned n, const std::function<void(unsigned)>& piece) {
    if (n <= 1 || threadCount() <= 1) {
        for (unsigned i = 0; i < n; ++i) piece(i);
        return;
    }
    std::call_once(forkHandler, [] { pthread_atfork(nullptr, nullptr, [] { pool.store(nullptr); }); });
    Pool* p = pool.load();
    if (!p) {
        static std::mutex creating;
        std::lock_guard<std::mutex> g(creating);
        p = pool.load();
        if (!p) pool.store(p = new Pool(threadCount() - 1));
    }
    p->run(n, piece);
}

}  // namespace vellum::fast
