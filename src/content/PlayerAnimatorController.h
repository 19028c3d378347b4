#pragma once
// The on-foot player's animator controller: the states, layers and parameters the player's
// movement, swimming, guns and seats drive.
//
// Parameters: floats "Horizontal", "Vertical", "SwimSpeed"; bools "isJumping", "isGrounded",
// "isInteracting", "isSwimming", "Die", "pistolActive", "rifleActive"; triggers "Sit", "Stand".
// Layer 0 "Base Layer": "Movement" (start), "Jump", "Falling", "Landing", "Death", "Swimming",
// "Sit", "Stand". Layer 1 "New Layer" (weight 1): "Movement" (start, adds nothing) and "Falling",
// entered while off the ground and not jumping or swimming, left on touching down.
#include <functional>
#include <memory>
#include <string>

#include "platform/anim/AnimatorController.h"
#include "platform/anim/StateMachineBehaviour.h"

namespace kd::content {

// The player's own state behaviours, supplied by the player code.
struct PlayerAnimatorBehaviours {
    // Sets the animator bool boolName to status when its state is entered.
    std::function<std::unique_ptr<StateMachineBehaviour>(const std::string& boolName, bool status)> resetBool;
    // Clears "isJumping" when its state is left.
    AnimatorState::BehaviourFactory resetIsJumping;
};

// Where the behaviours sit: a reset of "isInteracting" to false on entering "Movement" (both
// layers) and "Swimming"; the "isJumping" reset on leaving "Jump" and "Landing".
AnimatorControllerPtr MakePlayerAnimatorController(const PlayerAnimatorBehaviours& behaviours = {});

}  // namespace kd::content
