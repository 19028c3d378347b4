#pragma once
// One action of an action map: a value computed each frame from its bindings, and the notices
// started / performed / canceled raised from InputState::BeginFrame, before the frame's steps.
//
// Types:
//   Button       started then performed when pushed past the press point (0.5); canceled when it
//                drops below the release point (0.375).
//   Value        started then performed when it leaves zero; performed on every further change;
//                canceled when it is back at zero.
//   PassThrough  performed on every change of its value, the return to zero included.
// With several bindings the one pushed furthest this frame gives the value. Disabling an action
// that is in progress (a button held, a value away from zero) raises canceled with a zero value.
// Value actions, and others with the initial state check, report a control that is already pushed
// when they are enabled at the next frame boundary. Button and PassThrough actions without it (the
// default) take the controls' state at Enable as their starting point: a button already held is
// reported only once it is pressed again, a value only once it changes.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/base/Vector.h"
#include "platform/input/InputControl.h"
#include "platform/scene/Event.h"

namespace kd {

class InputActionMap;

enum class InputActionType { Value, Button, PassThrough };
enum class InputActionPhase { Disabled, Waiting, Started, Performed, Canceled };

// How a "2DVector" composite turns its four parts into a vector.
enum class CompositeMode {
    DigitalNormalized = 0,  // each part pressed or not (press point 0.5); the sum normalised
    Digital = 1,            // each part pressed or not; not normalised (W + D gives (1, 1))
    Analog = 2,             // each part's own value; not normalised
};

// One binding of an action: a single control or a composite of parts.
struct InputBinding {
    enum class Kind { Control, Vector2D, Axis1D };
    Kind kind = Kind::Control;
    std::string name;                    // the composite's or the binding's own name
    std::string path;                    // as written: "<Keyboard>/w", "2DVector(mode=2)"
    std::vector<InputControl> controls;  // Kind::Control: one
    // Vector2D: up, down, left, right; Axis1D: negative, positive. Each part may have several controls.
    std::vector<InputControl> parts[4];
    CompositeMode mode = CompositeMode::DigitalNormalized;
};

class InputAction {
public:
    static constexpr float kPressPoint = 0.5f;
    static constexpr float kReleasePoint = 0.375f;

    struct CallbackContext {
        InputAction* action = nullptr;
        InputActionPhase phase = InputActionPhase::Waiting;
        Vector2 value;
        bool vector = false;

        // Vector2 or float (a vector action read as float gives its length, a float action read
        // as a vector gives (value, 0)).
        template <typename T>
        T ReadValue() const {
            return ConvertValue<T>(value, vector);
        }
        bool ReadValueAsButton() const { return (vector ? value.magnitude() : value.x) >= kPressPoint; }
    };
    using Callback = Event<const CallbackContext&>;

    Callback started;
    Callback performed;
    Callback canceled;

    InputAction(InputActionMap* map, std::string name, InputActionType type, std::string expectedControlType);
    InputAction(const InputAction&) = delete;
    InputAction& operator=(const InputAction&) = delete;

    const std::string& name() const { return name_; }
    InputActionType type() const { return type_; }
    const std::string& expectedControlType() const { return expectedControlType_; }
    InputActionMap* actionMap() const { return map_; }
    const std::vector<InputBinding>& bindings() const { return bindings_; }
    // Whether the value is a 2D vector (from the expected control type, else from the bindings).
    bool isVector() const { return vector_; }

    void Enable();
    void Disable();
    bool enabled() const { return enabled_; }
    InputActionPhase phase() const { return phase_; }

    template <typename T>
    T ReadValue() const {
        return ConvertValue<T>(value_, vector_);
    }
    bool IsPressed() const { return pressed_; }
    bool WasPressedThisFrame() const { return pressedThisFrame_; }
    bool WasReleasedThisFrame() const { return releasedThisFrame_; }

    // Set-up (the asset loader).
    void AddBinding(InputBinding binding);
    void DecideValueKind();
    void SetInitialStateCheck(bool check) { initialStateCheck_ = check; }
    bool initialStateCheck() const { return initialStateCheck_; }
    // Called once per frame for an enabled action.
    void Update();

private:
    template <typename T>
    static T ConvertValue(Vector2 v, bool vector) {
        if constexpr (std::is_same_v<T, Vector2>) {
            return vector ? v : Vector2{v.x, 0.0f};
        } else if constexpr (std::is_same_v<T, float>) {
            return vector ? v.magnitude() : v.x;
        } else if constexpr (std::is_same_v<T, bool>) {
            return (vector ? v.magnitude() : v.x) >= kPressPoint;
        } else {
            static_assert(std::is_same_v<T, Vector2>, "ReadValue reads Vector2, float or bool");
            return T{};
        }
    }
    Vector2 ReadBinding(const InputBinding& b, float& magnitude) const;
    // This frame's value from the bindings, and how far it is pushed.
    Vector2 Evaluate(float& magnitude) const;
    void Raise(const Callback& event, InputActionPhase phase);
    void ResetState();

    InputActionMap* map_;
    std::string name_;
    InputActionType type_;
    std::string expectedControlType_;
    std::vector<InputBinding> bindings_;
    bool vector_ = false;
    bool initialStateCheck_ = false;

    bool enabled_ = false;
    InputActionPhase phase_ = InputActionPhase::Disabled;
    Vector2 value_;
    bool pressed_ = false;
    bool pressedThisFrame_ = false;
    bool releasedThisFrame_ = false;
};

}  // namespace kd
