/*
 * Keeps the clock readings in one shared TimeState, which the getters read directly and the
 * setters clamp before storing. Nothing here advances that state; only realtimeSinceStartup reads
 * a running clock, either the replacement set by SetRealClock or the steady system clock.
 */
#include "platform/scene/Time.h"

#include <chrono>

#include "platform/scene/World.h"

namespace kd {
namespace {
// An empty function means that no replacement is set; storing an empty one brings the steady clock
// back.
std::function<double()>& RealClock() {
    static std::function<double()> clock;
    return clock;
}
double SteadySeconds() {
    using namespace std::chrono;
    // The origin is taken on the first call, so readings count from first use, not from process
    // start.
    static const auto start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}
}  // namespace

TimeState& TimeNow() {
    static TimeState t;
    return t;
}

float Time::deltaTime() { return TimeNow().deltaTime; }
float Time::unscaledDeltaTime() { return TimeNow().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return TimeNow().fixedDeltaTime; }
float Time::time() { return static_cast<float>(timeAsDouble()); }
// Inside a fixed step this gives the step's time, so scaled waits begun there are measured from
// fixedTime.
double Time::timeAsDouble() {
    auto& t = TimeNow();
    return t.inFixedStep ? t.fixedTime : t.time;
}
float Time::fixedTime() { return static_cast<float>(TimeNow().fixedTime); }
float Time::unscaledTime() { return static_cast<float>(TimeNow().unscaledTime); }
double Time::unscaledTimeAsDouble() { return TimeNow().unscaledTime; }
float Time::realtimeSinceStartup() {
    auto& clock = RealClock();
    return static_cast<float>(clock ? clock() : SteadySeconds());
}
float Time::timeScale() { return TimeNow().timeScale; }
int Time::frameCount() { return TimeNow().frameCount; }
float Time::maximumDeltaTime() { return TimeNow().maximumDeltaTime; }
bool Time::inFixedTimeStep() { return TimeNow().inFixedStep; }

// Limits the scale to 0 to 100: -1 becomes 0 and 250 becomes 100.
void Time::SetTimeScale(float scale) { TimeNow().timeScale = scale < 0 ? 0 : (scale > 100 ? 100 : scale); }
// The floor of 0.0001 s keeps the step positive, since a zero step would never advance time.
void Time::SetFixedDeltaTime(float dt) { TimeNow().fixedDeltaTime = dt < 0.0001f ? 0.0001f : dt; }
void Time::SetMaximumDeltaTime(float dt) { TimeNow().maximumDeltaTime = dt < 0.0001f ? 0.0001f : dt; }
void Time::SetRealClock(std::function<double()> clock) { RealClock() = std::move(clock); }

}  // namespace kd
