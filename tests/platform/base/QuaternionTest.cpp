#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/Math.h"

using namespace kd;

namespace {

// Angle in degrees between two rotations, worked in double with atan2 so that it is exact for small angles
// (the engine's own Quaternion::Angle reads very small differences as 0).
double RotationDiffDeg(Quaternion a, Quaternion b) {
    double na = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z + double(a.w) * a.w);
    double nb = std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z + double(b.w) * b.w);
    double ax = a.x / na, ay = a.y / na, az = a.z / na, aw = a.w / na;
    double bx = b.x / nb, by = b.y / nb, bz = b.z / nb, bw = b.w / nb;
    // conj(a) * b
    double w = aw * bw + ax * bx + ay * by + az * bz;
    double vx = aw * bx - bw * ax - (ay * bz - az * by);
    double vy = aw * by - bw * ay - (az * bx - ax * bz);
    double vz = aw * bz - bw * az - (ax * by - ay * bx);
    return 2.0 * std::atan2(std::sqrt(vx * vx + vy * vy + vz * vz), std::fabs(w)) * 57.29577951308232;
}

void ExpectVec(Vector3 got, Vector3 want, float tol, const char* what = "") {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

void ExpectUnit(const Quaternion& q) { EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f); }

void ExpectAnglesEq(Vector3 got, Vector3 want, float tol) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(got[i], 0.0f) << "axis " << i;
        EXPECT_LT(got[i], 360.0f) << "axis " << i;
        EXPECT_NEAR(Mathf::DeltaAngle(got[i], want[i]), 0.0f, tol)
            << "axis " << i << ": got " << got[i] << ", want " << want[i];
    }
}

const Vector3 F = Vector3::forward(), R = Vector3::right(), U = Vector3::up();
const Vector3 B = Vector3::back(), L = Vector3::left(), D = Vector3::down();
const float S = std::sqrt(0.5f);

}  // namespace

// Left-handed, y up, z forward; positive rotation about y turns +z toward +x; Euler angles (x, y, z) apply
// z first, then x, then y.
TEST(Quaternion, EulerRotatesVectorsByTheWorldConventions) {
    struct Case {
        Vector3 euler, in, out;
    } cases[] = {
        {{0, 90, 0}, F, R},  // yaw right
        {{0, 90, 0}, R, B},
        {{0, -90, 0}, F, L},
        {{0, 180, 0}, F, B},
        {{0, 45, 0}, F, {S, 0, S}},
        {{90, 0, 0}, F, D},  // pitch down
        {{90, 0, 0}, U, F},
        {{-90, 0, 0}, F, U},
        {{30, 0, 0}, F, {0, -0.5f, std::sqrt(0.75f)}},
        {{0, 0, 90}, R, U},  // roll
        {{0, 0, 90}, U, L},
        {{0, 0, -90}, R, D},
        {{0, 0, 90}, F, F},
        // Combined: z first, then x, then y.
        {{90, 90, 0}, F, D},  // pitched down, then the yaw leaves down alone
        {{90, 90, 0}, U, R},  // up -> forward (pitch) -> right (yaw)
        {{90, 90, 0}, R, B},
        {{0, 90, 90}, R, U},  // right -> up (roll), yaw keeps up
        {{0, 90, 90}, U, F},  // up -> left (roll) -> forward (yaw)
        {{90, 0, 90}, R, F},  // right -> up (roll) -> forward (pitch)
        {{90, 0, 90}, U, L},
        {{30, 90, 0}, F, {std::sqrt(0.75f), -0.5f, 0}},
        {{-10, 370, -720}, F, Quaternion::Euler(350, 10, 0) * F},
    };
    for (auto c : cases) {
        Quaternion q = Quaternion::Euler(c.euler);
        ExpectUnit(q);
        ExpectVec(q * c.in, c.out, 1e-5f, "rotated vector");
        // The order is part of the convention: the same rotation built by hand.
        Quaternion byHand = Quaternion::AngleAxis(c.euler.y, U) * Quaternion::AngleAxis(c.euler.x, R) *
                            Quaternion::AngleAxis(c.euler.z, F);
        EXPECT_LT(RotationDiffDeg(q, byHand), 1e-3) << c.euler.x << " " << c.euler.y << " " << c.euler.z;
    }
}

