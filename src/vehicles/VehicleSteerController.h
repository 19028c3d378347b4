#pragma once
// Turns the steering-wheel model with the front wheels and holds the places where the driver's
// hands and feet belong (children of the steering wheel or the cabin).
#include "platform/scene/Core.h"

namespace kd {

class VortenaCarController;

class VehicleSteerController : public Component {
public:
    Ref<Transform> steeringWheelMesh;
    Vector3 rotationAxis{0, 1, 0};
    float maxVisualAngle = 120;
    float blendSpeed = 10;
    Ref<Transform> leftHandTarget, rightHandTarget, leftFootTarget, rightFootTarget;
    Vector3 leftHandPosOffset, rightHandPosOffset, leftFootPosOffset, rightFootPosOffset;
    Vector3 leftHandRotOffset, rightHandRotOffset, leftFootRotOffset, rightFootRotOffset;
    Ref<VortenaCarController> carCtrl;
    float currentVisualAngle = 0;
    Quaternion initialSteeringRot;
    float NormalizedSteer = 0;

    void Awake() override;
    void Start() override;
    void Update() override;
    // The steer share of the car's first steering wheel with a collider, -1..1.
    float ReadSteer() const;

private:
    bool started_ = false;
};

}  // namespace kd
