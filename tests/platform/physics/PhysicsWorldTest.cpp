// Bodies, drag, contacts, triggers, layers and bad input of the physics world.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "support/PhysicsScene.h"

namespace kd {
namespace {

// Each test builds its own world, creates bodies before the colliders attached to them, advances
// time with Step, then compares positions, velocities or events with values worked out by hand.
// Contact and trigger lists describe the latest step, so they are read between steps, while
// trigger exits caused outside a step are fetched separately. Motion is queried by body id, but
// events name collider ids in either order. One step lasts 0.02 s, so 50 steps make one second.
constexpr float kDt = PhysicsWorld::kFixedStep;

// Box sizes are full extents, so a 1 m thick slab centred at y = -0.5 has its top at y = 0. No
// body is passed, which makes the collider static. A ball of radius 0.5 therefore rests with its
// centre at y = 0.5.
ColliderId Ground(PhysicsWorld& w, int layer = 0) {
    ColliderDesc d;
    d.shape = ShapeDesc::Box({100, 1, 100});
    d.position = {0, -0.5f, 0};
    d.layer = layer;
    return w.CreateCollider(d);
}

struct Ball {
    BodyId body;
    ColliderId collider;
};

// The body has to exist first because the collider is attached through its id. The layer goes to
// both, and angular drag is zeroed so that spin decays only where a test asks for it.
Ball MakeBall(PhysicsWorld& w, Vector3 pos, float radius = 0.5f, float mass = 1.0f, int layer = 0) {
    BodyDesc b;
    b.position = pos;
    b.mass = mass;
    b.angularDrag = 0;
    b.layer = layer;
    BodyId id = w.CreateBody(b);
    ColliderDesc c;
    c.shape = ShapeDesc::Sphere(radius);
    c.layer = layer;
    return {id, w.CreateCollider(c, id)};
}

int Count(const std::vector<TriggerEvent>& ev, ContactPhase phase) {
    int n = 0;
    for (auto& e : ev) n += e.phase == phase;
    return n;
}
int Count(const std::vector<ContactEvent>& ev, ContactPhase phase) {
    int n = 0;
    for (auto& e : ev) n += e.phase == phase;
    return n;
}

TEST(PhysicsWorld, FreeFallFollowsTheStepFormula) {
    PhysicsWorld w;
    Ball b = MakeBall(w, {0, 100, 0});
    const int n = 50;
    for (int i = 0; i < n; ++i) w.Step();
    // Semi-implicit Euler: v_n = g n dt, y_n = y0 + g dt^2 n (n + 1) / 2.
    float g = -9.81f;
    EXPECT_NEAR(w.bodyVelocity(b.body).y, g * n * kDt, 1e-3f);
    // The drop is 9.81 * 0.0004 * 1275 = 5.003 m against the textbook 4.905 m. That gap of 0.098
    // only just fits the 0.1 tolerance of the last check, so a larger step would break it.
    EXPECT_NEAR(w.bodyPosition(b.body).y, 100 + g * kDt * kDt * n * (n + 1) / 2.0f, 1e-3f);
    // ... which is the textbook 0.5 g t^2 within 2 % after one second.
    EXPECT_NEAR(100 - w.bodyPosition(b.body).y, 0.5f * 9.81f * 1.0f, 0.1f);
}

TEST(PhysicsWorld, DragDividesVelocityEachStep) {
    PhysicsWorld w;
    Ball b = MakeBall(w, {0, 0, 0});
    w.SetBodyUseGravity(b.body, false);
    w.SetBodyDrag(b.body, 2.0f);
    w.SetBodyAngularDrag(b.body, 1.0f);
    w.SetBodyVelocity(b.body, {10, 0, 0});
    w.SetBodyAngularVelocity(b.body, {0, 4, 0});
    for (int i = 0; i < 25; ++i) w.Step();
    // Drag acts as a division by (1 + drag * dt) per step: 10 / 1.04^25 = 3.751. Neither exp(-1),
    // giving 3.679, nor multiplying by 0.96 each step, giving 3.604, would pass the tolerance.
    EXPECT_NEAR(w.bodyVelocity(b.body).x, 10.0f / std::pow(1 + 2.0f * kDt, 25.0f), 1e-3f);
    EXPECT_NEAR(w.bodyAngularVelocity(b.body).y, 4.0f / std::pow(1 + 1.0f * kDt, 25.0f), 1e-3f);
}

TEST(PhysicsWorld, ForceModesChangeVelocityAsDocumented) {
    // The modes differ in whether mass and step length enter: the four expected speeds are 0.04,
    // 0.08, 2 and 4 m/s.
    struct Case {
        ForceMode mode;
        float expectedVx;  // after one step, mass 2, push of 4 along x
    } cases[] = {
        {ForceMode::Force, 4.0f / 2.0f * kDt},
        {ForceMode::Acceleration, 4.0f * kDt},
        {ForceMode::Impulse, 4.0f / 2.0f},
        {ForceMode::VelocityChange, 4.0f},
    };
    for (const Case& c : cases) {
        PhysicsWorld w;
        // A mass other than 1 is needed here, or Force would equal Acceleration and Impulse would
        // equal VelocityChange.
        Ball b = MakeBall(w, {}, 0.5f, 2.0f);
        w.SetBodyUseGravity(b.body, false);
        w.AddForce(b.body, {4, 0, 0}, c.mode);
        w.Step();
        EXPECT_NEAR(w.bodyVelocity(b.body).x, c.expectedVx, 1e-4f) << static_cast<int>(c.mode);
        // Forces do not carry over to the next step.
        w.Step();
        EXPECT_NEAR(w.bodyVelocity(b.body).x, c.expectedVx, 1e-4f) << static_cast<int>(c.mode);
    }
}

TEST(PhysicsWorld, ForceAtAPositionOffTheCentreSpins) {
    PhysicsWorld w;
    Ball b = MakeBall(w, {});
    w.SetBodyUseGravity(b.body, false);
    // The point may lie outside the sphere of radius 0.5, as only its lever arm counts. An impulse
    // of 1 on a mass of 1 gives 1 m/s along z, whatever the arm.
    w.AddForceAtPosition(b.body, {0, 0, 1}, {1, 0, 0}, ForceMode::Impulse);
    w.Step();
    EXPECT_NEAR(w.bodyVelocity(b.body).z, 1.0f, 1e-4f);
    // r x F = (1,0,0) x (0,0,1) = (0,-1,0).
    EXPECT_LT(w.bodyAngularVelocity(b.body).y, -0.1f);
}

TEST(PhysicsWorld, ConstraintsFreezeAxes) {
    PhysicsWorld w;
    Ball b = MakeBall(w, {0, 10, 0});
    // Gravity stays on so that the frozen y axis has something to resist; unfrozen, the ball would
    // fall about 0.22 m in ten steps. The push below is off centre and would spin it about z
    // without the rotation flag.
    w.SetBodyConstraints(b.body, kFreezePositionY | kFreezeRotation);
    w.AddForceAtPosition(b.body, {5, 0, 0}, {0, 1, 0}, ForceMode::Impulse);
    for (int i = 0; i < 10; ++i) w.Step();
    EXPECT_NEAR(w.bodyPosition(b.body).y, 10.0f, 1e-5f);
    // 5 m/s over ten steps is 1 m, so the free axis must still move normally.
    EXPECT_GT(w.bodyPosition(b.body).x, 0.5f);
    EXPECT_NEAR(w.bodyAngularVelocity(b.body).magnitude(), 0.0f, 1e-6f);
}

TEST(PhysicsWorld, CenterOfMassFollowsCollidersUntilSet) {
    PhysicsWorld w;
    BodyDesc bd;
    bd.useGravity = false;
    BodyId body = w.CreateBody(bd);
    ColliderDesc a;
    a.shape = ShapeDesc::Box({1, 1, 1});
    a.position = {-1, 0, 0};
    // Copying the first box keeps both volumes equal, so the centre of mass is the plain average
    // of the two positions: (-1 + 3) / 2 = 1.
    ColliderDesc b = a;
    b.position = {3, 0, 0};
    w.CreateCollider(a, body);
    w.CreateCollider(b, body);
    EXPECT_EQ(w.bodyCenterOfMass(body), Vector3(1, 0, 0));
    // The body's position is its origin, not its centre of mass, so neither adding colliders nor
    // setting the centre by hand may shift it.
    EXPECT_EQ(w.bodyPosition(body), Vector3(0, 0, 0));
    w.SetBodyCenterOfMass(body, {0, -1, 0});
    EXPECT_EQ(w.bodyWorldCenterOfMass(body), Vector3(0, -1, 0));
    EXPECT_EQ(w.bodyPosition(body), Vector3(0, 0, 0));
}

TEST(PhysicsWorld, KinematicMovePositionArrivesInOneStepAndPushes) {
    PhysicsWorld w;
    BodyDesc kd;
    kd.type = BodyType::Kinematic;
    BodyId pusher = w.CreateBody(kd);
    ColliderDesc c;
    c.shape = ShapeDesc::Box({1, 1, 1});
    w.CreateCollider(c, pusher);
    Ball ball = MakeBall(w, {1.2f, 0, 0}, 0.5f);
    w.SetBodyUseGravity(ball.body, false);
    for (int i = 1; i <= 20; ++i) {
        // The target is absolute and moves 0.05 m per step. The box face starts at 0.5 and the
        // ball's near side at 0.7, so they meet around the fourth step; at the end the face is at
        // 1.5 and the ball's centre should be near 2.
        w.MovePosition(pusher, {0.05f * i, 0, 0});
        w.Step();
        EXPECT_NEAR(w.bodyPosition(pusher).x, 0.05f * i, 1e-5f);
    }
    EXPECT_GT(w.bodyPosition(ball.body).x, 1.5f);
}

TEST(PhysicsWorld, DropOnGroundReportsImpactImpulseAndContacts) {
    PhysicsWorld w;
    ColliderId ground = Ground(w);
    // From 1.25 m above the floor the ball arrives at about 5 m/s and does not bounce.
    const float mass = 2.0f;
    Ball b = MakeBall(w, {0, 1.75f, 0}, 0.5f, mass);
    ContactEvent enter;
    int enters = 0, window = 0;
    float impulse = 0;  // on the ball, from the enter step on
    for (int i = 0; i < 80; ++i) {
        w.Step();
        for (const ContactEvent& e : w.contactEvents()) {
            if (e.phase == ContactPhase::Enter) {
                ++enters;
                enter = e;
            }
            // Summing starts with the enter event and stops after 15 events, one per step. The
            // weight over that time adds 2 * 9.81 * 0.02 * 15 = 5.9 N s to the landing's 9.9 N s.
            if (enters && e.phase != ContactPhase::Exit && window < 15) {
                // Impulse, relative velocity and normal are all given as seen by collider a, so
                // each is negated when the ball is b.
                impulse += e.a == b.collider ? e.impulse.y : -e.impulse.y;
                ++window;
            }
        }
    }
    ASSERT_EQ(enters, 1);
    EXPECT_TRUE((enter.a == ground && enter.b == b.collider) || (enter.b == ground && enter.a == b.collider));
    EXPECT_EQ(enter.bodyA == b.body || enter.bodyB == b.body, true);
    float relY = enter.a == b.collider ? enter.relativeVelocity.y : -enter.relativeVelocity.y;
    EXPECT_NEAR(relY, -std::sqrt(2 * 9.81f * 1.25f), 0.25f);
    // An assert rather than an expect, because points[0] is read next.
    ASSERT_FALSE(enter.points.empty());
    Vector3 n = enter.a == b.collider ? enter.points[0].normal : -enter.points[0].normal;
    EXPECT_NEAR(n.y, 1.0f, 1e-3f);  // pushes the ball up
    EXPECT_NEAR(enter.points[0].point.y, 0.0f, 0.05f);
    // The ball ends at rest: the floor took its momentum at the enter plus its weight since.
    EXPECT_NEAR(impulse, mass * -relY + mass * 9.81f * kDt * window, 0.05f * mass * -relY);
    EXPECT_NEAR(w.bodyPosition(b.body).y, 0.5f, 0.03f);
    // Lifting the ball away gives one exit.
    w.SetBodyPose(b.body, {0, 5, 0}, {});
    w.SetBodyVelocity(b.body, {});
    w.Step();
    EXPECT_EQ(Count(w.contactEvents(), ContactPhase::Exit), 1);
    EXPECT_EQ(w.contactEvents().size(), 1u);
}

TEST(PhysicsWorld, LayerMatrixAndIgnoreCollisionLetBodiesPass) {
    // Mode 0 is the control that proves the ball does land when nothing is ignored. In the other
    // two modes one second of free fall takes it from y = 1 to about -4, well below the -1 limit.
    for (int mode = 0; mode < 3; ++mode) {
        PhysicsWorld w;
        ColliderId ground = Ground(w, 11);
        Ball b = MakeBall(w, {0, 1, 0}, 0.5f, 1.0f, 8);
        if (mode == 1) w.IgnoreLayerCollision(8, 11);
        if (mode == 2) w.IgnoreCollision(b.collider, ground);
        for (int i = 0; i < 50; ++i) w.Step();
        if (mode == 0)
            EXPECT_NEAR(w.bodyPosition(b.body).y, 0.5f, 0.05f);
        else
            EXPECT_LT(w.bodyPosition(b.body).y, -1.0f) << mode;
    }
}

TEST(PhysicsWorld, IgnoringWhileTouchingDropsTheContactAtOnce) {
    PhysicsWorld w;
    ColliderId ground = Ground(w);
    Ball b = MakeBall(w, {0, 0.5f, 0});
    for (int i = 0; i < 20; ++i) w.Step();
    EXPECT_FALSE(w.GetIgnoreLayerCollision(0, 0));
    w.IgnoreCollision(b.collider, ground, true);
    // Asked with the ids swapped, since an ignored pair has no order.
    EXPECT_TRUE(w.GetIgnoreCollision(ground, b.collider));
    w.Step();
    EXPECT_EQ(Count(w.contactEvents(), ContactPhase::Exit), 1);
    // The ball rests at 0.5, and twenty steps of free fall cover at least 0.82 m, enough to bring
    // its centre below the floor's surface.
    for (int i = 0; i < 20; ++i) w.Step();
    EXPECT_LT(w.bodyPosition(b.body).y, 0.0f);
}

// The zone spans -1 to 1 on each axis and has no body, so it is a static trigger. The ball starts
// well outside it and without gravity, so it moves only as each test tells it to. A new fixture,
// and so a new world, is made for each test.
struct TriggerFixture : ::testing::Test {
    PhysicsWorld w;
    ColliderId zone = 0;
    Ball ball{};
    void SetUp() override {
        ColliderDesc z;
        z.shape = ShapeDesc::Box({2, 2, 2});
        z.isTrigger = true;
        zone = w.CreateCollider(z);
        ball = MakeBall(w, {-5, 0, 0}, 0.25f);
        w.SetBodyUseGravity(ball.body, false);
    }
};

TEST_F(TriggerFixture, EnterStayExitOnceEachWhilePassingThrough) {
    w.SetBodyVelocity(ball.body, {5, 0, 0});
    int enter = 0, stay = 0, exit = 0;
    // The ball moves 0.1 m per step and overlaps while its centre is within 1.25 m of the zone's,
    // so about 25 steps give one enter and some two dozen stays. 150 steps carry it 15 m, to about
    // x = 10.
    for (int i = 0; i < 150; ++i) {
        w.Step();
        for (const TriggerEvent& e : w.triggerEvents()) {
            EXPECT_TRUE((e.a == zone && e.b == ball.collider) || (e.b == zone && e.a == ball.collider));
            enter += e.phase == ContactPhase::Enter;
            stay += e.phase == ContactPhase::Stay;
            exit += e.phase == ContactPhase::Exit;
        }
    }
    EXPECT_EQ(enter, 1);
    EXPECT_EQ(exit, 1);
    EXPECT_GT(stay, 10);
    EXPECT_GT(w.bodyPosition(ball.body).x, 5.0f);  // a trigger does not stop it
    EXPECT_TRUE(w.contactEvents().empty());
}

TEST_F(TriggerFixture, SwitchingOffInsideRaisesOneExit) {
    w.SetBodyPose(ball.body, {0, 0, 0}, {});
    // The step is what detects the overlap; without an enter on record, switching the body off
    // would have no exit to raise.
    w.Step();
    EXPECT_EQ(Count(w.triggerEvents(), ContactPhase::Enter), 1);
    w.SetBodyEnabled(ball.body, false);
    // This exit arises between steps, so it is fetched here and does not appear in triggerEvents.
    // Taking the list also empties it, as the second call below confirms.
    auto exits = w.TakeDetachedTriggerExits();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].phase, ContactPhase::Exit);
    w.Step();
    EXPECT_TRUE(w.triggerEvents().empty());
    EXPECT_TRUE(w.TakeDetachedTriggerExits().empty());
    // Back on inside: a fresh enter.
    w.SetBodyEnabled(ball.body, true);
    w.Step();
    EXPECT_EQ(Count(w.triggerEvents(), ContactPhase::Enter), 1);
    // Destroying the trigger itself: one exit, nothing after.
    w.DestroyCollider(zone);
    EXPECT_EQ(w.TakeDetachedTriggerExits().size(), 1u);
    w.Step();
    EXPECT_TRUE(w.triggerEvents().empty());
}

