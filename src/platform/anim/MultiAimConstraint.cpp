/*
 * Reduces the weighted sources to the single point the aim solver turns the bone towards.
 */
#include "platform/anim/MultiAimConstraint.h"

#include <cmath>

namespace kd {

bool MultiAimConstraint::TargetPosition(Vector3& out) const {
    Vector3 sum = Vector3::zero();
    float total = 0;
    for (const auto& s : sourceObjects) {
        Transform* t = s.transform.get();
        if (!t || !std::isfinite(s.weight) || s.weight <= 0) continue;
        sum += t->position() * s.weight;
        total += s.weight;
    }
    // Dividing by the total lets weights sum to anything: weights 1 and 3 at x = 0 and 4 give 12 /
    // 4 = 3.
    if (total <= 0) return false;
    out = sum / total;
    return true;
}

}  // namespace kd
