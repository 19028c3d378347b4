#pragma once
// A box of the given size around center, in the object's frame.
#include "platform/physics/Collider.h"

namespace kd {

class BoxCollider : public Collider {
public:
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c);
    Vector3 size() const { return size_; }
    void SetSize(Vector3 s);

protected:
    ShapeDesc LocalShape() const override { return ShapeDesc::Box(size_, center_); }

private:
    Vector3 center_;
    Vector3 size_{1, 1, 1};
};

}  // namespace kd
