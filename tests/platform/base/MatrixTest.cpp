#include <gtest/gtest.h>

#include "platform/base/Math.h"

using namespace kd;

namespace {
void ExpectVec(Vector3 got, Vector3 want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}
void ExpectIdentity(const Matrix4x4& m, float tol) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m(r, c), r == c ? 1.0f : 0.0f, tol) << r << "," << c;
}
struct Pose {
    Vector3 t;
    Quaternion q;
    Vector3 s;
};
const Pose kPoses[] = {
    {{0, 0, 0}, Quaternion::identity(), {1, 1, 1}},
    {{1, 2, 3}, Quaternion::Euler(0, 90, 0), {1, 1, 1}},
    {{-5, 0.5f, 12}, Quaternion::Euler(30, -70, 15), {2, 0.5f, 3}},
    {{100, -40, 7}, Quaternion::Euler(89, 200, 300), {0.1f, 0.1f, 0.1f}},
};
}  // namespace

TEST(Matrix4x4, TRSPlacesPointsScaleThenRotateThenTranslate) {
    Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {0.3f, -2, 4}};
    for (const Pose& p : kPoses) {
        Matrix4x4 m = Matrix4x4::TRS(p.t, p.q, p.s);
        for (Vector3 v : points) {
            Vector3 want = p.t + p.q * Vector3::Scale(p.s, v);
            ExpectVec(m.MultiplyPoint3x4(v), want, 1e-4f);
            ExpectVec(m.MultiplyPoint(v), want, 1e-4f);
            ExpectVec(m.MultiplyVector(v), p.q * Vector3::Scale(p.s, v), 1e-4f);  // no translation
        }
        ExpectVec(m.GetPosition(), p.t, 1e-6f);
        ExpectVec(m.lossyScale(), p.s, 1e-5f);
        EXPECT_GT(Quaternion::Dot(m.rotation(), p.q) * Quaternion::Dot(m.rotation(), p.q), 1.0f - 1e-6f);
        // The same matrix from its parts.
        Matrix4x4 composed = Matrix4x4::Translate(p.t) * Matrix4x4::Rotate(p.q) * Matrix4x4::Scale(p.s);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(composed.m[i], m.m[i], 1e-5f) << i;
    }
    // Yaw of 90 degrees about y: forward goes to right (left-handed, y up).
    ExpectVec(Matrix4x4::Rotate(Quaternion::Euler(0, 90, 0)).MultiplyVector(Vector3::forward()), Vector3::right(),
              1e-6f);
}

TEST(Matrix4x4, InverseRoundTrip) {
    Vector3 v{0.7f, -3, 2};
    for (const Pose& p : kPoses) {
        Matrix4x4 m = Matrix4x4::TRS(p.t, p.q, p.s);
        Matrix4x4 inv = m.inverse();
        ExpectIdentity(m * inv, 1e-4f);
        ExpectIdentity(inv * m, 1e-4f);
        ExpectVec(inv.MultiplyPoint3x4(m.MultiplyPoint3x4(v)), v, 1e-3f);
        // The inverse of a TRS is the inverse parts in reverse order.
        Matrix4x4 byParts = Matrix4x4::Scale({1 / p.s.x, 1 / p.s.y, 1 / p.s.z}) *
                            Matrix4x4::Rotate(Quaternion::Inverse(p.q)) * Matrix4x4::Translate(-p.t);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(byParts.m[i], inv.m[i], 1e-3f) << i;
    }
    // A general (projective) matrix too.
    Matrix4x4 persp = Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000) *
                      Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 0), {1, 1, 1});
    ExpectIdentity(persp * persp.inverse(), 1e-3f);
    // A singular matrix has no inverse: the documented result is the zero matrix, never NaN.
    Matrix4x4 flat = Matrix4x4::Scale({1, 0, 1});
    Matrix4x4 none = flat.inverse();
    for (float x : none.m) EXPECT_EQ(x, 0.0f);
}

TEST(Matrix4x4, RowColumnAccessAndTranspose) {
    Matrix4x4 m = Matrix4x4::Translate({4, 5, 6});
    EXPECT_EQ(m(0, 3), 4.0f);  // translation sits in the last column
    EXPECT_EQ(m(2, 3), 6.0f);
    EXPECT_EQ(m.GetColumn(3).y, 5.0f);
    Matrix4x4 t = m.transpose();
    EXPECT_EQ(t(3, 0), 4.0f);
    EXPECT_EQ(t(0, 3), 0.0f);
    Vector4 r = m * Vector4(1, 1, 1, 1);
    EXPECT_FLOAT_EQ(r.x, 5);
    EXPECT_FLOAT_EQ(r.w, 1);
    Vector4 dir = m * Vector4(1, 1, 1, 0);
    EXPECT_FLOAT_EQ(dir.x, 1);
}

