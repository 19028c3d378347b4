/*
 * Turns a path such as "<Gamepad>/leftStick/x" into a small record of source, index and part, and
 * reads that control from InputState on request. Parse resolves the names once, so later reads
 * compare no strings. Magnitude builds on Read, which takes the full value from ReadWhole and cuts
 * it down to the chosen part. No reading is stored: the result is whatever InputState holds at the
 * time of the call.
 */
#include "platform/input/InputControl.h"

#include <cmath>
#include <utility>

#include "platform/input/InputState.h"
#include "platform/input/TextCase.h"

namespace kd {
namespace {

// Keys whose names follow no pattern; letters, digits, F1 to F12 and the numpad digits are worked
// out in KeyboardControl and need no entry.
constexpr std::pair<std::string_view, KeyCode> kKeyboard[] = {
    {"space", KeyCode::Space},
    {"enter", KeyCode::Return},
    {"escape", KeyCode::Escape},
    {"backspace", KeyCode::Backspace},
    {"tab", KeyCode::Tab},
    {"delete", KeyCode::Delete},
    {"insert", KeyCode::Insert},
    {"home", KeyCode::Home},
    {"end", KeyCode::End},
    {"pageUp", KeyCode::PageUp},
    {"pageDown", KeyCode::PageDown},
    {"capsLock", KeyCode::CapsLock},
    {"leftShift", KeyCode::LeftShift},
    {"rightShift", KeyCode::RightShift},
    {"leftCtrl", KeyCode::LeftControl},
    {"rightCtrl", KeyCode::RightControl},
    {"leftAlt", KeyCode::LeftAlt},
    {"rightAlt", KeyCode::RightAlt},
    {"upArrow", KeyCode::UpArrow},
    {"downArrow", KeyCode::DownArrow},
    {"leftArrow", KeyCode::LeftArrow},
    {"rightArrow", KeyCode::RightArrow},
    {"minus", KeyCode::Minus},
    {"equals", KeyCode::Equals},
    {"leftBracket", KeyCode::LeftBracket},
    {"rightBracket", KeyCode::RightBracket},
    {"backslash", KeyCode::Backslash},
    {"semicolon", KeyCode::Semicolon},
    {"quote", KeyCode::Quote},
    {"backquote", KeyCode::BackQuote},
    {"comma", KeyCode::Comma},
    {"period", KeyCode::Period},
    {"slash", KeyCode::Slash},
    {"numpadEnter", KeyCode::KeypadEnter},
    {"numpadPeriod", KeyCode::KeypadPeriod},
    {"numpadDivide", KeyCode::KeypadDivide},
    {"numpadMultiply", KeyCode::KeypadMultiply},
    {"numpadMinus", KeyCode::KeypadMinus},
    {"numpadPlus", KeyCode::KeypadPlus},
};

std::optional<KeyCode> KeyboardControl(std::string_view name) {
    if (name.size() == 1) {
        // The cast matters because tolower is undefined for a negative char. The offsets rely on
        // KeyCode numbering its letters and its digits without gaps: "W" is lowered to 'w' and
        // gives A + 22.
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        if (c >= 'a' && c <= 'z') return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (c - 'a'));
        if (c >= '0' && c <= '9') return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (c - '0'));
    }
    if (name.size() >= 2 && (name[0] == 'f' || name[0] == 'F')) {
        std::string_view digits = name.substr(1);
        int n = 0;
        // At most two digits, and the number must lie in 1 to 12: "f5" gives F1 + 4, while "f13"
        // drops through to the table, has no entry there and is refused.
        bool ok = digits.size() <= 2;
        for (char c : digits) {
            if (c < '0' || c > '9') ok = false;
            n = n * 10 + (c - '0');
        }
        if (ok && n >= 1 && n <= 12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + n - 1);
    }
    // Exactly one digit after the word, as in "numpad7"; "numpadPlus" has another length and goes
    // on to the table.
    if (name.size() == 7 && EqualsIgnoreCase(name.substr(0, 6), "numpad") && name[6] >= '0' && name[6] <= '9')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad0) + (name[6] - '0'));
    for (const auto& [n, k] : kKeyboard) {
        if (EqualsIgnoreCase(n, name)) return k;
    }
    return std::nullopt;
}

