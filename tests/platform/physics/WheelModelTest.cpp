// The wheel model: friction curves and a 1,000 kg test car on four wheels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/physics/PhysicsWorld.h"

namespace kd {
namespace {

constexpr float kDt = PhysicsWorld::kFixedStep;

TEST(WheelFrictionCurve, ValuesAtTheCurvePoints) {
    WheelFrictionCurve c{0.4f, 1.0f, 0.8f, 0.5f, 2.0f};
    struct Case {
        float slip, value;
    } cases[] = {
        {0.0f, 0.0f}, {0.4f, 2.0f}, {-0.4f, 2.0f}, {0.8f, 1.0f}, {5.0f, 1.0f}, {0.6f, 1.5f},  // halfway down
    };
    for (const Case& k : cases) EXPECT_NEAR(c.Evaluate(k.slip), k.value, 1e-5f) << k.slip;
    // Rises steadily up to the extremum and never beyond it.
    float last = 0;
    for (float s = 0.02f; s <= 0.4f; s += 0.02f) {
        EXPECT_GT(c.Evaluate(s), last);
        EXPECT_LE(c.Evaluate(s), 2.0f + 1e-5f);
        last = c.Evaluate(s);
    }
    EXPECT_NEAR(c.Evaluate(NAN), 1.0f, 1e-6f);
}

struct Car : ::testing::Test {
    PhysicsWorld w;
    ColliderId ground = 0;
    BodyId body = 0;
    std::array<WheelId, 4> wheels{};  // front left, front right, rear left, rear right
    const float mass = 1000.0f;
    bool meshRoad = false;

