#pragma once
// Completion of work that finishes later (a scene load, an HTTP request). Progress and completion
// may be written from a worker thread; everything else about it is read on the main thread.
#include <atomic>
#include <functional>
#include <memory>

namespace kd {

class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;

    float progress() const { return progress_.load(std::memory_order_acquire); }
    bool isDone() const { return done_.load(std::memory_order_acquire); }
    // A scene load waits at 0.9 until this is true (default true).
    bool allowSceneActivation = true;

    void SetProgress(float p) { progress_.store(p, std::memory_order_release); }
    void Complete() {
        progress_.store(1.0f, std::memory_order_release);
        done_.store(true, std::memory_order_release);
    }

protected:
    // Not done again, progress 0: for an operation its owner runs once more (an HTTP request
    // asked again). Only while nobody waits for it.
    void Rearm() {
        done_.store(false, std::memory_order_release);
        progress_.store(0.0f, std::memory_order_release);
    }

private:
    std::atomic<float> progress_{0.0f};
    std::atomic<bool> done_{false};
};

using AsyncOperationPtr = std::shared_ptr<AsyncOperation>;

}  // namespace kd
