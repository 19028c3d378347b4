#pragma once
// Bends a limb of three bones (upper arm, forearm, hand; or thigh, shin, foot) so that its tip
// reaches a target, with the middle joint bending towards the hint.
#include "platform/anim/RigConstraint.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Transform.h"

namespace kd {

class TwoBoneIKConstraint : public RigConstraint {
public:
    Ref<Transform> root, mid, tip;
    Ref<Transform> target;
    Ref<Transform> hint;  // optional
    float targetPositionWeight = 1;
    float targetRotationWeight = 1;
    float hintWeight = 1;
    bool maintainTargetPositionOffset = false;
    bool maintainTargetRotationOffset = false;

    // Root, mid, tip and target are all set.
    bool complete() const { return root && mid && tip && target; }
};

}  // namespace kd
