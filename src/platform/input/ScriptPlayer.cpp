/*
 * Turns a JSON timeline into calls on InputState and VirtualInput. Load checks the whole text and
 * sorts it into steps_; Advance then walks that list with next_, once per frame. Steps that last
 * longer than an instant sit in active_, which points into steps_, so the list must not change
 * while anything is active. ApplyHeld works out keys, buttons and axes afresh from active_ at the
 * end of Advance, while taps and drags send their own down and up through Start and Finish.
 */
#include "platform/input/ScriptPlayer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "platform/base/Log.h"
#include "platform/base/Printable.h"
#include "platform/input/InputState.h"
#include "platform/input/VirtualInput.h"

namespace kd {
namespace {

using Json = nlohmann::json;

// Frame times come from a float clock; a step due at 1.0 must not miss the frame at 0.9999999.
constexpr double kTimeSlack = 1e-6;

// out is written before the finite check, so callers must not use it when the result is false.
bool Number(const Json& j, double& out) {
    if (!j.is_number()) return false;
    out = j.get<double>();
    return std::isfinite(out);
}

bool Vector(const Json& j, Vector2& out) {
    if (!j.is_array() || j.size() != 2) return false;
    double x, y;
    if (!Number(j[0], x) || !Number(j[1], y)) return false;
    out = {static_cast<float>(x), static_cast<float>(y)};
    return true;
}

std::string Shorten(const std::string& text) {
    constexpr size_t kMax = 160;
    return text.size() <= kMax ? text : text.substr(0, kMax) + "...";
}

// Keeps the touched lists at one entry per control, so a script that repeats for hours does not
// make them grow.
template <typename T>
void AddOnce(std::vector<T>& list, const T& v) {
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

}  // namespace

// Fills s from one JSON step, or returns false with the reason in why; s may then be half filled,
// and Load drops it. The kind is settled first because it decides which other fields are allowed.
bool ScriptPlayer::ParseStep(const Json& j, Step& s, std::string& why) {
    if (!j.is_object()) {
        why = "a step must be an object";
        return false;
    }
    auto at = j.find("at");
    if (at == j.end()) {
        why = "no \"at\" time";
        return false;
    }
    if (!Number(*at, s.at) || s.at < 0.0) {
        why = "\"at\" must be a time in seconds, 0 or more";
        return false;
    }

    // Each name is both the JSON member that selects the kind and the word used in messages. A new
    // kind needs a row here and a case in the switch below.
    static const std::pair<const char*, Step::Kind> kKinds[] = {
        {"key", Step::Kind::Key},     {"mouse", Step::Kind::Mouse},     {"mouseButton", Step::Kind::MouseButton},
        {"wheel", Step::Kind::Wheel}, {"gamepad", Step::Kind::Gamepad}, {"button", Step::Kind::Button},
        {"tap", Step::Kind::Tap},     {"touch", Step::Kind::Touch},     {"report", Step::Kind::Report},
        {"quit", Step::Kind::Quit},   {"repeat", Step::Kind::Repeat},
    };
    const char* kindName = nullptr;
    for (const auto& [name, kind] : kKinds) {
        if (j.contains(name)) {
            // The scan goes on after a match to catch a second kind: a step with "tap" and "key"
            // is refused, naming them in table order.
            if (kindName) {
                why = fmt::format("a step has one kind, this one has \"{}\" and \"{}\"", kindName, name);
                return false;
            }
            kindName = name;
            s.kind = kind;
        }
    }
    if (!kindName) {
        why =
            "unknown kind of step (key, mouse, mouseButton, wheel, gamepad, button, tap, touch, report, quit or "
            "repeat)";
        return false;
    }
    bool takesHold = s.kind == Step::Kind::Key || s.kind == Step::Kind::MouseButton || s.kind == Step::Kind::Gamepad ||
                     s.kind == Step::Kind::Button;
    // A misspelt field is refused, not passed over. So is "hold" on a kind that ends by itself,
    // such as a tap.
    for (const auto& [field, value] : j.items()) {
        if (field != "at" && field != kindName && !(takesHold && field == "hold")) {
            why = fmt::format("unknown field \"{}\" in a {} step", Printable(field), kindName);
            return false;
        }
    }
    if (auto hold = j.find("hold"); hold != j.end()) {
        if (!Number(*hold, s.hold) || s.hold < 0.0) {
            why = "\"hold\" must be a number of seconds, 0 or more";
            return false;
        }
    }

    const Json& v = j.at(kindName);
    switch (s.kind) {
        case Step::Kind::Key: {
            if (!v.is_string()) {
                why = "\"key\" must be a key name such as \"W\"";
                return false;
            }
            auto key = KeyCodeFromName(v.get<std::string>());
            if (!key) {
                why = fmt::format("unknown key \"{}\"", Printable(v.get<std::string>()));
                return false;
            }
            s.key = *key;
            return true;
        }
        case Step::Kind::Mouse: {
            if (!v.is_object() || v.empty()) {
                why = "\"mouse\" must be an object with \"dx\" and/or \"dy\"";
                return false;
            }
            for (const auto& [field, value] : v.items()) {
                double d;
                if (field != "dx" && field != "dy") {
                    why = fmt::format("unknown field \"{}\" in \"mouse\" (dx, dy)", Printable(field));
                    return false;
                }
                if (!Number(value, d)) {
                    why = fmt::format("mouse \"{}\" must be a number of pixels", field);
                    return false;
                }
                (field == "dx" ? s.vec.x : s.vec.y) = static_cast<float>(d);
            }
            return true;
        }
        case Step::Kind::MouseButton: {
            // The type test comes first because get<int> throws on a string or an object. 1.0 is
            // refused too, since the parser stores it as a floating-point number.
            if (!v.is_number_integer() || v.get<int>() < 0 || v.get<int>() >= kMouseButtonCount) {
                why = "\"mouseButton\" must be 0 (left), 1 (right), 2 (middle), 3 or 4";
                return false;
            }
            s.number = v.get<int>();
            return true;
        }
        case Step::Kind::Wheel: {
            double d;
            if (!Number(v, d)) {
                why = "\"wheel\" must be a number of notches";
                return false;
            }
            s.vec = {0.0f, static_cast<float>(d)};
            return true;
        }
        case Step::Kind::Gamepad: {
            if (!v.is_object() || v.empty()) {
                why = "\"gamepad\" must be an object with leftStick, rightStick, leftTrigger, rightTrigger or button";
                return false;
            }
            // Fields left out keep their optional empty, which tells ApplyHeld to leave that stick
            // or trigger to other steps.
            for (const auto& [field, value] : v.items()) {
                if (field == "leftStick" || field == "rightStick") {
                    Vector2 stick;
                    // The limit is per axis, so [1, 1] passes although its length is about 1.41.
                    if (!Vector(value, stick) || std::fabs(stick.x) > 1.0f || std::fabs(stick.y) > 1.0f) {
                        why = fmt::format("gamepad \"{}\" must be [x, y] with each in [-1, 1]", field);
                        return false;
                    }
                    (field == "leftStick" ? s.leftStick : s.rightStick) = stick;
                } else if (field == "leftTrigger" || field == "rightTrigger") {
                    double t;
                    if (!Number(value, t) || t < 0.0 || t > 1.0) {
                        why = fmt::format("gamepad \"{}\" must be a number in [0, 1]", field);
                        return false;
                    }
                    (field == "leftTrigger" ? s.leftTrigger : s.rightTrigger) = static_cast<float>(t);
                } else if (field == "button") {
                    std::optional<GamepadButton> b;
                    if (value.is_string()) b = GamepadButtonFromName(value.get<std::string>());
                    if (!b) {
                        why = fmt::format("unknown gamepad button {} (buttonSouth, buttonEast, ...)", value.dump());
                        return false;
                    }
                    s.padButton = b;
                } else {
                    why = fmt::format("unknown field \"{}\" in \"gamepad\"", Printable(field));
                    return false;
                }
            }
            return true;
        }
        case Step::Kind::Button:
        case Step::Kind::Tap:
        case Step::Kind::Report: {
            if (!v.is_string() || v.get<std::string>().empty()) {
                why = fmt::format("\"{}\" must be a non-empty name", kindName);
                return false;
            }
            s.name = v.get<std::string>();
            return true;
        }
        case Step::Kind::Touch: {
            if (!v.is_object()) {
                why = "\"touch\" must be an object with finger, from, to and seconds";
                return false;
            }
            for (const auto& [field, value] : v.items()) {
                if (field != "finger" && field != "from" && field != "to" && field != "seconds") {
                    why =
                        fmt::format("unknown field \"{}\" in \"touch\" (finger, from, to, seconds)", Printable(field));
                    return false;
                }
            }
            // Id kTapFinger is kept for taps made as touches, so that a tap cannot lift the finger
            // of a drag. Without "finger" the drag uses 0.
            auto finger = v.find("finger");
            if (finger != v.end() &&
                (!finger->is_number_integer() || finger->get<int>() < 0 || finger->get<int>() == kTapFinger)) {
                why = fmt::format("touch \"finger\" must be a whole number, 0 or more (not {})", kTapFinger);
                return false;
            }
            s.number = finger == v.end() ? 0 : finger->get<int>();
            // contains must come first: [] on a const JSON object needs the key to be there.
            if (!v.contains("from") || !Vector(v["from"], s.from)) {
                why = "touch \"from\" must be [x, y] in canvas pixels";
                return false;
            }
            if (!v.contains("to") || !Vector(v["to"], s.to)) {
                why = "touch \"to\" must be [x, y] in canvas pixels";
                return false;
            }
            s.seconds = 0.0;
            if (auto sec = v.find("seconds"); sec != v.end() && (!Number(*sec, s.seconds) || s.seconds < 0.0)) {
                why = "touch \"seconds\" must be a number, 0 or more";
                return false;
            }
            return true;
        }
        case Step::Kind::Quit: {
            if (!v.is_boolean() || !v.get<bool>()) {
                why = "\"quit\" must be true";
                return false;
            }
            return true;
        }
        case Step::Kind::Repeat: {
            if (!v.is_boolean() || !v.get<bool>()) {
                why = "\"repeat\" must be true";
                return false;
            }
            // A round of length 0 would leave roundStart_ where it is, and the list would play
            // again in each frame.
            if (s.at <= 0.0) {
                why = "\"repeat\" needs an \"at\" time after 0 (the length of one round)";
                return false;
            }
            return true;
        }
    }
    return true;
}

bool ScriptPlayer::Load(std::string_view text, std::string& error) {
    // Must come before steps_ is cleared, because the active entries it finishes point into that
    // vector.
    ReleaseAllHeld();
    steps_.clear();
    active_.clear();
    next_ = 0;
    roundStart_ = 0.0;

    Json root;
    try {
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {  // a syntax error, or a number out of range
        error = fmt::format("script is not valid JSON: {}", e.what());
        return false;
    }
    const Json* list = &root;
    if (root.is_object()) {
        auto it = root.find("steps");
        if (it == root.end()) {
            error = "script must be a list of steps, or an object with a \"steps\" list";
            return false;
        }
        list = &*it;
    }
    if (!list->is_array()) {
        error = "script must be a list of steps, or an object with a \"steps\" list";
        return false;
    }
    // Filled apart from steps_, which stays empty until all checks have passed, so a bad script
    // never plays in part.
    std::vector<Step> steps;
    for (size_t i = 0; i < list->size(); ++i) {
        Step s;
        // The place in the file, kept because sorting changes the order and messages must name the
        // step as written.
        s.index = i;
        s.text = Shorten((*list)[i].dump());
        std::string why;
        if (!ParseStep((*list)[i], s, why)) {
            error = fmt::format("script step {} {}: {}", i, s.text, why);
            return false;
        }
        steps.push_back(std::move(s));
    }
    // Steps may be written in any order. Stable, so that equal times play as written: a "mouse" at
    // 2 listed before a "report" at 2 is applied first.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
    // One round at most, and nothing after it (it would never play).
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kind != Step::Kind::Repeat) continue;
        // The list is sorted, so the first step after a repeat is already an error. A step at 60
        // written before a repeat at 60 passes; written after it, it is refused.
        for (size_t k = i + 1; k < steps.size(); ++k) {
            error = steps[k].kind == Step::Kind::Repeat
                        ? fmt::format("script step {} {}: a script repeats once at most", steps[k].index, steps[k].text)
                        : fmt::format("script step {} {}: comes at or after the repeat at {} and would never play",
                                      steps[k].index, steps[k].text, steps[i].at);
            return false;
        }
    }
    steps_ = std::move(steps);
    return true;
}

bool ScriptPlayer::LoadFile(const std::string& path, std::string& error) {
    std::error_code ec;
    // On some systems a folder opens as a stream and fails only when read, so it is caught here.
    // The error_code form does not throw, and a path that does not exist goes on to the open
    // below.
    if (std::filesystem::is_directory(path, ec)) {
        error = fmt::format("cannot read script {}: it is a folder", Printable(path));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = fmt::format("cannot read script {}", Printable(path));
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        error = fmt::format("cannot read script {}", Printable(path));
        return false;
    }
    std::string text = ss.str();
    // Drops the UTF-8 byte order mark that some editors put at the start of a file.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (!Load(text, error)) {
        error = fmt::format("{}: {}", Printable(path), error);
        return false;
    }
    return true;
}

