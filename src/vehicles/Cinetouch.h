#pragma once
// Keeps the player camera's hand-over in step with the vehicle state: every frame it switches to
// the driven vehicle's camera when the player got in, and back to the player camera when out.
#include "platform/scene/Core.h"

namespace kd {

class Camera;
class TouchField;

class Cinetouch : public Component {
public:
    Ref<Camera> playerCamera;
    Ref<TouchField> touchField;

    void Start() override;
    void Update() override;
};

}  // namespace kd
