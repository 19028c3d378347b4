#pragma once
// A fixed set of worker threads for the physics world's read-only queries. For(count, fn) calls
// fn(index, worker) once for every index, spread over the workers and the calling thread
// (worker 0), and returns when all are done. Which worker takes which index varies from run to
// run, so a job writes only to its own index's slot; the worker number only picks scratch
// space.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kd::physics_detail {

class JobPool {
public:
    // threads counts the caller: 1 runs everything inline and starts no thread.
    explicit JobPool(int threads);
    ~JobPool();
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    // The cores this process may run on (its CPU affinity, so a run pinned to one core counts
    // one), at least 1.
    static int UsableCores();

    template <typename F>
    void For(int count, F& fn) {
        if (workers_.empty() || count <= 1) {
            for (int i = 0; i < count; ++i) fn(i, 0);
            return;
        }
        Run(
            count, [](void* f, int i, int worker) { (*static_cast<F*>(f))(i, worker); }, &fn);
    }

private:
    using Call = void (*)(void*, int, int);
    void Run(int count, Call call, void* fn);
    void Work(int worker);
    void Drain(int worker);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    uint64_t generation_ = 0;
    bool quit_ = false;
    int busy_ = 0;
    Call call_ = nullptr;
    void* fn_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
};

}  // namespace kd::physics_detail
