/*
 * Ties the player to the metro train whose coach triggers it enters, and lets it ride as a child
 * of a coach model. Entering a trigger records the coach and subscribes to that train's door
 * events. Doors closing with the player inside attach it to the coach, and doors opening allow it
 * to get off by key. Leaving the last coach trigger of the train detaches the player, drops the
 * subscriptions and clears the ride. At most one train is hooked at a time.
 */
#include "metro/PlayerTrainController.h"

#include "metro/Train.h"
#include "metro/TrainCoachTrigger.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"

namespace kd {

void PlayerTrainController::OnEnable() {
    // OnDisable keeps currentTrain, so a player enabled again inside a coach picks up the door
    // events here without entering the trigger anew.
    if (currentTrain && !eventsHooked) Hook();
}

void PlayerTrainController::OnDisable() { Unhook(); }

void PlayerTrainController::Hook() {
    Train* t = currentTrain.get();
    if (!t || eventsHooked) return;
    // The handlers reach the player through this Ref and check it on each call, so an event that
    // comes after the player is gone does nothing.
    Ref<PlayerTrainController> self(this);
    openedToken_ = t->OnDoorsOpened.Subscribe([self] {
        if (PlayerTrainController* c = self.get()) c->OnDoorsOpened();
    });
    closedToken_ = t->OnDoorsClosed.Subscribe([self] {
        if (PlayerTrainController* c = self.get()) c->OnDoorsClosed();
    });
    // Kept apart from currentTrain, so Unhook hands the tokens back to the train that issued them
    // even if currentTrain has changed since.
    hookedTrain_ = t;
    eventsHooked = true;
}

void PlayerTrainController::Unhook() {
    if (!eventsHooked) return;
    if (Train* t = hookedTrain_.get()) {
        t->OnDoorsOpened.Unsubscribe(openedToken_);
        t->OnDoorsClosed.Unsubscribe(closedToken_);
    }
    hookedTrain_ = nullptr;
    eventsHooked = false;
}

void PlayerTrainController::OnTriggerEnter(Collider& other) {
    if (!other.CompareTag("TrainCoach")) return;
    isInTrainArea = true;
    auto* coach = other.GetComponent<TrainCoachTrigger>();
    if (!coach || !coach->mainTrainScript) return;
    bool known = false;
    for (const auto& r : inside_) known = known || r.get() == coach;
    if (!known) inside_.emplace_back(coach);
    if (coach->mainTrainScript.get() != currentTrain.get()) {
        // Must come before Hook, which returns at once while eventsHooked is still set.
        Unhook();
        currentTrain = coach->mainTrainScript;
        if (isActiveAndEnabled()) Hook();
    }
    objectToParentTo = coach->CoachModelTransform();
}

void PlayerTrainController::OnTriggerExit(Collider& other) {
    if (!other.CompareTag("TrainCoach")) return;
    // Going with the coach (the scene unloads, or the coach is destroyed with its rider): the
    // hierarchy being torn down is left alone.
    if (gameObject()->IsDestroying()) return;
    auto* coach = other.GetComponent<TrainCoachTrigger>();
    // Refs to coaches that no longer exist are dropped in the same pass.
    std::erase_if(inside_, [coach](const Ref<TrainCoachTrigger>& r) { return !r || r.get() == coach; });
    // Still inside another coach of the same train: the ride goes on there. A player carried by
    // the coach just left moves to the coach it now stands in.
    for (const auto& r : inside_) {
        TrainCoachTrigger* next = r.get();
        if (!next || next->mainTrainScript.get() != currentTrain.get()) continue;
        Transform* model = next->CoachModelTransform();
        Transform* parent = transform()->parent();
        if (model && parent && coach && parent == coach->CoachModelTransform()) transform()->SetParent(model, true);
        objectToParentTo = model;
        return;
    }
    inside_.clear();
    isInTrainArea = false;
    ReleaseFromParent();
    Unhook();
    currentTrain = nullptr;
    objectToParentTo = nullptr;
    canLeaveTrain = false;
}

void PlayerTrainController::OnDoorsOpened() { canLeaveTrain = true; }

void PlayerTrainController::OnDoorsClosed() {
    canLeaveTrain = false;
    // A player that already has a parent is left where it is, so riding through several stops does
    // not attach it again.
    if (isInTrainArea && !transform()->parent() && objectToParentTo)
        transform()->SetParent(objectToParentTo.get(), true);
}

void PlayerTrainController::Update() {
    if (!transform()->parent() || !canLeaveTrain) return;
    if (Input::GetKeyDown(KeyCode::F) || Input::GetGamepadButtonDown(GamepadButton::West)) ReleaseFromParent();
}

void PlayerTrainController::ReleaseFromParent() {
    if (transform()->parent()) transform()->SetParent(nullptr, true);
}

int PlayerTrainController::RidingCoachIndex() const {
    Train* t = currentTrain.get();
    if (!t) return -1;
    for (size_t k = 0; k < t->coaches.size(); ++k)
        if (Transform* m = t->coaches[k].model.get(); m && transform()->IsChildOf(m)) return static_cast<int>(k);
    return -1;
}

// Works only while riding. The platform is looked up by name, as a child of the train called after
// the target station with a PlatformPoint under it. On false, both outputs are left unchanged.
bool PlayerTrainController::TryGetSavePose(Vector3& position, Quaternion& rotation) const {
    Train* t = currentTrain.get();
    if (!t || RidingCoachIndex() < 0) return false;
    const Train::Station* s = t->TargetStation();
    Transform* station = s ? t->transform()->Find(s->name) : nullptr;
    Transform* point = station ? station->Find("PlatformPoint") : nullptr;
    if (!point) return false;
    position = point->position();
    rotation = point->rotation();
    return true;
}

}  // namespace kd
