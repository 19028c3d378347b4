#pragma once
// A sphere; its radius grows with the largest scale axis of the object.
#include "platform/physics/Collider.h"

namespace kd {

class SphereCollider : public Collider {
public:
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c);
    float radius() const { return radius_; }
    void SetRadius(float r);

protected:
    ShapeDesc LocalShape() const override { return ShapeDesc::Sphere(radius_, center_); }

private:
    Vector3 center_;
    float radius_ = 0.5f;
};

}  // namespace kd
