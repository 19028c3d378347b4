#pragma once
// The traffic AI that drives a vehicle until the player takes it, on the vehicle or its children.
// Every one found is removed for good when the player gets in; a vehicle without any has none.

namespace kd {

class VehicleAIDriver {
public:
    virtual ~VehicleAIDriver() = default;
    virtual void StripAI() = 0;
};

}  // namespace kd
