// One engine frame, phase by phase (the list is in platform/scene/Engine.h), and the reset of
// the whole world.
#include "platform/scene/World.h"

#include <algorithm>

#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

namespace kd {

// ---- frame -----------------------------------------------------------------------------------

void World::Frame(float unscaledDelta) {
    TimeState& t = TimeNow();
    if (unscaledDelta < 0) unscaledDelta = 0;
    t.frameCount++;
    t.unscaledDeltaTime = unscaledDelta;
    t.unscaledTime += unscaledDelta;
    float scaled = std::min(unscaledDelta * t.timeScale, t.maximumDeltaTime);
    t.deltaTime = scaled;
    t.time += scaled;

    for (auto& s : Engine::Systems()) s->BeginFrame();

    t.fixedOwed += scaled;
    while (t.fixedOwed >= t.fixedDeltaTime - 1e-7) {
        t.fixedOwed -= t.fixedDeltaTime;
        t.fixedTime += t.fixedDeltaTime;
        t.inFixedStep = true;
        t.deltaTime = t.fixedDeltaTime;
        fixedUpdate.Run([](Component* c) { c->FixedUpdate(); });
        for (auto& s : Engine::Systems()) s->PhysicsStep(t.fixedDeltaTime);
        scheduler.ResumeDue(true, false);
        t.inFixedStep = false;
        t.deltaTime = scaled;
    }
    if (t.fixedOwed < 0) t.fixedOwed = 0;

    RunStarts();
    update.Run([](Component* c) { c->Update(); });
    scheduler.ResumeDue(false, false);
    scheduler.RunInvokes();
    for (auto& s : Engine::Systems()) s->Animate(t.deltaTime);
    lateUpdate.Run([](Component* c) { c->LateUpdate(); });
    for (auto& s : Engine::Systems()) s->Present();
    scheduler.ResumeDue(false, true);
    for (auto& s : Engine::Systems()) s->EndFrame();
    ProcessDestroyQueue();
    scenes.ProcessSceneChange();
}

void World::Reset() {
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
    TimeNow() = fresh;
}

}  // namespace kd
