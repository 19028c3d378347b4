// The physics components in a scene: bodies written back to transforms, moved transforms
// pushed to the world, trigger and collision callbacks on both objects, layers, queries,
// the character controller and wheel colliders.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/WheelCollider.h"
#include "platform/scene/Core.h"
#include "support/TestWorld.h"

namespace kd {
namespace {

// Test component put on an object to log what that object is told. Tests step the world, then
// compare the counts, so a callback that comes twice or not at all shows up as a wrong number.
struct Recorder : Component {
    int triggerEnter = 0, triggerStay = 0, triggerExit = 0;
    int collisionEnter = 0, collisionStay = 0, collisionExit = 0;
    // Written by both trigger enter and trigger exit, so it names the other object of whichever
    // came last. Stay leaves it alone.
    std::string lastOther;
    // A copy taken on each enter, so the details can be read after stepping is over. A later enter
    // overwrites it.
    Collision lastEnter;
    std::vector<ControllerColliderHit> controllerHits;
    void OnTriggerEnter(Collider& c) override {
        ++triggerEnter;
        lastOther = c.gameObject()->name();
    }
    void OnTriggerStay(Collider&) override { ++triggerStay; }
    void OnTriggerExit(Collider& c) override {
        ++triggerExit;
        lastOther = c.gameObject()->name();
    }
    void OnCollisionEnter(const Collision& c) override {
        ++collisionEnter;
        lastEnter = c;
    }
    void OnCollisionStay(const Collision&) override { ++collisionStay; }
    void OnCollisionExit(const Collision&) override { ++collisionExit; }
    void OnControllerColliderHit(const ControllerColliderHit& h) override { controllerHits.push_back(h); }
};

// GoogleTest builds a new fixture for each test, so every test starts with its own world and no
// objects left over from another.
struct PhysicsScene : ::testing::Test {
    test::TestWorld tw;

