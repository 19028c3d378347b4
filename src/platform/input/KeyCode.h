#pragma once
// Keyboard keys as the game names them, independent of any backend's codes.
#include <optional>
#include <string_view>

namespace kd {

enum class KeyCode {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space, Escape, Backspace, Return, Tab, Delete, Insert, Home, End, PageUp, PageDown, CapsLock,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Quote, BackQuote, Comma, Period, Slash,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadPeriod, KeypadDivide, KeypadMultiply, KeypadMinus, KeypadPlus, KeypadEnter,
    Count
};

inline constexpr int kKeyCodeCount = static_cast<int>(KeyCode::Count);

// The enum's own name ("W", "Space", "LeftShift", "Alpha1", "F5"); "None" for out-of-range values.
std::string_view KeyCodeName(KeyCode key);

// Parses a key name, ignoring case. Accepts the enum names and a few common aliases: "Enter" for
// Return, "Esc" for Escape, "Shift"/"Ctrl"/"Control"/"Alt" for the left-hand keys, "0".."9" for the
// digit row. Empty when the name is unknown.
std::optional<KeyCode> KeyCodeFromName(std::string_view name);

}  // namespace kd
