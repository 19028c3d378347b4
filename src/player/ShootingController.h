#pragma once
// A gun the player holds.
#include "platform/scene/Core.h"

namespace kd {

class ShootingController : public Component {
public:
    int refills = 0;
    void RefillFullAmmo() { ++refills; }
};

}  // namespace kd
