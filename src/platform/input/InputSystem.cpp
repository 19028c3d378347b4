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

struct Snapshot {
    std::string label;
    double at;
    Report::Json report;
};
std::vector<Snapshot>& Snapshots() {
    static std::vector<Snapshot> s;
    return s;
}
bool& Snapshotting() {
    static bool b = false;
    return b;
}

void SetupInput(const RunContext& ctx) {
    InputState::Reset();
    Snapshots().clear();
    std::unique_ptr<ScriptPlayer> script;
    if (!ctx.options.scriptFile.empty()) {
        script = std::make_unique<ScriptPlayer>();
        std::string error;
        if (!script->LoadFile(ctx.options.scriptFile, error)) throw std::runtime_error(error);
        script->SetPointerMode(ctx.options.touch ? ScriptPlayer::PointerMode::Touch : ScriptPlayer::PointerMode::Mouse);
        script->SetReportHandler([](const std::string& label) {
            Snapshotting() = true;
            Report::Json r = Report::Build();
            Snapshotting() = false;
            Snapshots().push_back({label, Time::unscaledTimeAsDouble(), std::move(r)});
        });
        script->SetQuitHandler([] { Engine::Quit(); });
    }
    Report::AddContributor("scriptReports", [](Report::Json& j) {
        if (Snapshotting() || Snapshots().empty()) return;
        Report::Json list = Report::Json::array();
        for (const auto& s : Snapshots()) list.push_back({{"label", s.label}, {"at", s.at}, {"report", s.report}});
        j["scriptReports"] = std::move(list);
    });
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
