#pragma once
// A fare gate at a metro station: a trigger with two sliding leaves. At an entry gate the player
// gets the shared fare panel: pay the fare (50) or watch a rewarded ad, either opens the gate; F
// (a pad's west button) pays, G (the pad's d-pad down) asks for the ad, and a finger taps the
// buttons. Pedestrians and police pass free; exit gates open for the player without a fare. All
// entry gates share one panel; the gate the player stands in owns it. While the game is paused
// the panel hides and the buttons do nothing.
#include <functional>
#include <string>
#include <vector>

#include "core/TimedStatusLine.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Core.h"

namespace kd {

class Button;
class Collider;
class Text;

class MetroStationEntry : public Component {
public:
    bool isExitGate = false;
    Ref<Transform> leftDoor;
    Ref<Transform> rightDoor;
    Vector3 leftOpenOffset{-0.6f, 0, 0};
    Vector3 rightOpenOffset{0.6f, 0, 0};
    float smoothTime = 0.25f;
    float maxSpeed = 3;
    bool snapOnComplete = false;
    float closeDelay = 1;
    int entryPrice = 50;
    Ref<GameObject> panel;
    Ref<Button> payButton;
    Ref<Button> adButton;
    Ref<Text> statusText;
    float statusTextDuration = 2.5f;
    std::string internetOffMessage = "Please turn on internet";
    std::string adNotReadyMessage = "Ad not ready, try again";
    Event<> onRequestAd;
    bool requireExternalAdCallback = false;
    bool bypassAdForTesting = false;
    std::string playerTag = "Player";
    std::vector<std::string> freePassTags{"NPC", "Police"};
    int freePassLayers = 0;
    Ref<AudioSource> gateSfxSource;
    AudioClipPtr gateOpenClip;
    AudioClipPtr gateCloseClip;
    float gateSfxVolume = 1;
    AudioRolloffMode rolloffMode = AudioRolloffMode::Linear;
    float minDistance = 1.2f;
    float maxDistance = 10;
    float dopplerLevel = 0;
    // How long the buttons stay locked after asking for an ad (real time).
    float adButtonLockSeconds = 1;

    // The entry gate that owns the shared panel and buttons now.
    static Ref<MetroStationEntry> uiOwner;

    Vector3 leftClosed, rightClosed, leftOpen, rightOpen;
    Vector3 leftVel, rightVel;
    bool playerInside = false;
    int otherInsideCount = 0;
    bool isOpen = false;
    bool isPaused = false;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    void PayFee();
    void WatchAdButton();
    void OnAdWatchedSuccess();
    void OnPauseChanged(bool paused);
    bool IsSomeoneInside() const { return playerInside || otherInsideCount > 0; }

    // For the report: what the shared panel shows.
    bool PanelShown() const;
    bool PayShown() const;
    bool AdShown() const;
    std::string StatusShown() const;

private:
    bool IsFreePasser(const Collider& c) const;
    void OpenGate();
    void CloseGate();
    void PlaySfx(const AudioClipPtr& clip);
    void ApplyAudioSettings();
    void TakePanel();
    void ReleasePanel();
    void RefreshPanel();
    void HidePanel();
    void ClearStatus();
    void ShowStatus(const std::string& message);
    void SetButtonsInteractable(bool on);
    bool OwnsPanel() const { return uiOwner.get() == this; }
    Sequence CloseAfterDelay();
    Sequence UnlockButtons(float seconds);
    SequenceHandle closeRoutine_;
    TimedStatusLine status_;
    EventToken pauseToken_ = 0;
    bool subscribed_ = false;
    double lockedUntil_ = -1;  // real time until which the ad lock holds the buttons
};

}  // namespace kd
