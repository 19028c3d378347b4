#pragma once
// The engine clock. Scaled time drives the game world; unscaled time drives menus, fades and ads.
#include <functional>

namespace kd {

class Time {
public:
    // Scaled step of this frame (during FixedUpdate and the physics step: fixedDeltaTime).
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static float smoothDeltaTime() { return deltaTime(); }
    // Scaled time since start (during fixed steps: the time of the step).
    static float time();
    static float fixedTime();
    static float unscaledTime();
    static float realtimeSinceStartup();
    static float timeScale();
    static int frameCount();
    static float maximumDeltaTime();
    static bool inFixedTimeStep();

    static void SetTimeScale(float scale);
    static void SetFixedDeltaTime(float dt);
    static void SetMaximumDeltaTime(float dt);

    // Double-precision readings for long sessions and exact comparisons.
    static double timeAsDouble();
    static double unscaledTimeAsDouble();

    // The real clock behind realtimeSinceStartup (seconds); tests and the headless runner
    // replace it so that it advances with the fixed frame step.
    static void SetRealClock(std::function<double()> clock);
};

}  // namespace kd
