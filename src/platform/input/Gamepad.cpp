/*
 * Translates control names in text into GamepadButton values by searching a fixed table.
 */
#include "platform/input/Gamepad.h"

#include "platform/input/TextCase.h"

#include <utility>

namespace kd {
namespace {
// The four dpad directions have two spellings each, so the table has more rows than there are
// buttons. Row order is free, since each row carries its own value. A new button needs a row here
// before its name can be found.
constexpr std::pair<std::string_view, GamepadButton> kNames[] = {
    {"buttonSouth", GamepadButton::South},
    {"buttonEast", GamepadButton::East},
    {"buttonWest", GamepadButton::West},
    {"buttonNorth", GamepadButton::North},
    {"leftShoulder", GamepadButton::LeftShoulder},
    {"rightShoulder", GamepadButton::RightShoulder},
    {"start", GamepadButton::Start},
    {"select", GamepadButton::Select},
    {"dpadUp", GamepadButton::DpadUp},
    {"dpadDown", GamepadButton::DpadDown},
    {"dpadLeft", GamepadButton::DpadLeft},
    {"dpadRight", GamepadButton::DpadRight},
    {"dpad/up", GamepadButton::DpadUp},
    {"dpad/down", GamepadButton::DpadDown},
    {"dpad/left", GamepadButton::DpadLeft},
    {"dpad/right", GamepadButton::DpadRight},
    {"leftStickPress", GamepadButton::LeftStickPress},
    {"rightStickPress", GamepadButton::RightStickPress},
};
}  // namespace

// Compares the whole name with each row and returns the first match, so "DPAD/UP" gives DpadUp. A
// name with no row gives nullopt, which callers must check before using the value.
std::optional<GamepadButton> GamepadButtonFromName(std::string_view name) {
    for (const auto& [n, b] : kNames) {
        if (EqualsIgnoreCase(n, name)) return b;
    }
    return std::nullopt;
}

}  // namespace kd
