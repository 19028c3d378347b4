#pragma once
// Sets a camera's far plane, and the fog distances, from the height of a transform: the higher
// the camera, the further the view reaches.
#include "platform/scene/Core.h"

namespace kd {

class Camera;

class DynamicFarClipByHeight : public Component {
public:
    Ref<Transform> heightSource;
    float minHeight = 0;
    float maxHeight = 120;
    float farAtMinHeight = 280;
    float farAtMaxHeight = 700;
    float smoothTime = 0.35f;
    float updateInterval = 0.25f;
    bool driveFog = true;
    float fogStartRatio = 0.18f;
    float fogEndRatio = 0.92f;

    Ref<Camera> cam;
    float farVel = 0;
    float timer = 0;

    void Awake() override;
    void OnEnable() override { timer = 999; }
    void LateUpdate() override;
    // The far plane the current height asks for.
    float TargetFar() const;
};

}  // namespace kd
