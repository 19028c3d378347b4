#pragma once
// One decorative bird circling in the sky on game time, bobbing up and down, facing along its
// flight.
#include "platform/scene/Core.h"

namespace kd {

class Birds : public Component {
public:
    Vector3 center{0, 20, 0};
    float radius = 30;
    float heightOffset = 0;
    float speed = 10;  // degrees per second
    bool clockwise = true;
    bool lookForward = true;
    float bobAmplitude = 1;
    float bobFrequency = 0.5f;  // radians per second
    float angle = 0;            // degrees

    void Start() override;
    void Update() override;
};

}  // namespace kd
