// Cost of the input frame boundary: latching devices and running the on-foot action maps
// (2 maps, 13 actions, keyboard + mouse + gamepad bindings), against the boundary with no maps.
#include <benchmark/benchmark.h>

#include "platform/input/InputActionAsset.h"
#include "platform/input/InputState.h"
#include "platform/input/VirtualInput.h"

using namespace kd;

namespace {

// Measures InputState::BeginFrame by timing it twice over the same fed input, once with nothing
// listening and once with this asset enabled, so the gap between the two results is what the
// action maps add. Feed writes the raw device state and BeginFrame then takes it into the frame,
// so Feed has to come first in each pass. In the JSON, a part such as "up" names its action but
// not its composite: Movement has two parts of that name, and only their place after the "WASD" or
// "leftStick" entry tells them apart, so keep each composite's lines together and in order.
const char* kOnFootControls = R"json({"name": "PlayerControls", "maps": [
  {"name": "PlayerMovement", "actions": [
    {"name": "Movement", "type": "PassThrough", "expectedControlType": "Vector2"},
    {"name": "CameraMovement", "type": "PassThrough", "expectedControlType": "Vector2"}], "bindings": [
    {"name": "WASD", "path": "2DVector(mode=2)", "action": "Movement", "isComposite": true},
    {"name": "up", "path": "<Keyboard>/w", "action": "Movement", "isPartOfComposite": true},
    {"name": "down", "path": "<Keyboard>/s", "action": "Movement", "isPartOfComposite": true},
    {"name": "left", "path": "<Keyboard>/a", "action": "Movement", "isPartOfComposite": true},
    {"name": "right", "path": "<Keyboard>/d", "action": "Movement", "isPartOfComposite": true},
    {"name": "leftStick", "path": "2DVector", "action": "Movement", "isComposite": true},
    {"name": "up", "path": "<Gamepad>/leftStick/up", "action": "Movement", "isPartOfComposite": true},
    {"name": "down", "path": "<Gamepad>/leftStick/down", "action": "Movement", "isPartOfComposite": true},
    {"name": "left", "path": "<Gamepad>/leftStick/left", "action": "Movement", "isPartOfComposite": true},
    {"name": "right", "path": "<Gamepad>/leftStick/right", "action": "Movement", "isPartOfComposite": true},
    {"name": "rightStick", "path": "2DVector", "action": "CameraMovement", "isComposite": true},
    {"name": "up", "path": "<Gamepad>/rightStick/up", "action": "CameraMovement", "isPartOfComposite": true},
    {"name": "down", "path": "<Gamepad>/rightStick/down", "action": "CameraMovement", "isPartOfComposite": true},
    {"name": "left", "path": "<Gamepad>/rightStick/left", "action": "CameraMovement", "isPartOfComposite": true},
    {"name": "right", "path": "<Gamepad>/rightStick/right", "action": "CameraMovement", "isPartOfComposite": true},
    {"path": "<Mouse>/delta", "action": "CameraMovement"}]},
  {"name": "PlayerActions", "actions": [
    {"name": "B", "type": "Button", "expectedControlType": "Button"},
    {"name": "Jump", "type": "Button", "expectedControlType": "Button"},
    {"name": "Interact", "type": "Button", "expectedControlType": "Button"},
    {"name": "Next", "type": "Button", "expectedControlType": "Button"},
    {"name": "Previous", "type": "Button", "expectedControlType": "Button"},
    {"name": "Buy", "type": "Button", "expectedControlType": "Button"},
    {"name": "ChangeRifle", "type": "Button", "expectedControlType": "Button"},
    {"name": "Shoot", "type": "Button", "expectedControlType": "Button"},
    {"name": "Scope", "type": "Button", "expectedControlType": "Button"},
    {"name": "Reload", "type": "Button", "expectedControlType": "Button"},
    {"name": "Pause", "type": "Button", "expectedControlType": "Button"}], "bindings": [
    {"path": "<Gamepad>/buttonEast", "action": "B"},
    {"path": "<Keyboard>/shift", "action": "B"},
    {"path": "<Keyboard>/space", "action": "Jump"},
    {"path": "<Gamepad>/buttonSouth", "action": "Jump"},
    {"path": "<Keyboard>/e", "action": "Interact"},
    {"path": "<Keyboard>/n", "action": "Next"},
    {"path": "<Keyboard>/p", "action": "Previous"},
    {"path": "<Keyboard>/b", "action": "Buy"},
    {"path": "<Keyboard>/c", "action": "ChangeRifle"},
    {"path": "<Mouse>/leftButton", "action": "Shoot"},
    {"path": "<Mouse>/rightButton", "action": "Scope"},
    {"path": "<Keyboard>/r", "action": "Reload"},
    {"path": "<Keyboard>/escape", "action": "Pause"}]}
]})json";

// Some input every frame: a key toggling, the mouse moving, a virtual button.
void Feed(long i) {
    // Bit 3 of the counter holds W up for passes 0 to 7 and down for 8 to 15, then repeats, so
    // most passes see a held key and every eighth sees a change.
    InputState::SetKey(KeyCode::W, (i & 8) != 0);
    // x runs from 0 to 6 and starts over, while y stays 1, so the delta is not zero even when i %
    // 7 is 0.
    InputState::AddMouseDelta({static_cast<float>(i % 7), 1.0f});
    // Toggles at half the rate of W: off for passes 0 to 15, on for 16 to 31.
    VirtualInput::SetButton("Jump", (i & 16) != 0);
}

// The loop is the same as in the on-foot benchmark, Feed included, so the cost of feeding is in
// both results and drops out of their difference.
void BM_FrameBoundary_NoActionMaps(benchmark::State& state) {
    InputState::Reset();
    long i = 0;
    for (auto _ : state) {
        Feed(i++);
        InputState::BeginFrame();
    }
}
BENCHMARK(BM_FrameBoundary_NoActionMaps);

void BM_FrameBoundary_OnFootControls(benchmark::State& state) {
    InputState::Reset();
    // Parsing, enabling and subscribing happen before the loop and stay out of the timing. The
    // library may call this function several times while it looks for an iteration count, so the
    // setup has to be repeatable.
    auto asset = InputActionAsset::FromJson(kOnFootControls);
    asset->Enable();
    long performed = 0;
    // Subscribes to all 13 actions, so the timing includes delivering callbacks. The lambda holds
    // performed by reference, so no callback may run once this function has returned.
    for (const auto& map : asset->actionMaps())
        for (const auto& a : map->actions())
            a->performed.Subscribe([&](const InputAction::CallbackContext&) { ++performed; });
    long i = 0;
    for (auto _ : state) {
        Feed(i++);
        InputState::BeginFrame();
    }
    benchmark::DoNotOptimize(performed);
    // Comes after the last BeginFrame and while performed still exists, so that the maps are not
    // left enabled for whatever runs next in this process.
    asset->Disable();
}
BENCHMARK(BM_FrameBoundary_OnFootControls);

}  // namespace
