#pragma once
// Turns one bone (a head, a spine bone, a hand) so that its aim axis points at the weighted
// average of its source objects.
#include <vector>

#include "platform/anim/RigConstraint.h"
#include "platform/base/Math.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Transform.h"

namespace kd {

struct WeightedTransform {
    Ref<Transform> transform;
    float weight = 1;
};

class MultiAimConstraint : public RigConstraint {
public:
    Ref<Transform> constrainedObject;
    std::vector<WeightedTransform> sourceObjects;
    Vector3 aimAxis = Vector3::forward();
    Vector3 upAxis = Vector3::up();
    Vector3 offset = Vector3::zero();  // degrees added after aiming
    bool maintainOffset = false;
    float minLimit = -180, maxLimit = 180;  // degrees

    // The weighted average position of the sources that exist with a weight above 0; false when
    // there is none.
    bool TargetPosition(Vector3& out) const;
};

}  // namespace kd
