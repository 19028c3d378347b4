// Objects switched off and on again, as pools do: their physics records are kept while they are
// off (the same handles come back), they are out of every query, pair and event meanwhile, and
// they come back as the object now is: moved, re-layered, rescaled, made a trigger, or without
// the body they had.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/scene/Core.h"
#include "support/TestWorld.h"

namespace kd {
namespace {

struct ContactLog : Component {
    int enter = 0, exit = 0, triggerEnter = 0;
    void OnCollisionEnter(const Collision&) override { ++enter; }
    void OnCollisionExit(const Collision&) override { ++exit; }
    void OnTriggerEnter(Collider&) override { ++triggerEnter; }
};

PhysicsWorld& World() { return PhysicsSystem::Current()->world(); }

bool HitsAt(Vector3 at, int mask = LayerMask::GetMask({"Car"}),
            QueryTriggerInteraction qti = QueryTriggerInteraction::Collide) {
    RaycastHit hit;
    return Physics::Raycast(at + Vector3{0, 20, 0}, Vector3::down(), hit, 40, mask, qti);
}

// A car as the vehicles are made: the root's box collider before its body, a roof box on a
// child, four wheels on children; standing on a ground.
struct CarScene {
    test::TestWorld tw;
    GameObject* ground = nullptr;
    GameObject* car = nullptr;
    BoxCollider* chassis = nullptr;
    BoxCollider* roof = nullptr;
    Rigidbody* body = nullptr;
    std::array<WheelCollider*, 4> wheels{};

    CarScene() {
        ground = tw.Make("Ground");
        ground->SetLayer(LayerMask::Ground);
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({400, 1, 400});

        car = tw.Make("Car");
        car->SetLayer(LayerMask::Car);
        car->transform()->SetPosition({0, 0.6f, 0});
        chassis = car->AddComponent<BoxCollider>();
        chassis->SetSize({1.8f, 0.5f, 4});
        body = car->AddComponent<Rigidbody>();
        body->SetMass(1000);
        GameObject* top = tw.Make("Roof", car->transform());
        top->SetLayer(LayerMask::Car);
        top->transform()->SetLocalPosition({0, 0.6f, -0.4f});
        roof = top->AddComponent<BoxCollider>();
        roof->SetSize({1.6f, 0.5f, 2});
        int i = 0;
        for (float z : {1.3f, -1.3f})
            for (float x : {-0.8f, 0.8f}) {
                GameObject* w = tw.Make("Wheel", car->transform());
                w->transform()->SetLocalPosition({x, -0.1f, z});
                WheelCollider* wc = w->AddComponent<WheelCollider>();
                wc->SetRadius(0.35f);
                wc->SetSuspensionDistance(0.2f);
                wheels[static_cast<size_t>(i++)] = wc;
            }
        tw.StepSeconds(1.5f);  // settled on its wheels
        home = car->transform()->position();
    }
    Vector3 home;

    struct Handles {
        BodyId body;
        ColliderId chassis, roof;
        bool operator==(const Handles&) const = default;
    };
    Handles Ids() const { return {body->physicsId(), chassis->physicsId(), roof->physicsId()}; }
};

TEST(PooledCar, SwitchedOffItIsInNoQueryPairOrEventAndComesBackInItsOwnRecords) {
    CarScene s;
    test::TestWorld& tw = s.tw;
    GameObject* car = s.car;
    // A kinematic crate resting on the roof, logging its contacts.
    GameObject* crate = tw.Make("Crate");
    crate->transform()->SetPosition(s.home + Vector3{0, 1.34f, -0.4f});
    crate->AddComponent<BoxCollider>();
    crate->AddComponent<Rigidbody>()->SetIsKinematic(true);
    auto* log = crate->AddComponent<ContactLog>();
    tw.StepSeconds(0.5f);
    ASSERT_TRUE(s.wheels[0]->isGrounded());
    const CarScene::Handles before = s.Ids();
    const size_t colliders = World().colliderCount(), bodies = World().bodyCount();
    const int enters = log->enter;
    ASSERT_GE(enters, 1);
    ASSERT_TRUE(HitsAt({0, 0, 0}));

    car->SetActive(false);
    EXPECT_EQ(log->exit, enters);  // its touching pair ended as it left
    EXPECT_EQ(s.body->physicsId(), 0u);
    EXPECT_EQ(s.chassis->physicsId(), 0u);
    EXPECT_FALSE(s.wheels[0]->isGrounded());
    EXPECT_FALSE(HitsAt({0, 0, 0}));
    std::array<Collider*, 8> found{};
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0.6f, 0}, 3, found, LayerMask::GetMask({"Car"})), 0);
    RaycastHit hit;
    EXPECT_FALSE(Physics::SphereCast({0, 0.6f, -10}, 0.5f, Vector3::forward(), hit, 20, LayerMask::GetMask({"Car"})));
    tw.StepSeconds(0.5f);
    EXPECT_EQ(log->exit, enters);
    EXPECT_EQ(World().colliderCount(), colliders);  // kept, not freed
    EXPECT_EQ(World().bodyCount(), bodies);

    car->SetActive(true);
    EXPECT_EQ(s.Ids(), before);
    EXPECT_TRUE(HitsAt({0, 0, 0}));
    tw.StepSeconds(0.5f);
    EXPECT_EQ(log->enter, enters + 1);  // touches the ground afresh
    EXPECT_TRUE(s.wheels[0]->isGrounded());
    EXPECT_EQ(World().colliderCount(), colliders);
}

