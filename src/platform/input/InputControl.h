#pragma once
// One control named by a binding path such as "<Keyboard>/w", "<Mouse>/delta",
// "<Gamepad>/leftStick/up" or "<Gamepad>/rightTrigger", read from this frame's InputState.
//
// Devices and controls (names ignore case; "<Pointer>" reads the mouse):
//   <Keyboard>/a.."z", "0".."9", space, enter, escape, backspace, tab, delete, insert, home, end,
//     pageUp, pageDown, capsLock, shift, leftShift, rightShift, ctrl, leftCtrl, rightCtrl, alt,
//     leftAlt, rightAlt, upArrow, downArrow, leftArrow, rightArrow, f1..f12, minus, equals,
//     leftBracket, rightBracket, backslash, semicolon, quote, backquote, comma, period, slash,
//     numpad0..numpad9, numpadEnter, numpadPeriod, numpadDivide, numpadMultiply, numpadMinus,
//     numpadPlus
//   <Mouse>/leftButton, rightButton, middleButton, backButton, forwardButton, delta, position,
//     scroll (the three vectors also with /x, /y; delta is pixels, scroll is notches)
//   <Gamepad>/buttonSouth, buttonEast, buttonWest, buttonNorth, leftShoulder, rightShoulder,
//     leftTrigger, rightTrigger, start, select, leftStickPress, rightStickPress, leftStick,
//     rightStick, dpad (the three vectors also with /up, /down, /left, /right, /x, /y)
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Vector.h"

namespace kd {

class InputControl {
public:
    // Empty with a message naming the path when it names nothing we know.
    static std::optional<InputControl> Parse(std::string_view path, std::string& error);

    // This frame's value: vector controls as they are, others in x (buttons 0 or 1).
    Vector2 Read() const;
    // How far the control is pushed: the length of a vector, the size of a value.
    float Magnitude() const;
    bool isVector() const { return part_ == Part::Whole && IsVectorSource(source_); }

private:
    enum class Source {
        Key,
        AnyShift,
        AnyCtrl,
        AnyAlt,
        MouseButton,
        MouseDelta,
        MousePosition,
        MouseScroll,
        PadButton,
        PadLeftStick,
        PadRightStick,
        PadDpad,
        PadLeftTrigger,
        PadRightTrigger
    };
    enum class Part { Whole, X, Y, Up, Down, Left, Right };
    static bool IsVectorSource(Source s) {
        return s == Source::MouseDelta || s == Source::MousePosition || s == Source::MouseScroll ||
               s == Source::PadLeftStick || s == Source::PadRightStick || s == Source::PadDpad;
    }
    Vector2 ReadWhole() const;

    Source source_ = Source::Key;
    int index_ = 0;
    Part part_ = Part::Whole;
};

}  // namespace kd
