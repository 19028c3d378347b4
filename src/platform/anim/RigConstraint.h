#pragma once
// Base of the constraint components of a rig: each has its own weight, multiplied by the weight
// of the rig above it and by whether that rig's layer is active in the body's rig builder.
#include "platform/scene/Component.h"

namespace kd {

class Rig;

class RigConstraint : public Component {
public:
    float weight = 1;

    // The rig this constraint belongs to: the nearest one on this object or a parent.
    Rig* rig() const;
    // weight × the rig's weight (both clamped to [0, 1]), 0 when the rig is switched off or its
    // layer inactive; a constraint outside any rig uses its own weight alone.
    float EffectiveWeight() const;
};

}  // namespace kd
