/*
 * Fades a seated driver's rig in and out and leans the body into turns. Entering a vehicle copies
 * its four limb targets and raises targetWeight; Update moves the rig weight there and keeps the
 * proxies on the targets, and LateUpdate adds the lean from the vehicle's NormalizedSteer. Exiting
 * drops the targets at once while the weight fades, so this code leaves the proxies at their last
 * poses meanwhile.
 */
#include "vehicles/VehiclesDriverHandIK.h"

#include "platform/anim/Rig.h"
#include "platform/base/Mathf.h"
#include "vehicles/VehicleSteerController.h"

namespace kd {

namespace {
void Snap(Transform* proxy, Transform* target) {
    if (proxy && target) proxy->SetPositionAndRotation(target->position(), target->rotation());
}
}  // namespace

void VehiclesDriverHandIK::Awake() {
    if (!driverRig) driverRig = gameObject()->GetComponentInChildren<Rig>(true);
    if (Rig* rig = driverRig.get()) rig->weight = 0;
    targetWeight = 0;
}

void VehiclesDriverHandIK::OnEnterVehicle(GameObject* vehicle) {
    EnterVehicle(vehicle ? vehicle->GetComponent<VehicleSteerController>() : nullptr);
}

// A null vehicle, which is also what a vehicle without a steer controller amounts to, leaves the
// current state untouched. Snapping the proxies before the weight rises makes the blend start from
// the new places.
void VehiclesDriverHandIK::EnterVehicle(VehicleSteerController* vehicle) {
    if (!vehicle) return;
    currentVehicle = vehicle;
    currentLeftHandTarget = vehicle->leftHandTarget;
    currentRightHandTarget = vehicle->rightHandTarget;
    currentLeftFootTarget = vehicle->leftFootTarget;
    currentRightFootTarget = vehicle->rightFootTarget;
    Snap(leftHandProxy.get(), currentLeftHandTarget.get());
    Snap(rightHandProxy.get(), currentRightHandTarget.get());
    Snap(leftFootProxy.get(), currentLeftFootTarget.get());
    Snap(rightFootProxy.get(), currentRightFootTarget.get());
    targetWeight = 1;
}

void VehiclesDriverHandIK::ExitVehicle() {
    targetWeight = 0;
    currentVehicle = nullptr;
    currentLeftHandTarget = currentRightHandTarget = currentLeftFootTarget = currentRightFootTarget = nullptr;
}

void VehiclesDriverHandIK::Update() {
    // At ikBlendSpeed 8 a full fade takes 1/8 s.
    if (Rig* rig = driverRig.get())
        rig->weight = Mathf::MoveTowards(rig->weight, targetWeight, ikBlendSpeed * Time::deltaTime());
    Snap(leftHandProxy.get(), currentLeftHandTarget.get());
    Snap(rightHandProxy.get(), currentRightHandTarget.get());
    Snap(leftFootProxy.get(), currentLeftFootTarget.get());
    Snap(rightFootProxy.get(), currentRightFootTarget.get());
}

void VehiclesDriverHandIK::LateUpdate() {
    Rig* rig = driverRig.get();
    VehicleSteerController* v = currentVehicle.get();
    if (!v || !rig || rig->weight <= 0.01f) return;
    currentBodySteer +=
        (v->NormalizedSteer - currentBodySteer) * Mathf::Clamp(bodyBlendSpeed * Time::deltaTime(), 0.0f, 1.0f);
    // Scaling by the rig weight brings the lean in together with the limbs: full steer at half
    // weight twists the spine 7.5 degrees when spineMaxAngle is 15.
    float w = rig->weight;
    // On top of this frame's pose.
    if (Transform* spine = spineBone.get())
        spine->SetLocalRotation(spine->localRotation() *
                                Quaternion::AngleAxis(w * currentBodySteer * spineMaxAngle, spineTwistAxis));
    if (Transform* head = headBone.get())
        head->SetLocalRotation(head->localRotation() *
                               Quaternion::AngleAxis(w * currentBodySteer * headMaxAngle, headTwistAxis));
}

}  // namespace kd
