// The scheduler: timed sequences and their waits, and delayed calls (Invoke).
#include "platform/scene/Scheduler.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Time.h"
#include "platform/scene/World.h"

namespace kd {

// ---- sequences -------------------------------------------------------------------------------

namespace {

// allocate_shared puts the record and its reference counts in one block from the sequence free
// lists. That block returns to them only when the last weak pointer is gone too.
std::shared_ptr<SequenceState> NewState() {
    return std::allocate_shared<SequenceState>(detail::SequenceAllocator<SequenceState>{});
}

}  // namespace

// The component's list of its sequences drops those that have ended before it takes a new one:
// a component that starts a sequence at every stop or every talk would otherwise hold one
// record for each it ever ran.
void Scheduler::Remember(Component& owner, const std::shared_ptr<SequenceState>& s) {
    auto& list = owner.sequences_;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const std::weak_ptr<SequenceState>& w) {
                                  auto live = w.lock();
                                  return !live || live->done;
                              }),
               list.end());
    list.push_back(s);
}

// Runs the sequence up to its first wait before returning, so the handle may already report it as
// ended. When the start is refused, seq still owns the coroutine frame and its destructor frees
// it.
SequenceHandle Scheduler::Start(Component& owner, Sequence seq, std::string name) {
    if (!owner.gameObject_ || !owner.gameObject_->activeInHierarchy() || owner.destroyed_) {
        Log::Warning("Sequence not started: {} is inactive", owner.gameObject_ ? owner.gameObject_->name() : "?");
        return {};
    }
    // From here the record holds the only handle to the frame, and Resume or Stop must destroy it.
    auto h = seq.release();
    if (!h) return {};
    auto s = NewState();
    s->handle = h;
    s->owner = &owner;
    s->name = std::move(name);
    // Awaiters find their record through the promise, so this must be set before the first Resume.
    h.promise().state = s.get();
    sequences_.push_back(s);
    Remember(owner, s);
    Resume(s);
    return SequenceHandle(s);
}

// Starts an awaited sequence for its parent. The owner may be null, and its activity is not
// checked here as it is in Start.
std::shared_ptr<SequenceState> Scheduler::StartChild(Component* owner, Sequence::Handle h) {
    auto s = NewState();
    s->handle = h;
    s->owner = owner;
    h.promise().state = s.get();
    sequences_.push_back(s);
    if (owner) Remember(*owner, s);
    Resume(s);
    return s;
}

// Runs the coroutine to its next wait or its end. The wait is reset first because the awaiter
// fills it in during resume(); the running flag blocks re-entry and turns a Stop from inside into
// a request.
void Scheduler::Resume(const std::shared_ptr<SequenceState>& s) {
    if (s->done || s->running || !s->handle) return;
    s->wait = WaitKind::None;
    s->running = true;
    s->handle.resume();
    s->running = false;
    // final_suspend always suspends, so a finished frame stays allocated until it is destroyed
    // here. Marking it done and emptying the handle first means that a Stop called from a local's
    // destructor finds nothing left to destroy.
    if (s->handle.done() || s->stopRequested) {
        s->done = true;
        auto h = std::exchange(s->handle, {});
        h.destroy();
    }
}

void Scheduler::Stop(const std::weak_ptr<SequenceState>& w) {
    auto s = w.lock();
    if (!s || s->done) return;
    // A coroutine cannot be destroyed while it executes. It runs on to its next suspension, where
    // Resume sees the request and destroys it.
    if (s->running) {
        s->stopRequested = true;
        return;
    }
    s->done = true;
    if (s->handle) {
        auto h = std::exchange(s->handle, {});
        h.destroy();
    }
}

void Scheduler::StopAllOf(Component& c) {
    // The list is taken out first, since destroying frames runs destructors that may reach the
    // component's list again.
    auto list = std::move(c.sequences_);
    c.sequences_.clear();
    for (auto& w : list) Stop(w);
}

