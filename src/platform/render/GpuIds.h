#pragma once
// The ids of one kind of object whose GPU copy the renderer keeps: a new id for each object, and
// the ids of those destroyed since the renderer last asked, so that it frees their copies.
// Objects may be destroyed on any thread.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kd {

class GpuIds {
public:
    uint64_t Next() { return next_++; }
    void Destroyed(uint64_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        destroyed_.push_back(id);
    }
    std::vector<uint64_t> TakeDestroyed() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<uint64_t> out;
        out.swap(destroyed_);
        return out;
    }

private:
    std::atomic<uint64_t> next_{1};
    std::mutex mutex_;
    std::vector<uint64_t> destroyed_;
};

}  // namespace kd
