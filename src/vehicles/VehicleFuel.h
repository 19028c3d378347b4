#pragma once
// A vehicle's fuel tank: burnt per kilometre driven (and a little while revving at a standstill),
// refilled for money at a station or in full for a rewarded ad. A tank that does not use fuel is
// never empty and reads as full.
#include "platform/scene/Core.h"
#include "vehicles/FuelTank.h"

namespace kd {

class VehicleFuel : public Component, public FuelTank {
public:
    static constexpr float kTolerance = 0.01f;

    bool useFuel = true;
    float capacity = 100;
    float startFuelPercent = 1;
    float fuelPerKm = 1;
    float idleFuelPerSecond = 0.02f;
    bool allowAdRefuel = true;
    bool bypassAdsForTesting = false;
    float currentFuel = 100;

    void Awake() override;

    bool IsEmpty() const override { return useFuel && currentFuel <= kTolerance; }
    bool IsFull() const { return currentFuel >= capacity - kTolerance; }
    bool CanAdRefuel() const { return useFuel && allowAdRefuel && !IsFull(); }
    float Fuel01() const;
    float CurrentFuel() const override { return currentFuel; }
    float Capacity() const { return capacity; }

    void Consume(float speedKmh, float throttle, float deltaTime) override;
    // Buys what the money covers of the room left; moneyUsed is the cost rounded half to even
    // (a cost that rounds to 0 is free). Returns the units added.
    float RefuelFromMoney(int availableMoney, float pricePerUnit, int& moneyUsed);
    float AddFuel(float amount);
    void FullRefuelByAd();
};

}  // namespace kd