TEST_F(TriggerFixture, StaticCollidersDoNotTriggerButKinematicOnesDo) {
    ColliderDesc wall;
    wall.shape = ShapeDesc::Box({1, 1, 1});
    w.CreateCollider(wall);  // static, inside the zone
    BodyDesc kin;
    kin.type = BodyType::Kinematic;
    kin.position = {0.5f, 0, 0};
    BodyId k = w.CreateBody(kin);
    ColliderDesc box;
    box.shape = ShapeDesc::Box({0.5f, 0.5f, 0.5f});
    ColliderId kc = w.CreateCollider(box, k);
    w.Step();
    // Three overlaps exist but only one counts: wall and zone are both static, and wall and
    // kinematic box are both solid. The fixture's ball is far away at x = -5.
    ASSERT_EQ(w.triggerEvents().size(), 1u);
    EXPECT_TRUE(w.triggerEvents()[0].a == kc || w.triggerEvents()[0].b == kc);
}

TEST(PhysicsWorld, TriggerOnABodyMovesWithIt) {
    PhysicsWorld w;
    BodyDesc kd;
    kd.type = BodyType::Kinematic;
    BodyId car = w.CreateBody(kd);
    ColliderDesc t;
    t.shape = ShapeDesc::Sphere(1.0f);
    t.isTrigger = true;
    // The offset is local to the body, so moving the car to x = 10 puts the sensor's centre
    // exactly on the ball at (10, 0, 2).
    t.position = {0, 0, 2};
    ColliderId sensor = w.CreateCollider(t, car);
    Ball ball = MakeBall(w, {10, 0, 2}, 0.25f);
    w.SetBodyUseGravity(ball.body, false);
    w.Step();
    EXPECT_TRUE(w.triggerEvents().empty());
    w.MovePosition(car, {10, 0, 0});
    w.Step();
    w.Step();
    // The pair must give a single event after the two steps; its phase is left open.
    ASSERT_EQ(w.triggerEvents().size(), 1u);
    EXPECT_TRUE(w.triggerEvents()[0].a == sensor || w.triggerEvents()[0].b == sensor);
    EXPECT_NEAR(w.ColliderBounds(sensor).center.x, 10.0f, 1e-4f);
}