// An empty function is allowed here and in the setters below: taps are then skipped with a
// warning, ToScreen scales by itself, and report and quit steps pass without effect.
void ScriptPlayer::SetTapResolver(std::function<std::optional<Vector2>(const std::string&)> resolver) {
    tapResolver_ = std::move(resolver);
}
void ScriptPlayer::SetCanvasToScreen(std::function<Vector2(Vector2)> mapping) { canvasToScreen_ = std::move(mapping); }
void ScriptPlayer::SetReportHandler(std::function<void(const std::string&)> handler) { onReport_ = std::move(handler); }
void ScriptPlayer::SetQuitHandler(std::function<void()> handler) { onQuit_ = std::move(handler); }

// active_ counts too, because the last step may still have to be let go: a tap keeps this false
// until the Advance after its press.
bool ScriptPlayer::finished() const { return next_ >= steps_.size() && active_.empty(); }

// Worked out at each use, so a drag follows a window resized under it. On a 1280 x 720 screen,
// canvas (960, 540) becomes (640, 360); y is not flipped.
Vector2 ScriptPlayer::ToScreen(Vector2 canvas) const {
    if (canvasToScreen_) return canvasToScreen_(canvas);
    return {canvas.x * static_cast<float>(InputState::screenWidth()) / kReferenceWidth,
            canvas.y * static_cast<float>(InputState::screenHeight()) / kReferenceHeight};
}

