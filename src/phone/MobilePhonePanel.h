#pragma once
// The in-game phone. Until the phone lands, nothing in the scene carries it.
#include "platform/scene/Core.h"

namespace kd {

class Button;

class MobilePhonePanel : public Component {
public:
    bool isOpen = false;
    Ref<Button> openPhoneButton;
};

}  // namespace kd
