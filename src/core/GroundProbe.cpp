// The ground snap through the physics service: leaving out the player's own colliders, a save
// never records the top of the player's capsule as the ground.
#include "core/GroundProbe.h"

#include "platform/physics/Physics.h"

namespace kd {

bool PhysicsGroundProbe::CastDown(Vector3 origin, float length, const Transform* ignoreRoot, Vector3& hit) const {
    RaycastHit h;
    if (!Physics::RaycastIgnoring(ignoreRoot, origin, Vector3::down(), h, length, LayerMask::AllLayers,
                                  QueryTriggerInteraction::Ignore))
        return false;
    hit = h.point;
    return true;
}

}  // namespace kd
