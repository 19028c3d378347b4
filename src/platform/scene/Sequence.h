#pragma once
// Timed sequences: C++20 coroutines started by a component and resumed by the frame loop.
//
//   Sequence Blink() {
//       co_await WaitSeconds(0.5f);
//       co_await NextFrame();
//       co_await WaitRealSeconds(1.0f);
//   }
//   StartSequence(Blink());
#include <coroutine>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "platform/scene/AsyncOperation.h"
#include "platform/scene/SequenceMemory.h"

namespace kd {

class Component;
struct SequenceState;

enum class WaitKind { None, Frame, Seconds, RealSeconds, PhysicsStep, EndOfFrame, Sequence, Async };

class Sequence {
public:
    struct promise_type {
        SequenceState* state = nullptr;
        Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
        // Frames come from the sequences' own free lists (see SequenceMemory.h).
        static void* operator new(std::size_t size) { return detail::SequenceAllocate(size); }
        static void operator delete(void* p, std::size_t size) noexcept { detail::SequenceFree(p, size); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : h_(h) {}
    Sequence(Sequence&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    ~Sequence() {
        if (h_) h_.destroy();
    }
    Handle release() { return std::exchange(h_, {}); }
    bool valid() const { return static_cast<bool>(h_); }

    // Awaiting a sequence starts it on the same component and waits until it ends.
    struct Awaiter;
    Awaiter operator co_await() &&;

private:
    Handle h_;
};

// What the scheduler keeps of one running sequence.
struct SequenceState {
    Sequence::Handle handle;
    Component* owner = nullptr;  // cleared when the owner goes away
    std::string name;
    WaitKind wait = WaitKind::None;
    double until = 0;
    int sinceFrame = 0;
    std::weak_ptr<SequenceState> waitingFor;
    AsyncOperationPtr op;
    bool done = false;
    bool running = false;
    bool stopRequested = false;
};

// Weak handle returned by StartSequence; can be awaited to wait for the sequence to end.
class SequenceHandle {
public:
    SequenceHandle() = default;
    explicit SequenceHandle(std::weak_ptr<SequenceState> s) : s_(std::move(s)) {}
    bool running() const {
        auto s = s_.lock();
        return s && !s->done;
    }
    explicit operator bool() const { return running(); }
    std::weak_ptr<SequenceState> state() const { return s_; }
    bool operator==(const SequenceHandle& o) const { return !s_.owner_before(o.s_) && !o.s_.owner_before(s_); }

    struct Awaiter {
        std::weak_ptr<SequenceState> target;
        bool await_ready() const {
            auto s = target.lock();
            return !s || s->done;
        }
        void await_suspend(Sequence::Handle h);
        void await_resume() {}
    };
    Awaiter operator co_await() const { return {s_}; }

private:
    std::weak_ptr<SequenceState> s_;
};

namespace detail {
struct WaitAwaiter {
    WaitKind kind;
    double amount = 0;
    AsyncOperationPtr op;
    bool await_ready() const;
    void await_suspend(Sequence::Handle h);
    void await_resume() {}
};
}  // namespace detail

// Scaled seconds (halts while the time scale is 0).
inline detail::WaitAwaiter WaitSeconds(float s) { return {WaitKind::Seconds, s, nullptr}; }
// Unscaled seconds.
inline detail::WaitAwaiter WaitRealSeconds(float s) { return {WaitKind::RealSeconds, s, nullptr}; }
// Resumes after Update of the next frame.
inline detail::WaitAwaiter NextFrame() { return {WaitKind::Frame, 0, nullptr}; }
// Resumes after the next physics step.
inline detail::WaitAwaiter NextPhysicsStep() { return {WaitKind::PhysicsStep, 0, nullptr}; }
// Resumes after rendering of this frame.
inline detail::WaitAwaiter EndOfFrame() { return {WaitKind::EndOfFrame, 0, nullptr}; }
// Resumes once the operation is done (checked after Update each frame).
inline detail::WaitAwaiter WaitFor(AsyncOperationPtr op) { return {WaitKind::Async, 0, std::move(op)}; }

struct Sequence::Awaiter {
    Sequence child;
    std::weak_ptr<SequenceState> started;
    bool await_ready() const { return !child.valid(); }
    bool await_suspend(Sequence::Handle h);
    void await_resume() {}
};
inline Sequence::Awaiter Sequence::operator co_await() && { return {std::move(*this), {}}; }

}  // namespace kd
