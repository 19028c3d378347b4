#pragma once
// Water detection and swimming of the player.
#include "platform/scene/Core.h"

namespace kd {

class SwimSystem : public Component {
public:
    bool isSwimming = false;
    bool isInWater = false;
};

}  // namespace kd
