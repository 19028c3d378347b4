/*
 * Connects a car to the shared vehicle audio core, which keeps the sound state between calls.
 * Awake finds or makes four audio sources and prepares them, or switches the component off if
 * there is no car controller. After that each engine callback packs the current settings, sources
 * and, for the frame step, car readings into plain structs and hands them to the core: engine and
 * skid sound per frame, landings per physics step, and impacts per collision.
 */
#include "vehicles/CarAudioManager.h"

#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/base/Mathf.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "vehicles/VortenaCarController.h"

namespace kd {

void CarAudioManager::Awake() {
    if (!carController) carController = gameObject()->GetComponent<VortenaCarController>();
    // Leaves before any source is created, so an object without a controller gains no child
    // objects.
    if (!carController) {
        SetEnabled(false);
        return;
    }
    rb_ = gameObject()->GetComponent<Rigidbody>();
    // Sources that are already assigned are kept; only the empty ones are looked up or created.
    if (!idleEngineSource) idleEngineSource = EnsureSource("IdleEngineSource");
    if (!engineSource) engineSource = EnsureSource("EngineSource");
    if (!skidOneShotSource) skidOneShotSource = EnsureSource("SkidOneShotSource");
    if (!collisionSource) collisionSource = EnsureSource("CollisionSource");
    VehicleAudioCore::ConfigureLoop(idleEngineSource.get(), idleEngineClip, minDistance, maxDistance);
    VehicleAudioCore::ConfigureLoop(engineSource.get(), engineClip, minDistance, maxDistance);
    VehicleAudioCore::ConfigureOneShot(skidOneShotSource.get(), minDistance, maxDistance);
    VehicleAudioCore::ConfigureOneShot(collisionSource.get(), minDistance, maxDistance);
    // Seeding from the instance id gives cars different random sequences, so they don't vary their
    // sounds in step.
    core_.rng.Seed(static_cast<uint32_t>(gameObject()->GetInstanceID()));
    core_.ForceStopAll(Sources());
    core_.wasGrounded = false;
    core_.airTime = core_.prevVy = core_.nextLandingTime = 0;
    core_.prevAbsSpeed = core_.enginePitchVel = 0;
}

// Looks for a child of that name first, so a repeated call reuses it instead of adding another. A
// new child sits at the car's origin. An audio source that already exists keeps its own settings
// here, including whether it plays on awake.
AudioSource* CarAudioManager::EnsureSource(const char* childName) {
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

void CarAudioManager::OnEnable() { core_.Reset(rb_ ? rb_->velocity().y : 0); }

// Both conditions must hold: this car is the active one and its own control flag is set.
bool CarAudioManager::IsDriven() const {
    VortenaCarController* c = carController.get();
    return c && VortenaCarController::ActiveController.get() == c && c->isPlayerControlled;
}

// Built anew for each call, so a changed field takes effect at the next step. The skid settings
// fill the core's general one-shot fields.
VehicleAudioTuning CarAudioManager::Tuning() const {
    VehicleAudioTuning t;
    t.idleVolume = idleVolume;
    t.engineVolume = engineVolume;
    t.oneShotVolume = skidVolume;
    t.collisionVolume = collisionVolume;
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
    t.minSpeedForOneShot = minSpeedForSkidSound;
    t.minOneShotIntensity = minSkidIntensityToTrigger;
    t.oneShotCooldown = skidCooldown;
    t.minOneShotPitch = minSkidPitch;
    t.maxOneShotPitch = maxSkidPitch;
    t.avoidRepeatCollisionClip = avoidRepeatCollisionClip;
    t.minCollisionInterval = minCollisionInterval;
    // These limits are in impulse units, since OnCollisionEnter passes the length of the collision
    // impulse as the impact.
    t.minImpact = minImpulse;
    t.maxImpact = maxImpulse;
    t.minCollisionPitch = minCollisionPitch;
    t.maxCollisionPitch = maxCollisionPitch;
    t.collisionPitchJitter = collisionPitchJitter;
    t.fadeIn = fadeInDuration;
    t.fadeOut = fadeOutDuration;
    // The one value here that is fixed and not taken from a field.
    t.idleBelowKmh = 5;
    t.enableLandingImpact = enableLandingImpact;
    t.landingOnlyWhenDriven = landingOnlyWhenDriven;
    t.landingMinAirTime = landingMinAirTime;
    t.landingMinDownSpeed = landingMinDownSpeed;
    t.landingMaxDownSpeed = landingMaxDownSpeed;
    t.landingCooldown = landingCooldown;
    t.landingVolumeMultiplier = landingVolumeMultiplier;
    return t;
}

VehicleAudioSources CarAudioManager::Sources() const {
    VehicleAudioSources s;
    s.idle = idleEngineSource.get();
    s.engine = engineSource.get();
    s.oneShot = skidOneShotSource.get();
    s.collision = collisionSource.get();
    s.idleClip = idleEngineClip;
    s.engineClip = engineClip;
    s.oneShotClip = skidClip;
    // Points straight into the vector's storage, so the struct is good only until the clip list
    // changes. That is why it is made for the call and not stored.
    s.collisionClips = collisionClips.data();
    s.collisionClipCount = static_cast<int>(collisionClips.size());
    return s;
}

VehicleAudioFrame CarAudioManager::Read() const {
    VehicleAudioFrame f;
    const VortenaCarController* c = carController.get();
    if (!c) return f;
    f.driven = IsDriven();
    f.speedKmh = std::fabs(c->carSpeed);
    // Runs from 0 at 900 rpm to 1 at 7000, so 3950 rpm gives 0.5. The idle share below rises much
    // sooner, from 0 at 500 rpm to 1 at 1500.
    f.rpmShare = Mathf::Clamp01((c->engineRPM - 900) / 6100);
    f.idleShare = Mathf::Clamp01((c->engineRPM - 500) / 1000);
    // The floor of 10 keeps a zero or tiny top speed setting from reaching the core.
    f.topSpeedKmh = std::max(static_cast<float>(c->maxSpeedKmh), 10.0f);
    // Speed is tested with its sign here, unlike the absolute speed above: at -30 km/h the core
    // sees 30, but a positive threshold is not met.
    f.oneShotCondition = c->rearGrounded && c->carSpeed >= minSpeedForSkidSound && c->rearSkidding;
    f.oneShotIntensity = c->rearSlip01;
    return f;
}

void CarAudioManager::Update() { core_.Frame(Tuning(), Sources(), Read(), Time::deltaTime(), Time::time()); }

void CarAudioManager::LateUpdate() { core_.LateFrame(Sources(), Time::deltaTime()); }

bool CarAudioManager::AnyWheelGrounded() const {
    const VortenaCarController* c = carController.get();
    if (!c) return false;
    // Even with the setting at 0 a wheel must carry some load, so one that merely touches without
    // force does not count as grounded.
    float least = std::max(landingMinWheelHitForce, 0.01f);
    for (const auto& w : c->wheels) {
        WheelHit hit;
        if (w.collider && w.collider->GetGroundHit(hit) && hit.force >= least) return true;
    }
    return false;
}

void CarAudioManager::FixedUpdate() {
    if (!enableLandingImpact || !carController || !rb_) return;
    bool driven = IsDriven();
    // When only driven cars may land, an undriven one is reported as not grounded and its wheels
    // are not scanned.
    bool grounded = (!landingOnlyWhenDriven || driven) && AnyWheelGrounded();
    core_.Landing(Tuning(), Sources(), driven, grounded, rb_->velocity().y, Time::fixedDeltaTime(), Time::time());
}

void CarAudioManager::OnCollisionEnter(const Collision& c) {
    float now = Time::time();
    // The core's own time gate is checked first, so contacts that come too soon skip the layer and
    // tag checks.
    if (!collisionSource || collisionClips.empty() || now < core_.nextCollisionTime) return;
    GameObject* other = c.gameObject();
    // The setting is a bit mask: layer 8 is tested against bit 256. A mask of 0 ignores no layer.
    if (ignoreCollisionLayers != 0 && other && (ignoreCollisionLayers & (1 << other->layer()))) return;
    if (ignorePlayerCollisions && !playerTag.empty()) {
        Collider* col = c.collider();
        // The root is checked as well, so a hit on an untagged limb collider still counts as the
        // player when the top object carries the tag.
        if (col && (col->CompareTag(playerTag) || col->transform()->root()->gameObject()->CompareTag(playerTag)))
            return;
    }
    core_.Contact(Tuning(), Sources(), c.impulse.magnitude(), now);
}

// Either loop is enough; the skid and collision sources are not considered.
bool CarAudioManager::LoopsPlaying() const {
    return (idleEngineSource && idleEngineSource->isPlaying()) || (engineSource && engineSource->isPlaying());
}

}  // namespace kd
