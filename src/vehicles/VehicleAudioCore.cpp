/*
 * Sets volume and pitch and plays one-shots for a vehicle's sounds, on audio sources the caller
 * passes in. Frame detects when driving starts or stops, begins a fade, and updates the idle and
 * engine loops while driven. LateFrame advances the fade and has to follow Frame, so that a
 * running fade has the last word on volume. Contact plays hits and Landing plays touch-downs; both
 * use PlayImpact and share nextCollisionTime, so one does not sound on top of the other.
 */
#include "vehicles/VehicleAudioCore.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/base/Mathf.h"

namespace kd {

namespace {
void Set3D(AudioSource* s, float minDistance, float maxDistance) {
    s->spatialBlend = 1;
    s->rolloffMode = AudioRolloffMode::Linear;
    s->minDistance = std::max(minDistance, 0.01f);
    // Kept above minDistance so the linear rolloff has a span to fall over: 0 and 0 become 0.01
    // and 0.02.
    s->maxDistance = std::max(s->minDistance + 0.01f, maxDistance);
    s->dopplerLevel = 0;
    s->spread = 0;
}
float MoveFraction(float from, float to, float k) { return from + (to - from) * k; }
}  // namespace

void VehicleAudioCore::ConfigureLoop(AudioSource* s, const AudioClipPtr& clip, float minDistance, float maxDistance) {
    if (!s) return;
    s->clip = clip;
    s->loop = true;
    s->playOnAwake = false;
    s->volume = 0;
    Set3D(s, minDistance, maxDistance);
}

void VehicleAudioCore::ConfigureOneShot(AudioSource* s, float minDistance, float maxDistance) {
    if (!s) return;
    s->loop = false;
    s->playOnAwake = false;
    s->volume = 1;
    Set3D(s, minDistance, maxDistance);
}

void VehicleAudioCore::ForceStopAll(const VehicleAudioSources& src) {
    // Only the two loops are cut; a hit or skid already sounding plays out.
    for (AudioSource* s : {src.idle, src.engine}) {
        if (!s) continue;
        s->Stop();
        s->volume = 0;
    }
    fading = false;
}

// Takes the body's present vertical speed so the first Landing call has a valid previous value.
// With no air time stored, a vehicle that starts on its wheels makes no landing sound as long as
// landingMinAirTime is above zero.
void VehicleAudioCore::Reset(float bodyVy) {
    nextCollisionTime = 0;
    lastCollisionClipIndex = -1;
    wasDriven = false;
    nextOneShotTime = 0;
    wasGrounded = false;
    airTime = 0;
    prevVy = bodyVy;
    nextLandingTime = 0;
}

void VehicleAudioCore::Frame(const VehicleAudioTuning& t, const VehicleAudioSources& src, const VehicleAudioFrame& f,
                             float dt, float now) {
    if (f.driven) {
        if (!wasDriven) OnDrivenStart(t, src, f);
        UpdateEngine(t, src, f, dt);
        UpdateOneShot(t, src, f, now);
        wasDriven = true;
    } else {
        // Only the change is handled here. LateFrame must keep being called after driving ends, or
        // the fade-out would not finish and the loops would play on.
        if (wasDriven) OnDrivenStop(t, src);
        wasDriven = false;
    }
}

void VehicleAudioCore::OnDrivenStart(const VehicleAudioTuning& t, const VehicleAudioSources& src,
                                     const VehicleAudioFrame& f) {
    fading = false;
    // A loop that is not playing starts from silence; one still fading out keeps its volume, so
    // the fade-in below starts from where the fade-out left it.
    auto start = [](AudioSource* s, const AudioClipPtr& clip) {
        if (!s || !clip) return;
        s->clip = clip;
        if (!s->isPlaying()) {
            s->volume = 0;
            s->Play();
        }
    };
    start(src.idle, src.idleClip);
    start(src.engine, src.engineClip);
    // The fade raises the loop that suits the speed at entry and takes the other to zero.
    bool idle = f.speedKmh < t.idleBelowKmh;
    float toIdle = src.idle && idle ? Mathf::Clamp01(t.idleVolume) : 0;
    float toEngine = src.engine && !idle ? Mathf::Clamp01(t.engineVolume) : 0;
    BeginFade(src, std::max(t.fadeIn, 0.05f), toIdle, toEngine, false);
    nextOneShotTime = 0;
    // Starting from the current speed avoids a false burst of acceleration: 50 km/h measured
    // against 0 over a 0.02 s frame would read as 2500 km/h per second.
    prevAbsSpeed = f.speedKmh;
    enginePitchVel = 0;
}

void VehicleAudioCore::OnDrivenStop(const VehicleAudioTuning& t, const VehicleAudioSources& src) {
    fading = false;
    BeginFade(src, std::max(t.fadeOut, 0.05f), 0, 0, true);
}

// Fades begin at the volume heard now, so turning one round midway makes no jump: a fade-out
// interrupted at 0.3 rises again from 0.3.
void VehicleAudioCore::BeginFade(const VehicleAudioSources& src, float duration, float toIdle, float toEngine,
                                 bool stopAtEnd) {
    fading = true;
    fadeT = 0;
    fadeDuration = duration;
    fadeFromIdle = src.idle ? src.idle->volume : 0;
    fadeFromEngine = src.engine ? src.engine->volume : 0;
    fadeToIdle = toIdle;
    fadeToEngine = toEngine;
    stopAtFadeEnd = stopAtEnd;
}

void VehicleAudioCore::LateFrame(const VehicleAudioSources& src, float dt) {
    if (!fading) return;
    fadeT += dt;
    if (fadeT < fadeDuration) {
        float k = Mathf::Clamp01(fadeT / fadeDuration);
        // Computed from the stored start, not the present volume, so whatever UpdateEngine wrote
        // this frame is replaced until the fade ends.
        if (src.idle) src.idle->volume = MoveFraction(fadeFromIdle, fadeToIdle, k);
        if (src.engine) src.engine->volume = MoveFraction(fadeFromEngine, fadeToEngine, k);
        return;
    }
    fading = false;
    if (stopAtFadeEnd) {
        ForceStopAll(src);
        return;
    }
    if (src.idle) src.idle->volume = fadeToIdle;
    if (src.engine) src.engine->volume = fadeToEngine;
}

void VehicleAudioCore::UpdateEngine(const VehicleAudioTuning& t, const VehicleAudioSources& src,
                                    const VehicleAudioFrame& f, float dt) {
    float v = f.speedKmh;
    // Acceleration in km/h per second; the floor on dt prevents a division by zero.
    float a = (v - prevAbsSpeed) / std::max(dt, 0.0001f);
    prevAbsSpeed = v;
    // The sign of a lets only one of boost and drop be above zero. With accelForMaxBoost 20 and
    // accelPitchBoost 0.1, gaining 10 km/h per second gives a boost of 0.05.
    float boost = Mathf::Clamp01(a / std::max(t.accelForMaxBoost, 0.01f)) * t.accelPitchBoost;
    float drop = Mathf::Clamp01(-a / std::max(t.decelForMaxDrop, 0.01f)) * t.decelPitchDrop;
    float s = Mathf::Clamp01(v / std::max(f.topSpeedKmh, 10.0f));
    // Shifts the speed share toward the rpm share by the weight: s 0.5, rpmShare 0.9 and weight
    // 0.25 give 0.6.
    float p = Mathf::Clamp01(s + (f.rpmShare - s) * Mathf::Clamp01(t.rpmPitchWeight));
    float target =
        Mathf::Clamp((t.minEnginePitch + (t.maxEnginePitch - t.minEnginePitch) * p) * (1 + boost - drop), 0.1f, 3.0f);
    bool idle = v < t.idleBelowKmh;
    // About a tenth of the remaining way per frame at 60 frames a second; the clamp prevents
    // overshoot when a frame lasts longer than a sixth of a second.
    float k = Mathf::Clamp01(6 * dt);
    if (src.idle && src.idleClip) {
        src.idle->volume = MoveFraction(src.idle->volume, idle ? t.idleVolume : 0, k);
        src.idle->pitch = t.minIdlePitch + (t.maxIdlePitch - t.minIdlePitch) * f.idleShare;
    }
    if (src.engine && src.engineClip) {
        src.engine->volume = MoveFraction(src.engine->volume, idle ? 0 : t.engineVolume, k);
        // SmoothDamp carries its rate of change between frames in enginePitchVel, which is why
        // OnDrivenStart zeroes it.
        src.engine->pitch =
            Mathf::SmoothDamp(src.engine->pitch, target, enginePitchVel, std::max(t.pitchSmoothTime, 0.0001f), dt);
    }
}

void VehicleAudioCore::UpdateOneShot(const VehicleAudioTuning& t, const VehicleAudioSources& src,
                                     const VehicleAudioFrame& f, float now) {
    if (!src.oneShot || !src.oneShotClip || !f.oneShotCondition) return;
    float i = Mathf::Clamp01(f.oneShotIntensity);
    if (i < t.minOneShotIntensity || now < nextOneShotTime) return;
    src.oneShot->pitch = t.minOneShotPitch + i * (t.maxOneShotPitch - t.minOneShotPitch);
    // Loudness starts from a base of 35%, so weak skids stay audible: intensity 0.5 plays at 0.675
    // of oneShotVolume.
    src.oneShot->PlayOneShot(src.oneShotClip, (0.35f + 0.65f * i) * t.oneShotVolume);
    nextOneShotTime = now + std::max(t.oneShotCooldown, 0.05f);
    ++skids;
}

void VehicleAudioCore::Contact(const VehicleAudioTuning& t, const VehicleAudioSources& src, float c, float now) {
    if (!src.collision || src.collisionClipCount <= 0 || now < nextCollisionTime) return;
    // Too light a touch returns before the interval is set, so a scrape does not silence a crash
    // right after it.
    if (c < t.minImpact) return;
    PlayImpact(t, src, Mathf::InverseLerp(t.minImpact, std::max(t.maxImpact, t.minImpact + 0.01f), c));
    nextCollisionTime = now + std::max(t.minCollisionInterval, 0.05f);
}

int VehicleAudioCore::PickCollisionClipIndex(const VehicleAudioTuning& t, int n) {
    if (n <= 0) return -1;
    int index = n == 1 ? 0 : rng.Range(0, n);
    // The shift of 1 to n - 1 places cannot land on the same clip again: with three clips and
    // index 2 repeated, the result is 0 or 1.
    if (n > 1 && t.avoidRepeatCollisionClip && index == lastCollisionClipIndex)
        index = (index + 1 + rng.Range(0, n - 1)) % n;
    lastCollisionClipIndex = index;
    return index;
}

void VehicleAudioCore::PlayImpact(const VehicleAudioTuning& t, const VehicleAudioSources& src, float strength) {
    int index = PickCollisionClipIndex(t, src.collisionClipCount);
    if (index < 0 || !src.collision) return;
    const AudioClipPtr& clip = src.collisionClips[index];
    // An empty slot plays nothing and leaves impacts unchanged, which Landing relies on.
    if (!clip) return;
    src.collision->pitch = rng.Range(t.minCollisionPitch, t.maxCollisionPitch) +
                           rng.Range(-t.collisionPitchJitter, t.collisionPitchJitter);
    src.collision->PlayOneShot(clip, Mathf::Clamp01(strength) * t.collisionVolume);
    ++impacts;
}

void VehicleAudioCore::Landing(const VehicleAudioTuning& t, const VehicleAudioSources& src, bool driven, bool grounded,
                               float vy, float step, float now) {
    if (!t.enableLandingImpact) return;
    // While an undriven vehicle is ignored, air time and ground state stand still, but prevVy
    // below is still updated.
    if (!t.landingOnlyWhenDriven || driven) {
        if (grounded) {
            if (!wasGrounded && airTime >= t.landingMinAirTime) {
                // Uses the speed of the previous step, since by now the ground may already have
                // stopped the fall. With limits of 2 and 10, a prevVy of -6 gives strength 0.5.
                float strength = Mathf::InverseLerp(
                    t.landingMinDownSpeed, std::max(t.landingMaxDownSpeed, t.landingMinDownSpeed + 0.01f), -prevVy);
                if (strength > 0.001f && now >= nextLandingTime && now >= nextCollisionTime) {
                    int before = impacts;
                    PlayImpact(t, src, strength * t.landingVolumeMultiplier);
                    // PlayImpact counted this as a collision; if a clip really played, the count
                    // moves over to landings.
                    if (impacts != before) {
                        --impacts;
                        ++landings;
                    }
                    nextLandingTime = now + std::max(t.landingCooldown, 0.05f);
                    // Also holds back Contact, which could otherwise sound the same touch-down a
                    // second time.
                    nextCollisionTime = now + std::max(t.minCollisionInterval, 0.05f);
                }
            }
            // Only unbroken time off the ground counts, so short hops over bumps do not add up.
            airTime = 0;
        } else {
            airTime += step;
        }
        wasGrounded = grounded;
    }
    prevVy = vy;
}

}  // namespace kd
