#pragma once
// The player's body sounds: the footstep loop (walk or sprint), the jump and landing one-shots,
// and at death one hurt cry followed by the falling cry. Runs after every other component so it
// hears the movement flags of the frame already settled.
#include <cstdint>
#include <vector>

#include "core/ExecutionOrder.h"
#include "platform/audio/AudioClip.h"
#include "platform/scene/Core.h"

namespace kd {

class AudioSource;
class InputManager;
class PlayerMovement;
class Rigidbody;

class PlayerAudioController : public Component {
public:
    static constexpr int kExecutionOrder = ExecutionOrder::PlayerAudioController;

    Ref<PlayerMovement> movement;
    Ref<InputManager> inputManager;

    Ref<AudioSource> loopSource;
    Ref<AudioSource> oneShotSource;

    AudioClipPtr moveLoop, sprintLoop, jumpOneShot, landOneShot, hitOneShot;
    std::vector<AudioClipPtr> deathHurtClips;
    float deathHurtVol = 1;
    float deathHurtPitch = 1;
    AudioClipPtr deathFallingClip;
    float deathFallingVol = 1;
    float deathFallingPitch = 1;
    float fallingDelay = 1.2f;

    float moveVol = 0.55f, movePitch = 1;
    float sprintVol = 0.8f, sprintPitch = 1.15f;
    float jumpVol = 0.95f, jumpPitch = 1;
    float landVol = 1, landPitch = 1;
    float hitVol = 1, hitPitch = 1;

    // A landing is heard only after this long in the air and this fast downwards.
    float minAirTime = 0.08f;
    float requiredMinDownVelocity = -1;

    void Awake() override;
    void LateUpdate() override;

    void PlayHit();

    bool inAir() const { return _inAir; }
    float fallingPlayAt() const { return _fallingPlayAt; }

private:
    Ref<Rigidbody> _rb;
    bool _wasGrounded = true;
    bool _wasJumping = false;
    bool _inAir = false;
    float _airStartTime = -999;
    float _minYVelInAir = 0;
    bool _deathAudioTriggered = false;
    std::vector<int32_t> _hurtBag;
    int32_t _hurtBagPtr = 0;
    float _fallingPlayAt = -999;

    void EnterAir();
    float VerticalVelocity() const;
    void StopLoop();
    void UpdateFootsteps(const PlayerMovement& m);
    void PlayOneShot(const AudioClipPtr& clip, float volume, float pitch);
};

}  // namespace kd
