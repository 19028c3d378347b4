/*
 * Moves the player's body on foot one physics step at a time and keeps its health.
 * HandleAllMovement checks for a wall, settles ground, fall and landing, frees a stuck animation,
 * and then lets the input set speed and facing. HandleJumping only launches the body; the falling
 * and landing code brings it down again. Fall damage goes through characterHitDamage, which calls
 * DieNow when health runs out. The steps share isGrounded, isJumping, a few timers and
 * PlayerManager's isInteracting flag, so their order matters.
 */
#include "player/PlayerMovement.h"

#include "core/GameEvents.h"

#include "platform/anim/Animator.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "player/AnimatorManager.h"
#include "player/HealthBar.h"
#include "player/InputManager.h"
#include "player/PlayerCameraControl.h"
#include "player/PlayerManager.h"
#include "player/SwimSystem.h"

namespace kd {

void PlayerMovement::Awake() {
    healthbar = FindObjectOfType<HealthBar>();
    inputManager = FindObjectOfType<InputManager>();
    animatorManager = FindObjectOfType<AnimatorManager>();
    mainCamera = Camera::main();
    playerRigidbody = GetComponent<Rigidbody>();
    bodyCapsule = GetComponent<CapsuleCollider>();
    playerManager = GetComponent<PlayerManager>();
    animator = GetComponent<Animator>();
    swimSystem = GetComponent<SwimSystem>();
    // Any presentHealth set before Awake is overwritten here, and Start then fills the bar from
    // this value.
    presentHealth = characterHealth;
}

void PlayerMovement::Start() {
    if (HealthBar* bar = healthbar.get()) bar->GiveFullHealth(presentHealth);
    isGrounded = true;
    isJumping = false;
    isDead = false;
    wasGroundedPhysics = true;
    AnimBool("isJumping", false);
}

// False without a swim system, so a caller that gets true may use swimSystem without its own null
// check.
bool PlayerMovement::Swimming() const { return swimSystem && swimSystem->isSwimming; }
// Wider than Swimming: standing in water counts too. Jumping uses this test, while the physics
// step hands over only for real swimming.
bool PlayerMovement::InWaterOrSwimming() const {
    return swimSystem && (swimSystem->isSwimming || swimSystem->isInWater);
}
bool PlayerMovement::Interacting() const { return playerManager && playerManager->isInteracting; }
void PlayerMovement::SetInteracting(bool on) {
    if (PlayerManager* m = playerManager.get()) m->isInteracting = on;
}

void PlayerMovement::AnimBool(const char* name, bool value) {
    if (Animator* a = animator.get(); a && a->hasController()) a->SetBool(name, value);
}

// ---- health ----

void PlayerMovement::characterHitDamage(float takeDamage) {
    // Hits after death are dropped, so DieNow and PlayerDied cannot run twice through this method.
    if (isDead || presentHealth <= 0) return;
    // Negative damage counts as zero and so cannot heal; the result stops at zero, so 30 damage at
    // 20 health leaves 0.
    presentHealth = Mathf::Max(presentHealth - Mathf::Max(takeDamage, 0.0f), 0.0f);
    if (HealthBar* bar = healthbar.get()) bar->SetHealth(presentHealth);
    if (presentHealth <= 0) {
        // Death is carried out before the event, so listeners of PlayerDied already find isDead
        // set.
        DieNow();
        GameEvents::PlayerDied.Invoke();
    }
}

void PlayerMovement::RestoreHealth(float amount) {
    // Healing cannot revive: once health is at zero or isDead is set, the amount is ignored.
    if (amount <= 0 || presentHealth <= 0 || isDead) return;
    presentHealth = Mathf::Min(presentHealth + amount, characterHealth);
    if (HealthBar* bar = healthbar.get()) bar->SetHealth(presentHealth);
}

void PlayerMovement::ShowWastedTextAndSound() {
    if (GameObject* label = wastedText.get()) label->SetActive(true);
}

void PlayerMovement::DieNow() {
    if (isDead) return;
    // Set before anything else, so a call that comes back here during the steps below returns at
    // once.
    isDead = true;
    // A death while swimming takes one water contact away.
    if (Swimming()) swimSystem->ExitWater();
    if (Rigidbody* rb = playerRigidbody.get()) {
        rb->SetVelocity({});
        rb->SetAngularVelocity({});
        // The speed is cleared in any case. With this flag the body also turns kinematic, so
        // gravity and pushes no longer move the corpse.
        if (freezeRigidbodyOnDeath) {
            rb->SetIsKinematic(true);
            rb->SetUseGravity(false);
        }
    }
    // This hold lasts: HandleAllMovement returns early for a dead player and never reaches
    // CheckAnimationStuck, which would release it.
    SetInteracting(true);
    if (!inputManager) inputManager = FindObjectOfType<InputManager>(true);
    if (InputManager* in = inputManager.get()) in->HandlePlayerDeath();
    if (AnimatorManager* am = animatorManager.get()) am->PlayTargetAnim("Death", true);
    AnimBool("Die", true);
    ShowWastedTextAndSound();
    if (PlayerCameraControl* cam = FindObjectOfType<PlayerCameraControl>()) cam->StartDeathCameraTilt();
    // Comes last, after all the death effects have been started.
    if (disableThisScriptOnDeath) SetEnabled(false);
}

// ---- probes ----

bool PlayerMovement::GroundCheck() {
    // The sphere starts a little above the transform's position, so that it does not begin its
    // sweep at the level of the ground it looks for.
    Vector3 origin = transform()->position() + Vector3::up() * rayCastHeightOffset;
    Vector3 v = playerRigidbody ? playerRigidbody->velocity() : Vector3{};
    float flatSpeed = Mathf::Sqrt(v.x * v.x + v.z * v.z);
    // The probe reaches further at speed, so fast running over uneven ground is not taken for a
    // fall. Walking at 5 gives 0.72 + 0.1 = 0.82; sprinting at 15 gives 0.72 + 0.2 (clamped from
    // 0.3) + 0.18 = 1.1.
    float distance = groundCheckBaseDistance + Mathf::Clamp(flatSpeed * 0.02f, 0.0f, speedExtraGroundDistance) +
                     (isSprinting ? sprintExtraGroundDistance : 0.0f);
    RaycastHit hit;
    if (!Physics::SphereCast(origin, groundCheckRadius, Vector3::down(), hit, distance, groundLayer,
                             QueryTriggerInteraction::Ignore))
        return false;
    // A surface steeper than maxGroundAngle is no ground, even when the sphere touches it.
    return Vector3::Angle(hit.normal, Vector3::up()) <= maxGroundAngle;
}

// One ray straight up from the height GroundCheck starts at; with the defaults it ends 0.78 above
// the transform. Only colliders on groundLayer block a jump.
bool PlayerMovement::HasHeadClearance() const {
    Vector3 origin = transform()->position() + Vector3::up() * rayCastHeightOffset;
    return !Physics::Raycast(origin, Vector3::up(), headClearanceCheck, groundLayer, QueryTriggerInteraction::Ignore);
}

void PlayerMovement::CheckWallContact() {
    Vector3 origin = transform()->position() + Vector3::up() * wallCheckHeight;
    isWallContact = Physics::Raycast(origin, transform()->forward(), wallCheckDistance, groundLayer,
                                     QueryTriggerInteraction::Ignore);
}

// ---- the physics step ----

void PlayerMovement::HandleAllMovement() {
    if (isDead) return;
    // Catches health that reached zero without characterHitDamage, since presentHealth is public
    // and can be written directly.
    if (presentHealth <= 0) {
        DieNow();
        return;
    }
    // The swim system moves the body itself while the player swims.
    if (Swimming()) {
        swimSystem->HandleSwimming();
        return;
    }
    // Must precede the falling code, which reads isWallContact to slow the body along a wall.
    CheckWallContact();
    HandleFallingAndLanding();
    // Must run before the interaction test below. Behind it, a held body would return early each
    // step and never be released; here, a body freed now can walk in the same step.
    CheckAnimationStuck();
    if (Interacting()) return;
    HandleMovement();
    HandleRotation();
}

void PlayerMovement::GroundedState() {
    isGrounded = true;
    isJumping = false;
    AnimBool("isJumping", false);
    AnimBool("isGrounded", true);
}

void PlayerMovement::HandleFallingAndLanding() {
    if (isDead || Swimming()) return;
    Rigidbody* rb = playerRigidbody.get();
    float dt = Time::deltaTime();
    float now = Time::time();
    Vector3 v = rb ? rb->velocity() : Vector3{};
    float vy = v.y;

    // The ground probe still reaches the floor just after take-off. Without the upward speed test,
    // the first step of a jump would count as a landing and end it.
    bool grounded = (GroundCheck() || now <= stepGroundUntil) && !(vy > 0.1f && isJumping);
    if (grounded) {
        ungroundedTimer = 0;
        // Compares with the last raw result, not with isGrounded, so regaining contact after a gap
        // within the grace time also runs this landing branch.
        if (!wasGroundedPhysics) {
            // The jump cooldown runs from the landing, not from the take-off.
            nextJumpTime = now + Mathf::Max(jumpCooldown, 0.0f);
            landingStartTime = now;
            if (!Interacting() && presentHealth > 0) {
                float fall = Mathf::Abs(highestDownSpeed);
                if (enableFallDamage && fall > minFallSpeedForDamage) {
                    float span = maxFallSpeedForFatal - minFallSpeedForDamage;
                    // Damage grows linearly with the fastest fall speed. With the defaults, 17.5
                    // gives t = 7.5 / 15 = 0.5 and damage 10 + 0.5 * 80 = 50; from 25 upwards it
                    // stays at 90. A zero span gives the minimum damage instead of a division by
                    // zero.
                    float t = span == 0 ? 0.0f : Mathf::Clamp01((fall - minFallSpeedForDamage) / span);
                    characterHitDamage(minFallDamage + t * (maxFallDamage - minFallDamage));
                    // A deadly landing stops here, so that the landing animation does not replace
                    // the death animation.
                    if (isDead || presentHealth <= 0) {
                        wasGroundedPhysics = grounded;
                        return;
                    }
                }
                highestDownSpeed = 0;
                if (rb && killDownVelocityOnLand && vy < 0) rb->SetVelocity({v.x, 0, v.z});
                if (rb && smallDownForceOnLand > 0)
                    rb->AddForce(Vector3::down() * smallDownForceOnLand, ForceMode::Acceleration);
                // isJumping is still set when a jump comes down, because GroundedState clears it
                // only afterwards. The landing animation therefore plays for falls, not after
                // jumps.
                if (!isJumping) {
                    if (AnimatorManager* am = animatorManager.get()) am->PlayTargetAnim("Landing", true);
                }
            }
        }
        GroundedState();
    } else {
        ungroundedTimer += dt;
        // Short gaps, such as an edge or a bump, still count as ground for groundedGraceTime.
        // HandleJumping reads isGrounded, so a jump is still possible in that window. A jump
        // itself gets no grace.
        if (ungroundedTimer <= groundedGraceTime && !isJumping) {
            GroundedState();
        } else {
            isGrounded = false;
            AnimBool("isGrounded", false);
            // Keeps the most negative vertical speed of the fall, for example -18, and the landing
            // code takes its absolute value. The speed at contact may already be reduced.
            highestDownSpeed = Mathf::Min(highestDownSpeed, vy);
            // The factor applies once per physics step and so adds up: a sideways speed of 10
            // becomes 7, then 4.9, as long as HandleMovement does not set it anew.
            if (rb && isWallContact && vy < 0)
                rb->SetVelocity({v.x * wallSlideSpeedReduction, vy, v.z * wallSlideSpeedReduction});
            // After a jump the timer already starts beyond the minimum air time, so the downward
            // speed alone decides when the falling animation begins.
            if (ungroundedTimer >= minAirTimeForFallingAnim && vy <= minDownSpeedForFallingAnim &&
                (!isJumping || vy <= 0.05f)) {
                Animator* a = animator.get();
                std::string current = a && a->hasController() ? a->GetCurrentAnimatorStateInfo(0).name : "";
                // Starts the animation only when another state is playing; otherwise it would
                // restart on each step of the fall.
                if (current != "Falling" && current != "Swimming" && presentHealth > 0) {
                    if (AnimatorManager* am = animatorManager.get()) am->PlayTargetAnim("Falling", true);
                }
                if (rb && vy < 0) rb->AddForce(Vector3::down() * (fallingVelocity * dt), ForceMode::Acceleration);
            }
        }
    }
    wasGroundedPhysics = grounded;
}

// Releases an interaction that outlasts a landing. It ends once maxLandingDuration has passed
// since the last landing, or once the body has been grounded for groundedStableTime with almost no
// vertical speed. In the air or in a jump the count restarts and nothing is released.
void PlayerMovement::CheckAnimationStuck() {
    if (!isGrounded || isJumping) {
        groundedContinuousTime = 0;
        return;
    }
    groundedContinuousTime += Time::deltaTime();
    if (!Interacting()) return;
    float vy = playerRigidbody ? playerRigidbody->velocity().y : 0.0f;
    if (Time::time() - landingStartTime > maxLandingDuration ||
        (groundedContinuousTime >= groundedStableTime && Mathf::Abs(vy) < 0.1f))
        ForceResetToIdle();
}

// Clears the flag in PlayerManager and the animator's parameter together, so that the two agree.
void PlayerMovement::ForceResetToIdle() {
    SetInteracting(false);
    AnimBool("isJumping", false);
    AnimBool("isInteracting", false);
    isGrounded = true;
    isJumping = false;
}

Vector3 PlayerMovement::InputDirection() const {
    InputManager* in = inputManager.get();
    if (!in) return {};
    Vector2 input{in->horizontalInput, in->verticalInput};
    // Only the direction survives here. How far the stick is pushed affects the speed through
    // moveAmount in HandleMovement.
    input = input.magnitude() > 0.00001f ? input.normalized() : Vector2{};
    if (input.magnitude() <= 0.1f) return {};
    Camera* cam = mainCamera.get();
    if (!cam) return {};
    // Drops the height and restores the full length, so a camera tilted down does not slow the
    // player or push him into the ground.
    auto flat = [](Vector3 d) {
        d.y = 0;
        return d.magnitude() > 0.00001f ? d.normalized() : Vector3{};
    };
    Vector3 forward = flat(cam->transform()->forward());
    Vector3 right = flat(cam->transform()->right());
    return (forward * input.y + right * input.x).normalized();
}

void PlayerMovement::HandleMovement() {
    // In a jump the sideways speed from the take-off is kept; input cannot steer until the
    // landing.
    if (isJumping) return;
    if (!mainCamera) mainCamera = Camera::main();
    Rigidbody* rb = playerRigidbody.get();
    Vector3 direction = InputDirection();
    float vy = rb ? rb->velocity().y : 0.0f;
    if (direction.sqrMagnitude() == 0) {
        isMoving = false;
        // Stops the body at once without input, but keeps the vertical speed so that gravity still
        // acts.
        if (rb) rb->SetVelocity({0, vy, 0});
        return;
    }
    isMoving = true;
    float speed = isSprinting                                        ? sprintingSpeed
                  : inputManager && inputManager->moveAmount >= 0.5f ? runningSpeed
                                                                     : walkingSpeed;
    moveDirection = direction * speed;
    if (rb) rb->SetVelocity({moveDirection.x, vy, moveDirection.z});
    if (isGrounded) StepUp(direction, speed);
}

void PlayerMovement::StepUp(Vector3 direction, float speed) {
    Rigidbody* rb = playerRigidbody.get();
    CapsuleCollider* capsule = bodyCapsule.get();
    if (!rb || !capsule || maxStepHeight <= 0) return;
    constexpr float kLowProbe = 0.02f;   // the foot ray's height over the capsule's bottom
    constexpr float kIntoStep = 0.05f;   // how far past the edge the top is sought
    constexpr float kClearance = 0.01f;  // the capsule's bottom over the step once lifted
    Vector3 position = rb->position();
    // The values below describe the capsule in world space. half is at least the radius, so a
    // capsule lower than its own width is treated as a sphere.
    float radius = capsule->radius();
    Vector3 center = position + capsule->center();
    float half = Mathf::Max(capsule->height() * 0.5f, radius);
    Vector3 bottom = center - Vector3::up() * half;
    // The edge must be within the capsule's reach this step: its rounded bottom meets a step
    // edge up to a radius ahead.
    float reach = radius + speed * Time::deltaTime() + kIntoStep;
    RaycastHit front;
    if (!Physics::Raycast(bottom + Vector3::up() * kLowProbe, direction, front, reach, groundLayer,
                          QueryTriggerInteraction::Ignore))
        return;
    if (Vector3::Angle(front.normal, Vector3::up()) <= maxGroundAngle) return;  // a slope: walked on
    Vector3 above = front.point + direction * kIntoStep;
    // The downward ray starts just above the highest allowed step and ends level with the
    // capsule's bottom, so it finds tops between the two and misses ground that lies lower.
    above.y = bottom.y + maxStepHeight + kIntoStep;
    RaycastHit top;
    if (!Physics::Raycast(above, Vector3::down(), top, maxStepHeight + kIntoStep, groundLayer,
                          QueryTriggerInteraction::Ignore))
        return;
    float rise = top.point.y - bottom.y;
    // Tiny ledges are left to the capsule's rounded bottom, and anything above maxStepHeight stays
    // a wall.
    if (rise <= kLowProbe || rise > maxStepHeight) return;
    if (Vector3::Angle(top.normal, Vector3::up()) > maxGroundAngle) return;
    // Not before the rounded bottom would meet the edge within this step: lifted earlier, the
    // body would hang in the air short of the step.
    float touch = rise >= radius ? radius : Mathf::Sqrt(radius * radius - (radius - rise) * (radius - rise));
    // With radius 0.3 and rise 0.2, touch is sqrt(0.09 - 0.01), about 0.28: the rounded bottom
    // meets the edge that far ahead of its centre. An edge further away than touch plus this
    // step's travel waits for a later step.
    if (front.distance > touch + speed * Time::deltaTime() + kLowProbe) return;
    // Room for the whole body on the step.
    Vector3 lift = Vector3::up() * (rise + kClearance);
    Vector3 low = bottom + lift + Vector3::up() * radius;
    Vector3 high = center + Vector3::up() * (half - radius) + lift;
    // The slightly smaller radius keeps a wall that the body merely brushes from blocking the
    // step.
    if (Physics::CheckCapsule(low, high, radius * 0.95f, groundLayer, QueryTriggerInteraction::Ignore)) return;
    rb->SetPosition(position + lift);
    Vector3 v = rb->velocity();
    // Removes downward speed so the lift is not undone at once, but keeps upward speed.
    rb->SetVelocity({v.x, Mathf::Max(v.y, 0.0f), v.z});
    // While the body crosses the edge the ground probe may meet only the edge's side: the step
    // is ground all the same, so it is never taken for a fall and a landing.
    stepGroundUntil = Time::time() + groundedGraceTime;
}

void PlayerMovement::HandleRotation() {
    if (isJumping || !mainCamera) return;
    // While aiming, walking does not turn the body.
    if (inputManager && inputManager->scopeInput) return;
    Vector3 direction = InputDirection();
    if (direction.sqrMagnitude() == 0) return;
    Quaternion target = Quaternion::LookRotation(direction, Vector3::up());
    Quaternion now = transform()->rotation();
    // Turns by a share of the remaining angle, so the turn slows towards its end; at a step of
    // 0.02 s the share is 12 * 0.02 = 0.24.
    Quaternion turned = Quaternion::Slerp(now, target, rotationSpeed * Time::deltaTime());
    if (Rigidbody* rb = playerRigidbody.get())
        rb->SetRotation(turned);
    else
        transform()->SetRotation(turned);
}

// ---- jump ----

void PlayerMovement::HandleJumping() {
    if (isDead || InWaterOrSwimming()) return;
    if (!isGrounded || isJumping || presentHealth <= 0) return;
    if (Time::time() < nextJumpTime) return;
    // Checked afresh, as the result of the last physics step may be out of date when the jump is
    // asked for.
    CheckWallContact();
    if (isWallContact || !HasHeadClearance()) return;
    AnimBool("isJumping", true);
    AnimBool("isGrounded", false);
    if (AnimatorManager* am = animatorManager.get()) am->PlayTargetAnim("Jump", false);
    if (Rigidbody* rb = playerRigidbody.get()) {
        Vector3 v = rb->velocity();
        // The launch speed for reaching jumpHeight under gravityIntensity: sqrt(2 * 20 * 0.8) is
        // about 5.7. gravityIntensity must be negative, or the root has no real value.
        rb->SetVelocity({v.x, Mathf::Sqrt(-2.0f * gravityIntensity * jumpHeight), v.z});
    }
    isGrounded = false;
    isJumping = true;
    // Makes the next ground contact count as a landing, which starts the jump cooldown.
    wasGroundedPhysics = false;
    groundedContinuousTime = 0;
    // Puts the timer past the grace time, so the airborne branch applies from the first step.
    ungroundedTimer = groundedGraceTime + 1;
}

}  // namespace kd