TEST(Quaternion, EulerAnglesReadBackInRange) {
    struct Case {
        Vector3 in, out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{30, 45, 60}, {30, 45, 60}},
        {{-10, 370, -720}, {350, 10, 0}},
        {{0, -90, 0}, {0, 270, 0}},
        {{-45, -45, -45}, {315, 315, 315}},
        {{0, 180, 0}, {0, 180, 0}},
        {{0, 0, 180}, {0, 0, 180}},
        // Pitch beyond the vertical reads back as the equivalent pitch below 90 with y and z turned half round.
        {{120, 0, 0}, {60, 180, 180}},
        {{180, 0, 0}, {0, 180, 180}},
        // Gimbal: straight down (x = 90) folds z into y as y - z; straight up (x = 270) as y + z.
        {{90, 30, 0}, {90, 30, 0}},
        {{90, 0, 30}, {90, 330, 0}},
        {{90, 50, 20}, {90, 30, 0}},
        {{270, 30, 0}, {270, 30, 0}},
        {{270, 0, 30}, {270, 30, 0}},
        {{-90, 50, 20}, {270, 70, 0}},
    };
    for (auto c : cases) {
        Quaternion q = Quaternion::Euler(c.in);
        Vector3 e = q.eulerAngles();
        SCOPED_TRACE(testing::Message() << "Euler(" << c.in.x << ", " << c.in.y << ", " << c.in.z << ") read back ("
                                        << e.x << ", " << e.y << ", " << e.z << ")");
        ExpectAnglesEq(e, c.out, 2e-3f);
        EXPECT_LT(RotationDiffDeg(Quaternion::Euler(e), q), 2e-3);
    }
}

TEST(Quaternion, EulerAnglesRoundTripEverywhereIncludingNearTheVertical) {
    // Every read-back must rebuild the same rotation, including pitches a fraction of a degree from the
    // vertical, where z and y nearly share an axis.
    const float pitches[] = {0,  17,  45,  80,  89,     89.5f, 89.8f,  89.9f, 89.99f, 90,    90.2f,
                             91, 135, 180, 250, 269.8f, 270,   270.1f, 271,   300,    359.5f};
    const float others[] = {0, 30, 90, 170, 200, 333};
    double worst = 0;
    for (float x : pitches)
        for (float y : others)
            for (float z : others) {
                Quaternion q = Quaternion::Euler(x, y, z);
                Vector3 e = q.eulerAngles();
                for (int i = 0; i < 3; ++i) {
                    ASSERT_GE(e[i], 0.0f);
                    ASSERT_LT(e[i], 360.0f);
                }
                double diff = RotationDiffDeg(Quaternion::Euler(e), q);
                worst = std::max(worst, diff);
                EXPECT_LT(diff, 5e-3) << "Euler(" << x << ", " << y << ", " << z << ") read back (" << e.x << ", "
                                      << e.y << ", " << e.z << ")";
            }
    RecordProperty("worst_round_trip_deg", std::to_string(worst));
}

TEST(Quaternion, EulerAnglesOfUnnormalisedQuaternion) {
    Quaternion q = Quaternion::Euler(20, 40, 60);
    Quaternion scaled{q.x * 3, q.y * 3, q.z * 3, q.w * 3};
    ExpectAnglesEq(scaled.eulerAngles(), {20, 40, 60}, 1e-3f);
    Quaternion neg{-q.x, -q.y, -q.z, -q.w};
    ExpectAnglesEq(neg.eulerAngles(), {20, 40, 60}, 1e-3f);
}

