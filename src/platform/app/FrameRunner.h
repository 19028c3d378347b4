#pragma once
// The one outer loop of a run, shared by the window and the headless run. Each pass: the backend
// takes the platform's pending events (input, focus, pause, quit), tells the real length of the
// frame about to run, the engine runs that frame (its phases are listed in platform/scene/Engine.h)
// and FrameStats records its wall time; then the backend keeps to the frame rate the game asked for.
#include <functional>

namespace kd {

// The clock a pacer waits on (seconds). The window backend uses the steady clock; tests inject one.
class PaceClock {
public:
    virtual ~PaceClock() = default;
    virtual double Now() = 0;
    virtual void SleepUntil(double seconds) = 0;
};

// The steady clock of the machine, and sleeping on it.
class SteadyPaceClock final : public PaceClock {
public:
    double Now() override;
    void SleepUntil(double seconds) override;
};

// Keeps frames to a target rate against a running deadline: each frame's deadline is the last
// one plus a period, so a frame that oversleeps is made up by the next. A game that falls more
// than kMaxLagPeriods behind starts a fresh deadline from now instead of sprinting to catch up.
class FramePacer {
public:
    static constexpr double kMaxLagPeriods = 3.0;

    explicit FramePacer(PaceClock& clock) : clock_(clock) {}
    // Called once after each frame; waits until that frame's deadline at fps frames a second.
    // fps <= 0 waits for nothing and forgets the deadline.
    void Pace(int fps);

private:
    PaceClock& clock_;
    double deadline_ = 0.0;
    int fps_ = 0;
};

// Where the frames of a run come from: the window, or nothing at all for a headless run.
class FrameBackend {
public:
    virtual ~FrameBackend() = default;
    // Hands the platform's pending events to the engine before a frame.
    virtual void PollEvents() {}
    // The real length in seconds of the frame about to run.
    virtual float NextFrameStep() = 0;
    // After the frame, before the next one.
    virtual void AfterFrame() {}
};

// A headless run: a fixed step of real time per frame, as fast as the machine allows.
class HeadlessFrames final : public FrameBackend {
public:
    static constexpr float kStep = 1.0f / 60.0f;
    float NextFrameStep() override { return kStep; }
};

class FrameRunner {
public:
    // Runs frames while keepRunning(frames run so far) says so and the engine was not asked to
    // quit. Returns the number of frames run.
    static long Run(FrameBackend& backend, const std::function<bool(long)>& keepRunning);
};

}  // namespace kd