TEST(PhysicsWorld, BoundsAndClosestPointAlsoWhenDisabled) {
    PhysicsWorld w;
    ColliderDesc d;
    // Three different side lengths make a swapped axis visible in the bounds, and the offset
    // centre shows that it is rotated along with the box.
    d.shape = ShapeDesc::Box({2, 4, 6}, {1, 0, 0});
    d.position = {10, 0, 0};
    d.rotation = Quaternion::Euler(0, 90, 0);
    ColliderId c = w.CreateCollider(d);
    w.SetColliderEnabled(c, false);
    Bounds b = w.ColliderBounds(c);
    // Turned 90 degrees about y: local x (2 wide, centre +1) runs along world -z.
    EXPECT_NEAR(b.center.x, 10.0f, 1e-4f);
    EXPECT_NEAR(b.center.z, -1.0f, 1e-4f);
    EXPECT_NEAR(b.size().x, 6.0f, 1e-3f);
    EXPECT_NEAR(b.size().z, 2.0f, 1e-3f);
    // The box is 4 high around y = 0, so a point above it is clamped to the top face at y = 2.
    EXPECT_EQ(w.ClosestPoint(c, {10, 10, -1}), Vector3(10, 2, -1));
    EXPECT_EQ(w.ClosestPoint(c, {10, 0, -1}), Vector3(10, 0, -1));  // inside
    EXPECT_FALSE(w.Raycast({10, 10, -1}, Vector3::down()));         // disabled: out of queries
}