float ButtonValue(bool held) { return held ? 1.0f : 0.0f; }

}  // namespace

// Works from left to right: device, control, then an optional part. error is written only on
// failure.
std::optional<InputControl> InputControl::Parse(std::string_view path, std::string& error) {
    auto fail = [&](std::string_view why) -> std::optional<InputControl> {
        error = "control path \"" + std::string(path) + "\" " + std::string(why);
        return std::nullopt;
    };
    if (path.size() < 3 || path[0] != '<') return fail("does not start with a <Device>");
    size_t close = path.find('>');
    // The checks run in this order so that path[close + 1] is read only when it exists.
    // "<Keyboard>/" passes with nothing after the slash and is refused below as naming no control.
    if (close == std::string_view::npos || close + 1 >= path.size() || path[close + 1] != '/')
        return fail("is not of the form <Device>/control");
    // For "<Gamepad>/leftStick/x" close is 8: device is "Gamepad", and rest, "leftStick/x", splits
    // into control "leftStick" and sub "x".
    std::string_view device = path.substr(1, close - 1);
    std::string_view rest = path.substr(close + 2);
    std::string_view control = rest, sub;
    if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
        control = rest.substr(0, slash);
        sub = rest.substr(slash + 1);
    }
    if (control.empty()) return fail("names no control");

    InputControl c;
    // Without a named part, part_ is left untouched. directions is false for mouse controls, which
    // take only x and y; sticks and the dpad also take up, down, left and right.
    auto takePart = [&](bool directions) -> bool {
        if (sub.empty()) return true;
        const std::pair<std::string_view, Part> parts[] = {
            {"x", Part::X},       {"y", Part::Y},       {"up", Part::Up},
            {"down", Part::Down}, {"left", Part::Left}, {"right", Part::Right},
        };
        for (const auto& [n, p] : parts) {
            if (EqualsIgnoreCase(n, sub) && (directions || p == Part::X || p == Part::Y)) {
                c.part_ = p;
                return true;
            }
        }
        return false;
    };

    if (EqualsIgnoreCase(device, "Keyboard")) {
        if (!sub.empty()) return fail("has an unknown part");
        // These names stand for the key on either side and have no single KeyCode, so each gets
        // its own source, tested before the key names.
        if (EqualsIgnoreCase(control, "shift")) {
            c.source_ = Source::AnyShift;
        } else if (EqualsIgnoreCase(control, "ctrl")) {
            c.source_ = Source::AnyCtrl;
        } else if (EqualsIgnoreCase(control, "alt")) {
            c.source_ = Source::AnyAlt;
        } else if (auto key = KeyboardControl(control)) {
            c.source_ = Source::Key;
            // index_ is read according to source_: a KeyCode here, a button number for the mouse,
            // a GamepadButton for the pad.
            c.index_ = static_cast<int>(*key);
        } else {
            return fail("names no keyboard key");
        }
        return c;
    }

    if (EqualsIgnoreCase(device, "Mouse") || EqualsIgnoreCase(device, "Pointer")) {
        const std::pair<std::string_view, int> buttons[] = {
            {"leftButton", 0}, {"rightButton", 1}, {"middleButton", 2}, {"backButton", 3}, {"forwardButton", 4},
        };
        // Buttons come first and return from inside the loop; the mouse controls tried after it
        // can carry an x or y.
        for (const auto& [n, i] : buttons) {
            if (EqualsIgnoreCase(n, control)) {
                if (!sub.empty()) return fail("has an unknown part");
                c.source_ = Source::MouseButton;
                c.index_ = i;
                return c;
            }
        }
        if (EqualsIgnoreCase(control, "delta"))
            c.source_ = Source::MouseDelta;
        else if (EqualsIgnoreCase(control, "position"))
            c.source_ = Source::MousePosition;
        else if (EqualsIgnoreCase(control, "scroll"))
            c.source_ = Source::MouseScroll;
        else
            return fail("names no mouse control");
        if (!takePart(false)) return fail("has an unknown part");
        return c;
    }

    if (EqualsIgnoreCase(device, "Gamepad")) {
        if (EqualsIgnoreCase(control, "leftStick") || EqualsIgnoreCase(control, "rightStick") ||
            EqualsIgnoreCase(control, "dpad")) {
            c.source_ = EqualsIgnoreCase(control, "leftStick")    ? Source::PadLeftStick
                        : EqualsIgnoreCase(control, "rightStick") ? Source::PadRightStick
                                                                  : Source::PadDpad;
            if (!takePart(true)) return fail("has an unknown part");
            return c;
        }
        if (!sub.empty()) return fail("has an unknown part");
        if (EqualsIgnoreCase(control, "leftTrigger")) {
            c.source_ = Source::PadLeftTrigger;
            return c;
        }
        if (EqualsIgnoreCase(control, "rightTrigger")) {
            c.source_ = Source::PadRightTrigger;
            return c;
        }
        if (auto b = GamepadButtonFromName(control)) {
            c.source_ = Source::PadButton;
            c.index_ = static_cast<int>(*b);
            return c;
        }
        return fail("names no gamepad control");
    }
    return fail("names an unknown device");
}

