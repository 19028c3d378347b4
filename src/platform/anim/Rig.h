#pragma once
// A group of procedural constraints on a body (hands on a gun, head and spine aiming, feet on
// pegs). The game blends a whole group in and out through `weight`; the constraints below the
// rig's object hold their own weights and targets; the body they act on solves them after its
// pose (HumanoidBody).
#include "platform/scene/Component.h"

namespace kd {

class Rig : public Component {
public:
    // 0 (no effect) to 1 (full effect); the pose reads it clamped to that range.
    float weight = 1;

    // weight clamped to [0, 1]; 0 when not finite.
    float clampedWeight() const;
};

}  // namespace kd