    // Puts the top face at y = 0 for the default thickness: centre -0.5 plus half of 1. A size
    // with another y would shift the surface, and the heights expected in the tests count on 0.
    GameObject* Ground(Vector3 size = {200, 1, 200}) {
        GameObject* g = tw.Make("Ground");
        g->SetLayer(LayerMask::Ground);
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<BoxCollider>()->SetSize(size);
        return g;
    }
    // With the default radius of 0.5 a ball resting on the ground has its centre at y = 0.5. The
    // collider is added before the body, so the body takes over one that is already there.
    GameObject* Ball(const std::string& name, Vector3 pos, float radius = 0.5f) {
        GameObject* g = tw.Make(name);
        g->transform()->SetPosition(pos);
        g->AddComponent<SphereCollider>()->SetRadius(radius);
        g->AddComponent<Rigidbody>();
        return g;
    }
};

TEST_F(PhysicsScene, BodiesFallAndTheirTransformsFollow) {
    GameObject* ball = Ball("Ball", {0, 100, 0});
    tw.StepSeconds(1.0f);
    // 50 fixed steps of semi-implicit Euler.
    float expected = 100 - 9.81f * 0.02f * 0.02f * 50 * 51 / 2;
    // The sum gives a drop of 9.81 * 0.0004 * 1275, about 5.0 m, so the ball should be near y =
    // 95. At the end it moves about 0.196 m per step, so the tolerance allows for one step more or
    // less.
    EXPECT_NEAR(ball->transform()->position().y, expected, 0.2f);
    EXPECT_NEAR(ball->GetComponent<Rigidbody>()->velocity().y, -9.81f, 0.3f);
    EXPECT_EQ(ball->GetComponent<Collider>()->attachedRigidbody(), ball->GetComponent<Rigidbody>());
}

TEST_F(PhysicsScene, ARigidbodyAddedAfterItsCollidersTakesThemAlong) {
    GameObject* crate = tw.Make("Crate");
    crate->transform()->SetPosition({0, 10, 0});
    auto* box = crate->AddComponent<BoxCollider>();
    GameObject* lid = tw.Make("Lid", crate->transform());
    lid->transform()->SetLocalPosition({0, 0.6f, 0});
    auto* lidBox = lid->AddComponent<BoxCollider>();
    lidBox->SetSize({1, 0.2f, 1});
    // Stepping before the body exists lets both colliders live as static ones first. Without it
    // the test would not cover the change from static to attached.
    tw.Step();
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
    auto* rb = crate->AddComponent<Rigidbody>();
    // Checked with no step in between: adding the body must itself take over the object's own
    // collider and the one on the child.
    EXPECT_EQ(box->attachedRigidbody(), rb);
    EXPECT_EQ(lidBox->attachedRigidbody(), rb);
    tw.StepSeconds(0.5f);
    // 25 fixed steps of falling drop the crate about 1.28 m, from 10 to roughly 8.7.
    EXPECT_LT(crate->transform()->position().y, 9.0f);
    // The child collider went down with the body.
    EXPECT_NEAR(lidBox->bounds().center.y, crate->transform()->position().y + 0.6f, 1e-3f);
}

TEST_F(PhysicsScene, MovedStaticAndKinematicTransformsReachTheWorld) {
    GameObject* wall = tw.Make("Wall");
    wall->AddComponent<BoxCollider>();
    GameObject* lift = tw.Make("Lift");
    lift->AddComponent<BoxCollider>();
    lift->AddComponent<Rigidbody>()->SetIsKinematic(true);
    tw.Step();
    wall->transform()->SetPosition({10, 0, 0});
    lift->transform()->SetPosition({-10, 0, 0});
    // A frame is shorter than a 20 ms fixed step, so a single frame may run none. Two frames hold
    // at least one.
    tw.Step(2);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({10, 5, 0}, Vector3::down(), hit));
    EXPECT_EQ(hit.collider(), wall->GetComponent<Collider>());
    EXPECT_EQ(hit.transform(), wall->transform());
    ASSERT_TRUE(Physics::Raycast({-10, 5, 0}, Vector3::down(), hit));
    EXPECT_EQ(hit.rigidbody(), lift->GetComponent<Rigidbody>());
    // Both boxes began at the origin. A ray that finds nothing there shows that they were moved
    // and left nothing behind.
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, Vector3::down(), hit));
    // A ray that leaves out the caster's own colliders (here the wall and a child of it).
    GameObject* shelf = tw.Make("Shelf", wall->transform());
    shelf->transform()->SetLocalPosition({0, 2, 0});
    shelf->AddComponent<BoxCollider>();
    // Three boxes now lie under the ray at x = 10: the shelf with its top at 2.5, the wall at 0.5
    // and the floor at -2.5. Leaving out the wall and its child leaves the floor; leaving out
    // nothing gives the shelf, the nearest.
    GameObject* floor = tw.Make("Floor");
    floor->transform()->SetPosition({10, -3, 0});
    floor->AddComponent<BoxCollider>();
    tw.Step(2);
    ASSERT_TRUE(Physics::RaycastIgnoring(wall->transform(), {10, 5, 0}, Vector3::down(), hit));
    EXPECT_EQ(hit.collider()->gameObject(), floor);
    ASSERT_TRUE(Physics::RaycastIgnoring(nullptr, {10, 5, 0}, Vector3::down(), hit));
    EXPECT_EQ(hit.collider()->gameObject(), shelf);
    // MovePosition travels during the next step.
    lift->GetComponent<Rigidbody>()->MovePosition({-10, 3, 0});
    tw.StepSeconds(0.1f);
    EXPECT_NEAR(lift->transform()->position().y, 3.0f, 1e-4f);
}