TEST(Quaternion, LookRotation) {
    struct Case {
        Vector3 forward, up;
        Vector3 euler;
    } cases[] = {
        {F, U, {0, 0, 0}},
        {R, U, {0, 90, 0}},
        {B, U, {0, 180, 0}},
        {L, U, {0, 270, 0}},
        {{1, 0, 1}, U, {0, 45, 0}},
        {{0, -1, 1}, U, {45, 0, 0}},         // looking down 45 degrees
        {{5, 0, 0}, {0, 7, 0}, {0, 90, 0}},  // lengths do not matter
        {F, R, {0, 0, 270}},                 // rolled so that up points right
        {F, {0, 1, 1}, {0, 0, 0}},           // up not perpendicular to forward: only its side counts
    };
    for (auto c : cases) {
        Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        ExpectUnit(q);
        EXPECT_LT(RotationDiffDeg(q, Quaternion::Euler(c.euler)), 1e-3)
            << c.forward.x << " " << c.forward.y << " " << c.forward.z;
    }
    // In general: forward goes to the given direction, up stays on the side of the given up, and the
    // right axis is Cross(up, forward).
    Vector3 dirs[] = {{0.3f, -0.4f, 0.8f}, {-2, 1, -0.5f}, {0.01f, 0.99f, 0.1f}};
    Vector3 ups[] = {U, {0.2f, 1, -0.3f}, {1, 0, 0}};
    for (Vector3 f : dirs)
        for (Vector3 u : ups) {
            Quaternion q = Quaternion::LookRotation(f, u);
            ExpectVec(q * F, f.normalized(), 1e-5f, "forward");
            Vector3 qu = q * U;
            EXPECT_GT(Vector3::Dot(qu, u), 0.0f);
            ExpectVec(q * R, Vector3::Cross(u, f).normalized(), 1e-5f, "right");
        }
}

TEST(Quaternion, LookRotationDegenerateInputs) {
    // No direction: no rotation.
    EXPECT_LT(RotationDiffDeg(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity()), 1e-6);
    // Forward along up (or with a zero up): still a valid rotation that points forward where asked.
    struct Case {
        Vector3 forward, up;
    } cases[] = {{U, U}, {D, U}, {{0, 3, 0}, {0, -1, 0}}, {R, Vector3::zero()}};
    for (auto c : cases) {
        Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
        ExpectUnit(q);
        ExpectVec(q * F, c.forward.normalized(), 1e-5f, "forward");
    }
}

TEST(Quaternion, FromToRotation) {
    struct Case {
        Vector3 from, to;
    } cases[] = {
        {F, R},
        {R, U},
        {{1, 2, 3}, {-3, 0.5f, 2}},
        {{0, 0, 5}, {0, 0, 2}},
        // Opposite and nearly opposite vectors: any half turn that maps one to the other.
        {F, B},
        {R, L},
        {U, D},
        {{1, 1, 1}, {-1, -1, -1}},
        {F, {1e-4f, 0, -1}},
        {F, {1e-3f, 0, -1}},
    };
    for (auto c : cases) {
        Quaternion q = Quaternion::FromToRotation(c.from, c.to);
        ExpectUnit(q);
        ExpectVec(q * c.from.normalized(), c.to.normalized(), 1e-3f, "from -> to");
    }
    // The shortest arc: the angle is exactly the one between the vectors.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::FromToRotation(F, {1, 0, 1})), 45.0f, 1e-3f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::FromToRotation(U, D)), 180.0f, 1e-3f);
    // A forward-to-right turn is a yaw, not something that also rolls.
    EXPECT_LT(RotationDiffDeg(Quaternion::FromToRotation(F, R), Quaternion::Euler(0, 90, 0)), 1e-3);
    // Zero vectors give no rotation.
    EXPECT_LT(RotationDiffDeg(Quaternion::FromToRotation(Vector3::zero(), F), Quaternion::identity()), 1e-6);
}

