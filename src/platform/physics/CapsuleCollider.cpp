/*
 * Stores the capsule's centre, radius and height and calls ShapeChanged() after each change.
 */
#include "platform/physics/CapsuleCollider.h"

#include <cmath>

namespace kd {

void CapsuleCollider::SetCenter(Vector3 c) {
    center_ = c;
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float r) {
    // Signs are dropped: -0.5 becomes 0.5.
    radius_ = std::fabs(r);
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float h) {
    height_ = std::fabs(h);
    ShapeChanged();
}

}  // namespace kd
