/*
 * Tests frame pacing against a fake clock, so seconds pass without real waiting, and the frame
 * loop against a backend that counts its calls. The pacing tests look at how many frames fit or
 * where the clock stands after Pace; the loop tests run engine frames and compare polls, updates
 * and after-frame calls with the number run. The quit flag and FrameStats are global, so tests
 * that touch them clear them again.
 */
#include <gtest/gtest.h>

#include "platform/app/FrameRunner.h"
#include "platform/app/FrameStats.h"
#include "support/TestWorld.h"

using namespace kd;

namespace {

// A clock that only moves when asked: each sleep overshoots its deadline by `oversleep`, and
// each frame costs `work` seconds.
struct FakeClock final : PaceClock {
    double now = 0.0;
    double oversleep = 0.0;
    int sleeps = 0;
    double Now() override { return now; }
    void SleepUntil(double t) override {
        ++sleeps;
        // A deadline already past neither moves the clock nor adds an overshoot, though the call
        // still counts as a sleep.
        if (t > now) now = t + oversleep;
    }
};

// Frames that start before `seconds` of fake time, each costing `work` seconds (stallAt: one
// frame of that number costs `stall` seconds instead).
int FramesIn(double seconds, FakeClock& clock, int fps, double work, int stallAt = -1, double stall = 0.0) {
    FramePacer pacer(clock);
    int frames = 0;
    // The slack absorbs rounding: 600 periods of 1/60 may add up to just under 10, which would let
    // one frame too many start.
    while (clock.now < seconds - 1e-9) {
        clock.now += frames == stallAt ? stall : work;
        ++frames;
        pacer.Pace(fps);
    }
    return frames;
}

struct Counter : Component {
    int updates = 0;
    void Update() override { ++updates; }
};

struct CountingFrames final : FrameBackend {
    int polls = 0, after = 0;
    bool quitOnPoll = false;
    void PollEvents() override {
        ++polls;
        if (quitOnPoll) Engine::Quit();
    }
    // A quarter second is exact in binary, so four frames make one second of engine time.
    float NextFrameStep() override { return 0.25f; }
    void AfterFrame() override { ++after; }
};

}  // namespace

TEST(FramePacer, OversleepIsMadeUpByTheNextFrame) {
    struct Case {
        double oversleep, work;
    };
    // Ten seconds at 60 fps is 600 frames in each case. If every overshoot were added to the
    // period, 1 ms would stretch a frame to about 17.7 ms and leave only some 566.
    for (Case c : {Case{0.001, 0.0}, Case{0.001, 0.005}, Case{0.004, 0.010}, Case{0.0, 0.016}}) {
        FakeClock clock;
        clock.oversleep = c.oversleep;
        EXPECT_EQ(FramesIn(10.0, clock, 60, c.work), 600) << "oversleep " << c.oversleep << " work " << c.work;
    }
}

TEST(FramePacer, AGameFarBehindStartsAFreshDeadlineInsteadOfSprinting) {
    FakeClock clock;
    FramePacer pacer(clock);
    for (int i = 0; i < 10; ++i) pacer.Pace(60);
    clock.now += 2.0;  // a two-second hitch
    // This call meets the missed deadline and starts a fresh one; the call after it is the one
    // measured.
    pacer.Pace(60);
    const int before = clock.sleeps;
    const double at = clock.now;
    pacer.Pace(60);
    // The very next frame waits a whole period again: no burst of unpaced frames.
    EXPECT_EQ(clock.sleeps, before + 1);
    EXPECT_NEAR(clock.now - at, 1.0 / 60.0, 1e-9);
}

TEST(FramePacer, NoTargetNeverSleepsAndANewRateStartsAfresh) {
    FakeClock clock;
    FramePacer pacer(clock);
    pacer.Pace(-1);
    pacer.Pace(0);
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(clock.now, 0.0);
    pacer.Pace(30);
    EXPECT_NEAR(clock.now, 1.0 / 30.0, 1e-12);
    pacer.Pace(10);
    // The new rate counts from the present moment: one period of 1/30, then one of 0.1.
    EXPECT_NEAR(clock.now, 1.0 / 30.0 + 0.1, 1e-12);
}

TEST(FrameRunner, RunsTheEngineFramesAndRecordsEachOne) {
    test::TestWorld world;
    auto* counter = world.Make("Counter")->AddComponent<Counter>();
    FrameStats::Reset();
    CountingFrames frames;
    // The predicate gets the number of frames run so far, so it refuses the fifth.
    EXPECT_EQ(FrameRunner::Run(frames, [](long run) { return run < 4; }), 4);
    EXPECT_EQ(counter->updates, 4);
    EXPECT_EQ(frames.polls, 4);
    EXPECT_EQ(frames.after, 4);
    EXPECT_EQ(FrameStats::Count(), 4u);
    EXPECT_NEAR(Time::unscaledTimeAsDouble(), 1.0, 1e-6);
    FrameStats::Reset();
}

TEST(FrameRunner, AQuitDuringTheEventsEndsTheRunBeforeItsFrame) {
    test::TestWorld world;
    auto* counter = world.Make("Counter")->AddComponent<Counter>();
    CountingFrames frames;
    frames.quitOnPoll = true;
    // The predicate never ends the run, so only the quit can. It comes while polling, before the
    // first frame is counted, hence 0.
    EXPECT_EQ(FrameRunner::Run(frames, [](long) { return true; }), 0);
    EXPECT_EQ(counter->updates, 0);
    EXPECT_TRUE(Engine::quitRequested());
    Engine::ClearQuit();
}
