#pragma once
// The HUD's fuel bar, on the object CarInteraction::fuelBar names. Without one no bar shows.

namespace kd {

class GameObject;

class FuelGauge {
public:
    virtual ~FuelGauge() = default;
    // Sets the bar up for the vehicle and shows it; false when the vehicle has no tank.
    virtual bool SetupAndShow(GameObject* vehicle) = 0;
    virtual void Hide() = 0;
};

}  // namespace kd
