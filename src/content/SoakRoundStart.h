#pragma once
// The start of a round of a long scripted run: the virtual button "DebugRoundStart" (pressed only
// by --script timelines: the soak) puts the player on foot back where the scene started him and
// the vehicles parked near the start back on their spots, so a loop played round after round for
// hours plays the same streets every round, whatever the traffic and the people did to it.
// Pressed while the player sits in a vehicle it does nothing.
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class SoakRoundStart : public Component {
public:
    static constexpr const char* kButton = "DebugRoundStart";
    float vehicleRadius = 60;  // parked vehicles this close to the player's start are put back
    int rounds = 0;

    void Start() override;
    void Update() override;

private:
    struct Spot {
        Ref<GameObject> vehicle;
        Vector3 position;
        Quaternion rotation;
    };
    Ref<Transform> player_;
    Vector3 startPosition_;
    Quaternion startRotation_;
    float cameraYaw_ = 0, cameraPitch_ = 15;
    std::vector<Spot> spots_;
};

}  // namespace kd