TEST(PhysicsWorld, BadShapesAreRefusedWithAnError) {
    PhysicsWorld w;
    int errors = 0;
    // The sink is global and this lambda refers to a local counter, so the old sink must be put
    // back before the test returns.
    auto old = Log::SetSink([&](LogLevel l, std::string_view) { errors += l == LogLevel::Error; });
    auto broken = std::make_shared<TriangleMesh>();
    broken->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // Index 7 points past the three vertices. The next two meshes fail differently: one has two
    // indices, which is no whole triangle, and the other has a NaN coordinate.
    broken->indices = {0, 1, 7};
    auto partial = std::make_shared<TriangleMesh>();
    partial->vertices = broken->vertices;
    partial->indices = {0, 1};
    auto nan = std::make_shared<TriangleMesh>();
    nan->vertices = {{0, 0, 0}, {NAN, 0, 0}, {0, 0, 1}};
    nan->indices = {0, 1, 2};
    ShapeDesc bad[] = {ShapeDesc::Box({0, 1, 1}), ShapeDesc::Sphere(-1),   ShapeDesc::Capsule(0, 2),
                       ShapeDesc::Mesh(nullptr),  ShapeDesc::Mesh(broken), ShapeDesc::Mesh(partial),
                       ShapeDesc::Mesh(nan)};
    for (const ShapeDesc& s : bad) {
        ColliderDesc d;
        d.shape = s;
        EXPECT_EQ(w.CreateCollider(d), 0u);
    }
    // One error per refused shape. The count is checked before the further refusals below, so
    // their messages cannot affect it.
    EXPECT_EQ(errors, 7);
    // A collider for a missing body, and a mesh on a dynamic body.
    ColliderDesc box;
    EXPECT_EQ(w.CreateCollider(box, 12345), 0u);
    BodyId b = w.CreateBody({});
    auto tri = std::make_shared<TriangleMesh>();
    tri->vertices = broken->vertices;
    tri->indices = {0, 1, 2};
    ColliderDesc mesh;
    mesh.shape = ShapeDesc::Mesh(tri);
    // The mesh itself is valid, so the type of body is the only ground for refusal.
    EXPECT_EQ(w.CreateCollider(mesh, b), 0u);
    Log::SetSink(old);
    EXPECT_EQ(w.colliderCount(), 0u);
    // Calls with dead handles do nothing.
    w.DestroyBody(999);
    w.SetBodyVelocity(999, {1, 1, 1});
    EXPECT_EQ(w.bodyPosition(999), Vector3());
}

