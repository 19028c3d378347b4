#pragma once
// Keeps wheel models on their wheel colliders for a vehicle whose controller does not place them
// itself. The car controller places its own wheels, so no template carries this yet.
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class WheelCollider;
class VortenaCarController;

class WheelVisualSync : public Component {
public:
    struct WheelPair {
        Ref<WheelCollider> collider;
        Ref<Transform> mesh;
    };
    std::vector<WheelPair> wheels;
    Ref<VortenaCarController> carController;

    void Awake() override;
    void LateUpdate() override;
};

}  // namespace kd
