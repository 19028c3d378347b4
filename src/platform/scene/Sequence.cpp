/*
 * Turns each co_await in a sequence into a wait noted in that sequence's SequenceState, which the
 * scheduler reads on later passes to decide when to resume. The record is reached through the
 * promise, so a coroutine must have been started by the scheduler before it awaits anything here.
 */
#include "platform/scene/Sequence.h"

#include "platform/scene/Time.h"
#include "platform/scene/World.h"

namespace kd {

// Only a finished or null operation skips the suspension; timed waits suspend even for zero
// seconds.
bool detail::WaitAwaiter::await_ready() const { return kind == WaitKind::Async && (!op || op->isDone()); }

void detail::WaitAwaiter::await_suspend(Sequence::Handle h) {
    SequenceState* s = h.promise().state;
    s->wait = kind;
    s->sinceFrame = Time::frameCount();
    s->op = op;
    if (kind == WaitKind::Seconds)
        s->until = Time::timeAsDouble() + amount;
    else if (kind == WaitKind::RealSeconds)
        s->until = Time::unscaledTimeAsDouble() + amount;
}

void SequenceHandle::Awaiter::await_suspend(Sequence::Handle h) {
    SequenceState* s = h.promise().state;
    s->wait = WaitKind::Sequence;
    s->sinceFrame = Time::frameCount();
    s->waitingFor = target;
}

// The child runs to its first wait inside this call, while the parent still counts as running.
// Returning false resumes the parent at once, so a child that never waits costs no frame.
bool Sequence::Awaiter::await_suspend(Sequence::Handle h) {
    SequenceState* s = h.promise().state;
    auto child = World::Get().scheduler.StartChild(s->owner, this->child.release());
    if (child->done) return false;  // finished without waiting: carry on at once
    s->wait = WaitKind::Sequence;
    s->sinceFrame = Time::frameCount();
    s->waitingFor = child;
    return true;
}

}  // namespace kd
