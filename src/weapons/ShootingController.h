#pragma once
// A gun the player holds (on the gun object or below it). While its gun is in hand it reads the
// fire, aim and reload inputs, fires hit-scan shots along the player camera's view, hands the
// damage to the first body hit, runs the magazine and reserve with timed reloads, flashes the
// muzzle, plays its sounds and kicks and shakes the view.
#include "core/ExecutionOrder.h"
#include "core/PlayerStateView.h"
#include "platform/audio/AudioClip.h"
#include "platform/scene/Core.h"

namespace kd {

class AudioSource;
class Camera;
class InputManager;
class Light;
class ParticleSystem;
class Text;
class GunHitReceiver;

class ShootingController : public Component, public GunAmmo {
public:
    static constexpr int kExecutionOrder = ExecutionOrder::ShootingController;

    enum class FireMode { SemiAuto = 0, FullAuto = 1 };

    // Weapon identity
    int gunIndex = 0;
    bool unownWhenCompletelyOutOfAmmo = true;
    // Core references
    Ref<Camera> playerCamera;  // the main camera when empty
    Ref<Transform> firePoint;
    Ref<Transform> ownerRoot;  // the root of the gun's hierarchy (the player) when empty
    // The object whose local rotation carries the recoil and shake: a child of the camera rig
    // that only the guns turn. When empty the camera's own object, composed onto whatever
    // placed it this frame.
    Ref<Transform> recoilLayer;
    // VFX
    Ref<ParticleSystem> muzzleFlash;
    Ref<Light> muzzleLight;
    float flashInterval = 0.06f;
    float flashDuration = 0.04f;
    bool loopFlashWhileHeld = true;
    Template impactWorldFX, impactHumanFX;
    // Fire settings
    FireMode fireMode = FireMode::FullAuto;
    bool requireAimToFire = true;
    float fireRate = 10;
    float semiAutoMinTapInterval = 0.18f;
    float fireRange = 100;
    int giveDamageOf = 25;
    int hitMask = LayerMask::AllLayers;
    // Recoil (camera)
    bool enableRecoil = true;
    bool recoilRequiresAim = true;
    Vector2 recoilKickPitchRange{1.2f, 2.0f};
    Vector2 recoilKickYawAbsRange{0.2f, 0.6f};
    Vector2 recoilKickRollAbsRange{0.0f, 0.25f};
    float recoilKickSmoothTime = 0.03f;
    float recoilReturnSmoothTime = 0.09f;
    float recoilMaxPitch = 14, recoilMaxYaw = 7, recoilMaxRoll = 5;
    // Aim shake (while firing)
    bool enableAimShake = true;
    float shakeStrength = 0.35f;
    float shakeFrequency = 18;
    float shakeRiseSpeed = 18;
    float shakeFallSpeed = 14;
    Vector3 shakeAxisWeights{1, 1, 0.5f};
    // Ammo
    bool useAmmoSystem = false;
    int magazineCapacity = 30;
    int maxAmmo = 120;
    float reloadTime = 2;
    // Auto reload
    bool autoReloadWhenEmpty = true;
    bool autoReloadRequiresAim = false;
    // Ammo UI
    Ref<Text> ammoText;
    // Audio
    Ref<AudioSource> weaponAudio;
    AudioClipPtr shotClip, reloadClip;
    float shotVolume = 1, reloadVolume = 1;
    Vector2 shotPitchRange{0.98f, 1.02f};
    bool stopPreviousAudioOnShot = false;
    bool stopPreviousAudioOnReload = false;
    bool requireShotClipFinishBeforeNext = false;
    // IK (left hand) targets, shared by the guns; each gun sets its own grip offsets.
    Ref<Transform> leftHandTarget, leftHandHint;
    Vector3 leftHandTargetPosOffset, leftHandTargetRotOffsetEuler;
    Vector3 leftHandHintPosOffset, leftHandHintRotOffsetEuler;

    // Run-time state
    Ref<InputManager> input;
    int magNow = 0, ammoReserve = 0;
    float nextShotTime = 0, nextFlashTime = 0;
    bool reloading = false, lastFireHeld = false, depletedNotified = false, autoReloadQueued = false;
    bool aimingNow = false;
    Vector3 recoilTarget, recoilCurrent, recoilVel, recoilReturnVel;
    Quaternion lastAppliedRecoil;
    float shakeNow = 0, shakeVel = 0;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;

    // Full magazine and reserve (after a purchase); clears reloading, depletion and the queue.
    void RefillFullAmmo() override;
    // Starts a reload when one may start; reports depletion when completely dry.
    void TryReload();
    // The ammunition label's text: empty without the ammunition system, else "12 / 90".
    std::string AmmoLabel() const;

    // The receiver that takes a shot hitting this object: the kinds in order, each searched
    // on the object and then its parents. Null when none.
    static GunHitReceiver* FindReceiver(GameObject& hit);

private:
    Sequence CoReload();
    Sequence ShortFlash();
    void FireOneShot();
    void MuzzleBurst();
    void HeldFlash(bool loopOn);
    void PlayShotSound();
    void PlayReloadSound();
    void RecoilKick();
    void RemoveRecoil();
    void ReportDepletion();
    void RefreshLabel();
    bool RecoilActive() const { return enableRecoil && (!recoilRequiresAim || aimingNow); }
    Camera* ViewCamera() const;
    Transform* RecoilTransform() const;
    void FindInput();

    Vector3 origTargetPos_, origTargetEuler_, origHintPos_, origHintEuler_;
    Quaternion lastWritten_;
    bool wroteRecoil_ = false;
};

}  // namespace kd
