#pragma once
// Keeps its object on the driven vehicle, or on the player when on foot (after all frame
// updates), with an offset for each and optionally the same rotation. The vehicle interaction
// sets currentVehicle when the player gets in and clears it when he gets out.

#include "platform/scene/Core.h"

namespace kd {

class PlayerFollow : public Component {
public:
    Ref<Transform> playerTransform;
    bool followRotation = false;
    Vector3 onFootOffset{0, 0, 0};
    Vector3 inVehicleOffset{0, 1, 0};
    Ref<Transform> currentVehicle;

    void LateUpdate() override;
};

}  // namespace kd
