#pragma once
// On the seated driver avatar: blends its hand and foot IK onto the vehicle's steering-wheel and
// pedal places while it drives, and leans its spine and head into turns.
#include "core/ExecutionOrder.h"
#include "platform/scene/Core.h"
#include "vehicles/DriverHands.h"

namespace kd {

class Rig;
class VehicleSteerController;

class VehiclesDriverHandIK : public Component, public DriverHands {
public:
    // After the body has posed (HumanoidBody), so the lean sits on top of this frame's pose.
    static constexpr int kExecutionOrder = ExecutionOrder::VehiclesDriverHandIK;

    Ref<Rig> driverRig;
    Ref<Transform> leftHandProxy, rightHandProxy, leftFootProxy, rightFootProxy;
    float ikBlendSpeed = 8;
    Ref<Transform> spineBone, headBone;
    Vector3 spineTwistAxis{0, 1, 0}, headTwistAxis{0, 1, 0};
    float spineMaxAngle = 15, headMaxAngle = 30;
    float bodyBlendSpeed = 5;
    Ref<Transform> currentLeftHandTarget, currentRightHandTarget, currentLeftFootTarget, currentRightFootTarget;
    Ref<VehicleSteerController> currentVehicle;
    float targetWeight = 0;
    float currentBodySteer = 0;

    void Awake() override;
    void Update() override;
    void LateUpdate() override;

    void EnterVehicle(VehicleSteerController* vehicle);
    void ExitVehicle();

    // The entry and exit of the vehicles reach the avatar through these.
    void OnEnterVehicle(GameObject* vehicle) override;
    void OnExitVehicle() override { ExitVehicle(); }
};

}  // namespace kd
