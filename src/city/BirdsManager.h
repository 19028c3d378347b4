#pragma once
// Shows the birds near a target and hides the far ones: every half second of real time (also while
// the game is paused) a bird beyond 250 m is switched off and one within 220 m switched on; between
// the two a bird keeps its state.
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class Birds;

class BirdsManager : public Component {
public:
    Ref<Transform> target;
    float disableDistance = 250;
    float enableDistance = 220;
    float checkInterval = 0.5f;
    std::vector<Ref<Birds>> birds;
    std::vector<Ref<Birds>> active;
    float disableSqr = 0, enableSqr = 0;
    float timer = 0;

    void Awake() override;
    void Update() override;

    void SetTarget(Transform* t) { target = t; }
    void RefreshBirdsFromChildren();
    int shownCount() const;
    void Check();
};

}  // namespace kd
