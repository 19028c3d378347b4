/*
 * Steers the main camera behind one car at a time. Follow saves the camera's local pose,
 * LateUpdate overwrites the pose while both car and camera exist, and Stop writes the saved one
 * back. One shared instance is kept.
 */
#include "vehicles/VehicleChaseView.h"

#include "platform/render/Camera.h"

namespace kd {

Ref<VehicleChaseView> VehicleChaseView::Instance;

void VehicleChaseView::Awake() {
    if (Instance && Instance.get() != this) {
        Destroy(gameObject());
        return;
    }
    Instance = this;
}

void VehicleChaseView::OnDestroy() {
    // A duplicate destroyed in Awake must not clear the slot the first view still holds.
    if (Instance.get() == this) Instance = nullptr;
}

void VehicleChaseView::Follow(Transform* car) {
    // Ends a running follow first, so the pose saved below is the camera's own and not a chase
    // pose.
    if (target_) Stop();
    Camera* cam = Camera::main();
    if (!car || !cam) return;
    target_ = car;
    camera_ = cam->transform();
    savedLocalPos_ = camera_->localPosition();
    savedLocalRot_ = camera_->localRotation();
    placed_ = false;
}

void VehicleChaseView::Stop() {
    if (Transform* cam = camera_.get()) cam->SetLocalPositionAndRotation(savedLocalPos_, savedLocalRot_);
    target_ = nullptr;
    camera_ = nullptr;
}

void VehicleChaseView::CyclePreset() {
    preset = (preset + 1) % 3;
    distance = presetDistances[preset];
}

void VehicleChaseView::LateUpdate() {
    Transform* car = target_.get();
    Transform* cam = camera_.get();
    if (!car || !cam) return;
    Vector3 fwd = Vector3::ProjectOnPlane(car->forward(), Vector3::up());
    fwd = fwd.sqrMagnitude() < 1e-4f ? Vector3::forward() : fwd.normalized();
    Vector3 wanted = car->position() - fwd * distance + Vector3::up() * height;
    float dt = Time::unscaledDeltaTime();
    // The exponential share keeps the catch-up independent of frame rate: sharpness 6 over 0.1 s
    // closes about 45 percent of the gap. The first frame jumps straight there.
    Vector3 pos = placed_ ? Vector3::Lerp(cam->position(), wanted, 1 - Mathf::Exp(-followSharpness * dt)) : wanted;
    placed_ = true;
    Vector3 look = car->position() + Vector3::up() * lookHeight + fwd * 2.0f - pos;
    cam->SetPositionAndRotation(pos, look.sqrMagnitude() > 1e-6f ? Quaternion::LookRotation(look) : cam->rotation());
}

}  // namespace kd
