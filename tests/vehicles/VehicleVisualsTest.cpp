// The vehicle's looks: the colour pick, the steering wheel and the driver avatar's hands and lean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/anim/Rig.h"
#include "platform/base/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/MeshRenderer.h"
#include "support/TestVehicles.h"
#include "support/TestWorld.h"
#include "vehicles/BikeController.h"
#include "vehicles/ColorRandomizer.h"
#include "vehicles/VehicleSteerController.h"
#include "vehicles/VehiclesDriverHandIK.h"
#include "vehicles/VortenaCarController.h"
#include "vehicles/WheelVisualSync.h"

namespace kd {
namespace {

// Checks how a vehicle's state reaches what is seen on it. A colour picked from seed and object
// goes into the renderer's property block. The steer angle of the wheel colliders turns the
// steering wheel, which carries the hand target as its child, and the driver's hand goal, rig
// weight and lean follow from that. The last part pairs wheel colliders with their models and
// compares the poses after a step. Its body is built switched off, so controllers, wheels and
// preset pairs must be in place before it is activated.
bool Same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

TEST(ColorRandomizer, TheSameSeedAndObjectGiveTheSameColourIntoTheBlock) {
    // A pick depends on the seed and the object only; vehicles sharing a seed still differ.
    bool seen[4] = {};
    for (uint64_t id = 1; id <= 64; ++id) {
        int k = ColorRandomizer::PickIndex(99, id, 4);
        // Asking twice with the same arguments shows that the pick keeps no running state; a
        // shared random sequence would move on between the calls.
        ASSERT_EQ(k, ColorRandomizer::PickIndex(99, id, 4));
        ASSERT_TRUE(k >= 0 && k < 4);
        seen[k] = true;
    }
    // With 64 ids over 4 choices every index has to turn up, so the pick cannot favour one colour
    // for all ids.
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
    test::TestWorld tw;
    GameObject* car = tw.Make("Car");
    auto* body = tw.Make("Body", car->transform())->AddComponent<MeshRenderer>();
    auto* c = car->AddComponent<ColorRandomizer>();
    // Set before the first step, so that the pick checked below is made from this seed and not
    // from the default.
    c->fixedSeed = 5;
    tw.Step();
    EXPECT_TRUE(Same(c->CurrentColor(), c->colorVariants[ColorRandomizer::PickIndex(5, car->GetInstanceID(), 4)]));
    EXPECT_TRUE(Same(body->propertyBlock().GetColor("_BaseColor"), c->CurrentColor()));
    car->SetActive(false);
    car->SetActive(true);
    tw.Step();
    EXPECT_TRUE(Same(body->propertyBlock().GetColor("_BaseColor"), c->CurrentColor()));
}

TEST(ColorRandomizer, AnEmptyListWarnsOnceAndNoRendererSwitchesOff) {
    test::TestWorld tw;
    std::vector<std::string> lines;
    // The sink writes into a local vector by reference, so the old one has to be put back before
    // this test returns.
    Log::Sink old = Log::SetSink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
    GameObject* car = tw.Make("Car");
    auto* body = tw.Make("Body", car->transform())->AddComponent<MeshRenderer>();
    auto* c = car->AddComponent<ColorRandomizer>();
    c->colorVariants.clear();
    // Three frames with an empty list, yet one warning is expected: the message must not repeat
    // every frame.
    tw.Step(3);
    // This one keeps its default colours but has no renderer, so it gives the error and not the
    // warning.
    auto* bare = tw.Make("Bare")->AddComponent<ColorRandomizer>();
    tw.Step();
    Log::SetSink(old);
    int warnings = 0, errors = 0;
    for (const auto& l : lines) {
        warnings += l.find("[ColorRandomizer] No color variants set.") != std::string::npos;
        errors += l.find("[ColorRandomizer] Target Renderer missing.") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(body->HasPropertyBlock());
    EXPECT_FALSE(bare->enabled());
}

struct SteerFixture : ::testing::Test {
    // A frame is 1/60 s, which the rig weights expected below depend on.
    test::TestWorld tw{1, 1.0f / 60.0f};
    VortenaCarController* car = nullptr;
    VehicleSteerController* steer = nullptr;
    Transform* wheel = nullptr;
    Transform* leftHand = nullptr;

    void SetUp() override {
        test::TestCar spec;
        spec.wheels = true;
        car = test::MakeTestCar(tw, spec);
        car->SetEnabled(false);  // the test turns the wheels itself
        wheel = tw.Make("SteeringWheel", car->transform())->transform();
        // A child of the steering wheel, so the hand target is carried round as the wheel turns.
        leftHand = tw.Make("LeftHand", wheel)->transform();
        leftHand->SetLocalPosition({-0.2f, 0, 0});
        steer = car->gameObject()->AddComponent<VehicleSteerController>();
        steer->steeringWheelMesh = wheel;
        steer->rotationAxis = {0, 0, 1};
        steer->leftHandTarget = leftHand;
    }
    void SteerAll(float deg) {
        for (auto& w : car->wheels)
            if (w.steer && w.collider) w.collider->SetSteerAngle(deg);
    }
};

TEST_F(SteerFixture, FullRightSteerTurnsTheWheelTowardOneHundredTwentyAndHoldsTheTargets) {
    ASSERT_EQ(car->maxSteeringAngle, 30);
    tw.Step();
    SteerAll(30);
    // The normalised steer is 30 / 30 = 1, which stands for 120 degrees on the steering wheel. The
    // visual angle gets 1.5 s to arrive there.
    tw.StepSeconds(1.5f);
    EXPECT_FLOAT_EQ(steer->NormalizedSteer, 1);
    EXPECT_NEAR(steer->currentVisualAngle, 120, 0.1f);
    float deg;
    Vector3 axis;
    wheel->localRotation().ToAngleAxis(deg, axis);
    EXPECT_NEAR(deg, 120, 0.2f);
    leftHand->SetLocalPosition({5, 5, 5});  // something moved it
    tw.Step();
    EXPECT_NEAR((leftHand->localPosition() - Vector3{-0.2f, 0, 0}).magnitude(), 0, 1e-5f);
    // -90 / 30 would be -3, so the result has to be clamped to -1.
    SteerAll(-90);  // beyond the range
    tw.Step();
    EXPECT_FLOAT_EQ(steer->NormalizedSteer, -1);
}

TEST_F(SteerFixture, TheDriverReachesTheTargetsInAnEighthOfASecondAndLeansByTheRigWeight) {
    GameObject* avatar = tw.Make("Driver");
    // The rig is never assigned to the driver component; it has to be found below the avatar.
    auto* rig = tw.Make("Rig", avatar->transform())->AddComponent<Rig>();
    Transform* spine = tw.Make("Spine", avatar->transform())->transform();
    Transform* head = tw.Make("Head", spine)->transform();
    Transform* proxy = tw.Make("LeftHandGoal", avatar->transform())->transform();
    auto* ik = avatar->AddComponent<VehiclesDriverHandIK>();
    ik->spineBone = spine;
    ik->headBone = head;
    ik->leftHandProxy = proxy;
    ik->bodyBlendSpeed = 1000;  // the lean follows the steer at once
    tw.Step();
    EXPECT_EQ(rig->weight, 0);
    SteerAll(30);
    ik->OnEnterVehicle(car->gameObject());
    // The hand goal must sit on its target as soon as the driver enters, before any frame has run,
    // so that the hand does not sweep across from its old place.
    EXPECT_NEAR((proxy->position() - leftHand->position()).magnitude(), 0, 1e-5f);
    tw.Step(3);  // 3/60 s: weight 0.4
    EXPECT_NEAR(rig->weight, 0.4f, 1e-4f);
    // The weight grows by 8 a second: three frames gave 3 / 60 * 8 = 0.4, and another eighth of a
    // second would carry it past 1, where it is clamped.
    tw.StepSeconds(1.0f / 8.0f);
    EXPECT_FLOAT_EQ(rig->weight, 1);
    // Each frame puts the bones back at rest, as the body's pose does, then the lean is added.
    spine->SetLocalRotation(Quaternion::identity());
    head->SetLocalRotation(Quaternion::identity());
    tw.StepSeconds(1.5f);
    // Nothing reset the bones during the 1.5 s, and the lean is added to whatever rotation they
    // hold. They go back to rest once more so that exactly one frame of lean is measured.
    spine->SetLocalRotation(Quaternion::identity());
    head->SetLocalRotation(Quaternion::identity());
    tw.Step();
    float deg;
    Vector3 axis;
    spine->localRotation().ToAngleAxis(deg, axis);
    EXPECT_NEAR(deg, 15 * steer->NormalizedSteer, 0.5f);
    // The head is a child of the spine, so its local rotation leaves out the spine's 15 degrees
    // and shows the head's own 30.
    head->localRotation().ToAngleAxis(deg, axis);
    EXPECT_NEAR(deg, 30 * steer->NormalizedSteer, 0.5f);
    ik->OnExitVehicle();
    // At the entry rate of 8 a second, four frames take off 0.53 and leave about 0.47, just under
    // the bound.
    tw.Step(4);
    EXPECT_LT(rig->weight, 0.5f);
    EXPECT_FALSE(ik->currentVehicle);
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// A body on the ground with two wheel colliders and their models: the wheels of a bike (its own
// controller off, so only the sync places them) or of a car.
struct WheelSyncWorld {
    test::TestWorld tw;
    GameObject* root = nullptr;
    WheelCollider* front = nullptr;
    WheelCollider* rear = nullptr;
    Transform* frontMesh = nullptr;
    Transform* rearMesh = nullptr;

    WheelSyncWorld() {
        GameObject* ground = tw.Make("Ground");
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({400, 1, 400});
        root = tw.Make("Bike");
        root->SetActive(false);
        // The wheel centres start at y = 0.5 - 0.1 = 0.4. With a radius of 0.3 the tyres hang 0.1
        // m above the ground, within the 0.15 m of suspension travel.
        root->transform()->SetPosition({0, 0.5f, 0});
        root->AddComponent<BoxCollider>()->SetSize({0.3f, 0.3f, 1.2f});
        root->AddComponent<Rigidbody>()->SetMass(200);
        front = Wheel("Front", 0.7f);
        rear = Wheel("Rear", -0.7f);
        GameObject* handle = tw.Make("Handlebar", root->transform());
        handle->transform()->SetLocalPosition({0, 0.4f, 0.6f});
        // Hangs from the handlebar and not from the root, so its local position differs from that
        // of its collider and the sync has to place it in world space.
        frontMesh = tw.Make("FrontMesh", handle->transform())->transform();
        rearMesh = tw.Make("RearMesh", root->transform())->transform();
    }
    WheelCollider* Wheel(const char* name, float z) {
        GameObject* w = tw.Make(name, root->transform());
        w->transform()->SetLocalPosition({0, -0.1f, z});
        auto* wc = w->AddComponent<WheelCollider>();
        wc->SetRadius(0.3f);
        wc->SetSuspensionDistance(0.15f);
        return wc;
    }
    BikeController* Bike() {
        auto* bike = root->AddComponent<BikeController>();
        bike->frontWheel = front;
        bike->rearWheel = rear;
        bike->frontMesh = frontMesh;
        bike->rearMesh = rearMesh;
        // Disabled while the root is still off, so the controller is not running when the body
        // wakes.
        bike->SetEnabled(false);
        return bike;
    }
};

TEST(WheelVisualSync, PairsSetOnACarStayABikeAlwaysGetsItsTwoAndHalfMadeOnesAreSkipped) {
    struct Case {
        const char* what;
        bool car, bike, presetPair, bikeMissingRearMesh;
        size_t pairs;
    } cases[] = {
        {"car, empty list: one pair per wheel with both parts", true, false, false, false, 2},
        {"car, a pair set in the scene: not extended", true, false, true, false, 1},
        {"bike, empty list: front and rear", false, true, false, false, 2},
        {"bike, a pair set in the scene: both appended", false, true, true, false, 3},
        {"bike without its rear model: the front alone", false, true, false, true, 1},
    };
    for (const Case& c : cases) {
        WheelSyncWorld w;
        if (c.car) {
            auto* ctl = w.root->AddComponent<VortenaCarController>();
            ctl->wheels.push_back({w.front, w.frontMesh, true, false, true});
            ctl->wheels.push_back({w.rear, w.rearMesh, false, true, true});
            ctl->wheels.push_back({w.rear, nullptr, false, true, true});  // no model: no pair
        }
        if (c.bike) {
            BikeController* bike = w.Bike();
            if (c.bikeMissingRearMesh) bike->rearMesh = nullptr;
        }
        auto* sync = w.root->AddComponent<WheelVisualSync>();
        // Added before the root wakes, because the list is completed on activation; the count
        // below is read without a single step.
        if (c.presetPair) sync->wheels.push_back({w.rear, w.rearMesh});
        w.root->SetActive(true);
        EXPECT_EQ(sync->wheels.size(), c.pairs) << c.what;
    }
}

TEST(WheelVisualSync, TheBikesFrontWheelRollsByItsRevolutionsAndTheRearTakesTheColliderPose) {
    WheelSyncWorld w;
    w.Bike();
    auto* sync = w.root->AddComponent<WheelVisualSync>();
    w.root->SetActive(true);
    ASSERT_EQ(sync->wheels.size(), 2u);
    w.tw.Step(30);  // settled on its springs
    w.root->GetComponent<Rigidbody>()->SetVelocity({0, 0, 6});
    w.tw.Step(20);
    // If the wheel stood still, the expected turn would be zero and the comparison below would
    // pass without proving anything.
    ASSERT_GT(Mathf::Abs(w.front->rpm()), 50.0f) << "the front wheel does not roll";
    Quaternion before = w.frontMesh->localRotation();
    w.tw.Step();
    // One revolution a minute is 360 / 60 = 6 degrees a second. At 6 m/s a wheel of 0.3 m radius
    // makes about 191 rpm, or some 1,146 degrees a second.
    float turn = w.front->rpm() * 6.0f * Time::deltaTime();
    // The turn is multiplied on the right, so it rolls about the model's own axle and adds to the
    // rotation it had one frame earlier.
    Quaternion expected = before * Quaternion::AngleAxis(turn, Vector3::right());
    EXPECT_LT(Quaternion::Angle(w.frontMesh->localRotation(), expected), 0.05f);
    Vector3 pos;
    Quaternion rot;
    w.front->GetWorldPose(pos, rot);
    EXPECT_LT(Vector3::Distance(w.frontMesh->position(), pos), 1e-4f);
    w.rear->GetWorldPose(pos, rot);
    EXPECT_LT(Vector3::Distance(w.rearMesh->position(), pos), 1e-4f);
    EXPECT_LT(Quaternion::Angle(w.rearMesh->rotation(), rot), 0.05f);
}

}  // namespace
}  // namespace kd
