#pragma once
// The player's on-foot input as plain fields: axes, a movement amount, held buttons, one-frame
// requests and the aim toggle. Desktop input comes from the action map (PlayerControls), touch
// input from the on-screen joysticks and named virtual buttons.
#include <memory>

#include "core/GameInput.h"
#include "platform/scene/Core.h"
#include "platform/ui/Joystick.h"
#include "player/PlayerControls.h"

namespace kd {

class AnimatorManager;
class PlayerMovement;
class ShopBrowser;
class GameManager;

class InputManager : public Component, public GameInput {
public:
    std::unique_ptr<PlayerControls> playerControls;
    Ref<AnimatorManager> animatorManager;
    Ref<PlayerMovement> playerMovement;
    Ref<Component> cameraPositionManager;  // the gun shop (a ShopBrowser)
    ShopBrowser* Shop() const;
    Ref<GameManager> gameManager;

    float moveAmount = 0;
    Vector2 movementInput;
    float verticalInput = 0, horizontalInput = 0;
    Vector2 cameraInput;
    float cameraInputX = 0, cameraInputY = 0;
    bool bInput = false;
    bool jumpInput = false, interactInput = false, nextInput = false, previousInput = false, buyInput = false,
         changeRifleInput = false, pauseInput = false;
    bool shootInput = false;
    bool scopeInput = false;
    bool reloadInput = false;
    Ref<Joystick> movementJoystick, cameraJoystick;
    bool isAiming = false;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void HandleAllInputs();
    void ForceAimOff() override;
    // What the game state reads (GameInput).
    bool PauseRequested() const override { return pauseInput; }
    void ClearPauseRequest() override { pauseInput = false; }
    bool ChangeWeaponRequested() const override { return changeRifleInput; }
    void ClearChangeWeaponRequest() override { changeRifleInput = false; }
    bool AimRequested() const override { return scopeInput; }
    void ForceAimOn();
    bool HasWeaponActive();
    void HandleScopeToggle();
    void HandleInteractInput() { interactInput = false; }
    void HandleNextInput();
    void HandlePreviousInput();
    void HandleBuyInput();
    void HandleChangeRifleInput() { changeRifleInput = false; }
    void HandlePauseInput() { pauseInput = false; }
    void HandleMovementInput();
    void HandleSprintingInput();
    void HandleJumpingInput();
    void HandleShootAndReloadInput();

    bool touchMode() const;

    // The input side of the death road: the actions off, the wasted label on, and after 7 s of
    // game time GameManager::GameOver. This object stays on while the player object is off.
    void HandlePlayerDeath();
    Sequence WaitForDeathAnimationAndGoToMainMenu();
    static constexpr float kDeathWaitSeconds = 7.0f;

private:
    void RegisterNotices();
};

}  // namespace kd
