#include "content/SoakRoundStart.h"

#include "camera/CameraManager.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/Rigidbody.h"
#include "vehicles/CarInteraction.h"

namespace kd {

namespace {
void PlaceBody(GameObject* g, Vector3 at, Quaternion rot) {
    g->transform()->SetPositionAndRotation(at, rot);
    if (auto* rb = g->GetComponent<Rigidbody>()) {
        rb->SetPosition(at);
        rb->SetRotation(rot);
        if (!rb->isKinematic()) {
            rb->SetVelocity({});
            rb->SetAngularVelocity({});
        }
    }
}
}  // namespace

void SoakRoundStart::Start() {
    CarInteraction* ci = CarInteraction::Instance.get();
    GameObject* player = ci ? ci->player1.get() : nullptr;
    if (!player) return;
    player_ = player->transform();
    // The scene's start point, not where the player stands now: a scene loaded again after a
    // death puts him where the save left him.
    startPosition_ = player_->position();
    startRotation_ = player_->rotation();
    if (GameObject* point = GameObject::Find("PlayerStart")) {
        startPosition_ = point->transform()->position() + Vector3::up() * 0.2f;  // feet just above it
        startRotation_ = point->transform()->rotation();
    }
    cameraYaw_ = startRotation_.eulerAngles().y;  // the view starts behind the player
    if (CameraManager* cam = CameraManager::Instance.get()) cameraPitch_ = cam->orbitPitch;
    for (const Ref<GameObject>& v : ci->enterableCars)
        if (v && Vector3::Distance(v->transform()->position(), startPosition_) <= vehicleRadius)
            spots_.push_back({v, v->transform()->position(), v->transform()->rotation()});
}

void SoakRoundStart::Update() {
    if (!VirtualInput::GetButtonDown(kButton)) return;
    Transform* player = player_.get();
    CarInteraction* ci = CarInteraction::Instance.get();
    if (!player || !ci || ci->playerInCar) return;
    ++rounds;
    PlaceBody(player->gameObject(), startPosition_, startRotation_);
    for (const Spot& s : spots_)
        if (GameObject* v = s.vehicle.get(); v && !v->IsDestroying()) PlaceBody(v, s.position, s.rotation);
    // The view turned with the player: walking is relative to it.
    if (CameraManager* cam = CameraManager::Instance.get()) {
        cam->orbitYaw = cam->curPivotYaw = cam->aimYawAccum = cameraYaw_;
        cam->orbitPitch = cam->curPivotPitch = cameraPitch_;
        cam->ResetFollowVelocity();
    }
}

}  // namespace kd
