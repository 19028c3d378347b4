/*
 * Keeps one shared device state that backend setters write to at once and that BeginFrame copies
 * into per-frame values. The getters for pointer, touches and pad axes return those copies, so
 * they hold still between two BeginFrame calls, while keys and buttons go through the latch of
 * their own ButtonState. Movement and scroll add up in pending sums; positions and axes just keep
 * the latest value. Fingers live in a list and stay in it until their end has been reported for
 * one frame.
 */
#include "platform/input/InputState.h"

#include <algorithm>
#include <array>

#include "platform/base/Mathf.h"
#include "platform/input/InputActionAsset.h"
#include "platform/input/VirtualInput.h"

namespace kd {
namespace {

// Setters write live and the getters read frame, which BeginFrame copies from live. The entry
// stays in its slot after a disconnect, so a slot number names the same Pad throughout.
struct Pad {
    bool connected = false;
    std::array<ButtonState, kGamepadButtonCount> buttons;
    std::array<float, kGamepadAxisCount> live{};
    std::array<float, kGamepadAxisCount> frame{};
};

// An id can occur twice in the list: once for a finger that has lifted but is still to be
// reported, once for a new touch that reuses the id.
struct Finger {
    int id = 0;
    Vector2 live;       // latest reported position
    Vector2 reported;   // position reported in the last frame
    bool down = true;   // still on the screen (as far as the backend knows)
    bool fresh = true;  // went down since the last frame
    bool canceled = false;
    bool finished = false;  // reported Ended or Canceled in the last frame: dropped at the next
};

// Default member values double as the reset state, since Reset assigns a fresh State. A new field
// therefore needs an initializer that means nothing pressed.
struct State {
    int width = 1920, height = 1080;
    long frames = 0;
    std::array<ButtonState, kKeyCodeCount> keys;
    std::array<ButtonState, kMouseButtonCount> mouseButtons;
    Vector2 mouseLive, mouseFrame;
    bool mouseSeen = false;
    Vector2 deltaPending, deltaFrame;
    Vector2 scrollPending, scrollFrame;
    std::array<Pad, kMaxGamepads> pads;
    std::vector<Finger> fingers;
    std::vector<Touch> touches;
};

// Built on the first call, so it exists for whichever caller comes first.
State& S() {
    static State s;
    return s;
}

// Static because the getters return a reference, which has to outlive the call.
const ButtonState& Released() {
    static const ButtonState none;
    return none;
}

// Skips fingers that are up, cancelled or reported as finished, so late events cannot alter an
// ending that is already recorded. The pointer is good only until fingers changes.
Finger* LiveFinger(int id) {
    for (auto& f : S().fingers) {
        if (f.id == id && f.down && !f.finished && !f.canceled) return &f;
    }
    return nullptr;
}

// Rescales the length and keeps the direction. A push exactly midway between the two limits comes
// out with length 0.5, one at or past the upper limit with length 1, so the value grows from 0 at
// the inner edge without a jump.
Vector2 ApplyDeadZone(Vector2 v) {
    float m = v.magnitude();
    if (m < kStickDeadZoneMin) return {};
    float scaled = m >= kStickDeadZoneMax ? 1.0f : (m - kStickDeadZoneMin) / (kStickDeadZoneMax - kStickDeadZoneMin);
    return v / m * scaled;
}

// Gives each finger one phase per frame. A finger that lands at (10, 10), moves to (14, 10) and
// lifts before the next frame shows Began at (14, 10) with no delta, then Ended in the following
// frame, and is erased in the one after that.
void LatchTouches() {
    State& s = S();
    // Erasing here, not when the end is reported, leaves the finger in the list for the frame that
    // shows its last phase.
    std::erase_if(s.fingers, [](const Finger& f) { return f.finished; });
    s.touches.clear();
    for (auto& f : s.fingers) {
        Touch t;
        t.fingerId = f.id;
        t.position = f.live;
        if (f.fresh) {
            // A finger that went down and up between two frames still shows Began first.
            f.fresh = false;
            t.phase = TouchPhase::Began;
        } else if (f.canceled) {
            t.phase = TouchPhase::Canceled;
            t.deltaPosition = f.live - f.reported;
            f.finished = true;
        } else if (!f.down) {
            t.phase = TouchPhase::Ended;
            t.deltaPosition = f.live - f.reported;
            f.finished = true;
        } else if (f.live != f.reported) {
            t.phase = TouchPhase::Moved;
            t.deltaPosition = f.live - f.reported;
        } else {
            t.phase = TouchPhase::Stationary;
        }
        // Has to follow the phase choice, which compares live with the old reported value to find
        // movement.
        f.reported = f.live;
        s.touches.push_back(t);
    }
}

}  // namespace

// The action maps run last because they need this frame's devices and virtual buttons already
// latched.
void InputState::BeginFrame() {
    State& s = S();
    ++s.frames;
    for (auto& k : s.keys) k.Latch();
    for (auto& b : s.mouseButtons) b.Latch();
    s.mouseFrame = s.mouseLive;
    s.deltaFrame = s.deltaPending;
    // Cleared so that the same motion is not counted again next frame. The position above is
    // absolute and carries over.
    s.deltaPending = {};
    s.scrollFrame = s.scrollPending;
    s.scrollPending = {};
    for (auto& p : s.pads) {
        for (auto& b : p.buttons) b.Latch();
        p.frame = p.live;
    }
    LatchTouches();
    VirtualInput::Latch();
    InputActionAsset::UpdateEnabledActions();
}

void InputState::Reset() {
    // Also puts the frame count back to 0 and forgets that a mouse was seen.
    S() = State{};
    VirtualInput::Clear();
}

long InputState::frameCount() { return S().frames; }

void InputState::SetScreenSize(int width, int height) {
    // A size that is not positive is dropped and the previous one kept, so width and height stay
    // above 0.
    if (width <= 0 || height <= 0) return;
    S().width = width;
    S().height = height;
}
int InputState::screenWidth() { return S().width; }
int InputState::screenHeight() { return S().height; }

void InputState::SetKey(KeyCode key, bool down) {
    int i = static_cast<int>(key);
    // Index 0 is KeyCode::None, which never takes a state.
    if (i <= 0 || i >= kKeyCodeCount) return;
    S().keys[static_cast<size_t>(i)].Set(down);
}

void InputState::SetMouseButton(int button, bool down) {
    if (button < 0 || button >= kMouseButtonCount) return;
    S().mouseButtons[static_cast<size_t>(button)].Set(down);
    S().mouseSeen = true;
}

void InputState::SetMousePosition(Vector2 position) {
    S().mouseLive = position;
    S().mouseSeen = true;
}
void InputState::AddMouseDelta(Vector2 delta) {
    S().deltaPending += delta;
    S().mouseSeen = true;
}
void InputState::AddScroll(Vector2 notches) {
    S().scrollPending += notches;
    S().mouseSeen = true;
}

void InputState::SetGamepadConnected(int slot, bool connected) {
    if (slot < 0 || slot >= kMaxGamepads) return;
    Pad& p = S().pads[static_cast<size_t>(slot)];
    p.connected = connected;
    // Only live is zeroed, so the axis getters keep the old values until the next BeginFrame.
    if (!connected) {
        for (auto& b : p.buttons) b.ReleaseNow();
        p.live.fill(0.0f);
    }
}

void InputState::SetGamepadButton(int slot, GamepadButton button, bool down) {
    int b = static_cast<int>(button);
    if (slot < 0 || slot >= kMaxGamepads || b < 0 || b >= kGamepadButtonCount) return;
    Pad& p = S().pads[static_cast<size_t>(slot)];
    // Input from a slot counts as a connection, so a backend may send it without calling
    // SetGamepadConnected first.
    p.connected = true;
    p.buttons[static_cast<size_t>(b)].Set(down);
}

void InputState::SetGamepadAxis(int slot, GamepadAxis axis, float value) {
    int a = static_cast<int>(axis);
    if (slot < 0 || slot >= kMaxGamepads || a < 0 || a >= kGamepadAxisCount) return;
    // NaN and infinity become 0, the rest position, before the clamp; infinity would otherwise
    // turn into a full push.
    if (!std::isfinite(value)) value = 0.0f;
    bool trigger = axis == GamepadAxis::LeftTrigger || axis == GamepadAxis::RightTrigger;
    Pad& p = S().pads[static_cast<size_t>(slot)];
    p.connected = true;
    p.live[static_cast<size_t>(a)] = Mathf::Clamp(value, trigger ? 0.0f : -1.0f, 1.0f);
}

void InputState::TouchDown(int fingerId, Vector2 position) {
    // A second down for a finger still on the screen only moves it, which keeps one live entry per
    // id.
    if (Finger* f = LiveFinger(fingerId)) {
        f->live = position;
        return;
    }
    Finger f;
    f.id = fingerId;
    f.live = f.reported = position;
    S().fingers.push_back(f);
}

void InputState::TouchMove(int fingerId, Vector2 position) {
    if (Finger* f = LiveFinger(fingerId)) f->live = position;
}

void InputState::TouchUp(int fingerId, Vector2 position) {
    if (Finger* f = LiveFinger(fingerId)) {
        f->live = position;
        f->down = false;
    }
}

void InputState::TouchCancel(int fingerId) {
    // down stays true and the position is left as last reported by the backend; the next latch
    // picks the phase from canceled.
    if (Finger* f = LiveFinger(fingerId)) f->canceled = true;
}

void InputState::ReleaseAll() {
    State& s = S();
    for (auto& k : s.keys) k.ReleaseNow();
    for (auto& b : s.mouseButtons) b.ReleaseNow();
    for (auto& p : s.pads) {
        for (auto& b : p.buttons) b.ReleaseNow();
        p.live.fill(0.0f);
    }
    for (auto& f : s.fingers) {
        // Fingers already lifted are passed over, so they still report Ended. Mouse position and
        // pending motion are not touched.
        if (f.down && !f.finished) f.canceled = true;
    }
}

const ButtonState& InputState::Key(KeyCode key) {
    int i = static_cast<int>(key);
    if (i <= 0 || i >= kKeyCodeCount) return Released();
    return S().keys[static_cast<size_t>(i)];
}

const ButtonState& InputState::MouseButton(int button) {
    if (button < 0 || button >= kMouseButtonCount) return Released();
    return S().mouseButtons[static_cast<size_t>(button)];
}

Vector2 InputState::mousePosition() { return S().mouseFrame; }
Vector2 InputState::mouseDelta() { return S().deltaFrame; }
bool InputState::mousePresent() { return S().mouseSeen; }
Vector2 InputState::scrollDelta() { return S().scrollFrame; }
const std::vector<Touch>& InputState::touches() { return S().touches; }

int InputState::gamepadCount() {
    int n = 0;
    for (const auto& p : S().pads) n += p.connected ? 1 : 0;
    return n;
}

bool InputState::GamepadButtonHeld(GamepadButton button) {
    int b = static_cast<int>(button);
    if (b < 0 || b >= kGamepadButtonCount) return false;
    for (const auto& p : S().pads) {
        if (p.buttons[static_cast<size_t>(b)].held()) return true;
    }
    return false;
}

bool InputState::GamepadButtonDown(GamepadButton button) {
    int b = static_cast<int>(button);
    if (b < 0 || b >= kGamepadButtonCount) return false;
    for (const auto& p : S().pads) {
        if (p.buttons[static_cast<size_t>(b)].down()) return true;
    }
    return false;
}

// Pads are checked one by one, so this can be true for one pad while another still holds the same
// button.
bool InputState::GamepadButtonUp(GamepadButton button) {
    int b = static_cast<int>(button);
    if (b < 0 || b >= kGamepadButtonCount) return false;
    for (const auto& p : S().pads) {
        if (p.buttons[static_cast<size_t>(b)].up()) return true;
    }
    return false;
}

float InputState::GamepadAxisValue(GamepadAxis axis) {
    int a = static_cast<int>(axis);
    if (a < 0 || a >= kGamepadAxisCount) return 0.0f;
    float best = 0.0f;
    for (const auto& p : S().pads) {
        float v = p.frame[static_cast<size_t>(a)];
        // Compares sizes but keeps the sign: -0.8 on one pad beats 0.5 on another and is returned
        // as -0.8. On a tie the lower slot wins.
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    return best;
}

Vector2 InputState::GamepadStickValue(GamepadStick stick) {
    // Relies on the axis order: left x and y at 0 and 1, right x and y at 2 and 3.
    size_t ax = stick == GamepadStick::Left ? 0 : 2;
    Vector2 best;
    for (const auto& p : S().pads) {
        Vector2 v{p.frame[ax], p.frame[ax + 1]};
        if (v.sqrMagnitude() > best.sqrMagnitude()) best = v;
    }
    // Applied once, after the raw values have picked the pad.
    return ApplyDeadZone(best);
}

}  // namespace kd
