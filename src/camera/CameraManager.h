#pragma once
// The player camera rig.
#include "platform/scene/Core.h"

namespace kd {

class CameraManager : public Component {
public:
    static Ref<CameraManager> Instance;
    void Awake() override {
        if (Instance && Instance.get() != this) {
            Destroy(gameObject());
            return;
        }
        Instance = this;
    }
    void SnapToNormal() { ++snapCount; }
    void ResetFollowVelocity() {}
    int snapCount = 0;
};

}  // namespace kd
