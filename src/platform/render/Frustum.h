#pragma once
// The six planes of a view-projection matrix (OpenGL clip space), for culling by world bounds.
#include "platform/base/Math.h"

namespace kd {

class Frustum {
public:
    Frustum() = default;
    explicit Frustum(const Matrix4x4& viewProjection);

    // True when the box lies at least partly inside (conservative: may keep a box just outside a corner).
    bool Intersects(const Bounds& worldBounds) const;
    bool Contains(Vector3 point) const;
    const Plane& plane(int i) const { return planes_[i]; }

    // World bounds of a local box under an affine matrix.
    static Bounds TransformBounds(const Bounds& local, const Matrix4x4& world);

private:
    Plane planes_[6];  // normals point inwards
};

}  // namespace kd
