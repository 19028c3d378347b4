/*
 * Stores the box's centre and size and calls ShapeChanged() after each change.
 */
#include "platform/physics/BoxCollider.h"

#include <cmath>

namespace kd {

void BoxCollider::SetCenter(Vector3 c) {
    center_ = c;
    ShapeChanged();
}

void BoxCollider::SetSize(Vector3 s) {
    // Signs are dropped: -2 becomes 2.
    size_ = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    ShapeChanged();
}

}  // namespace kd
