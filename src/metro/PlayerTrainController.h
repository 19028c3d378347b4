#pragma once
// On the player: boarding and leaving a metro train. The player boards by standing inside a coach
// when its doors close, and is then a child of that coach's model; the player gets off by walking
// out while the doors are open, or with F (a pad's west button). While riding, a save stores the
// platform of the station the train runs to.
#include <vector>

#include "core/PlayerStateView.h"
#include "platform/scene/Core.h"

namespace kd {

class Collider;
class Train;
class TrainCoachTrigger;

class PlayerTrainController : public Component, public RideSavePose {
public:
    Ref<Train> currentTrain;
    Ref<Transform> objectToParentTo;
    bool isInTrainArea = false;
    bool canLeaveTrain = false;
    bool eventsHooked = false;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    bool TryGetSavePose(Vector3& position, Quaternion& rotation) const override;

    // The index of the coach the player rides in (a child of its model), or -1.
    int RidingCoachIndex() const;

private:
    void Hook();
    void Unhook();
    void OnDoorsOpened();
    void OnDoorsClosed();
    void ReleaseFromParent();
    // The coach triggers the player stands in, in the order entered.
    std::vector<Ref<TrainCoachTrigger>> inside_;
    EventToken openedToken_ = 0, closedToken_ = 0;
    Ref<Train> hookedTrain_;
};

}  // namespace kd
