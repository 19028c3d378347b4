/*
 * Passes movement values, state changes and flags to the Animator, and does nothing when there is
 * no animator or it has no controller. Swimming blocks the movement values and a few named states,
 * while SetBool and GetBool still work.
 */
#include "player/AnimatorManager.h"

#include "platform/anim/Animator.h"
#include "player/SwimSystem.h"

namespace kd {

void AnimatorManager::Awake() {
    animator = GetComponent<Animator>();
    swimSystem = GetComponent<SwimSystem>();
    horizontal = Animator::StringToHash("Horizontal");
    vertical = Animator::StringToHash("Vertical");
}

Animator* AnimatorManager::Anim() {
    // Looks again while the reference is empty, so calls before Awake or after the animator was
    // replaced can still find one.
    if (!animator) animator = GetComponent<Animator>();
    return animator.get();
}

bool AnimatorManager::Swimming() const { return swimSystem && swimSystem->isSwimming; }

float AnimatorManager::Snap(float value) {
    // For example, -0.3 gives -0.5, 0.55 gives 1 and 0 stays 0.
    float m = Mathf::Abs(value);
    float s = value < 0 ? -1.0f : 1.0f;
    if (m <= 0) return 0;
    // Exactly 0.55 counts as the run step.
    return m < 0.55f ? 0.5f * s : 1.0f * s;
}

void AnimatorManager::UpdateAnimValues(float horizontalMovement, float verticalMovement, bool isSprinting) {
    if (Swimming()) return;
    Animator* a = Anim();
    if (!a || !a->hasController()) return;
    // Sprinting fixes vertical at 2, above the run step of 1, whatever the input, and passes
    // horizontal through unsnapped.
    float h = isSprinting ? horizontalMovement : Snap(horizontalMovement);
    float v = isSprinting ? 2.0f : Snap(verticalMovement);
    a->SetFloat(horizontal, h, 0.1f, Time::deltaTime());
    a->SetFloat(vertical, v, 0.1f, Time::deltaTime());
}

void AnimatorManager::PlayTargetAnim(const std::string& targetAnim, bool isInteracting) {
    if (Swimming() && (targetAnim == "Falling" || targetAnim == "Landing" || targetAnim == "Jump")) return;
    Animator* a = Anim();
    if (!a || !a->hasController()) return;
    a->SetBool("isInteracting", isInteracting);
    a->CrossFade(targetAnim, 0.2f);
}

void AnimatorManager::SetBool(const std::string& name, bool value) {
    if (Animator* a = Anim(); a && a->hasController()) a->SetBool(name, value);
}

bool AnimatorManager::GetBool(const std::string& name) const {
    // Being const, this uses the stored reference without looking for a new one.
    Animator* a = animator.get();
    return a && a->hasController() && a->GetBool(name);
}

}  // namespace kd