TEST_F(PhysicsScene, TriggerCallbacksOnBothObjectsAndOneExitOnSwitchOff) {
    GameObject* zone = tw.Make("Zone");
    zone->transform()->SetPosition({0, 0, 0});
    auto* zoneBox = zone->AddComponent<BoxCollider>();
    zoneBox->SetIsTrigger(true);
    zoneBox->SetSize({4, 4, 4});
    auto* zoneLog = zone->AddComponent<Recorder>();
    GameObject* ball = Ball("Ball", {0, 4, 0});
    auto* ballLog = ball->AddComponent<Recorder>();
    tw.StepSeconds(1.0f);  // falling through the zone
    // After one second the ball has dropped about 5 m, to y = -1. That is still inside the zone,
    // which spans -2 to 2, so there is one enter and no exit yet.
    EXPECT_EQ(zoneLog->triggerEnter, 1);
    EXPECT_EQ(zoneLog->lastOther, "Ball");
    EXPECT_EQ(ballLog->triggerEnter, 1);
    EXPECT_EQ(ballLog->lastOther, "Zone");
    // Hold it inside, then switch it off there.
    ball->GetComponent<Rigidbody>()->SetIsKinematic(true);
    ball->transform()->SetPosition({0, 0, 0});
    tw.StepSeconds(0.2f);
    EXPECT_GT(zoneLog->triggerStay, 3);
    // Going from falling to held moves the ball only within the zone, so the pair must carry on
    // without an exit.
    EXPECT_EQ(zoneLog->triggerExit, 0);
    ball->SetActive(false);
    // Read straight after the call, with no step: switching the object off must itself end the
    // pair and tell the side that is still on.
    EXPECT_EQ(zoneLog->triggerExit, 1);
    EXPECT_EQ(ballLog->triggerExit, 0);  // it is switched off
    tw.StepSeconds(0.2f);
    // Later steps must not report the same ending again when they find the pair gone.
    EXPECT_EQ(zoneLog->triggerExit, 1);
    // Back on: a new enter; destroyed: one more exit.
    ball->SetActive(true);
    tw.StepSeconds(0.1f);
    EXPECT_EQ(zoneLog->triggerEnter, 2);
    Destroy(ball);
    tw.StepSeconds(0.2f);
    EXPECT_EQ(zoneLog->triggerExit, 2);
    // An unchanged enter count shows that destroying the ball ended the pair once and did not
    // start it anew.
    EXPECT_EQ(zoneLog->triggerEnter, 2);
}

TEST_F(PhysicsScene, CollisionCallbacksDescribeTheOtherSide) {
    GameObject* ground = Ground();
    auto* groundLog = ground->AddComponent<Recorder>();
    // The ball's lowest point is 1.25 m above the ground, so it lands after about 0.5 s. That
    // leaves about a second of resting contact for the stay count.
    GameObject* ball = Ball("Ball", {0, 1.75f, 0});
    ball->GetComponent<Rigidbody>()->SetMass(2.0f);
    auto* ballLog = ball->AddComponent<Recorder>();
    tw.StepSeconds(1.5f);
    // These two stop the test on failure, because the lines below read the stored collision, which
    // would be empty without an enter.
    ASSERT_EQ(ballLog->collisionEnter, 1);
    ASSERT_EQ(groundLog->collisionEnter, 1);
    const Collision& c = ballLog->lastEnter;
    EXPECT_EQ(c.collider(), ground->GetComponent<Collider>());
    // The ground has a collider but no Rigidbody, so the ball's side sees a null body while the
    // ground's side sees the ball's.
    EXPECT_EQ(c.rigidbody(), nullptr);
    EXPECT_EQ(c.gameObject(), ground);
    // The ground comes up at the ball at about 5 m/s; its push on the ball is upwards.
    EXPECT_NEAR(c.relativeVelocity.y, std::sqrt(2 * 9.81f * 1.25f), 0.3f);
    EXPECT_GT(c.impulse.y, 0.0f);
    ASSERT_GT(c.contactCount(), 0);
    EXPECT_NEAR(c.GetContact(0).normal.y, 1.0f, 1e-3f);
    const Collision& g = groundLog->lastEnter;
    EXPECT_EQ(g.gameObject(), ball);
    EXPECT_EQ(g.rigidbody(), ball->GetComponent<Rigidbody>());
    // Normal and impulse are given from the receiver's side, so the ground gets the ball's values
    // with the sign turned: -1 here against +1 above.
    EXPECT_NEAR(g.GetContact(0).normal.y, -1.0f, 1e-3f);
    EXPECT_LT(g.impulse.y, 0.0f);
    EXPECT_GT(ballLog->collisionStay, 10);
    // Moves the body itself 10 m up in one go, which parts the pair without a bounce. The next
    // steps must then report one exit to each side.
    ball->GetComponent<Rigidbody>()->SetPosition({0, 10, 0});
    tw.StepSeconds(0.05f);
    EXPECT_EQ(ballLog->collisionExit, 1);
    EXPECT_EQ(groundLog->collisionExit, 1);
}

