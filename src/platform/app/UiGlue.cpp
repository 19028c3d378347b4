// Joins the UI to the other services: pointers from the input state, on-screen buttons to the
// virtual buttons, script taps to UI objects by name, and the UI's draw list to the renderer's
// overlay.
#include <cmath>

#include "platform/app/ServiceGlue.h"
#include "platform/input/InputState.h"
#include "platform/input/ScriptPlayer.h"
#include "platform/input/VirtualInput.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Screen.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/UiDrawList.h"
#include "platform/ui/UiOverlay.h"
#include "platform/ui/UiQuery.h"

namespace kd {
namespace glue {

void PointersFromInput(std::vector<PointerSample>& out) {
    auto sample = [](int id, Vector2 p, bool pressed) {
        PointerSample s;
        s.id = id;
        s.position = p;
        s.pressed = pressed;
        return s;
    };
    // The mouse hovers once there is one; a run without a mouse (headless, touch only) reports
    // none, rather than a mouse resting in the corner every frame.
    if (InputState::mousePresent())
        out.push_back(sample(PointerEventData::kMouse, InputState::mousePosition(), InputState::MouseButton(0).held()));
    for (const Touch& t : InputState::touches())
        if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled)
            out.push_back(sample(t.fingerId, t.position, true));
}

void AddUi() {
    auto events = std::make_shared<EventSystem>();
    events->SetPointerSource(PointersFromInput);
    events->SetButtonSink([](const std::string& name, bool held) { VirtualInput::SetButton(name, held); });
    Engine::AddSystem(events);
}

void InstallUiOverlay(RenderSystem& render) { UiOverlay::Install(render); }

void ConnectScriptToUi(ScriptPlayer& script) {
    script.SetTapResolver([](const std::string& name) -> std::optional<Vector2> {
        return UiQuery::ScreenCenterOf(UiQuery::FindActiveByName(name));
    });
    script.SetCanvasToScreen([](Vector2 p) {
        // The canvas scale blends width and height evenly, as the canvases do.
        float sx = static_cast<float>(Screen::width()) / 1920.0f, sy = static_cast<float>(Screen::height()) / 1080.0f;
        float s = std::sqrt(sx * sy);
        return Vector2{p.x * s, p.y * s};
    });
}

}  // namespace glue
}  // namespace kd
