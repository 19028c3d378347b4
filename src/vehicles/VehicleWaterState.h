#pragma once
// What a vehicle knows of the water it sits in, on its root. Without one a vehicle is always dry:
// the player may always get in.

namespace kd {

class VehicleWaterState {
public:
    virtual ~VehicleWaterState() = default;
    virtual bool CanPlayerEnter() const = 0;
    virtual void OnPlayerExited() = 0;
};

}  // namespace kd
