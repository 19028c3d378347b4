/*
 * Runs a gate of two sliding leaves from trigger entries and exits, and lends one shared fare
 * panel to the entry gate the player is in. Entering takes the panel over; paying or a watched ad
 * sets isOpen, and Update slides the leaves to the pose that flag selects. Once nobody counted is
 * left inside, a delayed sequence clears the flag again. uiOwner is common to all gates and the
 * shared buttons are bound afresh at a handover, so the old owner has to let go before the new one
 * binds.
 */
#include "metro/MetroStationEntry.h"

#include <algorithm>

#include "ads/AdsManager.h"
#include "core/GameManager.h"
#include "core/PauseMenu.h"
#include "platform/input/Input.h"
#include "platform/net/Network.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace kd {

Ref<MetroStationEntry> MetroStationEntry::uiOwner;

namespace {
void SetShown(GameObject* g, bool on) {
    if (g && g->activeSelf() != on) g->SetActive(on);
}
}  // namespace

// The leaves must stand shut when this runs, because their placed positions become the closed pose
// and the open pose is derived from it: a right leaf at x = 1 with the default offset of 0.6 opens
// to 1.6.
void MetroStationEntry::Awake() {
    if (Transform* l = leftDoor.get()) leftClosed = l->localPosition();
    if (Transform* r = rightDoor.get()) rightClosed = r->localPosition();
    leftOpen = leftClosed + leftOpenOffset;
    rightOpen = rightClosed + rightOpenOffset;
    if (!gateSfxSource) {
        gateSfxSource = GetComponent<AudioSource>();
        if (!gateSfxSource) gateSfxSource = gameObject()->AddComponent<AudioSource>();
    }
    ApplyAudioSettings();
    SetShown(panel.get(), false);
    if (Button* b = payButton.get()) b->onClick.Clear();
    if (Button* b = adButton.get()) b->onClick.Clear();
    ClearStatus();
}

void MetroStationEntry::ApplyAudioSettings() {
    AudioSource* s = gateSfxSource.get();
    if (!s) return;
    s->playOnAwake = false;
    s->loop = false;
    s->spatialBlend = 1;
    s->rolloffMode = rolloffMode;
    s->minDistance = std::max(0.01f, minDistance);
    // Keeps the far limit above the near one whatever the fields hold: minDistance 1.2 with
    // maxDistance 1 gives 1.21.
    s->maxDistance = std::max(maxDistance, s->minDistance + 0.01f);
    s->dopplerLevel = std::max(0.0f, dopplerLevel);
}

void MetroStationEntry::OnEnable() {
    if (subscribed_) return;
    Ref<MetroStationEntry> self(this);
    pauseToken_ = PauseMenu::PauseStateChanged.Subscribe([self](bool paused) {
        if (MetroStationEntry* g = self.get()) g->OnPauseChanged(paused);
    });
    subscribed_ = true;
}

void MetroStationEntry::OnDisable() {
    if (subscribed_) PauseMenu::PauseStateChanged.Unsubscribe(pauseToken_);
    subscribed_ = false;
}

// The owner test matters: a gate destroyed elsewhere would otherwise hide the panel and unbind the
// buttons under the gate now using them.
void MetroStationEntry::OnDestroy() {
    if (OwnsPanel()) ReleasePanel();
}

// Passes on a listed tag or on a layer bit, so layer 8 needs 256 in freePassLayers. Blank tags in
// the list match nothing, and a mask of 0 leaves the tags alone to decide.
bool MetroStationEntry::IsFreePasser(const Collider& c) const {
    const std::string& tag = c.gameObject()->tag();
    for (const std::string& t : freePassTags)
        if (!t.empty() && t == tag) return true;
    return freePassLayers != 0 && (freePassLayers & (1 << c.gameObject()->layer())) != 0;
}

void MetroStationEntry::OnTriggerEnter(Collider& other) {
    if (other.gameObject()->CompareTag(playerTag)) {
        playerInside = true;
        if (isExitGate)
            OpenGate();
        else if (!isPaused) {
            // While paused, only playerInside is recorded; OnPauseChanged takes the panel when the
            // game resumes.
            TakePanel();
            if (!isOpen) RefreshPanel();
        }
    } else if (IsFreePasser(other)) {
        ++otherInsideCount;
        OpenGate();
    } else {
        return;
    }
    // Reached by the player and free passers alone. A close still counting down is dropped, and
    // the next time the gate empties a full delay starts.
    if (closeRoutine_) StopSequence(closeRoutine_);
    closeRoutine_ = {};
}

