#pragma once
// A two-wheel controller on the vehicle's root: the motorbike's own driving, switched on with the
// player's control. A vehicle without one drives on the car controller alone.

namespace kd {

class TwoWheelControl {
public:
    virtual ~TwoWheelControl() = default;
    // Enables or disables the controller and gives or takes the player's control.
    virtual void SetPlayerControl(bool on) = 0;
};

}  // namespace kd
