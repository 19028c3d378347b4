#pragma once
// The on-foot input actions, built from the embedded description: the maps "PlayerMovement"
// (Movement, CameraMovement) and "PlayerActions" (B, Jump, Interact, Next, Previous, Buy,
// ChangeRifle, Shoot, Scope, Reload, Pause).
#include <memory>
#include <string_view>

#include "platform/input/InputAction.h"
#include "platform/input/InputActionAsset.h"
#include "platform/input/InputActionMap.h"

namespace kd {

class PlayerControls {
public:
    // Throws InputActionAssetError when the description lacks a map or action it names.
    PlayerControls();
    ~PlayerControls();
    PlayerControls(const PlayerControls&) = delete;
    PlayerControls& operator=(const PlayerControls&) = delete;

    static std::string_view EmbeddedJson();

    struct PlayerMovementActions {
        InputActionMap* map = nullptr;
        InputAction* Movement = nullptr;
        InputAction* CameraMovement = nullptr;
        void Enable() { map->Enable(); }
        void Disable() { map->Disable(); }
        bool enabled() const;
    };
    struct PlayerActionsActions {
        InputActionMap* map = nullptr;
        InputAction *B = nullptr, *Jump = nullptr, *Interact = nullptr, *Next = nullptr, *Previous = nullptr,
                    *Buy = nullptr, *ChangeRifle = nullptr, *Shoot = nullptr, *Scope = nullptr, *Reload = nullptr,
                    *Pause = nullptr;
        void Enable() { map->Enable(); }
        void Disable() { map->Disable(); }
        bool enabled() const;
    };

    PlayerMovementActions PlayerMovement;
    PlayerActionsActions PlayerActions;

    void Enable() { asset_->Enable(); }
    void Disable() { asset_->Disable(); }
    bool enabled() const { return asset_->enabled(); }
    InputAction* FindAction(std::string_view name) const { return asset_->FindAction(name); }
    InputActionAsset& asset() const { return *asset_; }

private:
    std::shared_ptr<InputActionAsset> asset_;
};

}  // namespace kd
