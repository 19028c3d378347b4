/*
 * Connects one motorbike to the shared VehicleAudioCore, which keeps the playback state. Awake
 * finds the bike and makes any audio source that is not assigned. Update then hands the core fresh
 * settings, sources and a reading of the bike, and LateUpdate gives it a second pass in the same
 * frame. FixedUpdate reports wheel contact and vertical speed for landings, while OnCollisionEnter
 * reports the strength of a hit.
 */
#include "vehicles/BikeAudioController.h"

#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/base/Mathf.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "vehicles/BikeController.h"

namespace kd {

void BikeAudioController::Awake() {
    if (!bike) bike = gameObject()->GetComponent<BikeController>();
    if (!bike) {
        // Without a bike there is nothing to read, so the component switches itself off before any
        // source is made.
        SetEnabled(false);
        return;
    }
    rb_ = gameObject()->GetComponent<Rigidbody>();
    if (!idleSource) idleSource = EnsureSource("IdleSource");
    if (!engineSource) engineSource = EnsureSource("EngineSource");
    if (!driftOneShotSource) driftOneShotSource = EnsureSource("DriftOneShotSource");
    if (!collisionSource) collisionSource = EnsureSource("CollisionSource");
    VehicleAudioCore::ConfigureLoop(idleSource.get(), idleClip, minDistance, maxDistance);
    VehicleAudioCore::ConfigureLoop(engineSource.get(), engineClip, minDistance, maxDistance);
    VehicleAudioCore::ConfigureOneShot(driftOneShotSource.get(), minDistance, maxDistance);
    VehicleAudioCore::ConfigureOneShot(collisionSource.get(), minDistance, maxDistance);
    // The object's id is the seed, so that different bikes do not step through the same random
    // sequence.
    core_.rng.Seed(static_cast<uint32_t>(gameObject()->GetInstanceID()));
    core_.ForceStopAll(Sources());
    core_.wasGrounded = false;
    core_.airTime = core_.nextLandingTime = 0;
    core_.prevVy = rb_ ? rb_->velocity().y : 0;
    core_.prevAbsSpeed = core_.enginePitchVel = 0;
}

// Reuses a child of this name and its source when they exist, so a source set up by hand keeps its
// own playOnAwake; only a source added here has it turned off.
AudioSource* BikeAudioController::EnsureSource(const char* childName) {
    Transform* child = transform()->Find(childName);
    if (!child) {
        GameObject* made = GameObject::Create(childName);
        made->transform()->SetParent(transform(), false);
        made->transform()->SetLocalPositionAndRotation(Vector3::zero(), Quaternion::identity());
        child = made->transform();
    }
    AudioSource* s = child->gameObject()->GetComponent<AudioSource>();
    if (!s) {
        s = child->gameObject()->AddComponent<AudioSource>();
        s->playOnAwake = false;
    }
    return s;
}

void BikeAudioController::OnEnable() { core_.Reset(rb_ ? rb_->velocity().y : 0); }

bool BikeAudioController::IsDriven() const {
    BikeController* b = bike.get();
    // Both the bike's own state and the shared ActiveBike must agree, so a bike that is no longer
    // the active one does not count as driven.
    return b && b->IsActive() && BikeController::ActiveBike.get() == b;
}

// Built anew on each call, so a field edited while the game runs takes effect at the next use. The
// drift settings fill the core's one-shot slots.
VehicleAudioTuning BikeAudioController::Tuning() const {
    VehicleAudioTuning t;
    t.idleVolume = idleBaseVolume;
    t.engineVolume = engineBaseVolume;
    t.oneShotVolume = driftBaseVolume;
    t.collisionVolume = collisionBaseVolume;
    t.minIdlePitch = minIdlePitch;
    t.maxIdlePitch = maxIdlePitch;
    t.minEnginePitch = minEnginePitch;
    t.maxEnginePitch = maxEnginePitch;
    t.rpmPitchWeight = rpmPitchWeight;
    t.pitchSmoothTime = pitchSmoothTime;
    t.accelForMaxBoost = accelForMaxBoostKmhPerSec;
    t.decelForMaxDrop = decelForMaxDropKmhPerSec;
    t.accelPitchBoost = accelPitchBoost;
    t.decelPitchDrop = decelPitchDrop;
    t.minSpeedForOneShot = minSpeedForDriftSound;
    t.minOneShotIntensity = minDriftIntensityToTrigger;
    t.oneShotCooldown = driftSoundCooldown;
    t.minOneShotPitch = minDriftPitch;
    t.maxOneShotPitch = maxDriftPitch;
    t.avoidRepeatCollisionClip = avoidRepeatCollisionClip;
    t.minCollisionInterval = minCollisionInterval;
    t.minImpact = minCollisionForce;
    t.maxImpact = maxCollisionForce;
    t.minCollisionPitch = minCollisionPitch;
    t.maxCollisionPitch = maxCollisionPitch;
    t.collisionPitchJitter = collisionPitchJitter;
    t.fadeIn = fadeInTime;
    t.fadeOut = fadeOutTime;
    t.idleBelowKmh = 6;
    t.enableLandingImpact = enableLandingImpact;
    t.landingOnlyWhenDriven = landingOnlyWhenDriven;
    t.landingMinAirTime = landingMinAirTime;
    t.landingMinDownSpeed = landingMinDownSpeed;
    t.landingMaxDownSpeed = landingMaxDownSpeed;
    t.landingCooldown = landingCooldown;
    t.landingVolumeMultiplier = landingVolumeMultiplier;
    return t;
}

VehicleAudioSources BikeAudioController::Sources() const {
    VehicleAudioSources s;
    s.idle = idleSource.get();
    s.engine = engineSource.get();
    s.oneShot = driftOneShotSource.get();
    s.collision = collisionSource.get();
    s.idleClip = idleClip;
    s.engineClip = engineClip;
    s.oneShotClip = driftClip;
    // This points into the vector's own storage and would dangle if clips were added or removed,
    // so the struct is built for each call and not kept.
    s.collisionClips = collisionClips.data();
    s.collisionClipCount = static_cast<int>(collisionClips.size());
    return s;
}

VehicleAudioFrame BikeAudioController::Read() const {
    VehicleAudioFrame f;
    const BikeController* b = bike.get();
    // With the bike gone the core gets a default reading.
    if (!b) return f;
    f.driven = IsDriven();
    f.speedKmh = std::fabs(b->speedKmh);
    // The floors keep the range below from being empty. With an idle of 1000, a maximum of 9000
    // and the engine at 1400 rpm, rpmShare is 400 / 8000 = 0.05 and idleShare is 400 / 800 = 0.5.
    float i = std::max(b->idleRpm, 500.0f);
    float m = std::max(b->maxRpm, i + 1);
    f.rpmShare = Mathf::InverseLerp(i, m, b->engineRpm);
    f.idleShare = Mathf::Clamp01((b->engineRpm - i) / 800);
    f.topSpeedKmh = std::max(static_cast<float>(b->maxSpeedKmh), 10.0f);
    f.oneShotCondition = b->rearGrounded && b->speedKmh >= minSpeedForDriftSound && b->driftActive;
    f.oneShotIntensity = b->driftIntensity01;
    return f;
}

void BikeAudioController::Update() { core_.Frame(Tuning(), Sources(), Read(), Time::deltaTime(), Time::time()); }

void BikeAudioController::LateUpdate() { core_.LateFrame(Sources(), Time::deltaTime()); }

bool BikeAudioController::AnyWheelGrounded() const {
    const BikeController* b = bike.get();
    if (!b) return false;
    // A wheel counts as grounded only when it carries at least this force, so one that barely
    // brushes the road is still in the air. The floor of 0.01 keeps a setting of 0 from accepting
    // an unloaded wheel.
    float least = std::max(landingMinWheelHitForce, 0.01f);
    for (WheelCollider* w : {b->frontWheel.get(), b->rearWheel.get()}) {
        WheelHit hit;
        if (w && w->GetGroundHit(hit) && hit.force >= least) return true;
    }
    return false;
}

void BikeAudioController::FixedUpdate() {
    if (!enableLandingImpact || !bike || !rb_) return;
    bool driven = IsDriven();
    // When landings need a driver and there is none, the wheels are not asked and the core is told
    // the bike is off the ground.
    bool grounded = (!landingOnlyWhenDriven || driven) && AnyWheelGrounded();
    core_.Landing(Tuning(), Sources(), driven, grounded, rb_->velocity().y, Time::fixedDeltaTime(), Time::time());
}

void BikeAudioController::OnCollisionEnter(const Collision& c) {
    float now = Time::time();
    // The cooldown is tested first, so a scraping bike does not go through the tag checks and the
    // core on every contact.
    if (!collisionSource || collisionClips.empty() || now < core_.nextCollisionTime) return;
    if (ignorePlayerCollisions && !playerTag.empty()) {
        Collider* col = c.collider();
        // The root is checked as well as the collider, since a limb's collider may not carry the
        // player's tag itself.
        if (col && (col->CompareTag(playerTag) || col->transform()->root()->gameObject()->CompareTag(playerTag)))
            return;
    }
    // A bike's light contacts often report no impulse; their closing speed stands in.
    float strength = c.impulse.magnitude();
    if (strength <= 0.0001f) strength = c.relativeVelocity.magnitude();
    core_.Contact(Tuning(), Sources(), strength, now);
}

bool BikeAudioController::LoopsPlaying() const {
    return (idleSource && idleSource->isPlaying()) || (engineSource && engineSource->isPlaying());
}

}  // namespace kd
