/*
 * Translates between KeyCode values and their names through one table indexed by the enum value.
 * Going to a name is a direct lookup; coming from a name tries a single digit, then the table,
 * then the aliases, and the first match wins.
 */
#include "platform/input/KeyCode.h"

#include "platform/input/TextCase.h"

#include <array>
#include <utility>

namespace kd {
namespace {

// Must follow the order of the KeyCode enum entry for entry. A key added to the enum without a
// name here leaves an empty string at the end and shifts the names after it.
constexpr std::array<std::string_view, kKeyCodeCount> kNames = {
    "None",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "Alpha0",
    "Alpha1",
    "Alpha2",
    "Alpha3",
    "Alpha4",
    "Alpha5",
    "Alpha6",
    "Alpha7",
    "Alpha8",
    "Alpha9",
    "Space",
    "Escape",
    "Backspace",
    "Return",
    "Tab",
    "Delete",
    "Insert",
    "Home",
    "End",
    "PageUp",
    "PageDown",
    "CapsLock",
    "LeftShift",
    "RightShift",
    "LeftControl",
    "RightControl",
    "LeftAlt",
    "RightAlt",
    "UpArrow",
    "DownArrow",
    "LeftArrow",
    "RightArrow",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "Minus",
    "Equals",
    "LeftBracket",
    "RightBracket",
    "Backslash",
    "Semicolon",
    "Quote",
    "BackQuote",
    "Comma",
    "Period",
    "Slash",
    "Keypad0",
    "Keypad1",
    "Keypad2",
    "Keypad3",
    "Keypad4",
    "Keypad5",
    "Keypad6",
    "Keypad7",
    "Keypad8",
    "Keypad9",
    "KeypadPeriod",
    "KeypadDivide",
    "KeypadMultiply",
    "KeypadMinus",
    "KeypadPlus",
    "KeypadEnter",
};

// Searched only after the table, so an alias cannot override an enum name.
constexpr std::pair<std::string_view, KeyCode> kAliases[] = {
    {"Enter", KeyCode::Return},     {"Esc", KeyCode::Escape},          {"Shift", KeyCode::LeftShift},
    {"Ctrl", KeyCode::LeftControl}, {"Control", KeyCode::LeftControl}, {"Alt", KeyCode::LeftAlt},
    {"Up", KeyCode::UpArrow},       {"Down", KeyCode::DownArrow},      {"Left", KeyCode::LeftArrow},
    {"Right", KeyCode::RightArrow},
};

}  // namespace

std::string_view KeyCodeName(KeyCode key) {
    int i = static_cast<int>(key);
    if (i < 0 || i >= kKeyCodeCount) return kNames[0];
    return kNames[static_cast<size_t>(i)];
}

std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    // The table has no bare digits. Alpha0 is 27, so "7" gives 27 + 7 = 34, which is Alpha7; this
    // needs the ten Alpha values to stay consecutive.
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (name[0] - '0'));
    // Starts at 1, so the text "None" is treated as unknown and yields an empty result.
    for (size_t i = 1; i < kNames.size(); ++i) {
        if (EqualsIgnoreCase(kNames[i], name)) return static_cast<KeyCode>(i);
    }
    for (const auto& [alias, key] : kAliases) {
        if (EqualsIgnoreCase(alias, name)) return key;
    }
    return std::nullopt;
}

}  // namespace kd
