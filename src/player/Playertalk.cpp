/*
 * Lets an idle player turn his head and say a line, then waits before the next one. Update checks
 * the rules each frame, counts the idle time and starts CoTalkAction, which runs one talk from the
 * turn to the cooldown. Both only set goals: rig weight, target position and smoothing time.
 * LateUpdate moves the real rig and target towards them. The talking flag stays set through the
 * cooldown, so no second talk starts meanwhile.
 */
#include "player/Playertalk.h"

#include "core/AudioLanguageSettings.h"
#include "core/GameManager.h"
#include "core/PhoneScreen.h"
#include "platform/anim/Rig.h"
#include "platform/audio/AudioSource.h"
#include "platform/render/Camera.h"
#include "player/InputManager.h"
#include "player/PlayerCameraControl.h"
#include "player/PlayerManager.h"
#include "player/PlayerMovement.h"
#include "player/ShuffleBag.h"

namespace kd {

// Runs every frame but fills only empty references, so objects that appear later are still found.
// playerMovement comes first because playerManager is taken from its object.
void Playertalk::FindReferences() {
    if (!playerMovement) playerMovement = FindObjectOfType<PlayerMovement>();
    if (!gameManager) gameManager = GameManager::Instance();
    if (!gameManager) gameManager = FindObjectOfType<GameManager>();
    if (!playerManager && playerMovement) playerManager = playerMovement->GetComponent<PlayerManager>();
    if (!voiceSource) voiceSource = GetComponent<AudioSource>();
    // The field holds a plain Component, so the phone is cast to it here and cast back in
    // PhoneOpen.
    if (!mobilePhonePanel) mobilePhonePanel = dynamic_cast<Component*>(FindObjectOfType<PhoneScreen>());
    if (!cameraTransform)
        if (PlayerCameraControl* cam = FindObjectOfType<PlayerCameraControl>())
            cameraTransform = cam->CameraTransform();
}

// Takes the target's present x and y as the resting place and forces its depth to forwardOffset.
// Side offsets of later talks are measured from here.
void Playertalk::RetakeBase() {
    if (!headLookTarget) return;
    Vector3 l = headLookTarget->localPosition();
    baseLocal = {l.x, l.y, forwardOffset};
    desiredLocal = baseLocal;
    headLookTarget->SetLocalPosition(baseLocal);
}

void Playertalk::Awake() {
    FindReferences();
    RetakeBase();
    if (voiceSource) {
        voiceSource->playOnAwake = false;
        voiceSource->loop = false;
    }
    rigCurWeight = headTalkRig ? headTalkRig->weight : 0.0f;
    rigTargetWeight = 0;
    curTargetSmooth = targetSmoothTime;
    RefillBag();
}

void Playertalk::OnEnable() {
    rigCurWeight = rigTargetWeight = 0;
    if (headTalkRig) headTalkRig->weight = 0;
    idleTimer = 0;
    talking = false;
    // SmoothDamp keeps its speed in this field between frames; clearing it stops an old movement
    // from carrying on.
    dampVel = Vector3::zero();
    RetakeBase();
    curTargetSmooth = targetSmoothTime;
    RefillBag();
}

void Playertalk::OnDisable() {
    // A talk belongs to this component being on; switching it off alone must not leave one running.
    if (talk_) StopSequence(talk_);
    talking = false;
}

bool Playertalk::English() const { return AudioLanguageSettings::Get() == AudioLanguage::English; }

// Falls back to the other language when the chosen one has no clips, so the result is empty only
// if both lists are.
const std::vector<AudioClipPtr>& Playertalk::ActiveList() const {
    if (English()) return englishDialogueClips.empty() ? dialogueClips : englishDialogueClips;
    return dialogueClips.empty() ? englishDialogueClips : dialogueClips;
}

// The bag deals out indices into the active list, so it must be refilled when the language, and
// with it the list, changes.
void Playertalk::RefillBag() { ShuffleBag::Refill(bag, bagPtr, static_cast<int>(ActiveList().size())); }

bool Playertalk::TalkAllowed() const {
    const PlayerMovement* m = playerMovement.get();
    if (!m || m->presentHealth <= 0) return false;
    if (blockTalkWhilePhoneOpen && PhoneOpen()) return false;
    if (requireNotInteracting && playerManager && playerManager->isInteracting) return false;
    if (requireGrounded && !m->isGrounded) return false;
    if (requireNotJumping && m->isJumping) return false;
    if (m->isMoving) return false;
    if (m->inputManager && m->inputManager->scopeInput) return false;
    // A weapon counts when the game manager reports one or when a gun object is active in the
    // scene. Without a game manager these tests are skipped.
    if (const GameManager* gm = gameManager.get()) {
        if (gm->HasWeapon()) return false;
        for (const Ref<GameObject>* gun : {&gm->Gun1GameObject, &gm->Gun2GameObject, &gm->Gun3GameObject})
            if (*gun && (*gun)->activeInHierarchy()) return false;
    }
    return true;
}

// Snaps everything to rest at once instead of setting goals, because LateUpdate does nothing when
// the rig or the target is missing.
void Playertalk::ForceOff() {
    rigCurWeight = rigTargetWeight = 0;
    if (headTalkRig) headTalkRig->weight = 0;
    talking = false;
    if (talk_) StopSequence(talk_);
    desiredLocal = Centre();
    if (headLookTarget) headLookTarget->SetLocalPosition(desiredLocal);
    dampVel = Vector3::zero();
}

void Playertalk::Update() {
    FindReferences();
    if (!playerMovement || !headTalkRig || !headLookTarget) {
        ForceOff();
        return;
    }
    int32_t lang = static_cast<int32_t>(AudioLanguageSettings::Get());
    if (lang != lastLang) {
        lastLang = lang;
        RefillBag();
    }
    bool allowed = TalkAllowed();
    if (talking) {
        // Only sends the head back quickly. The running sequence tests TalkAllowed itself and ends
        // on its own.
        if (cancelIfRulesBreak && !allowed) {
            rigTargetWeight = 0;
            curTargetSmooth = fastReturnTargetSmoothTime;
            desiredLocal = Centre();
        }
        if (allowed)
            curTargetSmooth = targetSmoothTime;
        else
            idleTimer = 0;
    } else if (allowed) {
        curTargetSmooth = targetSmoothTime;
        // The idle time must be unbroken, as one frame that breaks a rule sets it back to zero.
        // After a full cooldown of 4 to 8 s, another 4 s must pass before the next talk.
        idleTimer += Time::deltaTime();
        if (idleTimer >= idleSecondsToTrigger) {
            idleTimer = 0;
            talk_ = StartSequence(CoTalkAction(), "CoTalkAction");
        }
    } else {
        idleTimer = 0;
        rigTargetWeight = 0;
        curTargetSmooth = targetSmoothTime;
        desiredLocal = Centre();
    }
}

void Playertalk::LateUpdate() {
    if (!headTalkRig || !headLookTarget) return;
    float dt = Time::deltaTime();
    float target = Mathf::Clamp01(rigTargetWeight);
    // The quick blend applies only when a broken rule cuts a talk. At 18 per second a full weight
    // is gone in about 0.06 s; the usual 6 takes about 0.17 s.
    bool fastOff = target <= 0.001f && talking && cancelIfRulesBreak && !TalkAllowed();
    float speed = fastOff ? rigBlendSpeedFastOff : rigBlendSpeed;
    rigCurWeight = Mathf::MoveTowards(rigCurWeight, target, Mathf::Max(0.01f, speed) * dt);
    headTalkRig->weight = rigCurWeight;
    Vector3 local = Vector3::SmoothDamp(headLookTarget->localPosition(), desiredLocal, dampVel,
                                        Mathf::Max(0.01f, curTargetSmooth), dt);
    headLookTarget->SetLocalPosition(local);
}

float Playertalk::ComputeSideOffset() {
    Transform* cam = cameraTransform.get();
    if (!cam) {
        if (Camera* c = Camera::main()) cam = c->transform();
    }
    float magnitude;
    int sign;
    if (cam) {
        Transform* body = playerMovement ? playerMovement->transform() : transform();
        // In the body's own space x tells how far the camera is to the side and z how far it is in
        // front, whichever way the player faces.
        Vector3 local = body->InverseTransformPoint(cam->position());
        float ax = Mathf::Abs(local.x);
        float r = cameraSideRange <= 0.001f ? 0.0f : Mathf::Clamp01(ax / cameraSideRange);
        if (ax > centerDeadZone)
            sign = local.x >= 0 ? 1 : -1;
        else
            sign = -lastSideSign;
        // A camera 1.25 to the side gives r = 0.5 and 0.02 + 0.5 * 0.16 = 0.1. If it is also in
        // front, a quarter of that remains, 0.025, before the random scale.
        magnitude = minFrontTilt + r * (maxSideOffset - minFrontTilt);
        if (local.z >= cameraFrontZ) magnitude *= Mathf::Clamp01(frontSideScale);
        magnitude *= Random::Range(sideRandomScaleRange.x, sideRandomScaleRange.y);
    } else {
        // Without a camera the side is random and the offset lies between 0.117 and 0.18 with the
        // defaults.
        magnitude = Random::Range(0.65f * maxSideOffset, maxSideOffset);
        sign = Random::Range(0.0f, 1.0f) > 0.5f ? 1 : -1;
    }
    lastSideSign = sign;
    return Mathf::Clamp(sign * magnitude, -maxSideOffset, maxSideOffset);
}

float Playertalk::PlayNextLine() {
    const std::vector<AudioClipPtr>& list = ActiveList();
    int idx = ShuffleBag::Next(bag, bagPtr, static_cast<int>(list.size()));
    AudioSource* source = voiceSource.get();
    // With nothing to play, the talk still holds its pose for half a second.
    if (!source || idx < 0 || !list[idx]) return 0.5f;
    float pitch = Mathf::Clamp(Random::Range(voicePitchRange.x, voicePitchRange.y), -3.0f, 3.0f);
    source->volume = Mathf::Clamp01(voiceVolume);
    source->pitch = pitch;
    source->loop = false;
    source->clip = list[idx];
    source->Play();
    // Pitch changes the playing time: a clip of 3 s at pitch 0.98 lasts about 3.06 s. The lower
    // bound prevents a division by zero.
    return list[idx]->length() / Mathf::Max(0.01f, Mathf::Abs(pitch));
}

Sequence Playertalk::CoTalkAction() {
    talking = true;
    rigTargetWeight = Mathf::Clamp01(talkRigOnWeight);
    float side = ComputeSideOffset();
    Vector3 sideLocal{baseLocal.x + side, baseLocal.y + verticalOffset, forwardOffset};
    curTargetSmooth = targetSmoothTime;

    // Turn towards the camera's side.
    float t = 0;
    float turnTime = Mathf::Max(0.01f, moveToSideTime);
    while (t < turnTime && TalkAllowed()) {
        desiredLocal = sideLocal;
        co_await NextFrame();
        t += Time::deltaTime();
    }
    // If a rule breaks during the turn, the talk ends without a line and without a cooldown.
    if (!TalkAllowed()) {
        rigTargetWeight = 0;
        curTargetSmooth = fastReturnTargetSmoothTime;
        desiredLocal = Centre();
        talking = false;
        co_return;
    }

    // Speak; the line plays to its end even when the talk is cut short.
    float endT = Time::time() + Mathf::Max(0.01f, PlayNextLine());
    while (Time::time() < endT && TalkAllowed()) co_await NextFrame();

    // Return to the centre.
    curTargetSmooth = TalkAllowed() ? targetSmoothTime : fastReturnTargetSmoothTime;
    rigTargetWeight = 0;
    desiredLocal = Centre();
    // This short pause runs its full length whatever the rules say, giving the head time to come
    // back.
    co_await WaitSeconds(Mathf::Max(0.0f, settleAfterTalkSeconds));

    // Cooldown, still counted as talking.
    float cdEnd = Time::time() + Mathf::Max(0.0f, Random::Range(cooldownRange.x, cooldownRange.y));
    while (Time::time() < cdEnd && TalkAllowed()) co_await NextFrame();
    curTargetSmooth = targetSmoothTime;
    // Only now does Update count idle time again.
    talking = false;
}

// A missing phone counts as closed.
bool Playertalk::PhoneOpen() const {
    auto* phone = dynamic_cast<PhoneScreen*>(mobilePhonePanel.get());
    return phone && phone->IsOpen();
}

}  // namespace kd
