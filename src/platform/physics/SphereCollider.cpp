/*
 * Each setter stores its value, then calls ShapeChanged; a negative radius loses its sign.
 */
#include "platform/physics/SphereCollider.h"

#include <cmath>

namespace kd {

void SphereCollider::SetCenter(Vector3 c) {
    center_ = c;
    ShapeChanged();
}

void SphereCollider::SetRadius(float r) {
    radius_ = std::fabs(r);
    ShapeChanged();
}

}  // namespace kd
