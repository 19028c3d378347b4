// One engine frame, phase by phase (the list is in platform/scene/Engine.h), and the reset of
// the whole world.
#include "platform/scene/World.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "platform/scene/Engine.h"
#include "platform/scene/FrameTimings.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Time.h"

namespace kd {

// ---- frame -----------------------------------------------------------------------------------

void World::Frame(float unscaledDelta) {
    using Clock = std::chrono::steady_clock;
    std::array<double, kFramePhaseCount> phaseMs{};
    const std::uint64_t scansBefore = SceneLookups::Scans();
    const std::optional<std::uint64_t> allocsBefore = AllocationCount();
    Clock::time_point mark = Clock::now();
    // Adds the time since the last mark to a phase and moves the mark on.
    auto lap = [&](FramePhase p) {
        Clock::time_point now = Clock::now();
        // Added rather than assigned, because a phase can be lapped several times a frame: Update
        // also takes in BeginFrame, EndFrame and destruction.
        phaseMs[static_cast<std::size_t>(p)] += std::chrono::duration<double, std::milli>(now - mark).count();
        mark = now;
    };

    TimeState& t = TimeNow();
    if (unscaledDelta < 0) unscaledDelta = 0;
    t.frameCount++;
    t.unscaledDeltaTime = unscaledDelta;
    t.unscaledTime += unscaledDelta;
    // The cap applies after scaling and only to game time. With a cap of 0.1, a 0.5 second stall
    // at timeScale 1 moves time by 0.1 but unscaledTime by 0.5.
    float scaled = std::min(unscaledDelta * t.timeScale, t.maximumDeltaTime);
    t.deltaTime = scaled;
    t.time += scaled;

    for (auto& s : Engine::Systems()) s->BeginFrame();
    lap(FramePhase::Update);

    t.fixedOwed += scaled;
    // With steps of 0.02, owing 0.05 runs two steps and carries 0.01 into the next frame. The
    // small tolerance lets a step run when rounding leaves the debt just short of a full one.
    while (t.fixedOwed >= t.fixedDeltaTime - 1e-7) {
        t.fixedOwed -= t.fixedDeltaTime;
        t.fixedTime += t.fixedDeltaTime;
        t.inFixedStep = true;
        // Code run inside a step reads the fixed length as deltaTime; the frame's own value is put
        // back after each step.
        t.deltaTime = t.fixedDeltaTime;
        fixedUpdate.Run([](Component* c) { c->FixedUpdate(); });
        for (auto& s : Engine::Systems()) s->PhysicsStep(t.fixedDeltaTime);
        // The first flag selects sequences waiting for the physics step, the second those waiting
        // for the end of the frame; both false resumes the ordinary waits.
        scheduler.ResumeDue(true, false);
        t.inFixedStep = false;
        t.deltaTime = scaled;
    }
    // The tolerance above can take the debt slightly below zero.
    if (t.fixedOwed < 0) t.fixedOwed = 0;
    lap(FramePhase::Fixed);

    RunStarts();
    update.Run([](Component* c) { c->Update(); });
    lap(FramePhase::Update);
    scheduler.ResumeDue(false, false);
    scheduler.RunInvokes();
    lap(FramePhase::Sequences);
    for (auto& s : Engine::Systems()) s->Animate(t.deltaTime);
    lap(FramePhase::Animation);
    lateUpdate.Run([](Component* c) { c->LateUpdate(); });
    lap(FramePhase::LateUpdate);
    for (auto& s : Engine::Systems()) {
        s->Present();
        // Lapped per system, so that audio and drawing can be counted in different phases.
        lap(s->presentPhase());
    }
    scheduler.ResumeDue(false, true);
    lap(FramePhase::Sequences);
    for (auto& s : Engine::Systems()) s->EndFrame();
    ProcessDestroyQueue();
    scenes.ProcessSceneChange();
    lap(FramePhase::Update);

    std::optional<std::uint64_t> allocs;
    // Stays empty when allocations were not being counted at the frame's start.
    if (allocsBefore) allocs = *AllocationCount() - *allocsBefore;
    FrameTimings::Record(phaseMs, SceneLookups::Scans() - scansBefore, allocs);
}

void World::Reset() {
    SceneLookups::Changed();
    if (active) scenes.UnloadScene(*active);
    if (persistent) scenes.UnloadScene(*persistent);
    scenes.Clear();
    active.reset();
    persistent.reset();
    scheduler.Clear();
    destroyQueue_.clear();
    startQueue.clear();
    update.Clear();
    lateUpdate.Clear();
    fixedUpdate.Clear();
    suspendWake = 0;
    TimeState fresh;
    // Assigning a fresh state also restores the time scale and step lengths, not just the clocks.
    TimeNow() = fresh;
}

}  // namespace kd
