#pragma once
// The in-game phone: a panel that slides up from below while the player's hand draws the phone
// from the pocket. It opens only for an idle player on foot, on the ground, alive, not aiming,
// out of water and outside the no-cheat areas; each refusal is one toast. It closes when any of
// that stops holding (except moving), on Escape or Backspace, and on request. Real time
// throughout, so it works the same while the game is paused.
#include <string>

#include "core/ExecutionOrder.h"
#include "core/PhoneScreen.h"
#include "platform/scene/Core.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"

namespace kd {

class Button;
class CameraManager;
class CanvasGroup;
class CarInteraction;
class CheatRestrictionTracker;
class InputManager;
class MobilePhoneToast;
class PhoneHandAnimator;
class PlayerMovement;
class RectTransform;
class SwimSystem;

class MobilePhonePanel : public Component, public PhoneScreen {
public:
    // Before the pause menu, so that an Escape that closes the phone does not also pause.
    static constexpr int kExecutionOrder = ExecutionOrder::MobilePhonePanel;

    Ref<RectTransform> phoneRoot;
    Ref<Button> openPhoneButton;
    Ref<InputManager> inputManager;
    Ref<SwimSystem> swimSystem;
    Ref<CarInteraction> carInteraction;
    Ref<CheatRestrictionTracker> restrictionTracker;
    Ref<MobilePhoneToast> toast;
    Ref<CameraManager> cameraManager;
    Ref<PlayerMovement> playerMovement;
    Ref<PhoneHandAnimator> phoneHandAnimator;

    Vector2 openPos{0, 0};
    Vector2 closedPos{0, -900};
    float slideDuration = 0.22f;
    float uiDelayAfterDraw = 0.2f;
    bool onlyOpenWhenIdle = true;
    float idleMoveAmountThreshold = 0.05f;
    bool closeWhenNotIdleWhileOpen = false;
    bool closeIfEnterRestrictedArea = true;
    bool showToastOnForcedRestrictedClose = true;
    bool closeIfNotGrounded = true;
    bool closeIfDead = true;
    bool hideOpenButtonWhenOpen = true;
    bool hideOpenButtonWhenAiming = true;
    bool blockWhenAiming = true;
    std::string msgNotIdle = "You must be idle to use the phone.";
    std::string msgInWater = "You can't use the phone in water.";
    std::string msgInVehicle = "You can't use the phone inside a vehicle.";
    std::string msgRestricted = "Cheats are not allowed here. Go outside.";
    std::string msgAiming = "You can't use the phone while aiming.";

    bool isOpen = false;

    // PhoneOpened (from PhoneScreen) is raised once the panel has slid in.
    Event<> PhoneClosed;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void Update() override;

    bool IsOpen() const override { return isOpen; }
    Button* OpenPhoneButton() const override { return openPhoneButton.get(); }
    void Open();
    void Close() override;
    void Toggle();

    CanvasGroup* canvasGroup() const { return cg_.get(); }

private:
    bool Aiming() const;
    // The refusal message when the player's state blocks the phone (water, vehicle), else empty.
    const std::string* BlockedByState() const;
    bool DeadOrAirborne() const;
    bool Idle() const;
    bool Restricted() const;
    std::string RestrictedMessage() const;
    void ShowToast(const std::string& m);
    void SetButton(bool visible, bool interactable);
    void SetGroup(bool on);
    void ForceClosed();
    void StartSlide(Vector2 to, bool closing);
    Sequence Slide(Vector2 to, bool closing);
    Sequence OpenSequence();
    void Subscribe();
    void Unsubscribe();
    void OnRestrictedChanged(bool restricted);

    Ref<CanvasGroup> cg_;
    SequenceHandle slide_, opening_;
    Ref<CheatRestrictionTracker> listened_;
    EventToken restrictedToken_{};
};

}  // namespace kd
