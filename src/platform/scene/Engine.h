#pragma once
// The frame loop and the services plugged into it.
//
// One frame: BeginFrame (input) -> fixed steps while the scaled time owed allows (FixedUpdate,
// PhysicsStep, sequences waiting for the physics step) -> Start of new components -> Update ->
// sequences waiting for a frame, seconds, another sequence or an operation, and delayed calls ->
// Animate -> LateUpdate -> Present (audio and render) -> sequences waiting for the end of the
// frame -> EndFrame -> destruction and scene changes.
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/scene/FrameTimings.h"

namespace kd {

class Scene;

class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void BeginFrame() {}
    // After FixedUpdate of each fixed step: simulate, then raise trigger and collision callbacks.
    virtual void PhysicsStep(float /*dt*/) {}
    // After Update and the sequences that follow it.
    virtual void Animate(float /*dt*/) {}
    // After LateUpdate.
    virtual void Present() {}
    // The phase that this system's Present is counted in (see FrameTimings).
    virtual FramePhase presentPhase() const { return FramePhase::Draw; }
    virtual void EndFrame() {}
    // Before the objects of a scene are destroyed by a load or a reset.
    virtual void OnSceneUnloading(Scene&) {}
};

class Engine {
public:
    static void AddSystem(std::shared_ptr<EngineSystem> system);
    template <typename T>
    static T* GetSystem() {
        for (auto& s : Systems())
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }
    static void RemoveAllSystems();

    // Runs one frame whose real length is unscaledDelta seconds.
    static void Frame(float unscaledDelta);

    // Unloads every scene, drops the systems and resets the clock (start-up and tests).
    static void Reset();

    static void SendApplicationPause(bool paused);
    static void SendApplicationFocus(bool focused);
    static void SendApplicationQuit();

    static void Quit() { QuitFlag() = true; }
    static bool quitRequested() { return QuitFlag(); }
    static void ClearQuit() { QuitFlag() = false; }

    static const std::vector<std::shared_ptr<EngineSystem>>& Systems();

private:
    static bool& QuitFlag();
};

}  // namespace kd
