#pragma once
// Keeps its object on the driven vehicle, or on the player when on foot (after all frame
// updates), with an offset for each and optionally the same rotation.
#include <functional>

#include "platform/scene/Core.h"

namespace kd {

class PlayerFollow : public Component {
public:
    Ref<Transform> playerTransform;
    bool followRotation = false;
    Vector3 onFootOffset{0, 0, 0};
    Vector3 inVehicleOffset{0, 1, 0};
    Ref<Transform> currentVehicle;

    // The vehicle the player drives now, or null. Empty until driving lands; the vehicle
    // interaction sets it to report its current car.
    static std::function<Transform*()> CurrentVehicle;

    void LateUpdate() override;
};

}  // namespace kd
