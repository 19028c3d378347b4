/*
 * Makes a steering-wheel model follow the road wheels and pins the driver's hand and foot targets
 * to fixed local poses. Start captures the rest rotation and fills unset offsets; Update then
 * rewrites the target poses and eases the visual angle towards the share from ReadSteer. That
 * share is also published in NormalizedSteer, which VehiclesDriverHandIK reads for the body lean.
 */
#include "vehicles/VehicleSteerController.h"

#include <cmath>

#include "platform/base/Mathf.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "vehicles/VortenaCarController.h"

namespace kd {

namespace {
bool Zero(Vector3 v) { return v.sqrMagnitude() <= 1e-10f; }
// A practically zero offset counts as unset and is taken from the target's current local pose.
void TakeOffsets(Transform* t, Vector3& pos, Vector3& rot) {
    if (!t) return;
    if (Zero(pos)) pos = t->localPosition();
    if (Zero(rot)) rot = t->localEulerAngles();
}
void Hold(Transform* t, Vector3 pos, Vector3 rot) {
    if (t) t->SetLocalPositionAndRotation(pos, Quaternion::Euler(rot));
}
}  // namespace

void VehicleSteerController::Awake() {
    if (!carCtrl) carCtrl = gameObject()->GetComponent<VortenaCarController>();
}

void VehicleSteerController::Start() {
    if (steeringWheelMesh) initialSteeringRot = steeringWheelMesh->localRotation();
    TakeOffsets(leftHandTarget.get(), leftHandPosOffset, leftHandRotOffset);
    TakeOffsets(rightHandTarget.get(), rightHandPosOffset, rightHandRotOffset);
    TakeOffsets(leftFootTarget.get(), leftFootPosOffset, leftFootRotOffset);
    TakeOffsets(rightFootTarget.get(), rightFootPosOffset, rightFootRotOffset);
    started_ = true;
}

// With maxSteeringAngle 30, a collider turned 15 degrees gives 0.5. A missing car or a limit of
// zero or less gives 0, which also avoids dividing by zero.
float VehicleSteerController::ReadSteer() const {
    const VortenaCarController* c = carCtrl.get();
    if (!c || c->maxSteeringAngle <= 0) return 0;
    for (const auto& w : c->wheels)
        if (w.steer && w.collider)
            return Mathf::Clamp(w.collider->steerAngle() / static_cast<float>(c->maxSteeringAngle), -1.0f, 1.0f);
    return 0;
}

void VehicleSteerController::Update() {
    if (!started_) return;
    Hold(leftHandTarget.get(), leftHandPosOffset, leftHandRotOffset);
    Hold(rightHandTarget.get(), rightHandPosOffset, rightHandRotOffset);
    Hold(leftFootTarget.get(), leftFootPosOffset, leftFootRotOffset);
    Hold(rightFootTarget.get(), rightFootPosOffset, rightFootRotOffset);
    if (!steeringWheelMesh || !carCtrl) return;
    float s = ReadSteer();
    NormalizedSteer = s;
    // Exponential easing keeps the pace independent of frame rate: at blendSpeed 10 a 0.02 s frame
    // closes about 18% of the gap.
    float k = Mathf::Clamp(1 - std::exp(-blendSpeed * Time::deltaTime()), 0.0f, 1.0f);
    currentVisualAngle += (s * maxVisualAngle - currentVisualAngle) * k;
    steeringWheelMesh->SetLocalRotation(initialSteeringRot * Quaternion::AngleAxis(currentVisualAngle, rotationAxis));
}

}  // namespace kd
