#pragma once
// The sound of a driven vehicle, shared by the car and the motorbike: an idle loop and an engine
// loop that fade in when the player takes the vehicle and out when the player leaves it, an
// engine pitch from road speed, engine speed and acceleration, a skid or drift one-shot, and
// impact one-shots on collisions and hard landings. The adapters (CarAudioManager,
// BikeAudioController) read their controller into a VehicleAudioFrame and hand it over.
#include "platform/audio/AudioClip.h"
#include "platform/base/Random.h"

namespace kd {

class AudioSource;

struct VehicleAudioTuning {
    float idleVolume = 0.6f, engineVolume = 0.9f, oneShotVolume = 0.8f, collisionVolume = 0.7f;
    float minIdlePitch = 0.6f, maxIdlePitch = 1.05f;
    float minEnginePitch = 1, maxEnginePitch = 2;
    float rpmPitchWeight = 0.35f, pitchSmoothTime = 0.07f;
    float accelForMaxBoost = 18, decelForMaxDrop = 22, accelPitchBoost = 0.18f, decelPitchDrop = 0.12f;
    float minSpeedForOneShot = 18, minOneShotIntensity = 0.55f, oneShotCooldown = 0.6f;
    float minOneShotPitch = 0.9f, maxOneShotPitch = 1.25f;
    bool avoidRepeatCollisionClip = true;
    float minCollisionInterval = 0.18f;
    float minImpact = 12, maxImpact = 80;
    float minCollisionPitch = 0.95f, maxCollisionPitch = 1.15f, collisionPitchJitter = 0.06f;
    float fadeIn = 0.35f, fadeOut = 1;
    float idleBelowKmh = 5;
    bool enableLandingImpact = true, landingOnlyWhenDriven = true;
    float landingMinAirTime = 0.18f, landingMinDownSpeed = 3, landingMaxDownSpeed = 18;
    float landingCooldown = 0.22f, landingVolumeMultiplier = 1;
};

// What the adapter read from its controller this frame.
struct VehicleAudioFrame {
    bool driven = false;
    float speedKmh = 0;   // |road speed|
    float rpmShare = 0;   // engine-speed share of the engine pitch, 0..1
    float idleShare = 0;  // idle pitch share, 0..1
    float topSpeedKmh = 10;
    bool oneShotCondition = false;  // skidding (car) or drifting (bike) fast enough on the rear wheel
    float oneShotIntensity = 0;
};

struct VehicleAudioSources {
    AudioSource* idle = nullptr;
    AudioSource* engine = nullptr;
    AudioSource* oneShot = nullptr;
    AudioSource* collision = nullptr;
    AudioClipPtr idleClip, engineClip, oneShotClip;
    const AudioClipPtr* collisionClips = nullptr;
    int collisionClipCount = 0;
};

class VehicleAudioCore {
public:
    // Counters the report shows.
    int skids = 0, impacts = 0, landings = 0;

    bool wasDriven = false;
    float nextCollisionTime = 0;
    int lastCollisionClipIndex = -1;
    float nextOneShotTime = 0;
    float prevAbsSpeed = 0, enginePitchVel = 0;
    bool wasGrounded = false;
    float airTime = 0, prevVy = 0, nextLandingTime = 0;

    // The running fade; it writes the loop volumes after the frame's other updates.
    bool fading = false;
    float fadeT = 0, fadeDuration = 1;
    float fadeFromIdle = 0, fadeFromEngine = 0, fadeToIdle = 0, fadeToEngine = 0;
    bool stopAtFadeEnd = false;

    RandomSource rng{0x5EEDu};

    static void ConfigureLoop(AudioSource* s, const AudioClipPtr& clip, float minDistance, float maxDistance);
    static void ConfigureOneShot(AudioSource* s, float minDistance, float maxDistance);
    void ForceStopAll(const VehicleAudioSources& src);
    // Switched on: timers and landing state start over.
    void Reset(float bodyVy);

    // Every frame, before LateFrame.
    void Frame(const VehicleAudioTuning& t, const VehicleAudioSources& src, const VehicleAudioFrame& f, float dt,
               float now);
    // After the frame's updates: the fade step.
    void LateFrame(const VehicleAudioSources& src, float dt);
    // Every physics step.
    void Landing(const VehicleAudioTuning& t, const VehicleAudioSources& src, bool driven, bool grounded, float vy,
                 float step, float now);
    // A contact of the given strength that passed the adapter's filters.
    void Contact(const VehicleAudioTuning& t, const VehicleAudioSources& src, float strengthValue, float now);
    void PlayImpact(const VehicleAudioTuning& t, const VehicleAudioSources& src, float strength);
    int PickCollisionClipIndex(const VehicleAudioTuning& t, int n);

    void OnDrivenStart(const VehicleAudioTuning& t, const VehicleAudioSources& src, const VehicleAudioFrame& f);
    void OnDrivenStop(const VehicleAudioTuning& t, const VehicleAudioSources& src);

private:
    void UpdateEngine(const VehicleAudioTuning& t, const VehicleAudioSources& src, const VehicleAudioFrame& f,
                      float dt);
    void UpdateOneShot(const VehicleAudioTuning& t, const VehicleAudioSources& src, const VehicleAudioFrame& f,
                       float now);
    void BeginFade(const VehicleAudioSources& src, float duration, float toIdle, float toEngine, bool stopAtEnd);
};

}  // namespace kd