// Kinds that return are over at once; those that break go into active_ for a later Advance to end.
// s must be an element of steps_, since its address is kept.
void ScriptPlayer::Start(const Step& s) {
    // The round's start is copied so that a hold can outlast its round: a key at 58 held for 5
    // seconds, with a repeat at 60, ends at 63 and not at 123.
    Active a{&s, roundStart_};
    switch (s.kind) {
        case Step::Kind::Mouse:
            InputState::AddMouseDelta(s.vec);
            return;
        case Step::Kind::Wheel:
            InputState::AddScroll(s.vec);
            return;
        case Step::Kind::Report:
            // Runs inside Advance's loop, before ApplyHeld, so a key that starts in this same
            // frame has not been pressed yet.
            if (onReport_) onReport_(s.name);
            return;
        case Step::Kind::Quit:
            if (onQuit_) onQuit_();
            return;
        case Step::Kind::Repeat:
            // The next round starts now: every step again, its time counted from here.
            roundStart_ += s.at;
            // Advance has already moved next_ on; back at 0, its loop goes on with the new round
            // in the same frame. Adding s.at, not taking the frame's time, keeps rounds from
            // drifting: 60, 120, 180.
            next_ = 0;
            return;
        case Step::Kind::Key:
            // Only noted here. ApplyHeld does the press, so that overlapping holds of one key
            // agree.
            AddOnce(touchedKeys_, s.key);
            break;
        case Step::Kind::MouseButton:
            AddOnce(touchedMouseButtons_, s.number);
            break;
        case Step::Kind::Button:
            AddOnce(touchedVirtualButtons_, s.name);
            break;
        case Step::Kind::Gamepad:
            if (s.padButton) AddOnce(touchedPadButtons_, *s.padButton);
            // Set even when the step has a button alone; from then on ApplyHeld writes all six
            // axes of the pad.
            touchedSticks_ = true;
            break;
        case Step::Kind::Tap: {
            // Asked when the tap is due, since UI objects can move or appear after the load. The
            // answer is already in screen pixels, so ToScreen is not used.
            std::optional<Vector2> at = tapResolver_ ? tapResolver_(s.name) : std::nullopt;
            if (!at) {
                Log::Warning("script step {} {}: no active UI object named \"{}\"; tap skipped", s.index, s.text,
                             s.name);
                // Stays out of active_, so no release follows a press that was never sent.
                return;
            }
            a.tapAt = at;
            if (pointerMode_ == PointerMode::Touch) {
                InputState::TouchDown(kTapFinger, *at);
            } else {
                InputState::SetMousePosition(*at);
                InputState::SetMouseButton(0, true);
            }
            break;
        }
        case Step::Kind::Touch:
            InputState::TouchDown(s.number, ToScreen(s.from));
            break;
    }
    active_.push_back(a);
}

