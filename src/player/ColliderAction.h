#pragma once
// The weapon-shop zone.
#include "platform/scene/Core.h"

namespace kd {

class ColliderAction : public Component {
public:
    bool inShop = false;
};

}  // namespace kd