// On its first landing the ground switches every ball off, one of them destroyed outright,
// while the landings of the others in the same step are still to be told.
struct Crusher : Component {
    // Filled by the test before stepping and must not be empty, since the first landing reads its
    // front and back. One pointer dangles after that landing, so the list is not used again.
    std::vector<GameObject*> balls;
    std::vector<std::string> log;
    void OnCollisionEnter(const Collision& c) override {
        log.push_back("enter " + c.gameObject()->name());
        // The entry is added before this check, so a size of 1 marks the first callback of any
        // kind. Later enters are logged but switch nothing off.
        if (log.size() > 1) return;
        // Whichever lands first, the others go: the last of them destroyed, the rest off.
        GameObject* destroyed = balls.back() != c.gameObject() ? balls.back() : balls.front();
        // If Ball0 lands first, Ball3 is picked for destruction and Ball1 and Ball2 are switched
        // off here. If Ball3 lands first, Ball0 is picked instead.
        for (GameObject* b : balls)
            if (b != c.gameObject() && b != destroyed) b->SetActive(false);
        // Comes after the loop, which still compares pointers. It destroys at once, inside the
        // callback, so the dispatcher has to cope with an object that vanishes before its turn.
        DestroyImmediate(destroyed);
    }
    void OnCollisionStay(const Collision& c) override { log.push_back("stay " + c.gameObject()->name()); }
    void OnCollisionExit(const Collision& c) override { log.push_back("exit " + c.gameObject()->name()); }
};

TEST_F(PhysicsScene, CallbacksThatSwitchOffOrDestroyOthersMidDispatch) {
    GameObject* ground = Ground();
    auto* crusher = ground->AddComponent<Crusher>();
    // All four start 0.1 m above the ground, so they land in the same step. At 2 m apart with
    // radius 0.5 they never touch each other.
    for (int i = 0; i < 4; ++i) crusher->balls.push_back(Ball("Ball" + std::to_string(i), {i * 2.0f, 0.6f, 0}));
    tw.StepSeconds(0.5f);
    // The first ball to land is told; the others were switched off (or destroyed) before
    // their turn, so they get neither a late enter nor an exit for a pair that never began.
    ASSERT_FALSE(crusher->log.empty());
    std::string first = crusher->log[0];
    EXPECT_EQ(first.rfind("enter Ball", 0), 0u) << first;
    // Cutting the six characters of "enter " leaves the name, so after "enter Ball0" each later
    // entry must be "stay Ball0". A second enter or any exit fails here.
    for (size_t i = 1; i < crusher->log.size(); ++i) EXPECT_EQ(crusher->log[i], "stay " + first.substr(6)) << i;
}

TEST_F(PhysicsScene, LayersComeFromTheGameObject) {
    Ground();
    GameObject* player = Ball("Player", {0, 1, 0});
    player->SetLayer(LayerMask::Player);
    Physics::IgnoreLayerCollision(LayerMask::Player, LayerMask::Ground);
    // Asked with the layers the other way round from the call above: the ignored pair has no
    // order.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(LayerMask::Ground, LayerMask::Player));
    tw.StepSeconds(0.5f);
    EXPECT_LT(player->transform()->position().y, 0.0f);  // fell through
    // Queries mask by the object's layer too, and follow a change of layer.
    RaycastHit hit;
    // Taken once and reused after the layer change. The ball goes on falling, but straight down
    // the same line and well within the 100 m ray.
    Vector3 top(0, player->transform()->position().y + 5, 0);
    ASSERT_TRUE(Physics::Raycast(top, Vector3::down(), hit, 100, LayerMask::GetMask({"Player"})));
    EXPECT_EQ(hit.collider()->gameObject(), player);
    player->SetLayer(LayerMask::NPC);
    // Gives the new layer time to reach the physics world before the queries are repeated.
    tw.Step(2);
    EXPECT_FALSE(Physics::Raycast(top, Vector3::down(), hit, 100, LayerMask::GetMask({"Player"})));
    EXPECT_TRUE(Physics::Raycast(top, Vector3::down(), hit, 100, LayerMask::GetMask({"NPC"})));
    std::array<Collider*, 4> buffer{};
    EXPECT_EQ(
        Physics::OverlapSphereNonAlloc(player->transform()->position(), 1.0f, buffer, LayerMask::GetMask({"NPC"})), 1);
    // The search sphere also reaches into the ground, so the single result shows that the mask
    // filters overlaps as it does rays.
    EXPECT_EQ(buffer[0], player->GetComponent<Collider>());
}

