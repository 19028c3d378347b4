#pragma once
// A body of water: a trigger box with a surface height. It tells the player's swim system when
// the player enters, stays in and leaves it, and hands vehicles that touch it to the vehicle
// water hooks.
#include "platform/scene/Core.h"

namespace kd {

class BoxCollider;
class Collider;

class WaterVolume : public Component {
public:
    // On: the surface is worked out when the volume wakes (see surfaceFromTransformY); off: the
    // scene's waterSurfaceY stays.
    bool autoCalculateSurfaceY = true;
    // On: the object's own height is the surface; off: the top of the box's world bounds.
    bool surfaceFromTransformY = true;
    // World height of the surface.
    float waterSurfaceY = 0;
    // The box (the own object's when left empty), made a trigger on waking.
    Ref<BoxCollider> waterCollider;

    void Awake() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

}  // namespace kd
