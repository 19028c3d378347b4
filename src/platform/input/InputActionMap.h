#pragma once
// A named group of actions, enabled and disabled together.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/InputAction.h"

namespace kd {

class InputActionAsset;

class InputActionMap {
public:
    InputActionMap(InputActionAsset* asset, std::string name) : asset_(asset), name_(std::move(name)) {}
    InputActionMap(const InputActionMap&) = delete;
    InputActionMap& operator=(const InputActionMap&) = delete;

    const std::string& name() const { return name_; }
    InputActionAsset* asset() const { return asset_; }

    // The action of that name (case-sensitive), or nullptr.
    InputAction* FindAction(std::string_view name) const;
    const std::vector<std::unique_ptr<InputAction>>& actions() const { return actions_; }

    // Enables / disables every action of the map, in declaration order.
    void Enable();
    void Disable();
    // True while any of its actions is enabled.
    bool enabled() const;

    // Set-up (the asset loader).
    InputAction& AddAction(std::string name, InputActionType type, std::string expectedControlType);

private:
    InputActionAsset* asset_;
    std::string name_;
    std::vector<std::unique_ptr<InputAction>> actions_;
};

}  // namespace kd