void MetroStationEntry::OnTriggerExit(Collider& other) {
    if (other.gameObject()->CompareTag(playerTag)) {
        playerInside = false;
        if (!isExitGate && OwnsPanel()) ReleasePanel();
    } else if (IsFreePasser(other)) {
        // An exit with no counted entry must not push the count below zero, or the next real entry
        // would bring it only to 0 and the gate would take that passer for absent.
        otherInsideCount = std::max(0, otherInsideCount - 1);
    } else {
        return;
    }
    if (!IsSomeoneInside()) {
        if (closeRoutine_) StopSequence(closeRoutine_);
        closeRoutine_ = StartSequence(CloseAfterDelay());
    }
}

Sequence MetroStationEntry::CloseAfterDelay() {
    co_await WaitSeconds(closeDelay);
    // The handle is cleared before anything else, so a later entry or exit does not try to stop a
    // sequence that has already run out.
    closeRoutine_ = {};
    if (!IsSomeoneInside()) CloseGate();
}

// Only flips the flag and plays the clip; the leaves move in Update. The early return keeps the
// sound from repeating for each passer who enters an open gate.
void MetroStationEntry::OpenGate() {
    if (isOpen) return;
    isOpen = true;
    PlaySfx(gateOpenClip);
}

void MetroStationEntry::CloseGate() {
    if (!isOpen) return;
    isOpen = false;
    PlaySfx(gateCloseClip);
}

void MetroStationEntry::PlaySfx(const AudioClipPtr& clip) {
    AudioSource* s = gateSfxSource.get();
    if (!s || !clip) return;
    ApplyAudioSettings();
    s->PlayOneShot(clip, gateSfxVolume);
}

void MetroStationEntry::TakePanel() {
    // The previous owner releases first: its release clears the shared buttons' handlers, which
    // would wipe the new ones if it came after the binding below.
    if (MetroStationEntry* owner = uiOwner.get(); owner && owner != this) owner->ReleasePanel();
    uiOwner = this;
    Ref<MetroStationEntry> self(this);
    if (Button* b = payButton.get()) {
        // The same gate takes the panel again after a pause. Without this clear the handlers would
        // stack up, and one tap would run PayFee twice.
        b->onClick.Clear();
        b->onClick.Subscribe([self] {
            if (MetroStationEntry* g = self.get()) g->PayFee();
        });
    }
    if (Button* b = adButton.get()) {
        b->onClick.Clear();
        b->onClick.Subscribe([self] {
            if (MetroStationEntry* g = self.get()) g->WatchAdButton();
        });
    }
    lockedUntil_ = -1;
    SetButtonsInteractable(true);
}

void MetroStationEntry::ReleasePanel() {
    SetShown(panel.get(), false);
    if (Button* b = payButton.get()) b->onClick.Clear();
    if (Button* b = adButton.get()) b->onClick.Clear();
    if (OwnsPanel()) uiOwner = nullptr;
    lockedUntil_ = -1;
    SetButtonsInteractable(true);
    ClearStatus();
}

void MetroStationEntry::RefreshPanel() {
    SetShown(panel.get(), true);
    GameManager* gm = GameManager::Instance();
    // The pay button shows only when the fare can be met: 50 is enough for a price of 50, 49 is
    // not, and with no GameManager it stays hidden.
    if (Button* b = payButton.get()) SetShown(b->gameObject(), gm && gm->playerMoney >= entryPrice);
    if (Button* b = adButton.get()) SetShown(b->gameObject(), true);
    // The ad button's lock holds through the refresh until it runs out.
    if (Time::realtimeSinceStartup() >= lockedUntil_) SetButtonsInteractable(true);
}

void MetroStationEntry::HidePanel() { SetShown(panel.get(), false); }

void MetroStationEntry::SetButtonsInteractable(bool on) {
    if (Button* b = payButton.get()) b->SetInteractable(on);
    if (Button* b = adButton.get()) b->SetInteractable(on);
}

void MetroStationEntry::PayFee() {
    GameManager* gm = GameManager::Instance();
    // The checks come before the money is touched, so a refused press changes nothing. A balance
    // equal to the price is accepted and leaves 0.
    if (isPaused || !gm || gm->playerMoney < entryPrice) return;
    gm->playerMoney -= entryPrice;
    if (Text* label = gm->playerMoneyText.get()) label->text = GameManager::MoneyText(gm->playerMoney);
    HidePanel();
    OpenGate();
}

