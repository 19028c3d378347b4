#pragma once
// Keeps wheel models on their wheel colliders for a vehicle whose controller does not place them
// itself, and spins a motorbike's front wheel by its revolutions. The car and bike controllers
// place their own wheels, so no template carries this yet.
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class WheelCollider;
class VortenaCarController;
class BikeController;

class WheelVisualSync : public Component {
public:
    struct WheelPair {
        Ref<WheelCollider> collider;
        Ref<Transform> mesh;
    };
    std::vector<WheelPair> wheels;
    Ref<VortenaCarController> carController;
    Ref<BikeController> bikeController;

    void Awake() override;
    void LateUpdate() override;
};

}  // namespace kd