// What is done to the car while it is off, and what is seen once it is back on.
struct OffCase {
    const char* name;
    std::function<void(CarScene&)> whileOff;
    std::function<void(CarScene&)> check;
};

TEST(PooledCar, ComesBackAsTheObjectNowIs) {
    const std::vector<OffCase> cases = {
        {"moved while off: there, at rest",
         [](CarScene& t) {
             t.body->SetVelocity({0, 0, 12});
             t.car->SetActive(false);
             t.car->transform()->SetPosition({40, 0.6f, 0});
         },
         [](CarScene& t) {
             EXPECT_TRUE(HitsAt({40, 0, 0}));
             EXPECT_FALSE(HitsAt(t.home));
             EXPECT_EQ(t.body->velocity(), Vector3{});
             EXPECT_NEAR(t.body->position().x, 40.0f, 1e-4f);
             t.tw.StepSeconds(1.0f);
             EXPECT_NEAR(t.car->transform()->position().x, 40.0f, 0.05f);  // stands where it was put
             EXPECT_TRUE(t.wheels[2]->isGrounded());
         }},
        {"velocity set while off is kept",
         [](CarScene& t) {
             t.car->SetActive(false);
             t.body->SetVelocity({0, 0, 5});
         },
         [](CarScene& t) { EXPECT_NEAR(t.body->velocity().z, 5.0f, 1e-4f); }},
        {"layer changed while off",
         [](CarScene& t) {
             t.car->SetActive(false);
             t.car->SetLayer(LayerMask::NPC);
             t.roof->gameObject()->SetLayer(LayerMask::NPC);
         },
         [](CarScene& t) {
             EXPECT_FALSE(HitsAt(t.home, LayerMask::GetMask({"Car"})));
             EXPECT_TRUE(HitsAt(t.home, LayerMask::GetMask({"NPC"})));
         }},
        {"scaled while off",
         [](CarScene& t) {
             t.car->SetActive(false);
             t.roof->transform()->SetLocalScale({4, 1, 1});  // the roof now reaches 3.2 m aside
         },
         [](CarScene& t) {
             EXPECT_TRUE(HitsAt(t.home + Vector3{2.8f, 0, -0.4f}));
         }},
        {"made a trigger while off",
         [](CarScene& t) {
             t.car->SetActive(false);
             t.roof->SetIsTrigger(true);
             t.roof->transform()->SetLocalScale({4, 1, 1});
         },
         [](CarScene& t) {
             const Vector3 wing = t.home + Vector3{2.8f, 0, -0.4f};
             EXPECT_TRUE(HitsAt(wing, LayerMask::GetMask({"Car"}), QueryTriggerInteraction::Collide));
             EXPECT_FALSE(HitsAt(wing, LayerMask::GetMask({"Car"}), QueryTriggerInteraction::Ignore));
             EXPECT_TRUE(t.roof->isTrigger());
         }},
        {"body switched off while off: its colliders are static, then taken back",
         [](CarScene& t) {
             t.car->SetActive(false);
             t.body->SetEnabled(false);
         },
         [](CarScene& t) {
             EXPECT_EQ(t.chassis->attachedRigidbody(), nullptr);
             EXPECT_TRUE(HitsAt(t.home));
             EXPECT_FALSE(t.wheels[0]->isGrounded());
             t.car->transform()->SetPosition(t.home + Vector3{0, 3, 0});
             t.tw.StepSeconds(0.5f);
             EXPECT_NEAR(t.car->transform()->position().y, t.home.y + 3, 1e-4f);  // nothing falls
             t.body->SetEnabled(true);
             EXPECT_EQ(t.chassis->attachedRigidbody(), t.body);
             EXPECT_EQ(t.roof->attachedRigidbody(), t.body);
             t.tw.StepSeconds(1.5f);
             EXPECT_LT(t.car->transform()->position().y, t.home.y + 0.5f);  // back on its wheels
             EXPECT_TRUE(t.wheels[0]->isGrounded());
         }},
    };
    for (const OffCase& c : cases) {
        SCOPED_TRACE(c.name);
        CarScene s;
        c.whileOff(s);
        s.car->SetActive(true);
        c.check(s);
    }
}

