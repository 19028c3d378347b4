/*
 * Turns the player's movement flags and health into sound through two sources, one looping the
 * steps and one firing single clips, so a jump's pitch leaves the running loop alone. Awake finds
 * the partners and resets the state; after that LateUpdate drives everything except PlayHit,
 * comparing this frame's flags with the last frame's to catch a takeoff. At zero health it leaves
 * that path and plays the death sounds instead.
 */
#include "player/PlayerAudioController.h"

#include "platform/audio/AudioSource.h"
#include "platform/physics/Rigidbody.h"
#include "player/InputManager.h"
#include "player/PlayerMovement.h"
#include "player/ShuffleBag.h"

namespace kd {

void PlayerAudioController::Awake() {
    if (!movement) movement = GetComponent<PlayerMovement>();
    if (!inputManager) inputManager = FindObjectOfType<InputManager>();
    _rb = GetComponent<Rigidbody>();
    // With neither body found, VerticalVelocity reads 0, so the default landing threshold of -1 is
    // not met and landings stay silent.
    if (!_rb && movement) _rb = movement->playerRigidbody;
    if (!loopSource) loopSource = gameObject()->AddComponent<AudioSource>();
    if (!oneShotSource) oneShotSource = gameObject()->AddComponent<AudioSource>();
    for (AudioSource* s : {loopSource.get(), oneShotSource.get()}) {
        s->playOnAwake = false;
        s->spatialBlend = 0;
        s->Stop();
    }
    loopSource->loop = true;
    oneShotSource->loop = false;
    _wasGrounded = true;
    _wasJumping = false;
    _inAir = false;
    _airStartTime = -999;
    _minYVelInAir = 0;
    _deathAudioTriggered = false;
    _hurtBag.clear();
    _hurtBag.reserve(16);
    _hurtBagPtr = 0;
    _fallingPlayAt = -999;
}

float PlayerAudioController::VerticalVelocity() const { return _rb ? _rb->velocity().y : 0.0f; }

void PlayerAudioController::EnterAir() {
    _inAir = true;
    _airStartTime = Time::time();
    _minYVelInAir = VerticalVelocity();
}

void PlayerAudioController::StopLoop() {
    if (loopSource && loopSource->isPlaying()) loopSource->Stop();
}

void PlayerAudioController::LateUpdate() {
    PlayerMovement* m = movement.get();
    if (!m) return;

    if (m->presentHealth <= 0) {
        StopLoop();
        if (!_deathAudioTriggered) {
            _deathAudioTriggered = true;
            int idx = ShuffleBag::Next(_hurtBag, _hurtBagPtr, static_cast<int>(deathHurtClips.size()));
            if (idx >= 0) PlayOneShot(deathHurtClips[idx], deathHurtVol, deathHurtPitch);
            _fallingPlayAt = Time::time() + Mathf::Max(0.0f, fallingDelay);
        }
        // -999 means nothing is scheduled. Dying at 10 s with the default 1.2 s delay plays this
        // clip once, at about 11.2 s.
        if (_fallingPlayAt > -998 && Time::time() >= _fallingPlayAt) {
            PlayOneShot(deathFallingClip, deathFallingVol, deathFallingPitch);
            _fallingPlayAt = -999;
        }
        return;
    }
    // Health above zero rearms the hurt cry and cancels a falling clip that is still waiting.
    _deathAudioTriggered = false;
    _fallingPlayAt = -999;

    bool jumpStarted = m->isJumping && !_wasJumping;
    if (_wasGrounded || jumpStarted) {
        if (jumpStarted) {
            EnterAir();
            StopLoop();
            PlayOneShot(jumpOneShot, jumpVol, jumpPitch);
        } else if (!m->isGrounded && !_inAir) {
            // Walked off a ledge.
            EnterAir();
            StopLoop();
        }
    }
    // The lowest velocity is kept across the flight, so the fall still counts if the ground has
    // already stopped the body. With the defaults, 0.5 s aloft with a low of -4 is heard, while a
    // 0.05 s hop is not.
    if (_inAir) {
        float vy = VerticalVelocity();
        if (vy < _minYVelInAir) _minYVelInAir = vy;
    }
    if (!m->isJumping && m->isGrounded && _inAir) {
        if (Time::time() - _airStartTime >= minAirTime && _minYVelInAir <= requiredMinDownVelocity)
            PlayOneShot(landOneShot, landVol, landPitch);
        // The flight ends here even when it was too short or too soft to be heard.
        _inAir = false;
    }
    UpdateFootsteps(*m);
    _wasGrounded = m->isGrounded;
    _wasJumping = m->isJumping;
}

void PlayerAudioController::UpdateFootsteps(const PlayerMovement& m) {
    if (m.isJumping || !m.isGrounded || !m.isMoving) {
        StopLoop();
        return;
    }
    const AudioClipPtr& clip = m.isSprinting ? sprintLoop : moveLoop;
    float vol = m.isSprinting ? sprintVol : moveVol;
    float pitch = m.isSprinting ? sprintPitch : movePitch;
    AudioSource* s = loopSource.get();
    if (!s || !clip) {
        StopLoop();
        return;
    }
    if (s->isPlaying() && s->clip == clip && Mathf::Approximately(s->volume, vol) &&
        Mathf::Approximately(s->pitch, pitch))
        return;
    // The position is read before the clip changes. Coming from 0.7 s, a new loop of 0.6 s starts
    // at 0.
    if (s->clip != clip) {
        bool playing = s->isPlaying();
        float at = s->time();
        s->clip = clip;
        // Keep the step rhythm going: the new loop carries on from the same point.
        if (playing) s->SetTime(at < clip->length() ? at : 0.0f);
    }
    s->volume = vol;
    s->pitch = pitch;
    s->loop = true;
    if (!s->isPlaying()) s->Play();
}

void PlayerAudioController::PlayOneShot(const AudioClipPtr& clip, float volume, float pitch) {
    AudioSource* s = oneShotSource.get();
    if (!clip || !s) return;
    s->spatialBlend = 0;
    s->pitch = pitch;
    s->PlayOneShot(clip, volume);
}

void PlayerAudioController::PlayHit() { PlayOneShot(hitOneShot, hitVol, hitPitch); }

}  // namespace kd