TEST_F(PhysicsScene, BoundsOfASwitchedOffColliderAndIgnoreCollision) {
    GameObject* box = tw.Make("Box");
    box->transform()->SetPosition({5, 1, 0});
    box->transform()->SetLocalScale({2, 2, 2});
    auto* bc = box->AddComponent<BoxCollider>();
    bc->SetCenter({0, 0.5f, 0});
    box->SetActive(false);
    Bounds b = bc->bounds();
    // The local centre of 0.5 is scaled by 2 and added to the object's y of 1, giving 2. The
    // collider is off here, so the bounds must come from the transform and not from a live shape.
    EXPECT_EQ(b.center, Vector3(5, 2, 0));
    EXPECT_EQ(b.size(), Vector3(2, 2, 2));
    box->SetActive(true);
    EXPECT_EQ(bc->bounds().center, Vector3(5, 2, 0));
    EXPECT_NEAR(bc->bounds().size().x, 2.0f, 1e-3f);

    GameObject* ground = Ground();
    GameObject* ball = Ball("Ball", {0, 1, 0});
    Physics::IgnoreCollision(ball->GetComponent<Collider>(), ground->GetComponent<Collider>());
    // Asked with the two colliders swapped, since the ignored pair has no order.
    EXPECT_TRUE(Physics::GetIgnoreCollision(ground->GetComponent<Collider>(), ball->GetComponent<Collider>()));
    tw.StepSeconds(0.5f);
    EXPECT_LT(ball->transform()->position().y, 0.0f);
}

TEST_F(PhysicsScene, CharacterControllerMovesReportsHitsAndIsSeen) {
    Ground();
    GameObject* wall = tw.Make("Wall");
    wall->transform()->SetPosition({3, 1, 0});
    wall->AddComponent<BoxCollider>()->SetSize({1, 2, 10});
    GameObject* hero = tw.Make("Hero");
    hero->SetLayer(LayerMask::Player);
    auto* cc = hero->AddComponent<CharacterController>();
    cc->SetRadius(0.4f);
    cc->SetHeight(1.8f);
    // Half the height of 1.8 puts the capsule's feet at the object's origin, so the object's y can
    // be read as the height of the feet.
    cc->SetCenter({0, 0.9f, 0});
    cc->SetSkinWidth(0.02f);
    auto* log = hero->AddComponent<Recorder>();
    tw.Step();
    for (int i = 0; i < 30; ++i) cc->Move({0, -0.1f, 0});
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_TRUE(cc->collisionFlags() & kCollisionBelow);
    // The controller stops one skin width, 0.02, above the surface instead of touching it.
    EXPECT_NEAR(hero->transform()->position().y, 0.02f, 0.01f);
    // Drops the ground hits from settling. The next moves still press down a little and may hit
    // the ground again, so the loop below picks out the wall.
    log->controllerHits.clear();
    for (int i = 0; i < 40; ++i) cc->Move({0.1f, -0.01f, 0});
    // The wall's near face is at x = 2.5, and radius plus skin keep the centre 0.42 away, so it
    // stops at 2.08. The moves ask for 4 m in all, so the wall must be what stops it.
    EXPECT_NEAR(hero->transform()->position().x, 2.5f - 0.42f, 0.02f);
    bool sawWall = false;
    for (const auto& h : log->controllerHits)
        if (h.gameObject() == wall) {
            sawWall = true;
            EXPECT_EQ(h.controller(), cc);
            EXPECT_NEAR(h.normal.x, -1.0f, 1e-3f);
            EXPECT_GT(h.moveLength, 0.0f);
        }
    // Without this the checks inside the loop would pass unnoticed if no wall hit had been
    // reported.
    EXPECT_TRUE(sawWall);
    // Teleported by its transform; seen by queries as a collider.
    hero->transform()->SetPosition({-5, 0.02f, 0});
    // Carries the moved transform over to the controller before the ray looks for it.
    tw.Step();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({-5, 1, -5}, Vector3::forward(), hit, 10));
    EXPECT_EQ(hit.collider(), cc);
    EXPECT_EQ(cc->Move({0, 0, 0.5f}) & kCollisionSides, 0u);
    EXPECT_NEAR(hero->transform()->position().z, 0.5f, 1e-3f);
    hero->SetActive(false);
    // A move on a switched-off controller must do nothing and report no contact.
    EXPECT_EQ(cc->Move({1, 0, 0}), kCollisionNone);
    EXPECT_FALSE(Physics::Raycast({-5, 1, -5}, Vector3::forward(), hit, 10));
}