TEST(Matrix4x4, ProjectionsMapTheViewRangeToClipDepth) {
    // The view space looks down +z; depth runs from -1 at the near plane to +1 at the far plane.
    Matrix4x4 p = Matrix4x4::Perspective(90, 2.0f, 1.0f, 100.0f);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, 1}).z, -1.0f, 1e-5f);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, 100}).z, 1.0f, 1e-4f);
    // At the near plane, the top edge of a 90 degree view is at y = z.
    EXPECT_NEAR(p.MultiplyPoint({0, 1, 1}).y, 1.0f, 1e-5f);
    EXPECT_NEAR(p.MultiplyPoint({2, 0, 1}).x, 1.0f, 1e-5f);  // aspect 2
    EXPECT_NEAR(p.MultiplyPoint({3, 0, 10}).x, 0.15f, 1e-5f);
    Matrix4x4 o = Matrix4x4::Ortho(-4, 4, -2, 2, 0.5f, 50);
    ExpectVec(o.MultiplyPoint({4, 2, 0.5f}), {1, 1, -1}, 1e-5f);
    ExpectVec(o.MultiplyPoint({-4, -2, 50}), {-1, -1, 1}, 1e-5f);
}

TEST(Bounds, IntersectRay) {
    Bounds b({0, 0, 0}, {2, 2, 2});
    struct Case {
        Vector3 origin, dir;
        bool hit;
        float dist;
    } cases[] = {
        {{0, 0, -5}, {0, 0, 1}, true, 4},    // straight in
        {{0, 0, 0}, {1, 0, 0}, true, 0},     // from inside
        {{0, 0, -5}, {0, 0, -1}, false, 0},  // pointing away
        {{0, 3, -5}, {0, 0, 1}, false, 0},   // parallel, outside the slab
        {{0, 1, -5}, {0, 0, 1}, true, 4},    // grazing the top face
        {{-5, -5, -5}, {1, 1, 1}, true, 4 * std::sqrt(3.0f)},
        {{5, 0, 0}, {-1, 0.2f, 0}, true, std::sqrt(1.04f) * 4},
        {{5, 0, 0}, {-1, 0.5f, 0}, false, 0},  // climbs over the top before reaching the box
        {{5, 0, 0}, {-1, 2, 0}, false, 0},     // passes above the corner
    };
    for (auto c : cases) {
        float d = -1;
        bool hit = b.IntersectRay(Ray(c.origin, c.dir), &d);
        EXPECT_EQ(hit, c.hit) << c.origin.x << " " << c.origin.y << " " << c.origin.z;
        if (c.hit) {
            EXPECT_NEAR(d, c.dist, 1e-4f);
        }
    }
}

TEST(Plane, RaycastAndSides) {
    Plane ground(Vector3::up(), Vector3{0, 2, 0});
    EXPECT_NEAR(ground.GetDistanceToPoint({5, 7, 1}), 5.0f, 1e-6f);
    EXPECT_TRUE(ground.GetSide({0, 3, 0}));
    EXPECT_FALSE(ground.GetSide({0, 1, 0}));
    ExpectVec(ground.ClosestPointOnPlane({3, -4, 1}), {3, 2, 1}, 1e-6f);
    float enter = -1;
    EXPECT_TRUE(ground.Raycast(Ray({0, 10, 0}, {0, -1, 0}), enter));
    EXPECT_NEAR(enter, 8.0f, 1e-5f);
    EXPECT_FALSE(ground.Raycast(Ray({0, 10, 0}, {0, 1, 0}), enter));  // plane behind the ray
    EXPECT_NEAR(enter, -8.0f, 1e-5f);
    EXPECT_FALSE(ground.Raycast(Ray({0, 10, 0}, {1, 0, 0}), enter));  // parallel
    EXPECT_EQ(enter, 0.0f);
    // Three points: the normal follows Cross(b - a, c - a).
    Plane p3({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    ExpectVec(p3.normal, Vector3::up(), 1e-6f);
}
