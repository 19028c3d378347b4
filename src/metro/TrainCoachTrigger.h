#pragma once
// The trigger inside a coach (tagged "TrainCoach", a direct child of the coach model): it tells
// the riding player which train and which coach model it stands in.
#include "platform/scene/Core.h"

namespace kd {

class Train;

class TrainCoachTrigger : public Component {
public:
    Ref<Train> mainTrainScript;

    void Awake() override;
    Transform* CoachModelTransform() const { return coachModel_.get(); }

private:
    Ref<Transform> coachModel_;
};

}  // namespace kd
