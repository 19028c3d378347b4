#pragma once
// The police car's switch between its AI and the player, on the vehicle's root. A vehicle
// without one is not a police car.

namespace kd {

class Transform;

class PoliceCarControl {
public:
    virtual ~PoliceCarControl() = default;
    virtual void EnterPlayerMode() = 0;
    // Hands the car back to its AI; rearm makes it chase the player (given, possibly null).
    virtual void BackToAI(bool rearm, Transform* player) = 0;
};

}  // namespace kd