// Ends what Start sent straight to InputState. Other holds need nothing here, because a second
// step may still hold the same control; ApplyHeld settles that once the caller has removed the
// entry.
void ScriptPlayer::Finish(const Active& a) {
    const Step& s = *a.step;
    if (s.kind == Step::Kind::Tap && a.tapAt) {
        if (pointerMode_ == PointerMode::Touch)
            InputState::TouchUp(kTapFinger, *a.tapAt);
        else
            InputState::SetMouseButton(0, false);
    } else if (s.kind == Step::Kind::Touch) {
        InputState::TouchUp(s.number, ToScreen(s.to));
    }
}

// A control is down while at least one active step holds it. With W at 1 for 2 seconds and W at 2
// for 3 seconds, the first ends at 3 but the key stays down until 5. Controls the script has not
// used are not written.
void ScriptPlayer::ApplyHeld() {
    auto holding = [&](auto pred) {
        return std::any_of(active_.begin(), active_.end(), [&](const Active& a) { return pred(*a.step); });
    };
    for (KeyCode k : touchedKeys_)
        InputState::SetKey(k, holding([&](const Step& s) { return s.kind == Step::Kind::Key && s.key == k; }));
    for (int b : touchedMouseButtons_)
        InputState::SetMouseButton(
            b, holding([&](const Step& s) { return s.kind == Step::Kind::MouseButton && s.number == b; }));
    for (const std::string& n : touchedVirtualButtons_)
        VirtualInput::SetButton(n, holding([&](const Step& s) { return s.kind == Step::Kind::Button && s.name == n; }));
    for (GamepadButton b : touchedPadButtons_)
        InputState::SetGamepadButton(
            kScriptPad, b, holding([&](const Step& s) { return s.kind == Step::Kind::Gamepad && s.padButton == b; }));
    if (touchedSticks_) {
        // The latest step that sets a stick or trigger wins while it lasts.
        Vector2 left, right;
        float lt = 0.0f, rt = 0.0f;
        // active_ is in start order, so later steps overwrite earlier ones field by field. While a
        // leftTrigger of 0.5 is held, a later rightTrigger of 1 gives 0.5 and 1; when that ends,
        // 0.5 and 0.
        for (const Active& a : active_) {
            const Step& s = *a.step;
            if (s.kind != Step::Kind::Gamepad) continue;
            if (s.leftStick) left = *s.leftStick;
            if (s.rightStick) right = *s.rightStick;
            if (s.leftTrigger) lt = *s.leftTrigger;
            if (s.rightTrigger) rt = *s.rightTrigger;
        }
        InputState::SetGamepadAxis(kScriptPad, GamepadAxis::LeftX, left.x);
        InputState::SetGamepadAxis(kScriptPad, GamepadAxis::LeftY, left.y);
        InputState::SetGamepadAxis(kScriptPad, GamepadAxis::RightX, right.x);
        InputState::SetGamepadAxis(kScriptPad, GamepadAxis::RightY, right.y);
        InputState::SetGamepadAxis(kScriptPad, GamepadAxis::LeftTrigger, lt);
        InputState::SetGamepadAxis(kScriptPad, GamepadAxis::RightTrigger, rt);
    }
}

