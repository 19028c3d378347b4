#pragma once
// An arrow that follows an owner and turns towards a target, after every frame update: placed at
// the owner (as its child or at an offset from it), turning about the vertical only with a
// clamped tilt towards the target, or pointing straight at it, at a turning rate.
#include "platform/scene/Core.h"

namespace kd {

class WorldArrow : public Component {
public:
    Ref<Transform> owner;
    Ref<Transform> target;
    bool yawOnly = true;
    bool allowPitchWhenYawOnly = true;
    bool parentToOwner = false;
    bool fixedLocalRotation = false;
    float rotationSlerp = 12;
    float pitchClamp = 80;
    Vector3 localOffset;
    Vector3 localFixedEuler;
    Vector3 localScale = Vector3::one();

    void SetTarget(Transform* t) { target = t; }
    void LateUpdate() override;
};

}  // namespace kd