TEST(PhysicsWorld, StaticMeshHoldsABody) {
    PhysicsWorld w;
    auto mesh = std::make_shared<TriangleMesh>();
    mesh->vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
    // For the first triangle, (v1 - v0) x (v2 - v0) is (0, 400, 0), which points up.
    mesh->indices = {0, 2, 1, 0, 3, 2};  // facing up (clockwise seen from above)
    ColliderDesc d;
    d.shape = ShapeDesc::Mesh(mesh);
    ColliderId m = w.CreateCollider(d);
    ASSERT_NE(m, 0u);
    Ball b = MakeBall(w, {0, 2, 0});
    for (int i = 0; i < 60; ++i) w.Step();
    EXPECT_NEAR(w.bodyPosition(b.body).y, 0.5f, 0.05f);
    RaycastHitInfo hit;
    // The ray comes down at (3, 3), clear of the ball resting at the origin, so the mesh is the
    // first thing it can meet.
    ASSERT_TRUE(w.Raycast({3, 5, 3}, Vector3::down(), &hit));
    EXPECT_EQ(hit.collider, m);
    EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
    EXPECT_GE(hit.triangleIndex, 0);
    EXPECT_EQ(w.ClosestPoint(m, {20, 3, 0}), Vector3(10, 0, 0));
}

