/*
 * Ends the jump flag on state exit, whatever value it held.
 */
#include "player/ResetisJumping.h"

#include "platform/anim/Animator.h"

namespace kd {

void ResetisJumping::OnStateExit(Animator& animator, const AnimatorStateInfo&, int) {
    animator.SetBool("isJumping", false);
}

}  // namespace kd
