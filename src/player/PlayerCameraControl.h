#pragma once
// What the player on foot asks of the camera that follows him: the car camera on entering a
// vehicle and back, the tilt at death, and where it is (the idle talk looks at it). The player
// camera (camera folder) implements it; the player folder sits below the camera and never
// includes it.

namespace kd {

class Transform;

class PlayerCameraControl {
public:
    virtual ~PlayerCameraControl() = default;
    virtual void EnableCarCamera(Transform* vehicle) = 0;
    virtual void DisableCarMode() = 0;
    virtual void StartDeathCameraTilt() = 0;
    virtual Transform* CameraTransform() = 0;
};

}  // namespace kd
