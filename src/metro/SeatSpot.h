#pragma once
// A seat in a coach: a trigger around it that offers the seat to the player standing there, and
// the point the player sits on.
#include "platform/scene/Core.h"

namespace kd {

class Collider;

class SeatSpot : public Component {
public:
    Ref<Transform> sitPoint;

    void Awake() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

}  // namespace kd
