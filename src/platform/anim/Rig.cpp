/*
 * Makes a rig's weight fit to multiply: 1.5 becomes 1, NaN becomes 0.
 */
#include "platform/anim/Rig.h"

#include <cmath>

#include "platform/base/Mathf.h"

namespace kd {

float Rig::clampedWeight() const { return std::isfinite(weight) ? Mathf::Clamp01(weight) : 0.0f; }

}  // namespace kd
