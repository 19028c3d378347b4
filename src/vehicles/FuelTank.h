#pragma once
// The fuel tank a vehicle may carry on its root. The car controller asks it whether it is empty
// and burns fuel through it while driven; a vehicle without one never runs dry.

namespace kd {

class FuelTank {
public:
    virtual ~FuelTank() = default;
    // True when the tank uses fuel and none is left.
    virtual bool IsEmpty() const = 0;
    // Burns fuel for one physics step of driving.
    virtual void Consume(float speedKmh, float throttle, float dt) = 0;
    // Fuel in the tank now (units), for the HUD's bar.
    virtual float CurrentFuel() const = 0;
};

}  // namespace kd
