/*
 * Holds the tuning values, clips and source references of one car's sound component, and owns the
 * audio core by value. The private const builders return tuning, sources and a frame reading as
 * separate values, while the engine callbacks are the entry points. Callers outside can inspect
 * the core but not change it through the accessor.
 */
#pragma once
// The car's sounds, on the car's root beside its VortenaCarController: the shared vehicle audio
// design fed from the car's speed, engine rpm, rear skid and wheel contacts.
#include <string>
#include <vector>

#include "platform/scene/Core.h"
#include "vehicles/VehicleAudioCore.h"

namespace kd {

// Forward declarations are enough because the members only hold Ref handles; code that calls
// through those handles must include the full headers itself.
class VortenaCarController;
class Rigidbody;

class CarAudioManager : public Component {
public:
    Ref<VortenaCarController> carController;
    Ref<AudioSource> idleEngineSource, engineSource, skidOneShotSource, collisionSource;
    AudioClipPtr idleEngineClip, engineClip, skidClip;
    std::vector<AudioClipPtr> collisionClips;
    float idleVolume = 0.6f;
    float engineVolume = 0.9f;
    float skidVolume = 0.8f;
    float collisionVolume = 0.7f;
    // The pitch, impulse, distance and landing speed settings come as pairs with the lower value
    // first; keep that order when editing.
    float minIdlePitch = 0.6f, maxIdlePitch = 1.05f;
    float minEnginePitch = 1, maxEnginePitch = 2;
    float rpmPitchWeight = 0.35f;
    float pitchSmoothTime = 0.07f;
    // Going by the unit in the names, 18 km/h per second equals 5 m/s² and the 22 below about 6.1
    // m/s².
    float accelForMaxBoostKmhPerSec = 18;
    float decelForMaxDropKmhPerSec = 22;
    float accelPitchBoost = 0.18f;
    float decelPitchDrop = 0.12f;
    float minSpeedForSkidSound = 18;
    float minSkidIntensityToTrigger = 0.55f;
    float skidCooldown = 0.6f;
    float minSkidPitch = 0.9f, maxSkidPitch = 1.25f;
    bool avoidRepeatCollisionClip = true;
    float minCollisionInterval = 0.18f;
    float minImpulse = 12, maxImpulse = 80;
    int ignoreCollisionLayers = 0;
    bool ignorePlayerCollisions = true;
    std::string playerTag = "Player";
    float minCollisionPitch = 0.95f, maxCollisionPitch = 1.15f;
    float collisionPitchJitter = 0.06f;
    float minDistance = 2, maxDistance = 40;
    float fadeInDuration = 0.35f, fadeOutDuration = 1;
    bool enableLandingImpact = true;
    bool landingOnlyWhenDriven = true;
    float landingMinAirTime = 0.18f;
    float landingMinDownSpeed = 3, landingMaxDownSpeed = 18;
    float landingCooldown = 0.22f;
    float landingVolumeMultiplier = 1;
    float landingMinWheelHitForce = 120;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& c) override;

    bool IsDriven() const;
    bool AnyWheelGrounded() const;
    // The reference points into this component, so it must not outlive it.
    const VehicleAudioCore& core() const { return core_; }
    // Either loop is playing.
    bool LoopsPlaying() const;

private:
    VehicleAudioTuning Tuning() const;
    VehicleAudioSources Sources() const;
    VehicleAudioFrame Read() const;
    AudioSource* EnsureSource(const char* childName);
    VehicleAudioCore core_;
    Ref<Rigidbody> rb_;
};

}  // namespace kd
