#pragma once
// A collection of action maps built from the JSON of an input-action description:
//
//   { "name": "PlayerControls",
//     "maps": [ { "name": "PlayerMovement",
//                 "actions":  [ { "name": "Movement", "type": "PassThrough", "expectedControlType": "Vector2" } ],
//                 "bindings": [ { "name": "WASD", "path": "2DVector(mode=2)", "action": "Movement",
//                                 "isComposite": true },
//                               { "name": "up", "path": "<Keyboard>/w", "action": "Movement",
//                                 "isPartOfComposite": true }, ... ] } ],
//     "controlSchemes": [] }
//
// Actions: "type" is "Value" (the default), "Button" or "PassThrough"; "initialStateCheck" (default
// false) is described in InputAction. Bindings name their action
// by name or id; a binding with an empty path or no action binds nothing. Composites are
// "2DVector" (also "Dpad") with parts up/down/left/right and an optional (mode=0|1|2), see
// CompositeMode, and "1DAxis" with parts negative/positive; their parts are the bindings that
// follow with "isPartOfComposite". Other fields ("id", "processors", "interactions", "groups",
// "controlSchemes") are accepted and not used. Control paths: InputControl.
//
// Every live collection's enabled actions are updated by InputState::BeginFrame, collections in
// the order they were made, then maps and actions in declaration order.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/InputActionMap.h"

namespace kd {

class InputActionAssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class InputActionAsset {
public:
    // Throws InputActionAssetError with a message naming what is wrong (bad JSON, a missing
    // name, an unknown action type, control path or composite).
    static std::shared_ptr<InputActionAsset> FromJson(std::string_view text);
    // The same without exceptions: nullptr, and the message in error.
    static std::shared_ptr<InputActionAsset> TryFromJson(std::string_view text, std::string& error);

    InputActionAsset(const InputActionAsset&) = delete;
    InputActionAsset& operator=(const InputActionAsset&) = delete;
    ~InputActionAsset();

    const std::string& name() const { return name_; }
    const std::vector<std::unique_ptr<InputActionMap>>& actionMaps() const { return maps_; }
    // The map of that name (case-sensitive), or nullptr.
    InputActionMap* FindActionMap(std::string_view name) const;
    // "Map/Action", or an action name looked up in every map in order; nullptr when missing.
    InputAction* FindAction(std::string_view name) const;
    // Whether the action belongs to this collection.
    bool Contains(const InputAction* action) const;

    void Enable();
    void Disable();
    bool enabled() const;

    // Called by InputState::BeginFrame.
    static void UpdateEnabledActions();

private:
    InputActionAsset() = default;
    void Parse(std::string_view text);

    std::string name_;
    std::vector<std::unique_ptr<InputActionMap>> maps_;
};

}  // namespace kd