TEST_F(PhysicsScene, ControllerRidesAKinematicCoach) {
    GameObject* coach = tw.Make("Coach");
    coach->transform()->SetPosition({0, 1, 0});
    coach->AddComponent<BoxCollider>()->SetSize({6, 0.2f, 20});
    auto* rb = coach->AddComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    GameObject* rider = tw.Make("Rider");
    rider->transform()->SetPosition({0, 1.2f, 0});
    auto* cc = rider->AddComponent<CharacterController>();
    cc->SetCenter({0, 1, 0});
    tw.Step();
    // The coach's top is at 1.1 and the rider starts at 1.2. These moves ask for 0.25 m down in
    // all, so the rider is standing on the coach before it starts to move.
    for (int i = 0; i < 5; ++i) cc->Move({0, -0.05f, 0});
    ASSERT_TRUE(cc->isGrounded());
    float x0 = rider->transform()->position().x;
    for (int i = 1; i <= 60; ++i) {
        rb->MovePosition({0.05f * i, 1, 0});
        tw.Step();
        // Comes after the step, once the coach has moved. It asks for no sideways motion, so
        // whatever x the rider gains comes from being carried.
        cc->Move({0, -0.01f, 0});
    }
    // The coach travels 60 * 0.05 = 3 m. The tolerance is just over one 0.05 m round, so the rider
    // may trail by one round but must not fall behind steadily.
    EXPECT_NEAR(rider->transform()->position().x - x0, coach->transform()->position().x, 0.06f);
    EXPECT_TRUE(cc->isGrounded());
}

TEST_F(PhysicsScene, CarOnWheelCollidersOnChildObjects) {
    GameObject* ground = Ground({400, 1, 400});
    GameObject* car = tw.Make("Car");
    car->SetLayer(LayerMask::Car);
    car->transform()->SetPosition({0, 0.8f, 0});
    car->AddComponent<BoxCollider>()->SetSize({1.8f, 0.6f, 4.0f});
    auto* rb = car->AddComponent<Rigidbody>();
    rb->SetMass(1000);
    rb->SetCenterOfMass({0, -0.2f, 0});
    std::vector<WheelCollider*> wheels;
    // Wheels are added pair by pair from +z to -z, so index 0 is the one at x = -0.8, z = 1.25,
    // which the pose and rpm checks use later.
    for (float z : {1.25f, -1.25f})
        for (float x : {-0.8f, 0.8f}) {
            GameObject* w = tw.Make("Wheel", car->transform());
            w->transform()->SetLocalPosition({x, -0.3f, z});
            auto* wc = w->AddComponent<WheelCollider>();
            wc->SetRadius(0.35f);
            wheels.push_back(wc);
        }
    tw.StepSeconds(2.0f);
    float total = 0;
    for (WheelCollider* wc : wheels) {
        EXPECT_EQ(wc->attachedRigidbody(), rb);
        ASSERT_TRUE(wc->isGrounded());
        WheelHit hit;
        ASSERT_TRUE(wc->GetGroundHit(hit));
        EXPECT_EQ(hit.collider(), ground->GetComponent<Collider>());
        total += hit.force;
    }
    // At rest the four suspension forces together carry the weight of 9810 N. The two seconds
    // above let the springs settle; while the car still bounces the sum would be off.
    EXPECT_NEAR(total, 1000 * 9.81f, 1000 * 9.81f * 0.05f);
    // A driver sets the torque once and is switched off: the torque stays.
    struct Driver : Component {
        std::vector<WheelCollider*> wheels;
        // Runs for a single fixed step and then disables its own component, so any drive after
        // that comes from the torque the wheels have kept.
        void FixedUpdate() override {
            for (WheelCollider* wc : wheels) wc->SetMotorTorque(220);
            SetEnabled(false);
        }
    };
    auto* driver = car->AddComponent<Driver>();
    // Set after the component is added but before the next step, so the list is filled when
    // FixedUpdate first runs.
    driver->wheels = wheels;
    tw.StepSeconds(3.0f);
    EXPECT_FALSE(driver->enabled());
    EXPECT_EQ(wheels[0]->motorTorque(), 220.0f);
    // Four wheels at 220 N m on a 0.35 m radius push with about 2500 N. On 1000 kg that is about
    // 2.5 m/s2, or 7.5 m/s after three seconds without losses, so 5 leaves room for slip and drag.
    EXPECT_GT(rb->velocity().z, 5.0f);
    EXPECT_GT(car->transform()->position().z, 5.0f);
    Vector3 p;
    Quaternion q;
    wheels[0]->GetWorldPose(p, q);
    EXPECT_NEAR(p.y, 0.35f, 0.03f);
    // At 5 m/s a rolling wheel of radius 0.35 turns at about 14.3 rad/s, or 136 rpm.
    EXPECT_GT(wheels[0]->rpm(), 100.0f);
}

