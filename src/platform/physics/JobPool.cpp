/*
 * Runs one job at a time over a set of parked threads plus the calling thread. Run publishes the
 * job under the mutex and bumps the generation; the woken threads and the caller then draw indices
 * from one atomic counter until it reaches the count, and Run waits for each worker to report
 * back. The job fields are shared, so a second Run must not begin before the first returns.
 */
#include "platform/physics/JobPool.h"

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

namespace kd::physics_detail {

JobPool::JobPool(int threads) {
    threads = std::clamp(threads, 1, 16);
    workers_.reserve(static_cast<size_t>(threads - 1));
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { Work(i); });
}

int JobPool::UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

JobPool::~JobPool() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void JobPool::Drain(int worker) {
    for (int i = next_.fetch_add(1, std::memory_order_relaxed); i < count_;
         i = next_.fetch_add(1, std::memory_order_relaxed))
        call_(fn_, i, worker);
}

void JobPool::Run(int count, Call call, void* fn) {
    {
        std::lock_guard lock(mutex_);
        call_ = call;
        fn_ = fn;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        // Every worker has to check in for each generation, even one that wakes too late to get an
        // index. Run therefore can't return, and call_, fn_ and count_ can't change, while a
        // worker may still read them.
        busy_ = static_cast<int>(workers_.size());
        ++generation_;
    }
    wake_.notify_all();
    Drain(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
}

void JobPool::Work(int worker) {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) return;
            seen = generation_;
        }
        Drain(worker);
        bool last;
        {
            std::lock_guard lock(mutex_);
            last = --busy_ == 0;
        }
        if (last) done_.notify_one();
    }
}

}  // namespace kd::physics_detail
