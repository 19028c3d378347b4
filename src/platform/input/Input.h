#pragma once
// Direct reads of this frame's input, as the game's components make them. Values change only at
// the frame boundary (InputState::BeginFrame), so every reader in a frame sees the same input.
#include <string_view>
#include <vector>

#include "platform/base/Vector.h"
#include "platform/input/Gamepad.h"
#include "platform/input/KeyCode.h"
#include "platform/input/Touch.h"

namespace kd {

class Input {
public:
    // Mouse axes scale a pixel of movement by this much.
    static constexpr float kMouseSensitivity = 0.1f;

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool anyKey();      // any key or mouse button held
    static bool anyKeyDown();  // any key or mouse button went down this frame

    // 0 left, 1 right, 2 middle, 3 back, 4 forward; false for other numbers.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // Pixels, origin at the bottom-left of the screen.
    static Vector2 mousePosition();
    // Wheel notches this frame (y positive away from the user).
    static Vector2 mouseScrollDelta();

    // "Mouse X" and "Mouse Y": this frame's mouse movement in pixels times kMouseSensitivity
    // (y positive upwards); "Mouse ScrollWheel": wheel notches this frame. Any other name reads 0
    // and is reported once in the log. Mouse axes are not smoothed, so GetAxisRaw is the same.
    static float GetAxis(std::string_view name);
    static float GetAxisRaw(std::string_view name);

    static int touchCount();
    // Touches in the order their fingers went down. A bad index gives a default touch (finger -1).
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();

    // The platform's back key. It arrives as Escape (on the desktop it is Escape).
    static bool GetBackKeyDown() { return GetKeyDown(KeyCode::Escape); }
    // Whether the back key leaves the application; the game clears it where Escape has a use of
    // its own (the phone). Default true. The window layer reads it.
    static bool backButtonLeavesApp();
    static void SetBackButtonLeavesApp(bool leaves);

    // Gamepads, combined over all connected pads.
    static int gamepadCount();
    static bool GetGamepadButton(GamepadButton button);
    static bool GetGamepadButtonDown(GamepadButton button);
    static bool GetGamepadButtonUp(GamepadButton button);
    // Sticks with the dead zone applied, y up.
    static Vector2 GetGamepadStick(GamepadStick stick);
    // Triggers in [0, 1].
    static float GetGamepadTrigger(GamepadStick side);
};

}  // namespace kd
