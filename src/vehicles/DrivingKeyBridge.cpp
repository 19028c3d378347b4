/*
 * Polls keyboard and gamepad while the player is in a vehicle and turns the result into virtual
 * button presses. ReadDevices takes a snapshot, and Write compares it with written_ and passes on
 * the differences. On foot, or when the component is disabled, an all-false snapshot releases
 * whatever the bridge still holds.
 */
#include "vehicles/DrivingKeyBridge.h"

#include "platform/input/Input.h"
#include "platform/input/VirtualInput.h"
#include "vehicles/CarInteraction.h"

namespace kd {

std::array<bool, 8> DrivingKeyBridge::ReadDevices() const {
    Vector2 stick = Input::GetGamepadStick(GamepadStick::Left);
    bool accel = Input::GetKey(KeyCode::W) || Input::GetKey(KeyCode::UpArrow) ||
                 Input::GetGamepadTrigger(GamepadStick::Right) > triggerThreshold || stick.y > 0.5f;
    bool reverse = Input::GetKey(KeyCode::S) || Input::GetKey(KeyCode::DownArrow) ||
                   Input::GetGamepadTrigger(GamepadStick::Left) > triggerThreshold || stick.y < -0.5f;
    // Steering has its own threshold: with stickThreshold at 0.35, a stick resting at x = 0.3 does
    // not steer.
    bool left = Input::GetKey(KeyCode::A) || Input::GetKey(KeyCode::LeftArrow) || stick.x < -stickThreshold;
    bool right = Input::GetKey(KeyCode::D) || Input::GetKey(KeyCode::RightArrow) || stick.x > stickThreshold;
    bool brake = Input::GetKey(KeyCode::Space) || Input::GetGamepadButton(GamepadButton::South);
    bool fill = Input::GetKey(KeyCode::F) || Input::GetGamepadButton(GamepadButton::West);
    bool fillAd = Input::GetKey(KeyCode::G) || Input::GetGamepadButton(GamepadButton::DpadDown);
    bool mission = Input::GetKey(KeyCode::J) || Input::GetGamepadButton(GamepadButton::East);
    // The order must match kButtons, since Write pairs the two arrays by index.
    return {accel, reverse, left, right, brake, fill, fillAd, mission};
}

void DrivingKeyBridge::Write(const std::array<bool, 8>& held) {
    for (size_t i = 0; i < kButtons.size(); ++i)
        if (held[i] != written_[i]) {
            VirtualInput::SetButton(kButtons[i], held[i]);
            written_[i] = held[i];
        }
}

void DrivingKeyBridge::Update() {
    CarInteraction* ci = CarInteraction::Instance.get();
    if (ci && ci->playerInCar) {
        Write(ReadDevices());
        if (Input::GetKeyDown(cameraSwitchKey) || Input::GetGamepadButtonDown(cameraSwitchPadButton))
            ci->OnCameraSwitchButtonPressed();
    } else {
        // Repeating this on foot is harmless: once written_ is all false, no button is touched.
        Write({});
    }
}

void DrivingKeyBridge::OnDisable() { Write({}); }

}  // namespace kd
