#pragma once
// The devices as the game sees them during one frame. Backends (SDL, the script player, tests)
// write what happens as it happens; BeginFrame() at the start of each frame latches it into this
// frame's state, computes the down/up edges, latches the virtual buttons and then runs the action
// maps, whose started/performed/canceled notices are therefore delivered before the frame's steps.
// Everything here lives on the main thread.
#include <vector>

#include "platform/base/Vector.h"
#include "platform/input/ButtonState.h"
#include "platform/input/Gamepad.h"
#include "platform/input/KeyCode.h"
#include "platform/input/Touch.h"

namespace kd {

inline constexpr int kMouseButtonCount = 5;  // left, right, middle, back, forward

class InputState {
public:
    // ---- frame boundary ----
    static void BeginFrame();
    // Back to nothing pressed, no pads, no touches, default screen size; virtual buttons cleared.
    // Action maps are left alone (their owners disable them).
    static void Reset();
    // Number of BeginFrame calls since start (or the last Reset).
    static long frameCount();

    // ---- backend side ----
    // Screen size in pixels, used to flip backend coordinates to the bottom-left origin and to map
    // the script's reference canvas. Default 1920 x 1080.
    static void SetScreenSize(int width, int height);
    static int screenWidth();
    static int screenHeight();

    static void SetKey(KeyCode key, bool down);
    // Buttons 0 left, 1 right, 2 middle, 3 back, 4 forward; others are ignored.
    static void SetMouseButton(int button, bool down);
    // Pixels, origin bottom-left.
    static void SetMousePosition(Vector2 position);
    // Pixels moved, y up. Summed until the next frame.
    static void AddMouseDelta(Vector2 delta);
    // Wheel notches, y positive away from the user. Summed until the next frame.
    static void AddScroll(Vector2 notches);

    // Slots 0..kMaxGamepads-1; others are ignored. Disconnecting releases the pad's controls.
    static void SetGamepadConnected(int slot, bool connected);
    static void SetGamepadButton(int slot, GamepadButton button, bool down);
    // Sticks in [-1, 1] with y up, triggers in [0, 1]; values are clamped into range.
    static void SetGamepadAxis(int slot, GamepadAxis axis, float value);

    // Fingers by id; positions in pixels, origin bottom-left.
    static void TouchDown(int fingerId, Vector2 position);
    static void TouchMove(int fingerId, Vector2 position);
    static void TouchUp(int fingerId, Vector2 position);
    static void TouchCancel(int fingerId);

    // The window lost focus: everything held is released and fingers are cancelled.
    static void ReleaseAll();

    // ---- this frame ----
    static const ButtonState& Key(KeyCode key);
    static const ButtonState& MouseButton(int button);  // an always-up state for a bad index
    static Vector2 mousePosition();
    static Vector2 mouseDelta();
    static Vector2 scrollDelta();
    // A mouse has shown itself (moved, pressed, scrolled; a script's mouse steps and taps too)
    // since the last Reset. A headless run that never drives one has none.
    static bool mousePresent();
    static const std::vector<Touch>& touches();

    static int gamepadCount();
    // Combined over all connected pads.
    static bool GamepadButtonHeld(GamepadButton button);
    static bool GamepadButtonDown(GamepadButton button);
    static bool GamepadButtonUp(GamepadButton button);
    // Raw latched value of the pad that pushes it furthest (no dead zone).
    static float GamepadAxisValue(GamepadAxis axis);
    // Stick of the pad that pushes it furthest, with the radial dead zone applied.
    static Vector2 GamepadStickValue(GamepadStick stick);
};

}  // namespace kd
