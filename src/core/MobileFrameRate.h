#pragma once
// Asks for 60 frames per second without vertical sync, at start and whenever focus returns.
#include "platform/scene/Core.h"

namespace kd {

class MobileFrameRate : public Component {
public:
    int targetFps = 60;
    void Awake() override { Apply(); }
    void OnApplicationFocus(bool focused) override {
        if (focused) Apply();
    }
    void Apply();
};

}  // namespace kd
