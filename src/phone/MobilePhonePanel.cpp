/*
 * Opens and closes the phone and checks each frame whether it may stay open. The open flag changes
 * at once, while two sequences do the visible part: one gives the hand time to draw the phone, the
 * other slides the panel. Starting either one first stops its previous run, so a quick open and
 * close do not pull the panel both ways. Forced closes, from the restricted-area event or from
 * Update, go through the same Close as a request, and its closing event lets the dial reset
 * itself.
 */
#include "phone/MobilePhonePanel.h"

#include "camera/CameraManager.h"
#include "phone/CheatRestrictionTracker.h"
#include "phone/MobilePhoneToast.h"
#include "phone/PhoneHandAnimator.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "player/InputManager.h"
#include "player/PlayerMovement.h"
#include "player/SwimSystem.h"
#include "vehicles/CarInteraction.h"

namespace kd {

void MobilePhonePanel::Awake() {
    if (phoneRoot) {
        cg_ = phoneRoot->GetComponent<CanvasGroup>();
        if (!cg_) cg_ = phoneRoot->gameObject()->AddComponent<CanvasGroup>();
    }
    // The back key arrives as Escape and closes the phone instead of leaving the game.
    Input::SetBackButtonLeavesApp(false);
    ForceClosed();
}

void MobilePhonePanel::OnEnable() {
    if (!restrictionTracker) restrictionTracker = FindObjectOfType<CheatRestrictionTracker>();
    Subscribe();
}

void MobilePhonePanel::OnDisable() { Unsubscribe(); }

void MobilePhonePanel::Start() {
    if (!phoneHandAnimator) phoneHandAnimator = FindObjectOfType<PhoneHandAnimator>();
    // Second try for a tracker that OnEnable did not find. Subscribe does nothing if a
    // subscription already exists.
    if (!restrictionTracker) {
        restrictionTracker = FindObjectOfType<CheatRestrictionTracker>();
        Subscribe();
    }
    if (!playerMovement) playerMovement = FindObjectOfType<PlayerMovement>();
    if (!inputManager) inputManager = FindObjectOfType<InputManager>();
}

void MobilePhonePanel::Subscribe() {
    if (listened_ || !restrictionTracker) return;
    listened_ = restrictionTracker;
    restrictedToken_ = listened_->RestrictedChanged.Subscribe([this](bool r) { OnRestrictedChanged(r); });
}

void MobilePhonePanel::Unsubscribe() {
    if (listened_) listened_->RestrictedChanged.Unsubscribe(restrictedToken_);
    listened_ = nullptr;
}

bool MobilePhonePanel::Aiming() const {
    // With this option off the answer is always false, so aiming then does not hide the open
    // button either. The input flag is asked only when there is no camera manager at all.
    if (!blockWhenAiming) return false;
    if (CameraManager* cm = cameraManager ? cameraManager.get() : CameraManager::Instance.get()) return cm->IsAiming();
    return inputManager && inputManager->scopeInput;
}

// Returns a pointer to one of the panel's own message fields, or null when neither water nor a
// vehicle blocks the phone. Water is tested first.
const std::string* MobilePhonePanel::BlockedByState() const {
    if (swimSystem && (swimSystem->isInWater || swimSystem->isSwimming)) return &msgInWater;
    CarInteraction* ci = carInteraction ? carInteraction.get() : CarInteraction::Instance.get();
    if (ci && ci->playerInCar) return &msgInVehicle;
    return nullptr;
}

// Without a PlayerMovement neither condition can be judged, so the phone is not blocked.
bool MobilePhonePanel::DeadOrAirborne() const {
    PlayerMovement* pm = playerMovement.get();
    if (!pm) return false;
    return (closeIfDead && pm->presentHealth <= 0) || (closeIfNotGrounded && !pm->isGrounded);
}

bool MobilePhonePanel::Idle() const { return !inputManager || inputManager->moveAmount <= idleMoveAmountThreshold; }

bool MobilePhonePanel::Restricted() const { return restrictionTracker && restrictionTracker->IsRestricted(); }

std::string MobilePhonePanel::RestrictedMessage() const {
    std::string m = restrictionTracker ? restrictionTracker->CurrentMessage() : std::string();
    return m.empty() ? msgRestricted : m;
}

void MobilePhonePanel::ShowToast(const std::string& m) {
    if (toast) toast->Show(m);
}

void MobilePhonePanel::SetButton(bool visible, bool interactable) {
    Button* b = openPhoneButton.get();
    if (!b) return;
    // Update calls this every frame, so the button is touched only when a value differs.
    if (b->gameObject()->activeSelf() != visible) b->gameObject()->SetActive(visible);
    if (b->interactable() != interactable) b->SetInteractable(interactable);
}

void MobilePhonePanel::SetGroup(bool on) {
    if (!cg_) return;
    cg_->alpha = on ? 1.0f : 0.0f;
    cg_->interactable = on;
    cg_->blocksRaycasts = on;
}

// Jumps to the closed state without a slide. It does not test the open flag, so the closed event
// is raised even if the phone was not open.
void MobilePhonePanel::ForceClosed() {
    StopSequence(slide_);
    StopSequence(opening_);
    isOpen = false;
    SetButton(true, true);
    if (phoneRoot) phoneRoot->anchoredPosition = closedPos;
    SetGroup(false);
    if (phoneHandAnimator) phoneHandAnimator->HardResetImmediate(true);
    PhoneClosed.Invoke();
}

void MobilePhonePanel::Open() {
    // These refusals are silent. The ones below each show a toast, and the first that applies ends
    // the call, so the player never gets two at once.
    if (isOpen || !phoneRoot || DeadOrAirborne()) return;
    if (Aiming()) return ShowToast(msgAiming);
    if (const std::string* m = BlockedByState()) return ShowToast(*m);
    if (onlyOpenWhenIdle && !Idle()) return ShowToast(msgNotIdle);
    if (Restricted()) return ShowToast(RestrictedMessage());
    // Set before the hand has drawn the phone, so that Close and the checks in Update already work
    // during that delay.
    isOpen = true;
    if (hideOpenButtonWhenOpen)
        SetButton(false, false);
    else
        SetButton(true, false);
    StopSequence(opening_);
    opening_ = StartSequence(OpenSequence());
}

Sequence MobilePhonePanel::OpenSequence() {
    if (phoneHandAnimator) phoneHandAnimator->DrawPhone();
    float wait = uiDelayAfterDraw > 0 ? uiDelayAfterDraw : 0;
    if (wait > 0) co_await WaitRealSeconds(wait);
    if (!isOpen) co_return;
    SetGroup(true);
    StartSlide(openPos, false);
    // StartSlide does not wait for the slide to finish, so listeners may hear this while the panel
    // is still moving.
    PhoneOpened.Invoke();
}

void MobilePhonePanel::Close() {
    if (!isOpen || !phoneRoot) return;
    // Closing during the draw delay must end the opening, or the panel would still slide in
    // afterwards.
    StopSequence(opening_);
    isOpen = false;
    SetButton(true, true);
    StartSlide(closedPos, true);
    if (phoneHandAnimator) phoneHandAnimator->HolsterPhone();
    PhoneClosed.Invoke();
}

void MobilePhonePanel::Toggle() {
    if (isOpen)
        Close();
    else
        Open();
}

void MobilePhonePanel::StartSlide(Vector2 to, bool closing) {
    StopSequence(slide_);
    slide_ = StartSequence(Slide(to, closing));
}

Sequence MobilePhonePanel::Slide(Vector2 to, bool closing) {
    // Starts from wherever the panel is now. With y going from -900 to 0 in 0.22 s, a close after
    // 0.11 s begins at about -450 and still takes the full 0.22 s.
    Vector2 from = phoneRoot ? phoneRoot->anchoredPosition : to;
    float elapsed = 0;
    // A duration of zero or less skips the loop, which also avoids dividing by zero, and the panel
    // jumps to its target.
    while (elapsed < slideDuration) {
        elapsed += Time::unscaledDeltaTime();
        if (phoneRoot) phoneRoot->anchoredPosition = Vector2::Lerp(from, to, Mathf::Clamp01(elapsed / slideDuration));
        co_await NextFrame();
    }
    if (phoneRoot) phoneRoot->anchoredPosition = to;
    // Hidden only after sliding out, so the way down stays visible. Reopening stops this slide,
    // which keeps it from hiding the phone again.
    if (closing) SetGroup(false);
}

void MobilePhonePanel::OnRestrictedChanged(bool restricted) {
    if (!restricted || !closeIfEnterRestrictedArea || !isOpen) return;
    // The toast reads the message before Close. As Close clears the open flag, the same check in
    // Update does not show a second toast.
    if (showToastOnForcedRestrictedClose) ShowToast(RestrictedMessage());
    Close();
}

void MobilePhonePanel::Update() {
    bool aiming = Aiming();
    bool blocked = BlockedByState() != nullptr;
    if (openPhoneButton) {
        bool visible = !((hideOpenButtonWhenOpen && isOpen) || (hideOpenButtonWhenAiming && aiming));
        // In water or in a vehicle the button stays in view but cannot be pressed. Moving or
        // standing in a restricted area leaves it active, so Open can explain the refusal.
        SetButton(visible, visible && !blocked && !aiming && !isOpen);
    }
    if (!isOpen) return;
    if (DeadOrAirborne() || aiming || blocked) return Close();
    if (closeIfEnterRestrictedArea && Restricted()) {
        if (showToastOnForcedRestrictedClose) ShowToast(RestrictedMessage());
        return Close();
    }
    if (closeWhenNotIdleWhileOpen && !Idle()) return Close();
    if (Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::Backspace)) {
        Close();
        // The key that closed the phone does not also open the pause menu.
        if (inputManager) inputManager->pauseInput = false;
    }
}

}  // namespace kd