TEST(PhysicsWorld, SleepAndWake) {
    PhysicsWorld w;
    Ground(w);
    Ball b = MakeBall(w, {0, 0.5f, 0});
    w.Sleep(b.body);
    EXPECT_TRUE(w.IsSleeping(b.body));
    w.Step();
    EXPECT_TRUE(w.IsSleeping(b.body));
    // The push has to wake the body at once, before any step. At 100 m/s the next step then lifts
    // it by about 2 m.
    w.AddForce(b.body, {0, 100, 0}, ForceMode::VelocityChange);
    EXPECT_FALSE(w.IsSleeping(b.body));
    w.Step();
    EXPECT_GT(w.bodyPosition(b.body).y, 1.0f);
}

// A body asleep on the ground has nothing new to tell: no stay while it sleeps, stays again once
// woken, and its one exit when it leaves.
TEST(PhysicsWorld, ASleepingPairRaisesNoStayButStillItsExit) {
    PhysicsWorld w;
    Ground(w);
    Ball b = MakeBall(w, {0, 0.5f, 0});
    for (int i = 0; i < 5; ++i) w.Step();
    EXPECT_EQ(Count(w.contactEvents(), ContactPhase::Stay), 1);
    w.Sleep(b.body);
    for (int i = 0; i < 5; ++i) {
        w.Step();
        EXPECT_TRUE(w.contactEvents().empty()) << i;
    }
    // Just enough to wake the ball: gravity takes away 0.196 m/s per step, so it never leaves the
    // floor. The pair must go on with a stay, not begin again with an enter.
    w.AddForce(b.body, {0, 0.01f, 0}, ForceMode::VelocityChange);
    w.Step();
    EXPECT_EQ(Count(w.contactEvents(), ContactPhase::Stay), 1);
    EXPECT_EQ(Count(w.contactEvents(), ContactPhase::Enter), 0);
    w.Sleep(b.body);
    w.Step();
    w.SetBodyPose(b.body, {0, 5, 0}, {});
    int exits = 0;
    // Adding up over three steps leaves open which one reports the exit, but catches a repeated
    // one.
    for (int i = 0; i < 3; ++i) {
        w.Step();
        exits += Count(w.contactEvents(), ContactPhase::Exit);
    }
    EXPECT_EQ(exits, 1);
}