TEST(Quaternion, AngleAxisAndBack) {
    ExpectVec(Quaternion::AngleAxis(90, U) * F, R, 1e-6f);
    ExpectVec(Quaternion::AngleAxis(90, {0, 5, 0}) * F, R, 1e-6f);  // the axis is normalised
    ExpectVec(Quaternion::AngleAxis(90, R) * F, D, 1e-6f);
    ExpectVec(Quaternion::AngleAxis(-90, F) * R, D, 1e-6f);
    ExpectVec(Quaternion::AngleAxis(120, {1, 1, 1}) * R, U, 1e-5f);  // the axes cycle
    EXPECT_LT(RotationDiffDeg(Quaternion::AngleAxis(30, Vector3::zero()), Quaternion::identity()), 1e-6);

    float deg = 0;
    Vector3 axis;
    Quaternion::AngleAxis(70, Vector3{1, 2, -2}).ToAngleAxis(deg, axis);
    EXPECT_NEAR(deg, 70.0f, 1e-3f);
    ExpectVec(axis, Vector3{1, 2, -2}.normalized(), 1e-5f);
    // Negative angles come back positive about the reversed axis.
    Quaternion::AngleAxis(-40, U).ToAngleAxis(deg, axis);
    EXPECT_NEAR(deg, 40.0f, 1e-3f);
    ExpectVec(axis, D, 1e-5f);
}

TEST(Quaternion, AngleBetweenRotations) {
    struct Case {
        Quaternion a, b;
        float deg;
    } cases[] = {
        {Quaternion::identity(), Quaternion::Euler(0, 90, 0), 90},
        {Quaternion::Euler(0, 10, 0), Quaternion::Euler(0, 350, 0), 20},
        {Quaternion::identity(), Quaternion::Euler(0, 270, 0), 90},  // the short way round
        {Quaternion::identity(), Quaternion::Euler(180, 0, 0), 180},
        {Quaternion::Euler(30, 0, 0), Quaternion::Euler(30, 0, 0), 0},
        {Quaternion::Euler(10, 20, 30), Quaternion::Euler(10, 20, 30) * Quaternion::AngleAxis(33, {1, 2, 3}), 33},
    };
    for (auto c : cases) EXPECT_NEAR(Quaternion::Angle(c.a, c.b), c.deg, 1e-2f) << c.deg;
    // q and -q are the same rotation.
    Quaternion q = Quaternion::Euler(40, 50, 60);
    EXPECT_NEAR(Quaternion::Angle(q, {-q.x, -q.y, -q.z, -q.w}), 0.0f, 1e-3f);
}

TEST(Quaternion, SlerpEndpointsMidpointAndShortWay) {
    Quaternion a = Quaternion::Euler(0, 0, 0), b = Quaternion::Euler(0, 90, 0);
    EXPECT_LT(RotationDiffDeg(Quaternion::Slerp(a, b, 0), a), 1e-4);
    EXPECT_LT(RotationDiffDeg(Quaternion::Slerp(a, b, 1), b), 1e-4);
    EXPECT_LT(RotationDiffDeg(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)), 1e-3);
    EXPECT_LT(RotationDiffDeg(Quaternion::Slerp(a, b, 0.25f), Quaternion::Euler(0, 22.5f, 0)), 1e-3);
    // Clamped; the unclamped one carries on.
    EXPECT_LT(RotationDiffDeg(Quaternion::Slerp(a, b, 2), b), 1e-4);
    EXPECT_LT(RotationDiffDeg(Quaternion::SlerpUnclamped(a, b, 2), Quaternion::Euler(0, 180, 0)), 1e-3);
    // Across the 0/360 seam it goes the short way.
    EXPECT_LT(RotationDiffDeg(Quaternion::Slerp(Quaternion::Euler(0, 10, 0), Quaternion::Euler(0, 350, 0), 0.5f),
                              Quaternion::identity()),
              1e-3);
    // The same rotation given with the opposite sign.
    Quaternion nb{-b.x, -b.y, -b.z, -b.w};
    EXPECT_LT(RotationDiffDeg(Quaternion::Slerp(a, nb, 0.5f), Quaternion::Euler(0, 45, 0)), 1e-3);
    // Nearly equal rotations (the straight-line branch) stay unit and in between.
    Quaternion c = Quaternion::Euler(0, 0.5f, 0);
    Quaternion m = Quaternion::Slerp(a, c, 0.5f);
    ExpectUnit(m);
    EXPECT_LT(RotationDiffDeg(m, Quaternion::Euler(0, 0.25f, 0)), 1e-3);
    // A general pair: the midpoint is equally far from both ends, half the angle each.
    Quaternion p = Quaternion::Euler(10, 200, 30), r = Quaternion::Euler(80, 20, 300);
    Quaternion mid = Quaternion::Slerp(p, r, 0.5f);
    double whole = RotationDiffDeg(p, r);
    EXPECT_NEAR(RotationDiffDeg(p, mid), whole / 2, 1e-2);
    EXPECT_NEAR(RotationDiffDeg(mid, r), whole / 2, 1e-2);
}