    void SetUp() override {
        ColliderDesc g;
        if (meshRoad) {
            // A road of 2 m triangles, to meet the wheels' own sweep against meshes.
            auto m = std::make_shared<TriangleMesh>();
            const int n = 200;
            for (int z = 0; z <= n; ++z)
                for (int x = 0; x <= n; ++x) m->vertices.push_back({x * 2.0f - n, 0, z * 2.0f - n});
            for (int z = 0; z < n; ++z)
                for (int x = 0; x < n; ++x) {
                    int a = z * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
                    m->indices.insert(m->indices.end(), {a, c, b, a, d, c});
                }
            g.shape = ShapeDesc::Mesh(m);
        } else {
            g.shape = ShapeDesc::Box({2000, 1, 2000});
            g.position = {0, -0.5f, 0};
        }
        ground = w.CreateCollider(g);
        BodyDesc b;
        b.mass = mass;
        b.position = {0, 0.8f, 0};
        b.angularDrag = 0.05f;
        body = w.CreateBody(b);
        ColliderDesc chassis;
        chassis.shape = ShapeDesc::Box({1.8f, 0.6f, 4.0f});
        w.CreateCollider(chassis, body);
        // A low body panel around each wheel: the wheel casts must look through it.
        int i = 0;
        for (float z : {1.25f, -1.25f})
            for (float x : {-0.8f, 0.8f}) {
                ColliderDesc arch;
                arch.shape = ShapeDesc::Box({0.3f, 0.1f, 0.9f});
                arch.position = {x, -0.5f, z};
                arch.layer = 14;
                w.CreateCollider(arch, body);
                WheelDesc wd;
                wd.localPosition = {x, -0.3f, z};
                wd.radius = 0.35f;
                wheels[i++] = w.CreateWheel(body, wd);
            }
        w.SetBodyCenterOfMass(body, {0, -0.2f, 0});
        Settle();
    }
    void Settle() {
        for (int i = 0; i < 100; ++i) w.Step();
    }
    Vector3 forward() const { return w.bodyRotation(body) * Vector3::forward(); }
    float speed() const { return Vector3::Dot(w.bodyVelocity(body), forward()); }
    void Motor(float each) {
        for (WheelId id : wheels) w.SetWheelMotorTorque(id, each);
    }
    void Brake(float each) {
        for (WheelId id : wheels) w.SetWheelBrakeTorque(id, each);
    }
};

TEST_F(Car, RestsOnItsFourWheelsWithoutCreeping) {
    float total = 0;
    for (WheelId id : wheels) {
        ASSERT_TRUE(w.wheelGrounded(id));
        WheelHitInfo hit;
        ASSERT_TRUE(w.GetWheelGroundHit(id, hit));
        EXPECT_EQ(hit.collider, ground);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
        EXPECT_NEAR(hit.point.y, 0.0f, 0.02f);
        total += hit.force;
        Vector3 p;
        Quaternion q;
        w.GetWheelWorldPose(id, p, q);
        EXPECT_NEAR(p.y, 0.35f, 0.02f);  // the wheel sits on the road
    }
    EXPECT_NEAR(total, mass * 9.81f, mass * 9.81f * 0.03f);
    Vector3 before = w.bodyPosition(body);
    for (int i = 0; i < 100; ++i) w.Step();
    EXPECT_LT((w.bodyPosition(body) - before).magnitude(), 0.005f);
    EXPECT_LT(w.bodyAngularVelocity(body).magnitude(), 0.01f);
}

TEST_F(Car, FallsAsleepParkedAndWakesAndDrivesUnderThrottle) {
    // Parked: the car comes to rest and sleeps, its wheels still standing on the road.
    for (int i = 0; i < 200 && !w.IsSleeping(body); ++i) w.Step();
    ASSERT_TRUE(w.IsSleeping(body));
    Vector3 parked = w.bodyPosition(body);
    for (int i = 0; i < 50; ++i) w.Step();
    EXPECT_TRUE(w.IsSleeping(body));
    EXPECT_EQ(w.bodyPosition(body), parked);
    for (WheelId id : wheels) {
        WheelHitInfo hit;
        ASSERT_TRUE(w.GetWheelGroundHit(id, hit));
        EXPECT_NEAR(hit.force, mass * 9.81f / 4, mass * 9.81f * 0.05f);
    }
    // The driver gets in and puts a foot down.
    Motor(200.0f);
    for (int i = 0; i < 100; ++i) w.Step();
    EXPECT_FALSE(w.IsSleeping(body));
    EXPECT_GT(speed(), 2.0f);
    EXPECT_GT(Vector3::Dot(w.bodyPosition(body) - parked, forward()), 1.0f);
    EXPECT_NEAR(w.bodyPosition(body).y, parked.y, 0.03f);
}

TEST_F(Car, AParkedCarStruckByABoxWakesAndStaysOnItsWheels) {
    for (int i = 0; i < 200 && !w.IsSleeping(body); ++i) w.Step();
    ASSERT_TRUE(w.IsSleeping(body));
    Vector3 parked = w.bodyPosition(body);
    BodyDesc b;
    b.mass = 300;
    b.position = parked + Vector3(0, 0.3f, -6);
    BodyId box = w.CreateBody(b);
    ColliderDesc c;
    c.shape = ShapeDesc::Box({1, 1, 1});
    w.CreateCollider(c, box);
    w.SetBodyUseGravity(box, false);
    w.SetBodyVelocity(box, {0, 0, 8});
    bool woke = false;
    for (int i = 0; i < 60; ++i) {
        w.Step();
        woke |= !w.IsSleeping(body);
    }
    EXPECT_TRUE(woke);
    EXPECT_GT(w.bodyPosition(body).z, parked.z + 0.2f);    // pushed forward
    EXPECT_NEAR(w.bodyPosition(body).y, parked.y, 0.05f);  // still held up by its wheels
    for (WheelId id : wheels) EXPECT_TRUE(w.wheelGrounded(id));
}

struct CarOnMesh : Car {
    CarOnMesh() { meshRoad = true; }
};

TEST_F(CarOnMesh, RestsAndDrivesOnATriangleRoad) {
    float total = 0;
    for (WheelId id : wheels) {
        WheelHitInfo hit;
        ASSERT_TRUE(w.GetWheelGroundHit(id, hit));
        EXPECT_EQ(hit.collider, ground);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
        total += hit.force;
    }
    EXPECT_NEAR(total, mass * 9.81f, mass * 9.81f * 0.03f);
    // Across many triangle edges without a bump.
    Motor(220.0f);
    float maxPitchRate = 0;
    for (int i = 0; i < 300; ++i) {
        w.Step();
        maxPitchRate = std::max(maxPitchRate, std::fabs(w.bodyAngularVelocity(body).x));
    }
    EXPECT_GT(speed(), 10.0f);
    EXPECT_LT(maxPitchRate, 0.1f);
    EXPECT_NEAR(w.bodyPosition(body).y, 0.73f, 0.03f);
}

TEST_F(Car, ReachesHundredInAboutElevenSeconds) {
    Motor(880.0f / 4);
    int steps = 0;
    while (speed() < 100.0f / 3.6f && steps < 2000) {
        w.Step();
        ++steps;
    }
    float seconds = steps * kDt;
    EXPECT_NEAR(seconds, 11.0f, 11.0f * 0.2f);
    EXPECT_NEAR(w.bodyPosition(body).x, 0.0f, 1.5f);  // straight: within 1 % of the ~155 m run
    // Rolling wheels turn at v / r.
    float expectRpm = speed() / 0.35f * 60.0f / (2 * Mathf::PI);
    EXPECT_NEAR(w.wheelRpm(wheels[0]), expectRpm, expectRpm * 0.03f);
}

// Torque past the tyres' grip: a little past it they still push with about their peak grip while
// the wheels spin up (a load that dips for a moment loses next to nothing); far past it the
// wheels spin at once and push with the slide's grip, half the peak on the default curve.
TEST_F(Car, TorquePastTheGripPushesWithThePeakUntilTheWheelsSpinUp) {
    const float gripTorque = mass * 9.81f / 4 * 0.35f;  // each wheel's load times the radius
    // Speed after 0.12 s from rest, and whether the front wheels turn faster than they roll.
    auto launch = [&](float torqueOverGrip, float& kmh, bool& spinning) {
        w.SetBodyVelocity(body, {});
        Motor(0);
        Settle();
        Motor(gripTorque * torqueOverGrip);
        for (int i = 0; i < 6; ++i) w.Step();
        kmh = speed() * 3.6f;
        float rollingRpm = speed() / 0.35f * 60.0f / (2 * Mathf::PI);
        spinning = w.wheelRpm(wheels[0]) > rollingRpm * 3;
    };
    float kmh;
    bool spinning;
    launch(1.3f, kmh, spinning);
    // The slide's grip would give 2.1 km/h, the peak's 4.2.
    EXPECT_GT(kmh, 3.0f);
    EXPECT_LT(kmh, 4.3f);
    launch(4.0f, kmh, spinning);
    EXPECT_TRUE(spinning);
    EXPECT_NEAR(kmh, 2.1f, 0.4f);
}

TEST_F(Car, BrakesFromSixtyWithinTwentyFiveMetres) {
    // Reach 60 km/h under power, then brake hard.
    Motor(880.0f / 4);
    while (speed() < 60.0f / 3.6f) w.Step();
    Motor(0);
    Brake(600.0f);
    float z0 = w.bodyPosition(body).z;
    int steps = 0;
    while (speed() > 0.05f && steps < 1000) {
        w.Step();
        ++steps;
    }
    float distance = w.bodyPosition(body).z - z0;
    EXPECT_LT(distance, 25.0f);
    EXPECT_GT(distance, 15.0f);  // no more than the tyres can give
    // Held by the brakes afterwards, not rolling back.
    for (int i = 0; i < 50; ++i) w.Step();
    EXPECT_LT(std::fabs(speed()), 0.05f);
    EXPECT_NEAR(w.wheelRpm(wheels[0]), 0.0f, 1.0f);
}

TEST_F(Car, SteersIntoACircle) {
    w.SetWheelSteerAngle(wheels[0], 20.0f);
    w.SetWheelSteerAngle(wheels[1], 20.0f);
    w.SetWheelMotorTorque(wheels[2], 150.0f);
    w.SetWheelMotorTorque(wheels[3], 150.0f);
    Vector3 lastFwd = forward();
    float turned = 0;
    Bounds path(w.bodyPosition(body), {});
    for (int i = 0; i < 1500 && turned < 720; ++i) {
        w.Step();
        // A steady speed: keep it near 8 m/s.
        float t = speed() < 8.0f ? 150.0f : 0.0f;
        w.SetWheelMotorTorque(wheels[2], t);
        w.SetWheelMotorTorque(wheels[3], t);
        Vector3 f = forward();
        turned += Vector3::SignedAngle(lastFwd, f, Vector3::up());
        lastFwd = f;
        path.Encapsulate(w.bodyPosition(body));
    }
    EXPECT_GE(turned, 720.0f);  // clockwise from above, towards +x: positive
    // Wheelbase 2.5 m at 20 degrees: a radius of about 2.5 / tan 20 = 6.9 m.
    EXPECT_LT(path.size().x, 2 * 6.9f * 1.6f);
    EXPECT_GT(path.size().x, 2 * 6.9f * 0.7f);
    EXPECT_NEAR(path.size().x, path.size().z, 3.0f);
    for (WheelId id : wheels) EXPECT_TRUE(w.wheelGrounded(id));
    WheelHitInfo hit;
    ASSERT_TRUE(w.GetWheelGroundHit(wheels[0], hit));
    EXPECT_GT(std::fabs(hit.sidewaysSlip), 0.0f);
}

TEST_F(Car, RollsUpAKerbOnItsWheelsAndStaysUpright) {
    // A 12 cm kerb across the road, with a pavement beyond it.
    ColliderDesc kerb;
    kerb.shape = ShapeDesc::Box({20, 0.12f, 40});
    kerb.position = {0, 0.06f, 25};
    ColliderId pavement = w.CreateCollider(kerb);
    Motor(300);
    float minUp = 1;
    for (int i = 0; i < 400 && w.bodyPosition(body).z < 15; ++i) {
        w.Step();
        minUp = std::min(minUp, (w.bodyRotation(body) * Vector3::up()).y);
        for (const ContactEvent& e : w.contactEvents()) EXPECT_NE(e.phase, ContactPhase::Enter) << "the body hit";
    }
    ASSERT_GT(w.bodyPosition(body).z, 15.0f);
    Motor(0);
    Brake(500);
    for (int i = 0; i < 150; ++i) w.Step();
    EXPECT_GT(minUp, 0.95f);
    for (WheelId id : wheels) {
        WheelHitInfo hit;
        ASSERT_TRUE(w.GetWheelGroundHit(id, hit));
        EXPECT_EQ(hit.collider, pavement);
    }
    EXPECT_NEAR(w.bodyPosition(body).y, 0.73f + 0.12f, 0.03f);
}

TEST_F(Car, AirborneWheelsSpinUpAndReportNoGround) {
    w.SetBodyPose(body, {0, 5, 0}, {});
    w.SetBodyUseGravity(body, false);
    w.SetBodyVelocity(body, {});
    w.SetWheelMotorTorque(wheels[0], 100.0f);
    for (int i = 0; i < 10; ++i) w.Step();
    WheelHitInfo hit;
    EXPECT_FALSE(w.wheelGrounded(wheels[0]));
    EXPECT_FALSE(w.GetWheelGroundHit(wheels[0], hit));
    EXPECT_GT(w.wheelRpm(wheels[0]), 10.0f);
    EXPECT_NEAR(w.wheelRpm(wheels[1]), 0.0f, 1.0f);  // unpowered
    Vector3 p;
    Quaternion q;
    w.GetWheelWorldPose(wheels[1], p, q);
    EXPECT_NEAR(p.y, 5.0f - 0.3f - 0.3f, 1e-3f);  // hangs fully extended
}

}  // namespace
}  // namespace kd
