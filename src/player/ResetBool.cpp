/*
 * Writes one configurable animator bool on state entry; an empty name writes nothing.
 */
#include "player/ResetBool.h"

#include "platform/anim/Animator.h"

namespace kd {

void ResetBool::OnStateEnter(Animator& animator, const AnimatorStateInfo&, int) {
    if (!isInteractingBool.empty()) animator.SetBool(isInteractingBool, isInteractingStatus);
}

}  // namespace kd
