#pragma once
// The save system's ground snap through the physics service.
namespace kd {

class GroundProbe {
public:
    // Gives PlayerData its ground ray.
    static void Install();
};

}  // namespace kd
