#pragma once
// Water detection and swimming of the player. Water volumes report trigger contacts; a periodic
// sphere probe backs them up. Being in water locks out jumping and the phone (their owners read
// isInWater); swimming starts where the water is deep enough over the ground: the body loses
// gravity, gains water drag, is held near the surface and swims relative to the camera.
#include <array>
#include <string>

#include "core/PlayerStateView.h"
#include "platform/audio/AudioClip.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/scene/Core.h"

namespace kd {

class Animator;
class AudioSource;
class Camera;
class Collider;
class InputManager;
class PlayerManager;
class PlayerMovement;
class Rigidbody;

class SwimSystem : public Component, public SwimState {
public:
    // References (taken from the own object, or the main camera, when left empty).
    Ref<PlayerMovement> playerMovement;
    Ref<Rigidbody> playerRigidbody;
    Ref<Animator> animator;
    Ref<Transform> playerTransform;
    Ref<Camera> mainCamera;

    bool isSwimming = false;
    bool isInWater = false;
    bool IsSwimming() const override { return isSwimming; }
    bool IsInWater() const override { return isInWater; }

    float waterSurfaceY = 0;
    float waterLevelSmoothTime = 0.08f;

    // Empty: no depth test, every water contact may lead to swimming.
    int groundLayer = 0;
    float minSwimWaterDepth = 1.2f;
    float groundCheckDistance = 3.5f;
    float minSecondsBetweenTransitions = 1.2f;

    float swimSpeed = 3.5f;
    float swimFastSpeed = 5.5f;
    float swimAcceleration = 16;
    float swimDeceleration = 18;
    float swimRotationSpeed = 8;

    float waterDrag = 6;
    float waterAngularDrag = 2.5f;

    float surfaceOffsetY = -0.45f;
    float surfaceSnapSpeed = 6.5f;
    float verticalDamp = 6;

    float swimSpeedSmoothTime = 0.2f;

    float waterExitGraceSeconds = 0.25f;
    float blockSwimAtStartSeconds = 1;

    std::string nonSwimResetStateName = "Movement";
    float nonSwimResetCrossFade = 0.06f;

    std::string fallLayerName = "New Layer";
    std::string fallStateName = "Falling";
    float fallExitCrossFade = 0.05f;
    float fallLayerFadeSpeed = 10;
    float depthToDisableFallLayerMultiplier = 0.6f;

    // Audio: when empty, the first and second audio source on the own object.
    Ref<AudioSource> waterIdleSource;
    Ref<AudioSource> swimMoveSource;
    AudioClipPtr waterIdleLoop;
    AudioClipPtr swimMoveLoop;
    float waterIdleMaxVolume = 0.65f;
    float swimMoveMaxVolume = 0.85f;
    float audioFadeTime = 0.25f;
    float audioStopThreshold = 0.02f;
    float swimMoveThreshold = 0.1f;

    // The back-up probe.
    int waterVolumeMask = -1;
    float waterProbeRadius = 0.55f;
    float waterProbeUpOffset = 0.9f;
    float waterProbeInterval = 0.08f;
    float forceProbeAfterEnableSeconds = 0.8f;

    // Run-time state.
    Ref<InputManager> inputManager;
    Ref<PlayerManager> playerManager;
    float waterSurfaceYVel = 0;
    float lastTransitionTime = -999;
    float currentAnimSwimSpeed = 0, animSwimSpeedVel = 0;
    bool cachedUseGravity = true;
    float cachedDrag = 0, cachedAngularDrag = 0.05f;
    uint32_t cachedConstraints = kConstraintsNone;
    RigidbodyInterpolation cachedInterpolation = RigidbodyInterpolation::None;
    int waterContacts = 0;
    float lastWaterSeenTime = -999;
    float targetSurfaceY = 0;
    bool hasSurface = false;
    float startTime = 0;
    float forceProbeUntil = 0, nextProbeTime = 0;
    int fallLayerIndex = -1;
    float currentFallLayerWeight = 1;
    std::array<Collider*, 24> probeHits{};

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;

    // Water volumes call these from their trigger contacts.
    void EnterWater(float surfaceY);
    void StayInWater(float surfaceY);
    void ExitWater();
    // The physics step while swimming; PlayerMovement calls it instead of walking.
    void HandleSwimming();
    // Reports a surface; out of water it also sets the smoothed surface at once.
    void SetSurfaceImmediate(float surfaceY);

private:
    float Now() const;
    // The surface used for depth decisions.
    float DecisionSurface() const { return hasSurface ? targetSurfaceY : waterSurfaceY; }
    // The ground under the player on groundLayer: true with its height when the ray hits.
    bool GroundBelow(float& groundY) const;
    bool DeepEnoughToSwim() const;
    bool Shallow() const;
    // The highest surface of the water volumes around the probe sphere; false when none.
    bool Probe(float& surfaceY);
    void OnWaterBecameTrue();
    void TryStartSwimming(bool force);
    void SetSwimming(bool on);
    void LeaveFallingState();
    void UpdateFallLayer(bool deep);
    void UpdateAudio();
    void FadeSource(AudioSource* source, float target);
    void PrepareSource(AudioSource* source, const AudioClipPtr& clip, bool play);
    void AnimBool(const char* name, bool value);
    void AnimFloat(const char* name, float value);
};

}  // namespace kd
