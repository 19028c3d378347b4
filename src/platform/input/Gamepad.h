#pragma once
// Gamepad controls by their position on a standard pad (south = the bottom face button).
#include <optional>
#include <string_view>

namespace kd {

enum class GamepadButton {
    South,
    East,
    West,
    North,
    LeftShoulder,
    RightShoulder,
    Start,
    Select,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    LeftStickPress,
    RightStickPress,
    Count
};
inline constexpr int kGamepadButtonCount = static_cast<int>(GamepadButton::Count);

// Raw axes as the backends report them: sticks in [-1, 1] with y up, triggers in [0, 1].
enum class GamepadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
inline constexpr int kGamepadAxisCount = static_cast<int>(GamepadAxis::Count);

enum class GamepadStick { Left, Right };

// Up to this many pads are followed at once; reads combine all connected pads.
inline constexpr int kMaxGamepads = 8;

// Stick dead zone, applied radially: below the minimum a stick reads zero, above the maximum it
// reads full, and the range between is stretched to [0, 1].
inline constexpr float kStickDeadZoneMin = 0.125f;
inline constexpr float kStickDeadZoneMax = 0.925f;

// Control names as bindings and scripts write them: "buttonSouth", "buttonEast", "buttonWest",
// "buttonNorth", "leftShoulder", "rightShoulder", "start", "select", "dpadUp" (also "dpad/up"),
// "dpadDown", "dpadLeft", "dpadRight", "leftStickPress", "rightStickPress". Case is ignored.
std::optional<GamepadButton> GamepadButtonFromName(std::string_view name);

}  // namespace kd
