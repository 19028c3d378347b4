#pragma once
// Lets desktop players drive: while the player is in a vehicle, W/S/A/D (and the arrow keys),
// Space and a gamepad's triggers, left stick and south button press the same named virtual
// buttons as the on-screen driving controls; F or the pad's west button presses the fuel
// station's money button ("FuelFill"), G or the d-pad's down the ad button ("FuelFillAd"), J or the
// pad's east button the rickshaw's mission button ("AutoMission"); V or
// the d-pad's up presses the vehicle camera's switch (the pad's north button enters and leaves).
// A button is written only when the keys' state of it
// changes, so a finger on the on-screen control is not released by an idle keyboard.
#include <array>

#include "core/ExecutionOrder.h"
#include "platform/input/Gamepad.h"
#include "platform/input/KeyCode.h"
#include "platform/scene/Core.h"

namespace kd {

class DrivingKeyBridge : public Component {
public:
    static constexpr int kExecutionOrder = ExecutionOrder::DrivingKeyBridge;

    static constexpr std::array<const char*, 8> kButtons = {"Acceleration", "Reverse",  "Left",       "Right",
                                                            "Break",        "FuelFill", "FuelFillAd", "AutoMission"};

    float triggerThreshold = 0.3f;
    float stickThreshold = 0.35f;
    KeyCode cameraSwitchKey = KeyCode::V;
    GamepadButton cameraSwitchPadButton = GamepadButton::DpadUp;

    void Update() override;
    void OnDisable() override;

    // What the keys and pad hold now, in kButtons order.
    std::array<bool, 8> ReadDevices() const;

private:
    void Write(const std::array<bool, 8>& held);
    std::array<bool, 8> written_{};
};

}  // namespace kd
