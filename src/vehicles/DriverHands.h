#pragma once
// The driver avatar's hands on the wheel or the bars, on the avatar or its children. Without it
// the avatar sits with its hands where they are.

namespace kd {

class GameObject;

class DriverHands {
public:
    virtual ~DriverHands() = default;
    virtual void OnEnterVehicle(GameObject* vehicle) = 0;
    virtual void OnExitVehicle() = 0;
};

}  // namespace kd
