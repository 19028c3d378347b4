/*
 * Declares the value types used for placing and testing things in 3D, with short operations inline
 * and longer ones defined separately. Quaternion and Matrix4x4 convert into each other through
 * Rotate, TRS and rotation(), and both compose right to left, so the right operand acts on a
 * vector first. Ray feeds the intersection tests of Bounds and Plane, whose distances are measured
 * in multiples of the ray's direction. The types own no resources and can be copied freely.
 */
#pragma once
// Rotations, transforms and simple shapes. Quaternions are unit (x, y, z, w); Euler angles
// (x, y, z) in degrees are applied z first, then x, then y, and read back in [0, 360).
#include "platform/base/Mathf.h"
#include "platform/base/Vector.h"

namespace kd {

struct Quaternion {
    // The default is the identity rotation, not four zeros.
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

    // Composition: (a * b) * v equals a * (b * v). The order matters, since rotations about
    // different axes don't commute.
    Quaternion operator*(const Quaternion& r) const {
        return {w * r.x + x * r.w + y * r.z - z * r.y, w * r.y + y * r.w + z * r.x - x * r.z,
                w * r.z + z * r.w + x * r.y - y * r.x, w * r.w - x * r.x - y * r.y - z * r.z};
    }
    // Avoids building a matrix, but is exact only for a unit quaternion; other lengths would
    // distort the vector.
    Vector3 operator*(Vector3 v) const {
        // v' = v + 2w (q x v) + 2 q x (q x v)
        Vector3 q{x, y, z};
        Vector3 t = Vector3::Cross(q, v) * 2.0f;
        return v + t * w + Vector3::Cross(q, t);
    }
    Quaternion& operator*=(const Quaternion& r) { return *this = *this * r; }
    // Same rotation (also when the signs of all four parts differ).
    bool operator==(const Quaternion& o) const { return Mathf::Abs(Dot(*this, o)) > 1.0f - 1e-6f; }
    bool operator!=(const Quaternion& o) const { return !(*this == o); }
    // Any index other than 0, 1 or 2 reads w; there is no range check.
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    Vector3 eulerAngles() const;
    void SetEulerAngles(Vector3 e) { *this = Euler(e); }
    Quaternion normalized() const { return Normalize(*this); }

    static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    static Quaternion Normalize(const Quaternion& q);
    // The conjugate divided by the squared length, so it also inverts quaternions that aren't unit
    // length. One close to zero yields identity.
    static Quaternion Inverse(const Quaternion& q) {
        float n = Dot(q, q);
        if (n < 1e-20f) return identity();
        return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
    }
    static Quaternion Euler(float ex, float ey, float ez);
    static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
    static Quaternion AngleAxis(float degrees, Vector3 axis);
    void ToAngleAxis(float& degrees, Vector3& axis) const;
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    // Angle in degrees between two rotations, in [0, 180].
    static float Angle(const Quaternion& a, const Quaternion& b);
    // Slerp and Lerp clamp t to 0 to 1, while the Unclamped forms extrapolate. All four take the
    // shorter way round.
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // A limit at least as large as the remaining angle reaches the goal without passing it.
    static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta);
};

// Column-major 4x4 matrix: m[col * 4 + row].
struct Matrix4x4 {
    // Starts as identity. Translate, Scale, Rotate and Ortho depend on this and fill in just the
    // entries that differ.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4x4 identity() { return {}; }
    static Matrix4x4 zero() {
        Matrix4x4 r;
        for (float& v : r.m) v = 0;
        return r;
    }
    float operator()(int row, int col) const { return m[col * 4 + row]; }
    // Row comes first in the call although storage runs by column: (0, 3) is m[12], the x
    // translation.
    float& operator()(int row, int col) { return m[col * 4 + row]; }
    Matrix4x4 operator*(const Matrix4x4& o) const;
    Vector4 operator*(Vector4 v) const;