TEST(PooledCar, DestroyedWhileOffFreesItsRecords) {
    CarScene s;
    test::TestWorld& tw = s.tw;
    GameObject* car = s.car;
    const size_t colliders = World().colliderCount(), bodies = World().bodyCount();
    car->SetActive(false);
    Destroy(car);
    tw.Step(2);
    EXPECT_EQ(World().colliderCount(), colliders - 2);
    EXPECT_EQ(World().bodyCount(), bodies - 1);
    EXPECT_FALSE(HitsAt({0, 0, 0}));
    // A lone static collider switched off, then destroyed at once.
    GameObject* other = tw.Make("Crate");
    other->AddComponent<BoxCollider>();
    other->SetActive(false);
    DestroyImmediate(other);
    EXPECT_EQ(World().colliderCount(), colliders - 2);
}

TEST(PooledCar, ASwitchedOffPlatformHoldsNothingUp) {
    CarScene s;
    test::TestWorld& tw = s.tw;
    GameObject* car = s.car;
    // A raised platform under the car and a crate: off, the solver and the wheels' ground casts
    // find the ground below it.
    car->transform()->SetPosition({0, 3.6f, 0});
    GameObject* deck = tw.Make("Deck");
    deck->transform()->SetPosition({0, 2.5f, 0});
    deck->AddComponent<BoxCollider>()->SetSize({20, 1, 20});
    GameObject* crate = tw.Make("Crate");
    crate->transform()->SetPosition({6, 3.5f, 0});
    crate->AddComponent<BoxCollider>();
    crate->AddComponent<Rigidbody>();
    tw.StepSeconds(1.0f);
    ASSERT_GT(car->transform()->position().y, 3.0f);
    ASSERT_GT(crate->transform()->position().y, 3.0f);
    deck->SetActive(false);
    tw.StepSeconds(2.0f);
    EXPECT_LT(car->transform()->position().y, 1.0f);
    EXPECT_LT(crate->transform()->position().y, 1.0f);
    EXPECT_TRUE(s.wheels[1]->isGrounded());
    WheelHit hit;
    ASSERT_TRUE(s.wheels[1]->GetGroundHit(hit));
    EXPECT_EQ(hit.collider(), s.ground->GetComponent<Collider>());
}

// A walker as the pedestrians are made: a hit box and a controller on one object, told to
// ignore each other each time it comes on.
struct Walker : Component {
    void OnEnable() override {
        Physics::IgnoreCollision(GetComponent<CapsuleCollider>(), GetComponent<CharacterController>());
    }
};

