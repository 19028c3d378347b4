/*
 * Answers the game's input questions by forwarding them to InputState, which holds the frame's
 * keys, mouse, touches and gamepads. It adds the axis names, the any-key scans and a fallback for
 * bad touch indices. Its own state is just the back-button flag and the set of axis names already
 * reported.
 */
#include "platform/input/Input.h"

#include <set>
#include <string>

#include "platform/base/Log.h"
#include "platform/input/InputState.h"

namespace kd {
namespace {
// A function-local static, so the flag is ready on first use, even from another file's static
// initialiser.
bool& BackLeaves() {
    static bool leaves = true;
    return leaves;
}
}  // namespace

bool Input::GetKey(KeyCode key) { return InputState::Key(key).held(); }
bool Input::GetKeyDown(KeyCode key) { return InputState::Key(key).down(); }
bool Input::GetKeyUp(KeyCode key) { return InputState::Key(key).up(); }

bool Input::anyKey() {
    // Starts at 1, so the KeyCode with value 0 never counts as a key.
    for (int i = 1; i < kKeyCodeCount; ++i) {
        if (InputState::Key(static_cast<KeyCode>(i)).held()) return true;
    }
    for (int b = 0; b < kMouseButtonCount; ++b) {
        if (InputState::MouseButton(b).held()) return true;
    }
    return false;
}

bool Input::anyKeyDown() {
    // Looks at down rather than held, so a key kept pressed counts only in the frame where it went
    // down.
    for (int i = 1; i < kKeyCodeCount; ++i) {
        if (InputState::Key(static_cast<KeyCode>(i)).down()) return true;
    }
    for (int b = 0; b < kMouseButtonCount; ++b) {
        if (InputState::MouseButton(b).down()) return true;
    }
    return false;
}

bool Input::GetMouseButton(int button) { return InputState::MouseButton(button).held(); }
bool Input::GetMouseButtonDown(int button) { return InputState::MouseButton(button).down(); }
bool Input::GetMouseButtonUp(int button) { return InputState::MouseButton(button).up(); }
Vector2 Input::mousePosition() { return InputState::mousePosition(); }
Vector2 Input::mouseScrollDelta() { return InputState::scrollDelta(); }

float Input::GetAxis(std::string_view name) {
    // Names must match exactly, including case. A 12-pixel move to the right reads 12 * 0.1 = 1.2.
    // The wheel below is not scaled.
    if (name == "Mouse X") return InputState::mouseDelta().x * kMouseSensitivity;
    if (name == "Mouse Y") return InputState::mouseDelta().y * kMouseSensitivity;
    if (name == "Mouse ScrollWheel") return InputState::scrollDelta().y;
    // Remembers unknown names so that a component asking every frame logs a single warning.
    // std::less<> lets find take the string_view without building a string; emplace then stores a
    // copy, which outlives the caller's text.
    static std::set<std::string, std::less<>> reported;
    if (reported.find(name) == reported.end()) {
        reported.emplace(name);
        Log::Warning("Input: no axis named \"{}\"; it reads 0", name);
    }
    return 0.0f;
}

float Input::GetAxisRaw(std::string_view name) { return GetAxis(name); }

int Input::touchCount() { return static_cast<int>(InputState::touches().size()); }

Touch Input::GetTouch(int index) {
    const auto& t = InputState::touches();
    // The negative test comes before the cast to size_t below, which would turn -1 into a huge
    // index. Callers can recognise the fallback by fingerId -1 and phase Canceled.
    if (index < 0 || index >= static_cast<int>(t.size())) {
        Touch none;
        none.fingerId = -1;
        none.phase = TouchPhase::Canceled;
        return none;
    }
    return t[static_cast<size_t>(index)];
}

// Returns a reference, so a caller that wants to keep touches beyond this frame should copy them.
const std::vector<Touch>& Input::touches() { return InputState::touches(); }

bool Input::backButtonLeavesApp() { return BackLeaves(); }
void Input::SetBackButtonLeavesApp(bool leaves) { BackLeaves() = leaves; }

int Input::gamepadCount() { return InputState::gamepadCount(); }
bool Input::GetGamepadButton(GamepadButton button) { return InputState::GamepadButtonHeld(button); }
bool Input::GetGamepadButtonDown(GamepadButton button) { return InputState::GamepadButtonDown(button); }
bool Input::GetGamepadButtonUp(GamepadButton button) { return InputState::GamepadButtonUp(button); }
Vector2 Input::GetGamepadStick(GamepadStick stick) { return InputState::GamepadStickValue(stick); }
// GamepadStick serves here only to name a side: Left picks the left trigger and any other value
// the right one.
float Input::GetGamepadTrigger(GamepadStick side) {
    return InputState::GamepadAxisValue(side == GamepadStick::Left ? GamepadAxis::LeftTrigger
                                                                   : GamepadAxis::RightTrigger);
}

}  // namespace kd
