#pragma once
// The input service in the frame loop. At the start of each frame it plays the script (when the
// run has one) and then latches the devices, so that input, virtual buttons and the action notices
// of the frame are ready before FixedUpdate and Update. The window layer feeds SdlInput with SDL's
// events before the frame starts.
//
// The application's set-up adds it to every run. With --script FILE it loads the script first; a
// script that cannot be read or parsed stops the start with its one-line message. With --touch,
// script taps are touches rather than mouse clicks. A script's "report" steps add a snapshot of
// Report::Build() to the run's report under "scriptReports"; "quit" asks the engine to quit.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Vector.h"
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

    // Hooks for the UI layer, kept across runs and used by any script: the screen centre of the
    // active UI object of a name, and the reference-canvas to screen mapping.
    static void SetTapResolver(std::function<std::optional<Vector2>(const std::string&)> resolver);
    static void SetCanvasToScreen(std::function<Vector2(Vector2)> mapping);

private:
    std::unique_ptr<ScriptPlayer> script_;
};

}  // namespace kd
