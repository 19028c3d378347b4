#pragma once
// On entering its animation state: sets the animator bool named isInteractingBool to
// isInteractingStatus (the player's states release the "isInteracting" hold this way).
#include <string>

#include "platform/anim/StateMachineBehaviour.h"

namespace kd {

class ResetBool : public StateMachineBehaviour {
public:
    std::string isInteractingBool;
    bool isInteractingStatus = false;

    ResetBool() = default;
    ResetBool(std::string boolName, bool status)
        : isInteractingBool(std::move(boolName)), isInteractingStatus(status) {}
    void OnStateEnter(Animator& animator, const AnimatorStateInfo& info, int layerIndex) override;
};

}  // namespace kd
