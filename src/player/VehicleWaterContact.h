#pragma once
// What a water volume tells a vehicle it touches: on the root (tagged "Car") of the vehicle whose
// collider is in the water. The vehicle's water behaviour implements it; a vehicle without one is
// not told.

namespace kd {

class GameObject;

class VehicleWaterContact {
public:
    virtual ~VehicleWaterContact() = default;
    // On entry and every physics step of contact, with the water's surface height.
    virtual void OnWaterEnterOrStay(GameObject* colliderObject, float surfaceY) = 0;
    // Once on leaving.
    virtual void OnWaterExit(GameObject* colliderObject) = 0;
};

}  // namespace kd