// Reads the control before any part is taken. A source with one number puts it in x and leaves y
// at 0, the form Read and Magnitude count on.
Vector2 InputControl::ReadWhole() const {
    switch (source_) {
        case Source::Key:
            return {ButtonValue(InputState::Key(static_cast<KeyCode>(index_)).held()), 0};
        case Source::AnyShift:
            return {
                ButtonValue(InputState::Key(KeyCode::LeftShift).held() || InputState::Key(KeyCode::RightShift).held()),
                0};
        case Source::AnyCtrl:
            return {ButtonValue(InputState::Key(KeyCode::LeftControl).held() ||
                                InputState::Key(KeyCode::RightControl).held()),
                    0};
        case Source::AnyAlt:
            return {ButtonValue(InputState::Key(KeyCode::LeftAlt).held() || InputState::Key(KeyCode::RightAlt).held()),
                    0};
        case Source::MouseButton:
            return {ButtonValue(InputState::MouseButton(index_).held()), 0};
        case Source::MouseDelta:
            return InputState::mouseDelta();
        case Source::MousePosition:
            return InputState::mousePosition();
        case Source::MouseScroll:
            return InputState::scrollDelta();
        case Source::PadButton:
            return {ButtonValue(InputState::GamepadButtonHeld(static_cast<GamepadButton>(index_))), 0};
        case Source::PadLeftStick:
            return InputState::GamepadStickValue(GamepadStick::Left);
        case Source::PadRightStick:
            return InputState::GamepadStickValue(GamepadStick::Right);
        case Source::PadDpad:
            // Opposite directions cancel out. Up and right together give (1, 1), whose length is
            // 1.414; it is not scaled to 1.
            return {ButtonValue(InputState::GamepadButtonHeld(GamepadButton::DpadRight)) -
                        ButtonValue(InputState::GamepadButtonHeld(GamepadButton::DpadLeft)),
                    ButtonValue(InputState::GamepadButtonHeld(GamepadButton::DpadUp)) -
                        ButtonValue(InputState::GamepadButtonHeld(GamepadButton::DpadDown))};
        case Source::PadLeftTrigger:
            return {InputState::GamepadAxisValue(GamepadAxis::LeftTrigger), 0};
        case Source::PadRightTrigger:
            return {InputState::GamepadAxisValue(GamepadAxis::RightTrigger), 0};
    }
    return {};
}

// A chosen part lands in x, even the y part, so callers find every scalar in the same place. With
// a stick at (0.3, -0.8), y gives (-0.8, 0), down (0.8, 0) and up (0, 0).
Vector2 InputControl::Read() const {
    Vector2 v = ReadWhole();
    switch (part_) {
        case Part::Whole:
            return v;
        case Part::X:
            return {v.x, 0};
        case Part::Y:
            return {v.y, 0};
        case Part::Up:
            return {std::fmax(0.0f, v.y), 0};
        case Part::Down:
            return {std::fmax(0.0f, -v.y), 0};
        case Part::Left:
            return {std::fmax(0.0f, -v.x), 0};
        case Part::Right:
            return {std::fmax(0.0f, v.x), 0};
    }
    return v;
}

// Never negative, so thresholds work for both ends of an axis: an x of -0.8 counts as 0.8, and a
// whole stick at (0.6, 0.8) as 1.
float InputControl::Magnitude() const {
    Vector2 v = Read();
    return isVector() ? v.magnitude() : std::fabs(v.x);
}

}  // namespace kd
