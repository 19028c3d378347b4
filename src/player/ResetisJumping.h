#pragma once
// On leaving its animation state: clears the animator bool "isJumping".
#include "platform/anim/StateMachineBehaviour.h"

namespace kd {

class ResetisJumping : public StateMachineBehaviour {
public:
    void OnStateExit(Animator& animator, const AnimatorStateInfo& info, int layerIndex) override;
};

}  // namespace kd
