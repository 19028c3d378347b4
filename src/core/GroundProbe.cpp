// The save system's ground snap through the physics service: one ray straight down against every
// layer, triggers ignored, leaving out the player's own colliders so that a save never records
// the top of the player's capsule as the ground.
#include "core/GroundProbe.h"

#include "core/PlayerData.h"
#include "platform/physics/Physics.h"

namespace kd {
namespace {

bool PhysicsGroundRay(Vector3 origin, float length, const Transform* ignoreRoot, Vector3& hit) {
    RaycastHit h;
    if (!Physics::RaycastIgnoring(ignoreRoot, origin, Vector3::down(), h, length, LayerMask::AllLayers,
                                  QueryTriggerInteraction::Ignore))
        return false;
    hit = h.point;
    return true;
}

}  // namespace

void GroundProbe::Install() { PlayerData::SetGroundRay(PhysicsGroundRay); }

}  // namespace kd