void Scheduler::ResumeDue(bool physicsStage, bool endOfFrameStage) {
    const int frame = TimeNow().frameCount;
    // The count is fixed before the loop: sequences started during the pass have already run to
    // their first wait and are left for a later pass. The shared_ptr is copied because a start can
    // reallocate the vector.
    const size_t n = sequences_.size();
    for (size_t i = 0; i < n; ++i) {
        std::shared_ptr<SequenceState> s = sequences_[i];
        if (s->done || s->running) continue;
        bool due = false;
        switch (s->wait) {
            case WaitKind::PhysicsStep:
                due = physicsStage;
                break;
            case WaitKind::EndOfFrame:
                due = endOfFrameStage;
                break;
            default:
                // Physics and end-of-frame passes resume only the waits named for them; the
                // remaining kinds are checked in the ordinary pass.
                if (physicsStage || endOfFrameStage) break;
                switch (s->wait) {
                    case WaitKind::Frame:
                        due = frame > s->sinceFrame;
                        break;
                    case WaitKind::Seconds:
                        // The frame test makes even a zero wait last until a later frame. A 0.5 s
                        // wait begun in frame 10 at time 2.0 has until = 2.5 and resumes in the
                        // first ordinary pass after frame 10 whose time is at least 2.5.
                        due = frame > s->sinceFrame && Time::timeAsDouble() >= s->until;
                        break;
                    case WaitKind::RealSeconds:
                        due = frame > s->sinceFrame && Time::unscaledTimeAsDouble() >= s->until;
                        break;
                    case WaitKind::Sequence: {
                        // An expired pointer counts as ended. A child awaited directly sits behind
                        // its parent in the list, so when it ends in this pass the parent has
                        // already been checked and continues in the next ordinary pass.
                        auto t = s->waitingFor.lock();
                        due = !t || t->done;
                        break;
                    }
                    case WaitKind::Async:
                        due = !s->op || s->op->isDone();
                        break;
                    default:
                        break;
                }
        }
        if (due) Resume(s);
    }
    // Erasing waits until the loop is over so that indices stay valid. Records that end in a
    // physics pass remain, skipped as done, until a later pass of another kind.
    if (!physicsStage)
        sequences_.erase(std::remove_if(sequences_.begin(), sequences_.end(), [](auto& s) { return s->done; }),
                         sequences_.end());
}

void Scheduler::RunInvokes() {
    if (invokes.empty()) return;
    double now = Time::timeAsDouble();
    // Calls added by a callback wait for the next run. Entries are reached by index each time
    // because such an addition can reallocate the vector.
    const size_t n = invokes.size();
    for (size_t i = 0; i < n; ++i) {
        if (invokes[i].cancelled || !invokes[i].target || invokes[i].due > now + 1e-9) continue;
        Component* c = invokes[i].target.get();
        std::string name = invokes[i].name;
        // The entry is updated before the call, so a callback that cancels or repeats itself acts
        // on the new state. A repeating entry runs at most once per pass: due 1.0, repeat 0.5 and
        // now 2.2 gives one call and a new due time of 1.5.
        if (invokes[i].repeat > 0)
            invokes[i].due += invokes[i].repeat;
        else
            invokes[i].cancelled = true;
        // The function is copied so that it survives changes to invokables_ during the call. If a
        // name is registered twice, the last match wins; with no match nothing is called.
        std::function<void()> fn;
        for (auto& [nm, f] : c->invokables_)
            if (nm == name) fn = f;
        if (fn) fn();
    }
    invokes.erase(std::remove_if(invokes.begin(), invokes.end(), [](auto& e) { return e.cancelled || !e.target; }),
                  invokes.end());
}

void Scheduler::Clear() {
    // Stop comes before the clear because a record does not destroy its coroutine frame when it is
    // dropped.
    for (auto& s : sequences_) Stop(s);
    sequences_.clear();
    invokes.clear();
}

}  // namespace kd
