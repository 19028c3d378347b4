#pragma once
// Locomotion, health and death of the player on foot: camera-relative walking, running and
// sprinting, the ground probe with its grace time, jumping, falling and landing with fall damage,
// the health and the death road that ends in the game state's reload.
#include "platform/scene/Core.h"

namespace kd {

class Animator;
class AnimatorManager;
class Camera;
class CapsuleCollider;
class HealthBar;
class InputManager;
class PlayerManager;
class Rigidbody;
class SwimSystem;

class PlayerMovement : public Component {
public:
    float presentHealth = 100;
    float characterHealth = 100;
    Ref<HealthBar> healthbar;
    Ref<InputManager> inputManager;
    Ref<AnimatorManager> animatorManager;
    Ref<PlayerManager> playerManager;
    Ref<Animator> animator;
    Ref<SwimSystem> swimSystem;
    Ref<Rigidbody> playerRigidbody;
    Ref<Camera> mainCamera;
    Ref<CapsuleCollider> bodyCapsule;

    Vector3 moveDirection;
    bool isMoving = false;
    bool isSprinting = false;
    bool isGrounded = true;
    bool isJumping = false;

    float walkingSpeed = 5;
    float runningSpeed = 10;
    float sprintingSpeed = 15;
    float rotationSpeed = 12;
    float fallingVelocity = 10;
    float rayCastHeightOffset = 0.18f;
    int groundLayer = 1 << LayerMask::Ground;
    float maxGroundAngle = 45;
    float groundCheckRadius = 0.33f;
    float groundCheckBaseDistance = 0.72f;
    float sprintExtraGroundDistance = 0.18f;
    float speedExtraGroundDistance = 0.2f;
    float groundedGraceTime = 0.25f;
    float minAirTimeForFallingAnim = 0.15f;
    float minDownSpeedForFallingAnim = -1.6f;
    float wallCheckDistance = 0.6f;
    float wallCheckHeight = 1.2f;
    float wallSlideSpeedReduction = 0.7f;
    float jumpHeight = 0.8f;
    float gravityIntensity = -20;
    float jumpCooldown = 1.5f;
    float headClearanceCheck = 0.6f;
    bool enableFallDamage = true;
    float minFallSpeedForDamage = 10;
    float maxFallSpeedForFatal = 25;
    float minFallDamage = 10;
    float maxFallDamage = 90;
    Ref<GameObject> wastedText;
    bool killDownVelocityOnLand = true;
    float smallDownForceOnLand = 5;
    bool freezeRigidbodyOnDeath = true;
    bool disableThisScriptOnDeath = false;
    float maxLandingDuration = 0.8f;
    float groundedStableTime = 0.15f;
    // Steps up to this height (kerbs, stairs) are climbed while walking: the body is lifted onto
    // them before its capsule meets the edge, so a kerb never throws the player into the air.
    float maxStepHeight = 0.35f;

    bool isDead = false;
    bool wasGroundedPhysics = true;
    bool isWallContact = false;
    float highestDownSpeed = 0;
    float nextJumpTime = -999, landingStartTime = -999;
    float groundedContinuousTime = 0, ungroundedTimer = 0;
    float stepGroundUntil = -999;  // a step up counts as ground until then

    void Awake() override;
    void Start() override;

    // The one damage entry point of the player (falls, officers, explosions, the bike rider).
    void characterHitDamage(float takeDamage);
    void RestoreHealth(float amount);
    void HandleJumping();
    // The physics step; PlayerManager calls it.
    void HandleAllMovement();
    void DieNow();
    void ShowWastedTextAndSound();
    void ForceResetToIdle();
    void SetIsJumping(bool value) { isJumping = value; }

    bool GroundCheck();
    bool HasHeadClearance() const;
    void CheckWallContact();
    void HandleFallingAndLanding();
    void CheckAnimationStuck();
    void HandleMovement();
    void HandleRotation();

private:
    bool Swimming() const;
    bool InWaterOrSwimming() const;
    bool Interacting() const;
    void SetInteracting(bool on);
    // The camera-relative direction of the input (zero without input or camera).
    Vector3 InputDirection() const;
    void AnimBool(const char* name, bool value);
    void GroundedState();
    // Lifts the body onto a step just ahead along direction, when it is a step and not a wall.
    void StepUp(Vector3 direction, float speed);
};

}  // namespace kd
