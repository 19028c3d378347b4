/*
 * Keeps a fuel level between zero and capacity, which Consume lowers and the refuel methods raise.
 */
#include "vehicles/VehicleFuel.h"

#include "platform/base/Mathf.h"

namespace kd {

void VehicleFuel::Awake() {
    capacity = Mathf::Max(1.0f, capacity);
    startFuelPercent = Mathf::Clamp01(startFuelPercent);
    // Uses the corrected capacity and share, and replaces any level set beforehand.
    currentFuel = startFuelPercent * capacity;
}

float VehicleFuel::Fuel01() const {
    if (!useFuel || capacity <= kTolerance) return 1;
    return Mathf::Clamp01(currentFuel / capacity);
}

void VehicleFuel::Consume(float speedKmh, float throttle, float deltaTime) {
    if (!useFuel || currentFuel <= kTolerance) return;
    // Speed times hours gives kilometres: 60 km/h for 0.5 s at 1 unit per km burns about 0.0083.
    float burn = deltaTime / 3600.0f * speedKmh * fuelPerKm;
    if (speedKmh < 2 && Mathf::Abs(throttle) > 0.1f) burn += idleFuelPerSecond * deltaTime;
    if (burn <= 0) return;
    currentFuel = Mathf::Max(0.0f, currentFuel - burn);
}

float VehicleFuel::RefuelFromMoney(int availableMoney, float pricePerUnit, int& moneyUsed) {
    // Set first, so each early return reports no cost. The caller has to deduct the money.
    moneyUsed = 0;
    float room = capacity - currentFuel;
    if (pricePerUnit <= 0 || availableMoney <= 0 || !useFuel || room <= 0) return 0;
    float units = Mathf::Min(room, static_cast<float>(availableMoney) / pricePerUnit);
    moneyUsed = Mathf::RoundToInt(units * pricePerUnit);
    currentFuel += units;
    return units;
}

float VehicleFuel::AddFuel(float amount) {
    if (amount <= 0 || !useFuel) return 0;
    float before = currentFuel;
    currentFuel = Mathf::Clamp(currentFuel + amount, 0.0f, capacity);
    // Returns what fitted: adding 10 to 95 of 100 gives 5.
    return currentFuel - before;
}

void VehicleFuel::FullRefuelByAd() {
    if (useFuel && allowAdRefuel && !IsFull()) currentFuel = capacity;
}

}  // namespace kd
