#pragma once
// The thin front of the player's animator: locomotion values snapped to the walk, run and sprint
// steps, named state cross-fades with the "isInteracting" hold, and plain bools.
#include <string>

#include "core/PlayerStateView.h"
#include "platform/scene/Core.h"

namespace kd {

class Animator;
class SwimSystem;

class AnimatorManager : public Component, public PlayerAnimation {
public:
    Ref<Animator> animator;
    Ref<SwimSystem> swimSystem;
    int horizontal = 0, vertical = 0;  // parameter ids of "Horizontal" and "Vertical"

    void Awake() override;

    // Nothing while swimming. The input layer passes horizontal 0 and vertical = moveAmount.
    void UpdateAnimValues(float horizontalMovement, float verticalMovement, bool isSprinting);
    // Sets "isInteracting" and cross-fades to the state over 0.2 of its length. While swimming,
    // "Falling", "Landing" and "Jump" are ignored.
    void PlayTargetAnim(const std::string& targetAnim, bool isInteracting);
    void SetBool(const std::string& name, bool value) override;
    bool GetBool(const std::string& name) const;

    // The step a locomotion value is snapped to: 0, 0.5 or 1 with its sign.
    static float Snap(float value);

private:
    Animator* Anim();
    bool Swimming() const;
};

}  // namespace kd
