#pragma once
// The input service in the frame loop. At the start of each frame it plays the script (when the
// run has one) and then latches the devices, so that input, virtual buttons and the action notices
// of the frame are ready before FixedUpdate and Update. The window layer feeds SdlInput with SDL's
// events before the frame starts.
//
// The application builds it for every run, with the run's script when it has one, and connects
// the script's report, quit and tap handlers.
#include <memory>

#include "platform/input/ScriptPlayer.h"
#include "platform/scene/Engine.h"

namespace kd {

class InputSystem : public EngineSystem {
public:
    explicit InputSystem(std::unique_ptr<ScriptPlayer> script = nullptr);

    void BeginFrame() override;
    // On-screen controls go with their scene: their virtual buttons are let go.
    void OnSceneUnloading(Scene&) override;

    // The script of this run, or nullptr.
    ScriptPlayer* script() const { return script_.get(); }

private:
    std::unique_ptr<ScriptPlayer> script_;
};

}  // namespace kd