TEST(Quaternion, RotateTowards) {
    Quaternion from = Quaternion::identity(), to = Quaternion::Euler(0, 90, 0);
    EXPECT_LT(RotationDiffDeg(Quaternion::RotateTowards(from, to, 30), Quaternion::Euler(0, 30, 0)), 1e-3);
    EXPECT_LT(RotationDiffDeg(Quaternion::RotateTowards(from, to, 200), to), 1e-4);  // does not pass the target
    EXPECT_LT(RotationDiffDeg(Quaternion::RotateTowards(from, to, 0), from), 1e-4);
    EXPECT_LT(RotationDiffDeg(Quaternion::RotateTowards(to, to, 5), to), 1e-4);
    // Across the seam, by the short way.
    EXPECT_LT(RotationDiffDeg(Quaternion::RotateTowards(Quaternion::Euler(0, 350, 0), Quaternion::Euler(0, 20, 0), 10),
                              Quaternion::Euler(0, 0, 0)),
              1e-3);
    // Repeated steps arrive and stay.
    Quaternion q = Quaternion::Euler(70, 10, 200), goal = Quaternion::Euler(-20, 100, 5);
    for (int i = 0; i < 100; ++i) q = Quaternion::RotateTowards(q, goal, 5);
    EXPECT_LT(RotationDiffDeg(q, goal), 1e-3);
}

TEST(Quaternion, InverseUndoesTheRotation) {
    Quaternion qs[] = {Quaternion::Euler(10, 20, 30), Quaternion::Euler(90, 0, 0),
                       Quaternion::AngleAxis(179, {1, -1, 2})};
    Vector3 v{0.3f, -2, 5};
    for (Quaternion q : qs) {
        Quaternion inv = Quaternion::Inverse(q);
        EXPECT_LT(RotationDiffDeg(q * inv, Quaternion::identity()), 1e-3);
        EXPECT_LT(RotationDiffDeg(inv * q, Quaternion::identity()), 1e-3);
        ExpectVec(inv * (q * v), v, 1e-4f, "round trip");
    }
    // A scaled quaternion inverts to the inverse of its rotation (scaled by 1/|q|^2).
    Quaternion q = Quaternion::Euler(0, 90, 0);
    Quaternion twice{q.x * 2, q.y * 2, q.z * 2, q.w * 2};
    Quaternion inv = Quaternion::Inverse(twice);
    EXPECT_LT(RotationDiffDeg(inv, Quaternion::Euler(0, -90, 0)), 1e-3);
    EXPECT_NEAR(Quaternion::Dot(twice * inv, Quaternion::identity()), 1.0f, 1e-5f);
}

TEST(Quaternion, CompositionAppliesRightOperandFirst) {
    // a * b rotates by b, then by a.
    Quaternion yaw = Quaternion::Euler(0, 90, 0), pitch = Quaternion::Euler(90, 0, 0);
    ExpectVec((yaw * pitch) * U, yaw * (pitch * U), 1e-6f);
    ExpectVec((yaw * pitch) * U, R, 1e-6f);
    ExpectVec((pitch * yaw) * U, F, 1e-6f);
}

TEST(Quaternion, EqualityMeansTheSameRotation) {
    Quaternion q = Quaternion::Euler(40, 50, 60);
    Quaternion neg{-q.x, -q.y, -q.z, -q.w};
    EXPECT_TRUE(q == neg);  // both signs are one rotation
    EXPECT_TRUE(Quaternion::Euler(0, 370, 0) == Quaternion::Euler(0, 10, 0));
    EXPECT_FALSE(q == Quaternion::Euler(40, 51, 60));
    EXPECT_TRUE(q != Quaternion::Euler(40, 51, 60));
    EXPECT_FALSE(q != neg);
}
