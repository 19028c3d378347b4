#pragma once
// A capsule along the object's y axis; the height includes both caps.
#include "platform/physics/Collider.h"

namespace kd {

class CapsuleCollider : public Collider {
public:
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c);
    float radius() const { return radius_; }
    void SetRadius(float r);
    float height() const { return height_; }
    void SetHeight(float h);

protected:
    ShapeDesc LocalShape() const override { return ShapeDesc::Capsule(radius_, height_, center_); }

private:
    Vector3 center_;
    float radius_ = 0.5f;
    float height_ = 2.0f;
};

}  // namespace kd
