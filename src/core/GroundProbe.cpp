// The save system's ground snap through the physics service: one ray straight down against every
// layer, triggers ignored, leaving out the player's own colliders so that a save never records
// the top of the player's capsule as the ground.
#include "core/PlayerData.h"
#include "platform/app/AppHooks.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Transform.h"

namespace kd {
namespace {

bool PhysicsGroundRay(Vector3 origin, float length, const Transform* ignoreRoot, Vector3& hit) {
    auto hits = Physics::RaycastAllSorted(origin, Vector3::down(), length, LayerMask::AllLayers,
                                          QueryTriggerInteraction::Ignore);
    for (const RaycastHit& h : hits) {
        Collider* c = h.collider();
        if (!c) continue;
        if (ignoreRoot && c->transform()->IsChildOf(ignoreRoot)) continue;
        hit = h.point;
        return true;
    }
    return false;
}

void SetupGroundProbe(const RunContext&) { PlayerData::SetGroundRay(PhysicsGroundRay); }

}  // namespace

KD_APP_SETUP(100, "ground-probe", SetupGroundProbe);

}  // namespace kd
