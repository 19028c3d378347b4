#pragma once
// Plays a timeline of input from JSON (the app's --script FILE): a list of steps, each at a time in
// seconds of unscaled game time. The list is the whole document, or its "steps" member.
//
//   {"at": 1.0, "key": "W", "hold": 2.5}               a key held (KeyCodeFromName names)
//   {"at": 1.0, "mouse": {"dx": 40, "dy": -5}}          mouse movement this frame, pixels, y up
//   {"at": 1.0, "mouseButton": 0, "hold": 0.5}          0 left, 1 right, 2 middle, 3 back, 4 forward
//   {"at": 1.0, "wheel": 1}                             wheel notches this frame
//   {"at": 1.0, "gamepad": {"leftStick": [0, 1], "rightStick": [x, y], "leftTrigger": 0.5,
//                           "rightTrigger": 1, "button": "buttonSouth"}, "hold": 2}
//                                                       any of those, held together, then let go
//   {"at": 1.0, "button": "EKey", "hold": 0}            a named virtual button
//   {"at": 1.0, "tap": "StartButton"}                   a click on the centre of the active UI
//                                                       object of that name (see SetTapResolver)
//   {"at": 1.0, "touch": {"finger": 0, "from": [x, y], "to": [x, y], "seconds": 0.5}}
//                                                       a drag in reference-canvas pixels
//   {"at": 9.0, "report": "label"}                      asks for a report snapshot
//   {"at": 12.0, "quit": true}                          asks the game to quit
//   {"at": 60.0, "repeat": true}                        plays the whole list again from here, its
//                                                       times counted from 60 (a round of 60 s);
//                                                       the last step, once at most
//
// "hold" is in seconds; when 0 or missing the control is held for exactly one frame. A held
// control is let go at the first frame at or after at + hold; two steps holding the same control
// keep it held until the later one ends. A tap presses in one frame and lets go in the next. A
// drag puts the finger down at "from" in its first frame, moves it in a straight line to reach
// "to" after "seconds", and lifts it in the frame after that.
//
// Call Advance(unscaledTime) once per frame, before InputState::BeginFrame(): it applies every
// step that is due, so a step at time t is seen by the first frame whose time is t or later.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Vector.h"
#include "platform/input/Gamepad.h"
#include "platform/input/KeyCode.h"

namespace kd {

class ScriptPlayer {
public:
    // The reference canvas the script's touch coordinates are written in.
    static constexpr float kReferenceWidth = 1920.0f;
    static constexpr float kReferenceHeight = 1080.0f;
    // Finger id of taps made as touches.
    static constexpr int kTapFinger = 10;
    // Pad slot the script's gamepad steps play on.
    static constexpr int kScriptPad = kMaxGamepads - 1;

    enum class PointerMode { Mouse, Touch };

    // Parses a script. On failure returns false with one line in error naming the step
    // ("script step 3 {...}: why", steps counted from 0) or the JSON fault; the player then holds
    // no steps. Loading replaces any earlier script and lets go of what it held.
    bool Load(std::string_view text, std::string& error);
    bool LoadFile(const std::string& path, std::string& error);

    // Applies every step due at this time (seconds of unscaled game time; never decreasing).
    void Advance(double unscaledTime);

    // Whether every step has been applied and everything it held let go (never, once repeating).
    bool finished() const;
    size_t stepCount() const { return steps_.size(); }

    // Finds the screen position (pixels, origin bottom-left) of the centre of the active UI object
    // of a name; empty when there is none. A tap with no answer is skipped with a warning.
    void SetTapResolver(std::function<std::optional<Vector2>(const std::string&)> resolver);
    // Maps reference-canvas pixels to screen pixels. By default the canvas is scaled to the
    // screen size of InputState on each axis.
    void SetCanvasToScreen(std::function<Vector2(Vector2)> mapping);
    // Taps press the left mouse button (default) or put a finger down.
    void SetPointerMode(PointerMode mode) { pointerMode_ = mode; }
    // Called with the label of a "report" step, and for a "quit" step.
    void SetReportHandler(std::function<void(const std::string&)> handler);
    void SetQuitHandler(std::function<void()> handler);

private:
    struct Step {
        enum class Kind { Key, Mouse, MouseButton, Wheel, Gamepad, Button, Tap, Touch, Report, Quit, Repeat };
        Kind kind = Kind::Key;
        size_t index = 0;
        std::string text;
        double at = 0.0;
        double hold = 0.0;
        KeyCode key = KeyCode::None;
        int number = 0;  // mouse button, finger
        Vector2 vec;     // mouse delta, wheel
        std::optional<Vector2> leftStick, rightStick;
        std::optional<float> leftTrigger, rightTrigger;
        std::optional<GamepadButton> padButton;
        std::string name;  // virtual button, tap target, report label
        Vector2 from, to;
        double seconds = 0.0;
    };
    struct Active {
        const Step* step;
        double roundStart = 0.0;  // when the round that started it began
        bool reachedEnd = false;  // a drag at its end point, lifted next frame
        std::optional<Vector2> tapAt;
    };

    static bool ParseStep(const nlohmann::json& json, Step& step, std::string& why);
    void Start(const Step& step);
    void Finish(const Active& active);
    void ApplyHeld();
    void ReleaseAllHeld();
    Vector2 ToScreen(Vector2 canvas) const;

    std::vector<Step> steps_;
    size_t next_ = 0;
    double roundStart_ = 0.0;  // start of the round playing (a repeating script)
    std::vector<Active> active_;
    PointerMode pointerMode_ = PointerMode::Mouse;
    std::function<std::optional<Vector2>(const std::string&)> tapResolver_;
    std::function<Vector2(Vector2)> canvasToScreen_;
    std::function<void(const std::string&)> onReport_;
    std::function<void()> onQuit_;
    // Controls the script has pressed at some time; their state follows the active holds.
    std::vector<KeyCode> touchedKeys_;
    std::vector<int> touchedMouseButtons_;
    std::vector<GamepadButton> touchedPadButtons_;
    std::vector<std::string> touchedVirtualButtons_;
    bool touchedSticks_ = false;
};

}  // namespace kd
