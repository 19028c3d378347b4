#include "platform/input/InputSystem.h"

#include <stdexcept>
#include <vector>

#include "platform/app/AppHooks.h"
#include "platform/app/Report.h"
#include "platform/input/InputState.h"
#include "platform/input/VirtualInput.h"
#include "platform/scene/Time.h"

namespace kd {
namespace {

struct Hooks {
    std::function<std::optional<Vector2>(const std::string&)> tap;
    std::function<Vector2(Vector2)> canvas;
};
Hooks& H() {
    static Hooks h;
    return h;
}

void SetupInput(const RunContext& ctx) {
    InputState::Reset();
    std::unique_ptr<ScriptPlayer> script;
    if (!ctx.options.scriptFile.empty()) {
        script = std::make_unique<ScriptPlayer>();
        std::string error;
        if (!script->LoadFile(ctx.options.scriptFile, error)) throw std::runtime_error(error);
        script->SetPointerMode(ctx.options.touch ? ScriptPlayer::PointerMode::Touch : ScriptPlayer::PointerMode::Mouse);
        script->SetReportHandler([](const std::string& label) { Report::Snapshot(label); });
        script->SetQuitHandler([] { Engine::Quit(); });
    }
    Engine::AddSystem(std::make_shared<InputSystem>(std::move(script)));
}

}  // namespace

InputSystem::InputSystem(std::unique_ptr<ScriptPlayer> script) : script_(std::move(script)) {
    if (script_) {
        script_->SetTapResolver(
            [](const std::string& name) -> std::optional<Vector2> { return H().tap ? H().tap(name) : std::nullopt; });
        script_->SetCanvasToScreen([](Vector2 p) {
            if (H().canvas) return H().canvas(p);
            return Vector2{p.x * static_cast<float>(InputState::screenWidth()) / ScriptPlayer::kReferenceWidth,
                           p.y * static_cast<float>(InputState::screenHeight()) / ScriptPlayer::kReferenceHeight};
        });
    }
}

void InputSystem::BeginFrame() {
    if (script_) script_->Advance(Time::unscaledTimeAsDouble());
    InputState::BeginFrame();
}

void InputSystem::OnSceneUnloading(Scene&) { VirtualInput::ReleaseAll(); }

void InputSystem::SetTapResolver(std::function<std::optional<Vector2>(const std::string&)> resolver) {
    H().tap = std::move(resolver);
}

void InputSystem::SetCanvasToScreen(std::function<Vector2(Vector2)> mapping) { H().canvas = std::move(mapping); }

KD_APP_SETUP(10, "input", SetupInput);

}  // namespace kd