    Vector3 MultiplyPoint(Vector3 p) const;     // with perspective divide
    Vector3 MultiplyPoint3x4(Vector3 p) const;  // affine
    Vector3 MultiplyVector(Vector3 v) const;
    Vector4 GetColumn(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
    void SetColumn(int c, Vector4 v) {
        m[c * 4] = v.x;
        m[c * 4 + 1] = v.y;
        m[c * 4 + 2] = v.z;
        m[c * 4 + 3] = v.w;
    }
    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
    // The last column, which is the translation when the matrix is affine.
    Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
    Quaternion rotation() const;  // of the upper 3x3, scale removed
    Vector3 lossyScale() const;

    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Rotate(const Quaternion& q);
    static Matrix4x4 Scale(Vector3 s);
    static Matrix4x4 TRS(Vector3 t, const Quaternion& q, Vector3 s);
    // Projection for a left-handed view space looking down +z into OpenGL clip space.
    static Matrix4x4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
};

// The constructor normalizes the direction, so GetPoint and the hit distances are in world units.
// Assigning direction directly bypasses that.
struct Ray {
    Vector3 origin;
    Vector3 direction{0, 0, 1};
    Ray() = default;
    Ray(Vector3 o, Vector3 d) : origin(o), direction(d.normalized()) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Axis-aligned box stored as a center and half sizes. The constructor takes the full size, so a
// size of 2 is kept as an extent of 1.
struct Bounds {
    Vector3 center;
    Vector3 extents;
    Bounds() = default;
    Bounds(Vector3 c, Vector3 size) : center(c), extents(size * 0.5f) {}
    Vector3 size() const { return extents * 2.0f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    void SetMinMax(Vector3 mn, Vector3 mx) {
        // Extents must be set first because the center is derived from them: corners 0 and 4 give
        // extent 2, then center 2.
        extents = (mx - mn) * 0.5f;
        center = mn + extents;
    }
    // Grows the box just enough to take in the point and never shrinks it. The existing volume
    // stays included, so a box around a set of points should start at one of them.
    void Encapsulate(Vector3 p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }
    void Encapsulate(const Bounds& b) {
        // Two opposite corners are enough, as the other corners of an axis-aligned box use the
        // same coordinates.
        Encapsulate(b.center - b.extents);
        Encapsulate(b.center + b.extents);
    }
    // The amount is added to the full size, half on each side: size 2 expanded by 1 becomes 3.
    void Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }
    // Points on the faces count as inside.
    bool Contains(Vector3 p) const {
        Vector3 a = min(), b = max();
        return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y && p.z >= a.z && p.z <= b.z;
    }
    // Boxes overlap when their ranges overlap on all three axes. Merely touching counts.
    bool Intersects(const Bounds& o) const {
        Vector3 a = min(), b = max(), c = o.min(), d = o.max();
        return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
    }
    // Clamps each coordinate to the box, so a point inside is returned unchanged and SqrDistance
    // gives 0 for it.
    Vector3 ClosestPoint(Vector3 p) const { return Vector3::Max(min(), Vector3::Min(max(), p)); }
    float SqrDistance(Vector3 p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }
    // Slab test; distance along the ray to the entry point (0 when the origin is inside).
    bool IntersectRay(const Ray& ray, float* distance = nullptr) const;
};

struct Plane {
    // Must stay declared before distance: members initialize in declaration order, and two
    // constructors below compute distance from the already normalized normal.
    Vector3 normal{0, 1, 0};
    float distance = 0;  // the plane is Dot(normal, p) + distance = 0
    Plane() = default;
    Plane(Vector3 inNormal, Vector3 point) : normal(inNormal.normalized()), distance(-Vector3::Dot(normal, point)) {}
    // Here d follows the plane equation, so its sign is opposite to the offset along the normal:
    // normal +y with d = -3 is the plane y = 3.
    Plane(Vector3 inNormal, float d) : normal(inNormal.normalized()), distance(d) {}
    // The order of the points picks the side the normal faces: (0,0,0), (0,0,1), (1,0,0) gives +y,
    // and swapping the last two gives -y.
    Plane(Vector3 a, Vector3 b, Vector3 c)
        : normal(Vector3::Cross(b - a, c - a).normalized()), distance(-Vector3::Dot(normal, a)) {}
    // Signed: positive on the side the normal points to, negative behind it.
    float GetDistanceToPoint(Vector3 p) const { return Vector3::Dot(normal, p) + distance; }
    // A point exactly on the plane is not on the positive side.
    bool GetSide(Vector3 p) const { return GetDistanceToPoint(p) > 0.0f; }
    // Stepping back along the normal by the signed distance works from either side.
    Vector3 ClosestPointOnPlane(Vector3 p) const { return p - normal * GetDistanceToPoint(p); }
    // True when the ray meets the plane in front of its origin; enter is the distance.
    bool Raycast(const Ray& ray, float& enter) const;
};

// Position is the minimum corner, so the center and maximum edges are derived from width and
// height.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    Rect() = default;
    Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vector2 size() const { return {width, height}; }
    // Minimum edges are inside and maximum edges outside, so neighbours sharing an edge don't both
    // claim a point. With x 0 and width 10, 0 is in and 10 is out; zero width contains nothing.
    bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

}  // namespace kd
