/*
 * Collects input from action callbacks and on-screen controls into fields, and HandleAllInputs
 * acts on them in a fixed order. Callbacks just store state, apart from the scope action, which
 * toggles aiming at once. Movement is worked out first because sprinting depends on moveAmount. In
 * touch mode the joysticks and virtual buttons supply movement and fire instead of the action
 * values.
 */
#include "player/InputManager.h"

#include "core/GameManager.h"
#include "platform/input/VirtualInput.h"
#include "player/AnimatorManager.h"
#include "player/PlayerMovement.h"
#include "player/ShopBrowser.h"

namespace kd {
namespace {
using Ctx = InputAction::CallbackContext;

// The value of an on-screen joystick (0 when there is none).
Vector2 JoystickValue(const Joystick* j) { return j ? Vector2{j->Horizontal(), j->Vertical()} : Vector2{}; }
}  // namespace

void InputManager::Awake() {
    animatorManager = FindObjectOfType<AnimatorManager>();
    playerMovement = FindObjectOfType<PlayerMovement>();
    // ShopBrowser is held as a Component reference, and Shop() casts it back. A null result passes
    // through both casts as null.
    cameraPositionManager = dynamic_cast<Component*>(FindObjectOfType<ShopBrowser>());
    gameManager = FindObjectOfType<GameManager>();
}

// The callbacks capture this, so the controls must not outlive this component; OnDestroy releases
// them.
void InputManager::RegisterNotices() {
    // The subscriptions live as long as the actions, which the controls own.
    auto on = [](InputAction*, Event<const Ctx&>& e, std::function<void(const Ctx&)> fn) {
        e.Subscribe(std::move(fn));
    };
    auto& m = playerControls->PlayerMovement;
    auto& a = playerControls->PlayerActions;
    on(m.Movement, m.Movement->performed, [this](const Ctx& c) { movementInput = c.ReadValue<Vector2>(); });
    on(m.CameraMovement, m.CameraMovement->performed, [this](const Ctx& c) { cameraInput = c.ReadValue<Vector2>(); });
    // B, Shoot and Reload also listen for the release, so they follow the button while held. The
    // other flags stay set until a handler clears them.
    on(a.B, a.B->performed, [this](const Ctx&) { bInput = true; });
    on(a.B, a.B->canceled, [this](const Ctx&) { bInput = false; });
    on(a.Jump, a.Jump->performed, [this](const Ctx&) { jumpInput = true; });
    on(a.Interact, a.Interact->performed, [this](const Ctx&) { interactInput = true; });
    on(a.Next, a.Next->performed, [this](const Ctx&) { nextInput = true; });
    on(a.Previous, a.Previous->performed, [this](const Ctx&) { previousInput = true; });
    on(a.Buy, a.Buy->performed, [this](const Ctx&) { buyInput = true; });
    on(a.ChangeRifle, a.ChangeRifle->performed, [this](const Ctx&) { changeRifleInput = true; });
    on(a.Shoot, a.Shoot->performed, [this](const Ctx&) { shootInput = true; });
    on(a.Shoot, a.Shoot->canceled, [this](const Ctx&) { shootInput = false; });
    on(a.Reload, a.Reload->performed, [this](const Ctx&) { reloadInput = true; });
    on(a.Reload, a.Reload->canceled, [this](const Ctx&) { reloadInput = false; });
    on(a.Pause, a.Pause->performed, [this](const Ctx&) { pauseInput = true; });
    on(a.Scope, a.Scope->performed, [this](const Ctx&) { HandleScopeToggle(); });
}

void InputManager::OnEnable() {
    // Created once, so switching the component off and on does not subscribe the callbacks twice.
    if (!playerControls) {
        playerControls = std::make_unique<PlayerControls>();
        RegisterNotices();
    }
    playerControls->Enable();
}

void InputManager::OnDisable() {
    if (playerControls) playerControls->Disable();
}

void InputManager::OnDestroy() { playerControls.reset(); }

bool InputManager::touchMode() const { return gameManager && gameManager->useMobileInputs; }

// Armed means that at least one of the three gun objects is active in the hierarchy. Without a
// game manager the answer is false, which also prevents aiming.
bool InputManager::HasWeaponActive() {
    if (!gameManager) gameManager = FindObjectOfType<GameManager>();
    GameManager* gm = gameManager.get();
    if (!gm) return false;
    for (GameObject* g : {gm->Gun1GameObject.get(), gm->Gun2GameObject.get(), gm->Gun3GameObject.get()})
        if (g && g->activeInHierarchy()) return true;
    return false;
}

void InputManager::ForceAimOff() {
    isAiming = false;
    scopeInput = false;
}

void InputManager::ForceAimOn() {
    bool armed = HasWeaponActive();
    isAiming = armed;
    scopeInput = armed;
}

void InputManager::HandleScopeToggle() {
    if (HasWeaponActive()) {
        // scopeInput is left alone here, as HandleAllInputs copies it from isAiming.
        isAiming = !isAiming;
    } else {
        isAiming = false;
        scopeInput = false;
    }
}

void InputManager::HandleNextInput() {
    if (!nextInput) return;
    if (ShopBrowser* shop = Shop()) shop->NextPosition();
    // The press is used up even when there is no shop, so it cannot take effect later. Previous
    // and Buy work the same way.
    nextInput = false;
}

void InputManager::HandlePreviousInput() {
    if (!previousInput) return;
    if (ShopBrowser* shop = Shop()) shop->PreviousPosition();
    previousInput = false;
}

void InputManager::HandleBuyInput() {
    if (!buyInput) return;
    if (ShopBrowser* shop = Shop()) shop->BuyItem();
    buyInput = false;
}

void InputManager::HandleMovementInput() {
    // Without a game manager the input mode is unknown, so the last values stay in place.
    if (!gameManager) return;
    if (touchMode()) {
        Vector2 mv = JoystickValue(movementJoystick.get());
        Vector2 look = JoystickValue(cameraJoystick.get());
        verticalInput = mv.y;
        horizontalInput = mv.x;
        cameraInputX = look.x;
        cameraInputY = look.y;
    } else {
        horizontalInput = movementInput.x;
        verticalInput = movementInput.y;
        cameraInputX = cameraInput.x;
        cameraInputY = cameraInput.y;
    }
    // Adds both axes and caps the sum: 0.3 and -0.4 give 0.7, while 0.8 and 0.8 give 1. The sign
    // is lost, so the animator gets a forward value in every direction.
    moveAmount = Mathf::Min(Mathf::Abs(horizontalInput) + Mathf::Abs(verticalInput), 1.0f);
    // The sprint flag read here is from before this pass, since HandleSprintingInput runs next and
    // needs the new moveAmount.
    if (animatorManager && playerMovement)
        animatorManager->UpdateAnimValues(0, moveAmount, playerMovement->isSprinting);
}

void InputManager::HandleSprintingInput() {
    if (!playerMovement) return;
    bool wanted = bInput || (touchMode() && VirtualInput::GetButton("Sprint"));
    // Exactly 0.5 is not enough, and easing off the stick ends the sprint even with the button
    // held.
    playerMovement->isSprinting = wanted && moveAmount > 0.5f;
}

void InputManager::HandleJumpingInput() {
    if (touchMode() && VirtualInput::GetButtonDown("Jump")) jumpInput = true;
    if (!jumpInput) return;
    // Cleared before the ground check, so a press in mid-air is dropped rather than saved for the
    // landing.
    jumpInput = false;
    if (playerMovement && playerMovement->isGrounded && !playerMovement->isJumping) playerMovement->HandleJumping();
}

void InputManager::HandleShootAndReloadInput() {
    if (!touchMode()) return;
    // Fire follows the virtual button on every pass and replaces what the Shoot action stored.
    // Reload is only raised here, on the press.
    shootInput = VirtualInput::GetButton("Fire");
    if (VirtualInput::GetButtonDown("Reload")) reloadInput = true;
}

void InputManager::HandlePlayerDeath() {
    // Input stops first, so the actions cannot move the player during the death wait.
    if (playerControls) playerControls->Disable();
    if (!playerMovement) playerMovement = FindObjectOfType<PlayerMovement>(true);
    if (PlayerMovement* m = playerMovement.get()) m->ShowWastedTextAndSound();
    StartSequence(WaitForDeathAnimationAndGoToMainMenu(), "WaitForDeathAnimationAndGoToMainMenu");
}

Sequence InputManager::WaitForDeathAnimationAndGoToMainMenu() {
    co_await WaitSeconds(kDeathWaitSeconds);
    // Looked up again because the reference may have become empty during the wait.
    if (!gameManager) gameManager = FindObjectOfType<GameManager>();
    if (GameManager* gm = gameManager.get()) gm->GameOver();
}

// Meant to run once per frame. Interact, rifle change and pause presses are cleared here without
// being acted on, so code that reads those flags must do so before this call.
void InputManager::HandleAllInputs() {
    HandleMovementInput();
    HandleSprintingInput();
    HandleJumpingInput();
    interactInput = false;
    HandleNextInput();
    HandlePreviousInput();
    HandleBuyInput();
    changeRifleInput = false;
    pauseInput = false;
    // Copied before the virtual Scope button is read, so a touch toggle reaches scopeInput on the
    // next pass.
    scopeInput = isAiming;
    if (touchMode() && VirtualInput::GetButtonDown("Scope")) HandleScopeToggle();
    // Comes after the copy and the toggle so that losing the weapon overrides both and ends aiming
    // in the same pass.
    if (!HasWeaponActive()) {
        isAiming = false;
        scopeInput = false;
    }
    HandleShootAndReloadInput();
}

ShopBrowser* InputManager::Shop() const { return dynamic_cast<ShopBrowser*>(cameraPositionManager.get()); }

}  // namespace kd
