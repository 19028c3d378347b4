/*
 * Runs the outer frame loop and, separately, waits out what is left of each frame period. Run
 * times Engine::Frame alone, so polling events and whatever the backend does in AfterFrame stay
 * out of the recorded milliseconds.
 */
#include "platform/app/FrameRunner.h"

#include <chrono>
#include <thread>

#include "platform/app/FrameStats.h"
#include "platform/app/SoakStats.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

namespace kd {

double SteadyPaceClock::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SteadyPaceClock::SleepUntil(double seconds) {
    using namespace std::chrono;
    steady_clock::time_point until{duration_cast<steady_clock::duration>(duration<double>(seconds))};
    std::this_thread::sleep_until(until);
}

void FramePacer::Pace(int fps) {
    if (fps <= 0) {
        fps_ = 0;
        return;
    }
    const double period = 1.0 / fps;
    const double now = clock_.Now();
    if (fps != fps_) {
        // A new rate (or the first frame): the deadline runs from this frame's end.
        fps_ = fps;
        deadline_ = now;
    }
    // The deadline advances from the last deadline, not from now. At 50 fps, with a deadline at 20
    // ms, a frame ending at 45 ms is late for 40, so it doesn't sleep and the next deadline is 60.
    deadline_ += period;
    if (now > deadline_ + kMaxLagPeriods * period) deadline_ = now + period;
    if (deadline_ > now) clock_.SleepUntil(deadline_);
}

long FrameRunner::Run(FrameBackend& backend, const std::function<bool(long)>& keepRunning) {
    using Clock = std::chrono::steady_clock;
    long frames = 0;
    while (!Engine::quitRequested() && keepRunning(frames)) {
        backend.PollEvents();
        // Polling may itself bring the quit request; no further frame runs then.
        if (Engine::quitRequested()) break;
        const float step = backend.NextFrameStep();
        const Clock::time_point t0 = Clock::now();
        Engine::Frame(step);
        FrameStats::Record(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        SoakStats::Tick(Time::unscaledTimeAsDouble());
        ++frames;
        backend.AfterFrame();
    }
    return frames;
}

}  // namespace kd
