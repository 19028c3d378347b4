#pragma once
// Code attached to an animator state. The controller holds factories; every animator that binds
// the controller makes its own instances, so a behaviour may keep per-character fields.
//
// OnStateEnter runs when a state becomes the target of a transition (at the start of the blend)
// or is started directly; OnStateUpdate runs every animator step while the state plays (also
// while it blends in or out); OnStateExit runs when a transition out of it completes. A switch
// without a blend (Play, a transition of no duration) exits the old state before it enters the new.
#include "platform/anim/AnimatorStateInfo.h"

namespace kd {

class Animator;

class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*info*/, int /*layerIndex*/) {}
    virtual void OnStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*info*/, int /*layerIndex*/) {}
    virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*info*/, int /*layerIndex*/) {}
};

}  // namespace kd
