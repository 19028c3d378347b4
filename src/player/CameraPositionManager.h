#pragma once
// The weapon shop's item browser.
#include "platform/scene/Core.h"

namespace kd {

class CameraPositionManager : public Component {
public:
    int next = 0, previous = 0, buys = 0;
    void NextPosition() { ++next; }
    void PreviousPosition() { ++previous; }
    void BuyItem() { ++buys; }
};

}  // namespace kd
