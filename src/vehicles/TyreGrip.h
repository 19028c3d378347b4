#pragma once
// The most drive torque a tyre puts down: its peak forward grip at the load it carried in the
// last physics step, times the wheel's radius. More than that only spins the wheel, and a
// spinning tyre pushes with the lower grip of its curve's slide: a vehicle pulling away at full
// throttle on a steep road would slide back. A wheel off the ground takes any torque.
#include "platform/physics/WheelCollider.h"

namespace kd {

inline constexpr float kTyreGripShare = 0.9f;  // a little under the peak, as the load moves

inline float GripLimitedTorque(const WheelCollider& w, float torque) {
    WheelHit hit;
    if (!w.GetGroundHit(hit) || !(hit.force > 0)) return torque;
    const WheelFrictionCurve& f = w.forwardFriction();
    float cap = kTyreGripShare * f.extremumValue * f.stiffness * hit.force * w.radius();
    return Mathf::Clamp(torque, -cap, cap);
}

}  // namespace kd
