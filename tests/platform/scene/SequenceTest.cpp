/*
 * Starts coroutine sequences on a component, steps the world and checks in which frame each one
 * resumes. A sequence runs at once up to its first co_await, and then a later frame, physics step,
 * clock time, child sequence or async operation carries it on. Other tests stop sequences by
 * handle, by name, by switching the object off or by destroying it, and check that nothing is
 * logged afterwards. The last ones cover memory reuse, calls by name and the frame clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {
struct Runner : Component {
    std::vector<std::string> log;
    int physicsSteps = 0;
    void FixedUpdate() override { ++physicsSteps; }
};

// The parameters are copied into the coroutine's frame, but r is only a pointer: the runner has to
// be alive whenever this resumes.
Sequence WaitThenMark(Runner* r, float s, bool real) {
    if (real)
        co_await WaitRealSeconds(s);
    else
        co_await WaitSeconds(s);
    r->log.push_back("done@" + std::to_string(Time::frameCount()));
}
}  // namespace

TEST(Sequences, StartRunsSynchronouslyToFirstWait) {
    TestWorld w;
    auto* r = w.Make()->AddComponent<Runner>();
    // The runner is passed as a parameter and not captured. Parameters are copied into the
    // coroutine frame, while captures would live in the lambda object, which is gone at the end of
    // this statement, before the sequence resumes.
    r->StartSequence([](Runner* r) -> Sequence {
        r->log.push_back("begin");
        co_await NextFrame();
        r->log.push_back("next");
    }(r));
    EXPECT_EQ(r->log, std::vector<std::string>{"begin"});
    w.Step();
    EXPECT_EQ(r->log.size(), 2u);
}

TEST(Sequences, NextFrameResumesInTheFollowingFrameNotTheSame) {
    TestWorld w;
    auto* r = w.Make()->AddComponent<Runner>();
    struct Starter : Component {
        Runner* r;
        bool once = false;
        void Update() override {
            if (once) return;
            once = true;
            r->StartSequence([](Runner* r) -> Sequence {
                int f = Time::frameCount();
                co_await NextFrame();
                // Logs the number of frames between the wait and the resume; 0 would mean it
                // resumed in the frame that started it.
                r->log.push_back(std::to_string(Time::frameCount() - f));
            }(r));
        }
    };
    w.Make()->AddComponent<Starter>()->r = r;
    w.Step(3);
    EXPECT_EQ(r->log, std::vector<std::string>{"1"});
}

TEST(Sequences, ScaledWaitHaltsUnderTimeScaleZeroRealWaitDoesNot) {
    TestWorld w;
    auto* r = w.Make()->AddComponent<Runner>();
    r->StartSequence(WaitThenMark(r, 1.0f, false));
    auto* r2 = w.Make()->AddComponent<Runner>();
    r2->StartSequence(WaitThenMark(r2, 1.0f, true));
    Time::SetTimeScale(0);
    w.StepSeconds(2);
    // Two real seconds pass at scale zero: the real wait of 1 s ends, while the scaled one has not
    // advanced and still needs its full second after the scale is restored.
    EXPECT_TRUE(r->log.empty());
    EXPECT_EQ(r2->log.size(), 1u);
    EXPECT_EQ(r->physicsSteps, 0);  // no fixed steps while stopped
    Time::SetTimeScale(1);
    w.StepSeconds(1.05f);
    EXPECT_EQ(r->log.size(), 1u);
}

TEST(Sequences, SecondsWaitResumesOnTheFirstFrameAtOrPastTheTime) {
    TestWorld w;
    auto* r = w.Make()->AddComponent<Runner>();
    r->StartSequence(WaitThenMark(r, 0.5f, false));  // frame 0: starts at t = 0
    // At 1/60 s a frame, 29 steps stay below 0.5 s (29/60 is 0.483) and the two further steps go
    // past it (31/60 is 0.517).
    w.Step(29);
    EXPECT_TRUE(r->log.empty());
    w.Step(2);
    ASSERT_EQ(r->log.size(), 1u);
}

TEST(Sequences, PhysicsStepAndEndOfFrameWaits) {
    TestWorld w;
    auto* r = w.Make()->AddComponent<Runner>();
    r->StartSequence([](Runner* r) -> Sequence {
        co_await NextPhysicsStep();
        r->log.push_back(Time::inFixedTimeStep() ? "in-step" : "outside");
        co_await EndOfFrame();
        r->log.push_back("eof");
    }(r));
    w.Step(1);  // 1/60 s: no fixed step yet
    EXPECT_TRUE(r->log.empty());
    w.Step(1);
    // Both entries come from the one second step: the sequence resumes inside the fixed step, then
    // again at the end of that same frame.
    EXPECT_EQ(r->log, (std::vector<std::string>{"in-step", "eof"}));
}

TEST(Sequences, WaitForAnotherSequenceAndAsyncOperation) {
    TestWorld w;
    auto* r = w.Make()->AddComponent<Runner>();
    auto op = std::make_shared<AsyncOperation>();
    r->StartSequence([](Runner* r, AsyncOperationPtr op) -> Sequence {
        // Awaiting a sequence runs it as a child, and the parent goes on only when the child has
        // ended, so "child" is logged before "after-child".
        co_await [](Runner* r) -> Sequence {
            co_await WaitSeconds(0.1f);
            r->log.push_back("child");
        }(r);
        r->log.push_back("after-child");
        co_await WaitFor(op);
        r->log.push_back("after-op");
    }(r, op));
    // Long enough for the child's 0.1 s, but the operation is still incomplete, so the parent
    // stays parked at its second wait.
    w.StepSeconds(0.2f);
    EXPECT_EQ(r->log, (std::vector<std::string>{"child", "after-child"}));
    op->Complete();
    w.Step();
    EXPECT_EQ(r->log.back(), "after-op");
}

TEST(Sequences, StopByHandleAndByNameAndAll) {
    TestWorld w;
    auto* r = w.Make()->AddComponent<Runner>();
    auto a = r->StartSequence(WaitThenMark(r, 0.1f, false));
    r->StartSequence(WaitThenMark(r, 0.1f, false), "named");
    r->StopSequence(a);
    r->StopSequence("named");
    EXPECT_FALSE(a.running());
    r->StartSequence(WaitThenMark(r, 0.1f, false));
    r->StopAllSequences();
    // Well past the 0.1 s waits, so any sequence that had survived its stop would have logged by
    // now.
    w.StepSeconds(0.5f);
    EXPECT_TRUE(r->log.empty());
}

TEST(Sequences, SwitchOffStopsThemDisablingTheComponentDoesNot) {
    TestWorld w;
    GameObject* g = w.Make();
    auto* r = g->AddComponent<Runner>();
    r->StartSequence(WaitThenMark(r, 0.1f, false));
    r->SetEnabled(false);
    w.StepSeconds(0.2f);
    // The disabled component's sequence still ran to its end; this entry is the only one the test
    // ever expects.
    EXPECT_EQ(r->log.size(), 1u);
    r->SetEnabled(true);
    auto h = r->StartSequence(WaitThenMark(r, 0.1f, false));
    g->SetActive(false);
    EXPECT_FALSE(h.running());
    g->SetActive(true);
    w.StepSeconds(0.2f);
    // Switching the object on again does not revive the stopped sequence, so the count is
    // unchanged.
    EXPECT_EQ(r->log.size(), 1u);
    // A sequence cannot start on a switched-off object.
    g->SetActive(false);
    EXPECT_FALSE(r->StartSequence(WaitThenMark(r, 0.1f, false)).running());
}

TEST(Sequences, StoppingItselfFromInsideIsSafe) {
    TestWorld w;
    GameObject* g = w.Make();
    auto* r = g->AddComponent<Runner>();
    r->StartSequence([](Runner* r) -> Sequence {
        std::string local = "kept alive until the frame is destroyed";
        co_await NextFrame();
        r->gameObject()->SetActive(false);  // stops this very sequence
        // The stop cannot free the coroutine frame while its code is still running: local is read
        // here after the stop. The sequence ends at the next co_await, from which it never
        // returns.
        r->log.push_back(local);
        co_await NextFrame();
        r->log.push_back("never");
    }(r));
    w.Step(3);
    EXPECT_EQ(r->log.size(), 1u);
}

TEST(Sequences, DestroyStopsSequences) {
    TestWorld w;
    GameObject* g = w.Make();
    auto* r = g->AddComponent<Runner>();
    auto h = r->StartSequence(WaitThenMark(r, 1.0f, false));
    Destroy(g);
    w.Step();
    EXPECT_FALSE(h.running());
    // Runs past the 1 s wait. The runner died with its object, so a sequence resumed now would
    // write through a dangling pointer.
    w.StepSeconds(2);
}

// A component that keeps starting short sequences (a train's stops, a talk) reuses the memory
// of those that ended: no more is lent out after twenty rounds than after one (the component
// remembers at most its last round's records), and nothing more is taken from the heap.
TEST(Sequences, EndedSequencesGiveTheirMemoryBackForTheNext) {
    TestWorld w;
    auto* r = w.Make()->AddComponent<Runner>();
    // One round starts eight sequences under the same name and steps four times their 0.05 s wait,
    // so all have ended before the next round begins.
    auto round = [&] {
        for (int i = 0; i < 8; ++i) r->StartSequence(WaitThenMark(r, 0.05f, false), "stop");
        w.StepSeconds(0.2f);
    };
    const auto before = detail::SequenceMemory();
    round();
    const auto afterFirst = detail::SequenceMemory();
    EXPECT_LE(afterFirst.lent - before.lent, 8u) << "the frames went back; at most the records stay";
    for (int i = 0; i < 20; ++i) round();
    // The first round plus twenty more, eight entries each: 168 in all, so every sequence really
    // ran to its end.
    EXPECT_EQ(r->log.size(), 21u * 8u);
    EXPECT_EQ(detail::SequenceMemory().lent, afterFirst.lent);
    EXPECT_EQ(detail::SequenceMemory().held, afterFirst.held) << "later rounds took nothing new";
    // A handle kept by the game still reads as ended, whatever reused the memory since.
    auto kept = r->StartSequence(WaitThenMark(r, 0.05f, false));
    w.StepSeconds(0.2f);
    round();
    EXPECT_FALSE(kept.running());
}

TEST(Sequences, InvokeByName) {
    TestWorld w;
    auto* r = w.Make()->AddComponent<Runner>();
    int calls = 0;
    // Invoke finds the callback by this name, so it has to be registered first; "Unknown" below
    // never is.
    r->RegisterInvokable("Ping", [&] { ++calls; });
    r->Invoke("Ping", 0.5f);
    EXPECT_TRUE(r->IsInvoking("Ping"));
    w.StepSeconds(0.4f);
    EXPECT_EQ(calls, 0);
    // Brings the total to 0.6 s, past the 0.5 s delay. The call is made once and the name then no
    // longer counts as pending.
    w.StepSeconds(0.2f);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(r->IsInvoking("Ping"));
    r->Invoke("Ping", 0.5f);
    r->CancelInvoke("Ping");
    w.StepSeconds(1);
    EXPECT_EQ(calls, 1);
    r->Invoke("Unknown", 0.1f);  // logged and ignored
    EXPECT_FALSE(r->IsInvoking("Unknown"));
}

TEST(Time, MaximumDeltaCapsTheScaledStepAndFixedStepsFollowScaledTime) {
    TestWorld w;
    auto* r = w.Make()->AddComponent<Runner>();
    w.Step();
    int before = r->physicsSteps;
    // Calls the engine directly to pass one 2 s frame. Scaled time advances by only a third of a
    // second, while the unscaled delta keeps the full length.
    Engine::Frame(2.0f);  // a long hitch
    EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 2.0f);
    Time::SetTimeScale(0.5f);
    // Sixty frames at half speed give 0.5 s of scaled time, or 25 fixed steps of 0.02 s. The
    // hitch's third of a second holds 16 whole steps, and the tolerance of 2 takes up the
    // fractions carried between frames.
    for (int i = 0; i < 60; ++i) Engine::Frame(1.0f / 60.0f);
    EXPECT_NEAR(r->physicsSteps - before, 25 + 16, 2);  // 16 owed from the hitch, then 0.5 s of steps
}