// Stacks of crates at rest go to sleep whole, standing (nothing jitters them awake), and a crate
// knocked into one wakes that stack alone.
TEST(PhysicsWorld, RestingStacksFallAsleepStandingAndWakeWhenStruck) {
    PhysicsWorld w;
    test::AddGround(w, 100);
    std::vector<std::vector<BodyId>> stacks(3);
    for (size_t s = 0; s < stacks.size(); ++s)
        for (int k = 0; k < 10; ++k)
            stacks[s].push_back(test::AddCrate(w, {static_cast<float>(s) * 6.0f, 0.5f + static_cast<float>(k), 0}));
    // Six seconds for the stacks, at x = 0, 6 and 12, to settle and fall asleep.
    for (int i = 0; i < 300; ++i) w.Step(PhysicsWorld::kFixedStep);
    for (const auto& stack : stacks)
        for (size_t k = 0; k < stack.size(); ++k) {
            EXPECT_TRUE(w.IsSleeping(stack[k])) << "crate " << k;
            // Sleep alone would also be true of a collapsed pile, so each crate must still be
            // within 5 cm of the height it was placed at.
            EXPECT_NEAR(w.bodyPosition(stack[k]).y, 0.5f + static_cast<float>(k), 0.05f) << "crate " << k;
        }
    // This is another crate despite the variable's name. It slides towards the stack at x = 0 at
    // 0.24 m per step and reaches it well within the 30 steps.
    BodyId ball = test::AddCrate(w, {-3, 0.5f, 0});
    w.SetBodyVelocity(ball, {12, 0, 0});
    for (int i = 0; i < 30; ++i) w.Step(PhysicsWorld::kFixedStep);
    EXPECT_FALSE(w.IsSleeping(stacks[0][0]));
    // Only the farthest stack is checked for undisturbed sleep; the middle one is not tested.
    EXPECT_TRUE(w.IsSleeping(stacks[2][0]));
}

}  // namespace
}  // namespace kd
