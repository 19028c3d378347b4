/*
 * Reads an action's bindings, reduces them to one value and a push distance, and raises started,
 * performed and canceled from how these differ from the frame before. Bindings are added first,
 * then DecideValueKind fixes whether the value is a vector; once enabled, each Update calls
 * Evaluate, which asks ReadBinding for every binding. value_, pressed_ and phase_ carry the state
 * between updates. Subscribers run inside Raise and may call back into the action, so enabled_ is
 * tested again after a notice before phase_ moves on.
 */
#include "platform/input/InputAction.h"

#include <cmath>

#include "platform/input/TextCase.h"

namespace kd {
namespace {

// Largest push among a part's controls, so two keys bound to one part do not add up. Starting from
// 0 makes an empty part read as not pushed; a control at -0.7 counts as 0.7.
float PartValue(const std::vector<InputControl>& part) {
    float best = 0.0f;
    for (const auto& c : part) best = std::fmax(best, c.Magnitude());
    return best;
}

}  // namespace

InputAction::InputAction(InputActionMap* map, std::string name, InputActionType type, std::string expectedControlType)
    : map_(map), name_(std::move(name)), type_(type), expectedControlType_(std::move(expectedControlType)) {}

void InputAction::AddBinding(InputBinding binding) { bindings_.push_back(std::move(binding)); }

// Needs all bindings in place when no control type is named, because only then are they looked at.
// A named vector type wins even for a Button; any other name gives a float.
void InputAction::DecideValueKind() {
    const std::string& t = expectedControlType_;
    if (EqualsIgnoreCase(t, "Vector2") || EqualsIgnoreCase(t, "Stick") || EqualsIgnoreCase(t, "Dpad")) {
        vector_ = true;
        return;
    }
    if (!t.empty() || type_ == InputActionType::Button) {
        vector_ = false;
        return;
    }
    vector_ = false;
    for (const auto& b : bindings_) {
        if (b.kind == InputBinding::Kind::Vector2D) vector_ = true;
        for (const auto& c : b.controls) vector_ = vector_ || c.isVector();
    }
}

Vector2 InputAction::ReadBinding(const InputBinding& b, float& magnitude) const {
    switch (b.kind) {
        case InputBinding::Kind::Control: {
            const InputControl& c = b.controls.front();
            Vector2 v = c.Read();
            magnitude = c.Magnitude();
            return c.isVector() ? v : Vector2{v.x, 0.0f};
        }
        case InputBinding::Kind::Vector2D: {
            float p[4];
            for (int i = 0; i < 4; ++i) {
                p[i] = PartValue(b.parts[i]);
                if (b.mode != CompositeMode::Analog) p[i] = p[i] >= kPressPoint ? 1.0f : 0.0f;
            }
            // Opposite parts cancel out. With up and right pressed the sum is (1, 1), length
            // 1.414; DigitalNormalized turns it into about (0.707, 0.707), length 1, so a diagonal
            // pushes no further than a straight direction.
            Vector2 v{p[3] - p[2], p[0] - p[1]};
            if (b.mode == CompositeMode::DigitalNormalized) v = v.normalized();
            magnitude = v.magnitude();
            return v;
        }
        case InputBinding::Kind::Axis1D: {
            float v = PartValue(b.parts[1]) - PartValue(b.parts[0]);
            magnitude = std::fabs(v);
            return {v, 0.0f};
        }
    }
    magnitude = 0.0f;
    return {};
}

void InputAction::Enable() {
    if (enabled_) return;
    ResetState();
    enabled_ = true;
    phase_ = InputActionPhase::Waiting;
    if (type_ != InputActionType::Value && !initialStateCheck_) {
        // Without the initial check, what the controls show now is taken as the starting point and
        // only later changes are reported.
        float m = 0.0f;
        value_ = Evaluate(m);
        pressed_ = m >= kPressPoint;
    }
}

void InputAction::Disable() {
    if (!enabled_) return;
    bool inProgress = phase_ == InputActionPhase::Started || phase_ == InputActionPhase::Performed;
    // enabled_ goes false before the notice, so a subscriber that calls Disable again returns at
    // once. The values are cleared first because Raise copies value_ into the context.
    enabled_ = false;
    ResetState();
    if (inProgress) Raise(canceled, InputActionPhase::Canceled);
    // A subscriber to canceled may have enabled the action again; its new phase must then stay.
    if (!enabled_) phase_ = InputActionPhase::Disabled;
}

void InputAction::ResetState() {
    value_ = {};
    pressed_ = pressedThisFrame_ = releasedThisFrame_ = false;
}

void InputAction::Raise(const Callback& event, InputActionPhase phase) {
    // Set before the subscribers run, so that Disable called from one of them sees an action in
    // progress.
    phase_ = phase;
    CallbackContext ctx;
    ctx.action = this;
    ctx.phase = phase;
    ctx.value = value_;
    ctx.vector = vector_;
    event.Invoke(ctx);
}

Vector2 InputAction::Evaluate(float& magnitude) const {
    // The binding pushed furthest wins; the first one on a tie.
    Vector2 best;
    float bestMagnitude = 0.0f;
    bool bestIsVector = false;
    for (const auto& b : bindings_) {
        float m = 0.0f;
        Vector2 v = ReadBinding(b, m);
        if (m > bestMagnitude) {
            bestMagnitude = m;
            best = v;
            // Remembered so that a scalar keeps its sign: in a float action a 1DAxis at -1 stays
            // -1, while a stick at (0.6, 0.8) becomes its length, 1.
            bestIsVector = b.kind == InputBinding::Kind::Vector2D ||
                           (b.kind == InputBinding::Kind::Control && b.controls.front().isVector());
        }
    }
    magnitude = bestMagnitude;
    // A float action bound to a vector reads its length.
    return vector_ ? best : Vector2{bestIsVector ? bestMagnitude : best.x, 0.0f};
}

void InputAction::Update() {
    float bestMagnitude = 0.0f;
    Vector2 value = Evaluate(bestMagnitude);

    bool wasPressed = pressed_;
    // Two thresholds keep a trigger hovering near the press point from flickering: 0.45 does not
    // press a released action but holds a pressed one.
    pressed_ = wasPressed ? bestMagnitude >= kReleasePoint : bestMagnitude >= kPressPoint;
    pressedThisFrame_ = pressed_ && !wasPressed;
    releasedThisFrame_ = wasPressed && !pressed_;
    bool changed = value != value_;
    value_ = value;

    // A subscriber may disable this action; stop raising once it has.
    switch (type_) {
        case InputActionType::Button:
            if (pressedThisFrame_) {
                Raise(started, InputActionPhase::Started);
                if (enabled_) Raise(performed, InputActionPhase::Performed);
            } else if (releasedThisFrame_ && phase_ != InputActionPhase::Waiting) {
                // A button already down at Enable without the initial check has pressed_ set but
                // its phase still Waiting, so letting it go raises nothing.
                Raise(canceled, InputActionPhase::Canceled);
                if (enabled_) phase_ = InputActionPhase::Waiting;
            }
            break;
        case InputActionType::Value: {
            bool active = phase_ == InputActionPhase::Started || phase_ == InputActionPhase::Performed;
            if (!active && bestMagnitude > 0.0f) {
                Raise(started, InputActionPhase::Started);
                if (enabled_) Raise(performed, InputActionPhase::Performed);
            } else if (active && bestMagnitude <= 0.0f) {
                Raise(canceled, InputActionPhase::Canceled);
                if (enabled_) phase_ = InputActionPhase::Waiting;
            } else if (active && changed) {
                Raise(performed, InputActionPhase::Performed);
            }
            break;
        }
        case InputActionType::PassThrough:
            if (changed) {
                Raise(performed, InputActionPhase::Performed);
                if (enabled_ && bestMagnitude <= 0.0f) phase_ = InputActionPhase::Waiting;
            }
            break;
    }
}

}  // namespace kd
