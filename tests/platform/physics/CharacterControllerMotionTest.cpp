// The character controller's collide-and-slide on the physics world: steps, walls, slopes,
// snapping down and riding a moving platform.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "platform/physics/PhysicsWorld.h"

namespace kd {
namespace {

constexpr float kDt = PhysicsWorld::kFixedStep;

struct Walker : ::testing::Test {
    std::optional<PhysicsWorld> w{std::in_place};
    ColliderId floor = 0;
    ColliderId cc = 0;
    float fallSpeed = 0;

    void SetUp() override {
        ColliderDesc d;
        d.shape = ShapeDesc::Box({100, 1, 100});
        d.position = {0, -0.5f, 0};
        floor = w->CreateCollider(d);
    }
    ColliderId Box(Vector3 size, Vector3 pos, Quaternion rot = {}) {
        ColliderDesc d;
        d.shape = ShapeDesc::Box(size);
        d.position = pos;
        d.rotation = rot;
        return w->CreateCollider(d);
    }
    // A solid block of the given size, as a box collider or as a closed mesh of its six faces.
    ColliderId Block(bool mesh, Vector3 size, Vector3 pos, Quaternion rot = {}) {
        if (!mesh) return Box(size, pos, rot);
        auto m = std::make_shared<TriangleMesh>();
        for (int i = 0; i < 8; ++i)
            m->vertices.push_back(pos + rot * Vector3((i & 1 ? 0.5f : -0.5f) * size.x, (i & 2 ? 0.5f : -0.5f) * size.y,
                                                      (i & 4 ? 0.5f : -0.5f) * size.z));
        const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
        for (const auto& f : faces) m->indices.insert(m->indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
        ColliderDesc d;
        d.shape = ShapeDesc::Mesh(m);
        return w->CreateCollider(d);
    }
    void Spawn(Vector3 feet) {
        ControllerDesc c;
        c.position = feet;
        c.radius = 0.4f;
        c.height = 1.8f;
        c.center = {0, 0.9f, 0};
        c.skinWidth = 0.02f;
        cc = w->CreateController(c);
    }
    // A game-style move: walk velocity plus gravity that resets while grounded.
    uint32_t Walk(Vector3 horizontalSpeed, std::vector<ControllerHitInfo>* hits = nullptr) {
        fallSpeed = w->controllerGrounded(cc) ? -1.0f : fallSpeed - 9.81f * kDt;
        return w->MoveController(cc, (horizontalSpeed + Vector3(0, fallSpeed, 0)) * kDt, kDt, hits);
    }
    Vector3 feet() const { return w->controllerPosition(cc); }
};

TEST_F(Walker, FallsAndLandsOnTheFloor) {
    Spawn({0, 2, 0});
    for (int i = 0; i < 100; ++i) Walk({});
    EXPECT_TRUE(w->controllerGrounded(cc));
    EXPECT_TRUE(w->controllerFlags(cc) & kCollisionBelow);
    EXPECT_NEAR(feet().y, 0.02f, 0.01f);  // floats on its skin
}

TEST_F(Walker, ClimbsALowStepButNotAHighOne) {
    struct Case {
        float height;
        bool climbs;
    } cases[] = {{0.3f, true}, {0.6f, false}};
    for (const Case& c : cases) {
        w.emplace();
        SetUp();
        Box({4, c.height, 10}, {0, c.height * 0.5f, 6});  // step face at z = 1
        Spawn({0, 0, 0});
        for (int i = 0; i < 10; ++i) Walk({});
        uint32_t seen = 0;
        for (int i = 0; i < 100; ++i) seen |= Walk({0, 0, 2});
        if (c.climbs) {
            EXPECT_GT(feet().z, 2.5f) << c.height;
            EXPECT_NEAR(feet().y, c.height + 0.02f, 0.02f) << c.height;
        } else {
            EXPECT_LT(feet().z, 0.7f) << c.height;
            EXPECT_NEAR(feet().y, 0.02f, 0.02f) << c.height;
            EXPECT_TRUE(seen & kCollisionSides);
        }
        EXPECT_TRUE(w->controllerGrounded(cc));
    }
}

TEST_F(Walker, SlidesAlongAWallAndReportsTheHit) {
    ColliderId wall = Box({1, 3, 20}, {2, 1.5f, 0});  // face at x = 1.5
    Spawn({0, 0, 0});
    for (int i = 0; i < 10; ++i) Walk({});
    std::vector<ControllerHitInfo> hits;
    bool sawWall = false;
    for (int i = 0; i < 60; ++i) {
        uint32_t flags = Walk({3, 0, 3}, &hits);
        for (const ControllerHitInfo& h : hits)
            if (h.collider == wall) {
                sawWall = true;
                EXPECT_TRUE(flags & kCollisionSides);
                EXPECT_NEAR(h.normal.x, -1.0f, 1e-3f);
                EXPECT_NEAR(h.point.x, 1.5f, 0.01f);
                EXPECT_GT(h.moveDirection.x, 0.5f);
                EXPECT_GT(h.moveLength, 0.0f);
            }
    }
    EXPECT_TRUE(sawWall);
    EXPECT_NEAR(feet().x, 1.5f - 0.4f - 0.02f, 0.02f);
    EXPECT_GT(feet().z, 3.0f);  // kept sliding along z
    EXPECT_NEAR(w->controllerVelocity(cc).x, 0.0f, 0.05f);
    EXPECT_NEAR(w->controllerVelocity(cc).z, 3.0f, 0.1f);
}

TEST_F(Walker, StandsOnAGentleSlopeAndSlidesDownASteepOne) {
    struct Case {
        float degrees;
        bool slides;
    } cases[] = {{40.0f, false}, {50.0f, true}};
    for (const Case& c : cases) {
        w.emplace();
        SetUp();
        // A plank tilted about x: it rises towards +z.
        Box({10, 0.5f, 20}, {0, 0, 0}, Quaternion::Euler(-c.degrees, 0, 0));
        Spawn({0, 6, 2});
        for (int i = 0; i < 50; ++i) Walk({});
        Vector3 before = feet();
        for (int i = 0; i < 50; ++i) Walk({});
        Vector3 after = feet();
        EXPECT_TRUE(w->controllerFlags(cc) & kCollisionBelow) << c.degrees;
        if (c.slides) {
            EXPECT_LT(after.y, before.y - 0.2f) << c.degrees;
            EXPECT_LT(after.z, before.z - 0.2f) << c.degrees;
        } else {
            EXPECT_NEAR(after.y, before.y, 0.01f) << c.degrees;
            EXPECT_NEAR(after.z, before.z, 0.01f) << c.degrees;
        }
        // Walking uphill: up the gentle one, not up the steep one (not even step by step).
        for (int i = 0; i < 50; ++i) Walk({0, 0, 2});
        if (c.slides)
            EXPECT_LT(feet().y, after.y + 0.35f) << c.degrees;
        else
            EXPECT_GT(feet().y, after.y + 1.0f) << c.degrees;
    }
}

TEST_F(Walker, StaysOnTheFloorWalkingDownSteps) {
    // Stairs going down along +z: 0.25 m per tread of 0.5 m.
    for (int i = 0; i < 6; ++i) Box({4, 0.25f, 0.5f}, {0, 1.5f - 0.25f * i - 0.125f, 1.0f + 0.5f * i});
    Box({4, 1.5f, 2}, {0, 0.75f, -0.25f});  // landing at the top
    Spawn({0, 1.5f, 0});
    for (int i = 0; i < 10; ++i) Walk({});
    int airborne = 0;
    for (int i = 0; i < 75; ++i) {
        Walk({0, 0, 3});
        airborne += !w->controllerGrounded(cc);
    }
    EXPECT_GT(feet().z, 4.0f);
    EXPECT_EQ(airborne, 0);  // snapped down each tread instead of flying off
}

TEST_F(Walker, RidesAMovingKinematicPlatform) {
    BodyDesc b;
    b.type = BodyType::Kinematic;
    b.position = {0, 1, 0};
    BodyId coach = w->CreateBody(b);
    ColliderDesc floorOfCoach;
    floorOfCoach.shape = ShapeDesc::Box({6, 0.2f, 6});
    w->CreateCollider(floorOfCoach, coach);
    Spawn({0, 1.2f, 0});
    for (int i = 0; i < 10; ++i) Walk({});
    ASSERT_TRUE(w->controllerGrounded(cc));
    Vector3 start = feet();
    for (int i = 1; i <= 50; ++i) {
        w->MovePosition(coach, {0.04f * i, 1 + 0.01f * i, 0});
        w->Step();
        Walk({});
    }
    EXPECT_NEAR(feet().x, start.x + 2.0f, 0.05f);
    EXPECT_NEAR(feet().y, start.y + 0.5f, 0.05f);
    EXPECT_TRUE(w->controllerGrounded(cc));
}

TEST_F(Walker, PlacedIntoAWallItIsPushedOutOnTheNextMove) {
    Box({1, 3, 10}, {2, 1.5f, 0});  // face at x = 1.5
    Spawn({0, 0, 0});
    for (int i = 0; i < 10; ++i) Walk({});
    w->SetControllerPosition(cc, {1.2f, 0.02f, 0});  // 0.1 m into the wall
    Walk({0, 0, 1});
    EXPECT_LE(feet().x, 1.5f - 0.4f + 1e-3f);
    EXPECT_NEAR(feet().y, 0.02f, 0.02f);
}

TEST_F(Walker, IsSeenByQueriesAndTriggersAndSkipsTinyMoves) {
    Spawn({0, 0, 0});
    ColliderDesc zone;
    zone.shape = ShapeDesc::Box({2, 2, 2});
    zone.position = {0, 1, 5};
    zone.isTrigger = true;
    ColliderId z = w->CreateCollider(zone);
    RaycastHitInfo hit;
    ASSERT_TRUE(w->Raycast({0, 1, -5}, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.collider, cc);
    w->SetControllerPosition(cc, {0, 0, 5});
    w->Step();
    ASSERT_EQ(w->triggerEvents().size(), 1u);
    EXPECT_TRUE(w->triggerEvents()[0].a == z || w->triggerEvents()[0].b == z);
    Vector3 p = feet();
    w->MoveController(cc, {0.0005f, 0, 0});
    EXPECT_EQ(feet(), p);
    w->MoveController(cc, {NAN, 0, 0});
    EXPECT_EQ(feet(), p);
}

// The same walks against boxes and against meshes of the same shapes: each ends where the
// shape says, whichever collider it is.
TEST_F(Walker, WalksTheSameOnBoxesAndMeshes) {
    struct Case {
        const char* name;
        void (*build)(Walker&, bool mesh);
        Vector3 start;
        Vector3 speed;  // walking, m/s
        int frames;
        Vector3 end;      // feet at the end, within 2 cm
        bool grounded;    // at the end
        bool sides;       // a wall was touched on the way
        int maxAirborne;  // frames off the ground on the way
        float maxY;       // highest the feet may end
    } cases[] = {
        // A wall turned 30 degrees across the way: the walker slides along it.
        {"wall at an angle",
         [](Walker& t, bool mesh) {
             t.Block(mesh, {1, 3, 20}, {2.5f, 1.5f, 0}, Quaternion::Euler(0, 30, 0));
         },
         {0, 0, 0},
         {2, 0, 0},
         120,
         {},
         true,
         true,
         0,
         0.05f},
        {"onto a step",
         [](Walker& t, bool mesh) {
             t.Block(mesh, {4, 0.25f, 10}, {0, 0.125f, 6});
         },
         {0, 0, 0},
         {0, 0, 2},
         90,
         {0, 0.27f, 3.6f},
         true,
         false,
         0,
         1},
        {"up a slope over the limit",
         [](Walker& t, bool mesh) {
             t.Block(mesh, {10, 0.5f, 20}, {0, 0, 8}, Quaternion::Euler(-55, 0, 0));
         },
         {0, 0, 0},
         {0, 0, 2},
         90,
         {},
         true,
         false,
         90,
         0.35f},
        // Off a ledge 0.3 m up: the snap down keeps it on the ground.
        {"down from 0.3 m",
         [](Walker& t, bool mesh) {
             t.Block(mesh, {4, 0.3f, 4}, {0, 0.15f, 0});
         },
         {0, 0.32f, 0},
         {0, 0, 2},
         90,
         {0, 0.02f, 3.6f},
         true,
         false,
         0,
         1},
    };
    for (const Case& c : cases) {
        Vector3 ends[2];
        for (bool mesh : {false, true}) {
            w.emplace();
            fallSpeed = 0;
            SetUp();
            c.build(*this, mesh);
            Spawn(c.start);
            for (int i = 0; i < 20; ++i) Walk({});
            uint32_t seen = 0;
            int airborne = 0;
            for (int i = 0; i < c.frames; ++i) {
                seen |= Walk(c.speed);
                airborne += !w->controllerGrounded(cc);
            }
            const char* kind = mesh ? " (mesh)" : " (box)";
            ends[mesh] = feet();
            EXPECT_EQ(w->controllerGrounded(cc), c.grounded) << c.name << kind;
            EXPECT_EQ((seen & kCollisionSides) != 0, c.sides) << c.name << kind;
            EXPECT_LE(airborne, c.maxAirborne) << c.name << kind;
            EXPECT_LE(feet().y, c.maxY) << c.name << kind;
            if (c.end != Vector3{}) {
                EXPECT_NEAR(feet().x, c.end.x, 0.02f) << c.name << kind;
                EXPECT_NEAR(feet().y, c.end.y, 0.02f) << c.name << kind;
                EXPECT_NEAR(feet().z, c.end.z, 0.02f) << c.name << kind;
            }
        }
        EXPECT_LT((ends[0] - ends[1]).magnitude(), 0.02f) << c.name;
    }
}

TEST_F(Walker, StopsAtAWallTurnedAcrossItsWay) {
    // The wall's near face is a plane turned 30 degrees from facing the walker straight on; the
    // walker ends a capsule radius and its skin from it and slides along it the whole way.
    const Quaternion turn = Quaternion::Euler(0, 30, 0);
    Box({1, 3, 20}, {2.5f, 1.5f, 0}, turn);
    Spawn({0, 0, 0});
    for (int i = 0; i < 10; ++i) Walk({});
    for (int i = 0; i < 120; ++i) Walk({2, 0, 0});
    const Vector3 n = turn * Vector3(-1, 0, 0);  // the near face's normal
    const Vector3 faceCentre = Vector3(2.5f, 0, 0) + n * 0.5f;
    EXPECT_NEAR(Vector3::Dot(feet() - faceCentre, n), 0.4f + 0.02f, 0.02f);
    // Slid along the face: the way along it, as far as the push into it lets.
    const Vector3 along = Vector3::Cross(n, Vector3::up()).normalized();
    EXPECT_GT(std::fabs(Vector3::Dot(feet(), along)), 1.0f);
    EXPECT_NEAR(Vector3::Dot(w->controllerVelocity(cc), n), 0.0f, 0.05f);
}

TEST_F(Walker, IsNotPushedByACarDrivingPastBesideIt) {
    // A car body (kinematic, a box collider) drives along z 0.15 m clear of the walker's side.
    BodyDesc b;
    b.type = BodyType::Kinematic;
    b.position = {0.4f + 0.02f + 0.15f + 0.9f, 0.75f, -6};
    BodyId car = w->CreateBody(b);
    ColliderDesc body;
    body.shape = ShapeDesc::Box({1.8f, 1.5f, 4});
    w->CreateCollider(body, car);
    Spawn({0, 0, 0});
    for (int i = 0; i < 10; ++i) Walk({});
    const Vector3 start = feet();
    std::vector<ControllerHitInfo> hits;
    int touched = 0;
    for (int i = 1; i <= 120; ++i) {
        w->MovePosition(car, {b.position.x, b.position.y, -6 + 0.1f * i});
        w->Step();
        Walk({0, 0, 1}, &hits);
        touched += static_cast<int>(hits.size() > 1);
    }
    EXPECT_NEAR(feet().x, start.x, 0.01f);
    EXPECT_NEAR(feet().z, start.z + 2.4f, 0.05f);
    EXPECT_TRUE(w->controllerGrounded(cc));
    EXPECT_EQ(touched, 0);
    // Parked beside it and walked into, it stops the walker a skin's width off its side.
    w->MovePosition(car, {b.position.x, b.position.y, feet().z});
    w->Step();
    for (int i = 0; i < 60; ++i) Walk({2, 0, 0});
    EXPECT_NEAR(feet().x, b.position.x - 0.9f - 0.4f - 0.02f, 0.02f);
    EXPECT_TRUE(w->controllerGrounded(cc));
}

}  // namespace
}  // namespace kd
