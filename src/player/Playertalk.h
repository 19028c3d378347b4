#pragma once
// Idle talk: after the player has stood still on fists for a few seconds, the head turns a little
// towards the camera's side, one line in the chosen voice language plays, the head comes back
// and a cooldown follows. Moving, aiming, jumping, a gun or the open phone cut it short.
#include <cstdint>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/scene/Core.h"

namespace kd {

class AudioSource;
class GameManager;
class PhoneScreen;
class PlayerManager;
class PlayerMovement;
class Rig;

class Playertalk : public Component {
public:
    Ref<PlayerMovement> playerMovement;
    Ref<PlayerManager> playerManager;
    Ref<GameManager> gameManager;
    Ref<Component> mobilePhonePanel;  // the phone (a PhoneScreen)
    bool blockTalkWhilePhoneOpen = true;
    Ref<Transform> cameraTransform;

    // Which side the head turns to.
    float cameraSideRange = 2.5f;
    float cameraFrontZ = 0.6f;
    float frontSideScale = 0.25f;
    float centerDeadZone = 0.12f;
    float minFrontTilt = 0.02f;
    Vector2 sideRandomScaleRange{0.75f, 1};

    // The head look: a rig aiming the head at a target moved in its parent's local space.
    Ref<Rig> headTalkRig;
    Ref<Transform> headLookTarget;
    float talkRigOnWeight = 1;

    float idleSecondsToTrigger = 4;
    bool requireGrounded = true;
    bool requireNotJumping = true;
    bool requireNotInteracting = true;
    bool cancelIfRulesBreak = true;

    float maxSideOffset = 0.18f;
    float forwardOffset = 0.4f;
    float verticalOffset = 0.05f;
    float targetSmoothTime = 0.1f;
    float rigBlendSpeed = 6;
    float rigBlendSpeedFastOff = 18;
    float fastReturnTargetSmoothTime = 0.04f;
    float moveToSideTime = 0.25f;
    float settleAfterTalkSeconds = 0.1f;

    Ref<AudioSource> voiceSource;
    std::vector<AudioClipPtr> dialogueClips;         // Hindi lines
    std::vector<AudioClipPtr> englishDialogueClips;  // English lines
    float voiceVolume = 1;
    Vector2 voicePitchRange{0.98f, 1.02f};
    Vector2 cooldownRange{4, 8};

    float idleTimer = 0;
    bool talking = false;
    float rigCurWeight = 0, rigTargetWeight = 0;
    Vector3 baseLocal;
    Vector3 desiredLocal;
    Vector3 dampVel;
    float curTargetSmooth = 0.1f;
    std::vector<int32_t> bag;
    int32_t bagPtr = 0;
    int32_t lastLang = -1;
    int32_t lastSideSign = 1;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;

    // Every rule for starting or keeping a talk holds this frame.
    bool TalkAllowed() const;
    // The signed sideways offset of the look target for the next talk.
    float ComputeSideOffset();

private:
    SequenceHandle talk_;

    void FindReferences();
    void RetakeBase();
    Vector3 Centre() const { return {baseLocal.x, baseLocal.y, forwardOffset}; }
    bool English() const;
    bool PhoneOpen() const;
    const std::vector<AudioClipPtr>& ActiveList() const;
    void RefillBag();
    // Plays the next line; returns how long it lasts (0.5 s when nothing plays).
    float PlayNextLine();
    void ForceOff();
    Sequence CoTalkAction();
};

}  // namespace kd