// With an AdsManager present, the gate opens only through OnAdWatchedSuccess. Without one,
// onRequestAd is raised and the gate opens at once, unless requireExternalAdCallback leaves the
// opening to whoever reports the ad.
void MetroStationEntry::WatchAdButton() {
    if (isPaused) return;
    if (bypassAdForTesting) {
        HidePanel();
        OpenGate();
        return;
    }
    if (!playerInside) return;
    if (AdsManager* ads = AdsManager::Instance()) {
        if (!Network::IsReachable()) {
            ShowStatus(internetOffMessage);
        } else if (!ads->IsRewardedGateReady()) {
            ShowStatus(adNotReadyMessage);
        } else {
            SetButtonsInteractable(false);
            // Update refreshes the panel each frame and would switch the buttons back on; this
            // time stamp holds it off. A press at 20 s with a lock of 1 s keeps them locked until
            // 21 s.
            lockedUntil_ = Time::realtimeSinceStartup() + adButtonLockSeconds;
            Ref<MetroStationEntry> self(this);
            ads->ShowRewardedGate([self] {
                if (MetroStationEntry* g = self.get()) g->OnAdWatchedSuccess();
            });
            StartSequence(UnlockButtons(adButtonLockSeconds));
        }
        return;
    }
    onRequestAd.Invoke();
    if (!requireExternalAdCallback) {
        HidePanel();
        OpenGate();
    }
}

Sequence MetroStationEntry::UnlockButtons(float seconds) {
    co_await WaitRealSeconds(seconds);
    // The wait may outlast the visit, so the buttons are touched only if the player is still here
    // with the panel up.
    if (!isPaused && playerInside && panel && panel->activeSelf()) SetButtonsInteractable(true);
}

void MetroStationEntry::OnAdWatchedSuccess() {
    if (isPaused || !playerInside) return;
    HidePanel();
    ClearStatus();
    OpenGate();
}

void MetroStationEntry::ShowStatus(const std::string& message) {
    status_.Show(*this, statusText.get(), message, statusTextDuration);
}

void MetroStationEntry::ClearStatus() { status_.Clear(*this, statusText.get()); }

void MetroStationEntry::OnPauseChanged(bool paused) {
    isPaused = paused;
    if (paused) {
        // Pausing hides the panel but keeps the ownership. Resuming runs TakePanel, which also
        // ends an ad lock still running, and an already open gate keeps the panel hidden.
        if (OwnsPanel()) {
            HidePanel();
            SetButtonsInteractable(true);
            ClearStatus();
        }
    } else if (!isExitGate && playerInside) {
        TakePanel();
        if (!isOpen) RefreshPanel();
    }
}

void MetroStationEntry::Update() {
    const float dt = Time::deltaTime();
    auto move = [&](Transform* door, Vector3 target, Vector3& vel) {
        if (!door) return;
        // The velocity lives on in leftVel or rightVel between frames, so a leaf told to turn back
        // halfway slows and reverses instead of jumping.
        Vector3 p = Vector3::SmoothDamp(door->localPosition(), target, vel, smoothTime, maxSpeed, dt);
        // The limit is a squared length: 1e-8 means within 0.0001 units of the target.
        if (snapOnComplete && (p - target).sqrMagnitude() < 1e-8f) {
            p = target;
            vel = Vector3::zero();
        }
        if (p != door->localPosition()) door->SetLocalPosition(p);
    };
    move(leftDoor.get(), isOpen ? leftOpen : leftClosed, leftVel);
    move(rightDoor.get(), isOpen ? rightOpen : rightClosed, rightVel);
    // Placed after the leaves have moved, so exit gates, and gates passed by pedestrians alone,
    // still slide.
    if (isExitGate || isPaused || !playerInside || !OwnsPanel()) return;
    // Once the gate has opened for this visit the panel stays hidden until the player leaves: no
    // second fare for the same way through.
    if (isOpen) return;
    // Refreshed before the keys are read, so the pay button follows the player's money and a key
    // is judged by the current state.
    RefreshPanel();
    if (!panel || !panel->activeSelf()) return;
    if (Input::GetKeyDown(KeyCode::F) || Input::GetGamepadButtonDown(GamepadButton::West)) {
        // A key obeys the same limits as a tap: a hidden or locked button does not react.
        if (Button* b = payButton.get(); b && b->gameObject()->activeSelf() && b->interactable()) PayFee();
    } else if (Input::GetKeyDown(KeyCode::G) || Input::GetGamepadButtonDown(GamepadButton::DpadDown)) {
        if (Button* b = adButton.get(); b && b->gameObject()->activeSelf() && b->interactable()) WatchAdButton();
    }
}

bool MetroStationEntry::PanelShown() const { return panel && panel->activeSelf(); }
bool MetroStationEntry::PayShown() const { return PanelShown() && payButton && payButton->gameObject()->activeSelf(); }
bool MetroStationEntry::AdShown() const { return PanelShown() && adButton && adButton->gameObject()->activeSelf(); }
std::string MetroStationEntry::StatusShown() const {
    Text* t = statusText.get();
    return t && t->enabled() ? t->text : std::string();
}

}  // namespace kd
