/*
 * Owns a group of actions, finds them by exact name and passes enabling and disabling on to each
 * in turn.
 */
#include "platform/input/InputActionMap.h"

namespace kd {

InputAction* InputActionMap::FindAction(std::string_view name) const {
    for (const auto& a : actions_) {
        if (a->name() == name) return a.get();
    }
    return nullptr;
}

void InputActionMap::Enable() {
    for (const auto& a : actions_) a->Enable();
}

void InputActionMap::Disable() {
    for (const auto& a : actions_) a->Disable();
}

bool InputActionMap::enabled() const {
    for (const auto& a : actions_) {
        if (a->enabled()) return true;
    }
    return false;
}

InputAction& InputActionMap::AddAction(std::string name, InputActionType type, std::string expectedControlType) {
    // Each action is held by pointer, so references returned earlier stay valid when the vector
    // grows.
    actions_.push_back(std::make_unique<InputAction>(this, std::move(name), type, std::move(expectedControlType)));
    return *actions_.back();
}

}  // namespace kd