TEST_F(PhysicsScene, MeshColliderFromArraysHoldsABody) {
    GameObject* road = tw.Make("Road");
    auto* mc = road->AddComponent<MeshCollider>();
    EXPECT_EQ(mc->physicsId(), 0u);  // nothing to collide with yet
    // Both triangles are wound so that the cross product of their edges points up, towards the
    // falling ball. The collider gets its id at once, without a step.
    mc->SetMesh({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {0, 2, 1, 0, 3, 2});
    EXPECT_NE(mc->physicsId(), 0u);
    GameObject* ball = Ball("Ball", {0, 2, 0});
    tw.StepSeconds(1.0f);
    // The fall of 1.5 m takes about 0.55 s, so by now the ball rests with its centre one radius
    // above the mesh.
    EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsScene, InterpolationPlacesTheTransformBetweenSteps) {
    GameObject* ball = Ball("Ball", {0, 0, 0});
    auto* rb = ball->GetComponent<Rigidbody>();
    // Without gravity the body keeps a steady 1 m/s, so one fixed step is exactly 0.02 m, the most
    // the transform may trail by.
    rb->SetUseGravity(false);
    rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
    rb->SetVelocity({1, 0, 0});
    // At 60 frames a second the 50 Hz steps do not line up with frames: the transform trails
    // the body by part of a step instead of jumping a whole one.
    for (int i = 0; i < 7; ++i) tw.Step();
    // Seven frames last about 0.117 s, which holds five whole steps, so the body is near 0.10
    // while the drawn time lies part of a step further on.
    float body = rb->position().x;
    float shown = ball->transform()->position().x;
    EXPECT_LE(shown, body + 1e-5f);
    EXPECT_GE(shown, body - 0.02f - 1e-5f);
}

// A body asleep on the ground is not placed again each frame: its object's pose, and a child's,
// keep their versions. Woken and moving, the transform follows again.
TEST_F(PhysicsScene, ASleepingInterpolatedBodyLeavesItsTransformAlone) {
    Ground();
    GameObject* ball = Ball("Ball", {0, 0.5f, 0});
    // A child's world pose depends on its parent's, so its version would also change if the ball
    // were placed again.
    GameObject* child = tw.Make("Child", ball->transform());
    auto* rb = ball->GetComponent<Rigidbody>();
    rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
    tw.Step(5);
    rb->Sleep();
    // Lets the transform take its last interpolated pose before the versions are read. Read
    // sooner, they could still change for a good reason.
    tw.Step(2);
    ASSERT_TRUE(rb->IsSleeping());
    const uint64_t version = ball->transform()->poseVersion(), childVersion = child->transform()->poseVersion();
    tw.Step(10);
    EXPECT_EQ(ball->transform()->poseVersion(), version);
    EXPECT_EQ(child->transform()->poseVersion(), childVersion);
    rb->SetVelocity({2, 0, 0});
    tw.Step(10);
    // At 2 m/s one step covers 0.04 m, so the tolerance just allows for the part of a step by
    // which the transform trails.
    EXPECT_NEAR(ball->transform()->position().x, rb->position().x, 0.05f);
    // Ten frames at 2 m/s would cover about 0.33 m; the lower limit leaves room for what ground
    // friction takes.
    EXPECT_GT(ball->transform()->position().x, 0.2f);
}

}  // namespace
}  // namespace kd
