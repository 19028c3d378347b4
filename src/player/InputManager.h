#pragma once
// The player's on-foot input as plain fields. The one-frame requests are cleared by HandleAllInputs.
#include "platform/scene/Core.h"

namespace kd {

class InputManager : public Component {
public:
    float moveAmount = 0;
    bool interactInput = false;
    bool changeRifleInput = false;
    bool pauseInput = false;
    bool scopeInput = false;
    bool isAiming = false;

    void ForceAimOff() {
        isAiming = false;
        scopeInput = false;
    }
};

}  // namespace kd