// The order matters: Finish needs the active entries, ApplyHeld must find active_ empty to let
// everything go, and it walks the touched lists, so those are cleared last.
void ScriptPlayer::ReleaseAllHeld() {
    for (const Active& a : active_) Finish(a);
    active_.clear();
    ApplyHeld();
    touchedKeys_.clear();
    touchedMouseButtons_.clear();
    touchedPadButtons_.clear();
    touchedVirtualButtons_.clear();
    touchedSticks_ = false;
}

// Ends, then starts, then writes. With ApplyHeld after both loops, a key let go and pressed again
// in one frame stays down without a gap.
void ScriptPlayer::Advance(double time) {
    // Let go of what ends now; anything started in an earlier frame lasts at least that frame.
    for (auto it = active_.begin(); it != active_.end();) {
        const Step& s = *it->step;
        const double at = it->roundStart + s.at;
        bool done = false;
        if (s.kind == Step::Kind::Tap) {
            done = true;
        } else if (s.kind == Step::Kind::Touch) {
            if (it->reachedEnd) {
                done = true;
            } else {
                // The share of the way covered: a drag at 1.0 lasting 0.5 seconds is at 0.5 when
                // time is 1.25.
                double t = s.seconds > 0.0 ? (time - at) / s.seconds : 1.0;
                // The slack is in seconds and t is a share, hence the division: 0.000002 for a
                // drag of 0.5 seconds. The floor of 0.001 avoids dividing by zero.
                if (t >= 1.0 - kTimeSlack / std::max(s.seconds, 1e-3)) {
                    t = 1.0;
                    it->reachedEnd = true;
                }
                // t can be just below 0 when the step started within the slack before its time,
                // and LerpUnclamped would then go past "from".
                t = std::clamp(t, 0.0, 1.0);
                InputState::TouchMove(s.number, ToScreen(Vector2::LerpUnclamped(s.from, s.to, static_cast<float>(t))));
            }
        } else {
            // A key at 1.0 with hold 2.5 ends in the first frame at 3.5 or later; a hold of 0 ends
            // in the Advance after its start.
            done = s.hold <= 0.0 || time + kTimeSlack >= at + s.hold;
        }
        if (done) {
            Finish(*it);
            // erase keeps the rest in start order, which ApplyHeld relies on for sticks and
            // triggers.
            it = active_.erase(it);
        } else {
            ++it;
        }
    }
    // A new round starts at most once a frame, so a round shorter than a frame (or a time that
    // jumped far ahead) cannot keep this loop going.
    bool repeated = false;
    // A slow frame can start several steps, in time order. roundStart_ is read again on each turn
    // because a repeat changes it.
    while (next_ < steps_.size() && roundStart_ + steps_[next_].at <= time + kTimeSlack) {
        const Step& s = steps_[next_++];
        if (s.kind == Step::Kind::Repeat) {
            if (repeated) {
                // Puts the second repeat back for the next Advance. With a repeat at 0.01 and
                // frames 0.1 apart, the first frame begins the round at 0.01 and the next frame
                // the one at 0.02.
                --next_;
                break;
            }
            repeated = true;
        }
        Start(s);
    }
    ApplyHeld();
}

}  // namespace kd