TEST(PooledWalker, ComesBackWhereItNowIsInItsOwnRecords) {
    test::TestWorld tw;
    GameObject* ground = tw.Make("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
    GameObject* zone = tw.Make("Zone");
    zone->transform()->SetPosition({30, 1, 0});
    auto* zoneBox = zone->AddComponent<BoxCollider>();
    zoneBox->SetIsTrigger(true);
    zoneBox->SetSize({4, 4, 4});
    auto* zoneLog = zone->AddComponent<ContactLog>();

    GameObject* man = tw.Make("Walker");
    man->SetLayer(LayerMask::NPC);
    auto* hitbox = man->AddComponent<CapsuleCollider>();
    hitbox->SetRadius(0.3f);
    hitbox->SetHeight(1.8f);
    hitbox->SetCenter({0, 0.9f, 0});
    auto* cc = man->AddComponent<CharacterController>();
    cc->SetRadius(0.3f);
    cc->SetHeight(1.8f);
    cc->SetCenter({0, 0.92f, 0});
    man->AddComponent<Walker>();
    tw.Step();
    cc->Move({0, -0.5f, 0});
    ASSERT_TRUE(cc->isGrounded());
    const ColliderId hitId = hitbox->physicsId(), ccId = cc->physicsId();
    const size_t colliders = World().colliderCount();

    man->SetActive(false);
    EXPECT_FALSE(cc->isGrounded());
    EXPECT_FALSE(Physics::GetIgnoreCollision(hitbox, cc));
    EXPECT_FALSE(HitsAt({0, 0, 0}, LayerMask::GetMask({"NPC"})));
    man->transform()->SetPosition({30, 0, 0});  // into the zone
    cc->SetRadius(0.4f);
    man->SetActive(true);
    EXPECT_EQ(hitbox->physicsId(), hitId);
    EXPECT_EQ(cc->physicsId(), ccId);
    EXPECT_EQ(World().colliderCount(), colliders);
    EXPECT_TRUE(Physics::GetIgnoreCollision(hitbox, cc));
    EXPECT_EQ(World().controllerPosition(ccId), Vector3(30, 0, 0));
    EXPECT_FLOAT_EQ(World().controllerDesc(ccId).radius, 0.4f);
    EXPECT_FALSE(cc->isGrounded());  // as a controller made afresh, until it moves
    EXPECT_TRUE(HitsAt({30, 0, 0}, LayerMask::GetMask({"NPC"})));
    EXPECT_FALSE(HitsAt({0, 0, 0}, LayerMask::GetMask({"NPC"})));
    tw.Step(3);
    EXPECT_EQ(zoneLog->triggerEnter, 1);  // the controller's (a static hit box raises none)
    cc->Move({0, -0.5f, 0});
    EXPECT_TRUE(cc->isGrounded());
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// The world alone: a switched-off body whose colliders change while it is off (one destroyed,
// one switched off, one resized) is built once as it comes back, and only from what is left.
TEST(PhysicsWorldSwitchedOff, ABodyIsBuiltFromWhatChangedWhileItWasOff) {
    PhysicsWorld w;
    BodyDesc bd;
    bd.type = BodyType::Kinematic;
    BodyId car = w.CreateBody(bd);
    auto box = [&](float x) {
        ColliderDesc d;
        d.shape = ShapeDesc::Box({1, 1, 1});
        d.position = {x, 0, 0};
        return w.CreateCollider(d, car);
    };
    ColliderId left = box(-3), middle = box(0), right = box(3);
    auto hits = [&](float x) { return w.Raycast({x, 10, 0}, Vector3::down(), nullptr, 20, PhysicsWorld::kAllLayers); };
    ASSERT_TRUE(hits(-3) && hits(0) && hits(3));

    w.SetBodyEnabled(car, false);
    EXPECT_FALSE(hits(0));
    w.DestroyCollider(left);
    w.SetColliderEnabled(middle, false);
    w.SetColliderShape(right, ShapeDesc::Box({4, 1, 1}));  // reaches 1 m to 5 m
    w.SetBodyPose(car, {0, 0, 20}, {});
    EXPECT_FALSE(hits(3));
    w.Step();

    w.SetBodyEnabled(car, true);
    auto at = [&](float x) { return w.Raycast({x, 10, 20}, Vector3::down(), nullptr, 20, PhysicsWorld::kAllLayers); };
    EXPECT_FALSE(at(-3));  // destroyed
    EXPECT_FALSE(at(0));   // still off
    EXPECT_TRUE(at(1.5f));
    EXPECT_TRUE(at(4.5f));
    EXPECT_FALSE(hits(3));  // nothing left where it stood
    w.SetColliderEnabled(middle, true);
    EXPECT_TRUE(at(0));
    w.Step();
}

// A body left with one collider switched on wears that collider's shape: queries and contacts
// name that collider, also when the first of the body's list is the one switched off.
TEST(PhysicsWorldSwitchedOff, TheOneColliderLeftOnABodyIsTheOneHit) {
    PhysicsWorld w;
    BodyDesc bd;
    bd.type = BodyType::Kinematic;
    BodyId body = w.CreateBody(bd);
    ColliderDesc d;
    d.shape = ShapeDesc::Box({1, 1, 1});
    ColliderId first = w.CreateCollider(d, body);
    d.position = {3, 0, 0};
    ColliderId second = w.CreateCollider(d, body);
    w.SetColliderEnabled(first, false);
    RaycastHitInfo hit;
    ASSERT_TRUE(w.Raycast({3, 10, 0}, Vector3::down(), &hit, 20, PhysicsWorld::kAllLayers));
    EXPECT_EQ(hit.collider, second);
    EXPECT_FALSE(w.Raycast({0, 10, 0}, Vector3::down(), nullptr, 20, PhysicsWorld::kAllLayers));
}

}  // namespace
}  // namespace kd
