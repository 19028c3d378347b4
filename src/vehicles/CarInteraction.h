#pragma once
// Entering and leaving vehicles. Until driving lands, nothing in the scene carries it and the
// game treats the player as on foot.
#include "platform/scene/Core.h"

namespace kd {

class CarInteraction : public Component {
public:
    static Ref<CarInteraction> Instance;
    bool playerInCar = false;
};

}  // namespace kd
