#pragma once
// The save system's ground snap: one ray straight down. The physics service answers it in the
// game; tests give the save code a probe of their own.
#include "platform/base/Math.h"

namespace kd {

class Transform;

class GroundProbe {
public:
    virtual ~GroundProbe() = default;
    // From origin straight down over length, against every layer, triggers ignored, the colliders
    // under `ignoreRoot` (the player's own) left out. True with the first surface in `hit`.
    virtual bool CastDown(Vector3 origin, float length, const Transform* ignoreRoot, Vector3& hit) const = 0;
};

// The game's probe: one ray of the physics service.
class PhysicsGroundProbe final : public GroundProbe {
public:
    bool CastDown(Vector3 origin, float length, const Transform* ignoreRoot, Vector3& hit) const override;
};

}  // namespace kd
