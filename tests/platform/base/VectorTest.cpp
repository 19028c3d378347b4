#include <gtest/gtest.h>

#include "platform/base/Math.h"

using namespace kd;

namespace {
void ExpectVec(Vector3 got, Vector3 want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}
}  // namespace

TEST(Vector3, CrossGivesRightFromUpAndForward) {
    ExpectVec(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right(), 0);
    ExpectVec(Vector3::Cross(Vector3::forward(), Vector3::up()), Vector3::left(), 0);
    // Signed angles turn the same way as rotations: forward to right is +90 about up.
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::right(), Vector3::up()), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::left(), Vector3::up()), -90.0f, 1e-4f);
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {1, 1, 0}), 45.0f, 1e-4f);
    EXPECT_EQ(Vector3::Angle(Vector3::zero(), Vector3::up()), 0.0f);
    EXPECT_EQ(Vector3::zero().normalized(), Vector3::zero());
}

TEST(Vector3, SmoothDampMatchesTheScalarOneAlongALine) {
    // Along any straight line the vector spring is the scalar spring.
    Vector3 dir = Vector3{1, -2, 2}.normalized();
    Vector3 cur, vel;
    float c = 0, v = 0;
    for (int i = 0; i < 60; ++i) {
        cur = Vector3::SmoothDamp(cur, dir * 10.0f, vel, 0.3f, 0.02f);
        c = Mathf::SmoothDamp(c, 10.0f, v, 0.3f, 0.02f);
        ASSERT_NEAR(Vector3::Dot(cur, dir), c, 1e-4f) << i;
        ASSERT_NEAR((cur - dir * Vector3::Dot(cur, dir)).magnitude(), 0.0f, 1e-4f);
        ASSERT_NEAR(Vector3::Dot(vel, dir), v, 1e-3f);
    }
}

TEST(Vector3, SmoothDampMaxSpeedIsOnTheLengthAndItNeverOvershoots) {
    // Diagonal chase: capped per axis it would move at 2 * sqrt(2); the cap is on the speed.
    Vector3 cur, vel;
    for (int i = 0; i < 500; ++i) {
        Vector3 before = cur;
        cur = Vector3::SmoothDamp(cur, {100, 100, 0}, vel, 1.0f, 2.0f, 0.02f);
        ASSERT_LE(vel.magnitude(), 2.0f + 1e-3f) << i;
        ASSERT_LE((cur - before).magnitude(), 2.0f * 0.02f + 1e-5f) << i;
    }
    EXPECT_NEAR(vel.magnitude(), 1.98f, 0.01f);
    // Too fast towards the target: stops on it.
    Vector3 v{0, 0, 100};
    ExpectVec(Vector3::SmoothDamp({0, 0, 0}, {0, 0, 1}, v, 0.3f, 0.02f), {0, 0, 1}, 0);
    ExpectVec(v, Vector3::zero(), 0);
    // The 2D one is the 3D one in the plane.
    Vector2 v2;
    Vector2 p2 = Vector2::SmoothDamp({0, 0}, {10, 0}, v2, 0.3f, Mathf::Infinity, 0.02f);
    EXPECT_NEAR(p2.x, 0.0795709f, 1e-4f);
    EXPECT_NEAR(v2.x, 7.78073f, 1e-3f);
}

TEST(Vector3, SlerpAndRotateTowards) {
    Vector3 mid = Vector3::Slerp(Vector3::forward(), Vector3::right() * 3.0f, 0.5f);
    ExpectVec(mid.normalized(), Vector3{1, 0, 1}.normalized(), 1e-5f);
    EXPECT_NEAR(mid.magnitude(), 2.0f, 1e-5f);  // lengths are lerped
    ExpectVec(Vector3::Slerp(Vector3::forward(), Vector3::right(), 0), Vector3::forward(), 1e-6f);
    ExpectVec(Vector3::Slerp(Vector3::forward(), Vector3::right(), 1), Vector3::right(), 1e-6f);
    // Opposite vectors still turn through a half circle, passing a perpendicular.
    Vector3 half = Vector3::Slerp(Vector3::forward(), Vector3::back(), 0.5f);
    EXPECT_NEAR(half.magnitude(), 1.0f, 1e-5f);
    EXPECT_NEAR(Vector3::Dot(half, Vector3::forward()), 0.0f, 1e-5f);

    Vector3 r = Vector3::RotateTowards(Vector3::forward() * 2.0f, Vector3::right() * 4.0f, Mathf::PI / 6, 1.0f);
    EXPECT_NEAR(Vector3::Angle(r, Vector3::forward()), 30.0f, 1e-3f);
    EXPECT_NEAR(r.magnitude(), 3.0f, 1e-5f);
    ExpectVec(Vector3::RotateTowards(Vector3::forward(), Vector3::right(), 10.0f, 1.0f), Vector3::right(), 1e-5f);
}

TEST(Vector3, MoveTowardsProjectAndClamp) {
    ExpectVec(Vector3::MoveTowards({0, 0, 0}, {0, 0, 10}, 3), {0, 0, 3}, 1e-6f);
    ExpectVec(Vector3::MoveTowards({0, 0, 0}, {0, 3, 4}, 10), {0, 3, 4}, 0);
    ExpectVec(Vector3::ClampMagnitude({0, 3, 4}, 2.5f), {0, 1.5f, 2}, 1e-6f);
    ExpectVec(Vector3::ProjectOnPlane({1, 5, 2}, {0, 2, 0}), {1, 0, 2}, 1e-6f);
    ExpectVec(Vector3::Project({1, 5, 2}, Vector3::zero()), Vector3::zero(), 0);
    ExpectVec(Vector3::Reflect({1, -1, 0}, Vector3::up()), {1, 1, 0}, 1e-6f);
}
