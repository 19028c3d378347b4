/*
 * Turns a view-projection matrix into six inward-facing planes and tests points and boxes against
 * them, dropping a box only when it lies wholly behind one plane.
 */
#include "platform/render/Frustum.h"

namespace kd {

Frustum::Frustum(const Matrix4x4& m) {
    auto row = [&](int r) { return Vector4{m(r, 0), m(r, 1), m(r, 2), m(r, 3)}; };
    Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // Clip space keeps x, y and z between -w and w, so each bound is the last row plus or minus
    // another: left, right, bottom, top, near, far.
    Vector4 eq[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i) {
        Vector3 n = eq[i].xyz();
        float len = n.magnitude();
        if (len < 1e-12f) {
            planes_[i] = Plane(Vector3::up(), 1e30f);  // a broken matrix culls nothing
            continue;
        }
        planes_[i].normal = n / len;
        planes_[i].distance = eq[i].w / len;
    }
}

bool Frustum::Intersects(const Bounds& b) const {
    for (const Plane& p : planes_) {
        // The box's reach along the normal: extents (1, 2, 3) against (0, 1, 0) give 2, so a
        // centre at distance -2.5 is out.
        float r = b.extents.x * Mathf::Abs(p.normal.x) + b.extents.y * Mathf::Abs(p.normal.y) +
                  b.extents.z * Mathf::Abs(p.normal.z);
        if (p.GetDistanceToPoint(b.center) < -r) return false;
    }
    return true;
}

bool Frustum::Contains(Vector3 point) const {
    for (const Plane& p : planes_)
        if (p.GetDistanceToPoint(point) < 0.0f) return false;
    return true;
}

// Absolute matrix entries give the axis-aligned box that encloses the turned one.
Bounds Frustum::TransformBounds(const Bounds& local, const Matrix4x4& w) {
    Vector3 c = w.MultiplyPoint3x4(local.center);
    Vector3 e;
    for (int r = 0; r < 3; ++r)
        e[r] = Mathf::Abs(w(r, 0)) * local.extents.x + Mathf::Abs(w(r, 1)) * local.extents.y +
               Mathf::Abs(w(r, 2)) * local.extents.z;
    Bounds out;
    out.center = c;
    out.extents = e;
    return out;
}

}  // namespace kd
