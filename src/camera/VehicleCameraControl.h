#pragma once
// A vehicle's own chase camera, on a child of the vehicle that carries the Camera. The player
// camera hands the screen to it in car mode; the vehicle's camera button cycles its presets. A
// vehicle without one is followed by the shared chase view.

namespace kd {

class TouchField;

class VehicleCameraControl {
public:
    virtual ~VehicleCameraControl() = default;
    virtual void EnableCamera(TouchField* touchField) = 0;
    virtual void DisableCamera() = 0;
    virtual void CyclePreset() = 0;
};

}  // namespace kd
