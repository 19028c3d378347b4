/*
 * Holds one bike's sound settings and clips and packs them, with the bike's current state, into
 * the plain structs that core_ works on. The public fields are the settings; Tuning, Sources and
 * Read do the packing; the overridden callbacks decide when each struct is passed on.
 */
#pragma once
// The motorbike's sounds, on the bike's root beside its BikeController: the shared vehicle audio
// design fed from the bike's speed, engine rpm, rear drift and its two wheels' contacts.
#include <string>
#include <vector>

#include "platform/scene/Core.h"
#include "vehicles/VehicleAudioCore.h"

namespace kd {

class BikeController;
class Rigidbody;

class BikeAudioController : public Component {
public:
    // May be left empty: Awake then takes the BikeController on the same object.
    Ref<BikeController> bike;
    // Each source left empty is found or made by Awake as a child with a fixed name.
    Ref<AudioSource> idleSource, engineSource, driftOneShotSource, collisionSource;
    AudioClipPtr idleClip, engineClip, driftClip;
    // An empty list silences contacts, as OnCollisionEnter returns at once.
    std::vector<AudioClipPtr> collisionClips;
    float idleBaseVolume = 0.55f;
    float engineBaseVolume = 0.85f;
    float driftBaseVolume = 0.85f;
    float collisionBaseVolume = 0.9f;
    float minIdlePitch = 0.85f, maxIdlePitch = 1.15f;
    float minEnginePitch = 0.9f, maxEnginePitch = 2;
    float rpmPitchWeight = 0.45f;
    float pitchSmoothTime = 0.07f;
    float accelForMaxBoostKmhPerSec = 20;
    float decelForMaxDropKmhPerSec = 26;
    float accelPitchBoost = 0.18f;
    float decelPitchDrop = 0.14f;
    float minSpeedForDriftSound = 14;
    float minDriftIntensityToTrigger = 0.55f;
    float driftSoundCooldown = 0.6f;
    float minDriftPitch = 0.95f, maxDriftPitch = 1.25f;
    bool avoidRepeatCollisionClip = true;
    float minCollisionInterval = 0.12f;
    // Compared with the contact's impulse or, when that is about zero, with its closing speed, so
    // the range has to suit both.
    float minCollisionForce = 6, maxCollisionForce = 25;
    bool ignorePlayerCollisions = true;
    // An empty tag turns the player check off, whatever ignorePlayerCollisions says.
    std::string playerTag = "Player";
    float minCollisionPitch = 0.95f, maxCollisionPitch = 1.18f;
    float collisionPitchJitter = 0.07f;
    float minDistance = 2, maxDistance = 35;
    float fadeInTime = 0.35f, fadeOutTime = 0.8f;
    bool enableLandingImpact = true;
    bool landingOnlyWhenDriven = true;
    float landingMinAirTime = 0.18f;
    float landingMinDownSpeed = 2.8f, landingMaxDownSpeed = 16;
    float landingCooldown = 0.22f;
    float landingVolumeMultiplier = 1;
    float landingMinWheelHitForce = 80;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& c) override;

    bool IsDriven() const;
    bool AnyWheelGrounded() const;
    const VehicleAudioCore& core() const { return core_; }
    // Either loop is playing.
    bool LoopsPlaying() const;

private:
    VehicleAudioTuning Tuning() const;
    VehicleAudioSources Sources() const;
    VehicleAudioFrame Read() const;
    AudioSource* EnsureSource(const char* childName);
    VehicleAudioCore core_;
    // Stays null on a bike without a body, which skips landing detection.
    Ref<Rigidbody> rb_;
};

}  // namespace kd
