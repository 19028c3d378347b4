// The city's motorbike rides well on flat ground and on a slope: it stands on its side stand
// while parked, pulls away through the gears with the rider's feet on the pegs, leans into a
// turn, brakes to a parked stop, and stands again once let go.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"
#include "support/TestWorld.h"
#include "vehicles/BikeController.h"
#include "vehicles/BikeRiderIK.h"

namespace kd {
namespace {

struct BikeTemplate : ::testing::Test {
    test::TestWorld tw;
    void SetUp() override {
        InputState::Reset();
        VirtualInput::Clear();
        Engine::AddSystem(std::make_shared<InputSystem>());
        GameObject* g = tw.Make("Ground");
        g->SetLayer(LayerMask::Ground);
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<BoxCollider>()->SetSize({2000, 1, 2000});
    }
    void TearDown() override { VirtualInput::Clear(); }
    static float Upright(GameObject* v) { return Vector3::Dot(v->transform()->up(), Vector3::up()); }
};

TEST_F(BikeTemplate, StandsParkedRidesThroughTheGearsLeansBrakesAndStandsAgain) {
    GameObject* v = Instantiate(Templates::Get("Motorbike"), {0, 0.52f, 0}, Quaternion::identity());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->tag(), "Car");
    EXPECT_EQ(v->layer(), LayerMask::Car);
    for (const char* child : {"DriverSeat", "ExitPoint", "ExitPointLeft", "ExitPointRight", "ExitPointRear",
                              "Handlebar", "SideStand", "Rider"})
        EXPECT_NE(v->transform()->Find(child), nullptr) << child;
    auto* bike = v->GetComponent<BikeController>();
    ASSERT_NE(bike, nullptr);
    ASSERT_TRUE(bike->frontWheel && bike->rearWheel && bike->frontMesh && bike->rearMesh && bike->handleRoot);
    ASSERT_TRUE(bike->rearSmoke && bike->rearSkidTrail && bike->sideStand && bike->riderObject);
    EXPECT_TRUE(bike->frontMesh->IsChildOf(bike->handleRoot.get()));  // the front wheel turns with the bar
    EXPECT_FALSE(bike->riderObject->activeSelf());

    tw.StepSeconds(3);
    EXPECT_TRUE(bike->sideStand->enabled());
    EXPECT_GT(Upright(v), 0.999f);
    EXPECT_LT(bike->speedKmh, 0.1f);

    bike->SetPlayerControl(true);
    EXPECT_FALSE(bike->sideStand->enabled());
    EXPECT_TRUE(bike->riderObject->activeSelf());
    tw.StepSeconds(0.5f);
    EXPECT_TRUE(bike->IsParked());  // held up by the parking latch
    VirtualInput::SetButton("Acceleration", true);
    int topGear = 1;
    for (int i = 0; i < 60 * 8 && bike->speedKmh < 60; ++i) {
        tw.Step();
        topGear = std::max(topGear, bike->CurrentGear());
        ASSERT_GT(Upright(v), 0.99f) << "at " << bike->speedKmh << " km/h";
    }
    EXPECT_GE(bike->speedKmh, 60);
    EXPECT_EQ(topGear, 3);
    EXPECT_LT(Mathf::Abs(v->transform()->position().x), 0.5f);  // a straight line
    EXPECT_GT(bike->engineRpm, 3000);
    EXPECT_LE(bike->engineRpm, 6500);

    // A second of Left at speed: it turns left and leans into the turn, without sliding out.
    Vector3 heading = v->transform()->forward();
    VirtualInput::SetButton("Left", true);
    float lean = 0;
    for (int i = 0; i < 60; ++i) {
        tw.Step();
        lean = std::max(lean, bike->currentLeanNormalized);
        Vector3 vel = v->GetComponent<Rigidbody>()->velocity();
        ASSERT_LT(Vector3::Angle(vel, v->transform()->forward()), 15.0f) << "sliding at step " << i;
    }
    VirtualInput::SetButton("Left", false);
    EXPECT_GT(lean, 0.15f);
    EXPECT_LT(Vector3::SignedAngle(heading, v->transform()->forward(), Vector3::up()), -10.0f);
    EXPECT_GT(Upright(v), 0.95f);

    // Reverse brakes to a stop, and the bike parks upright.
    VirtualInput::SetButton("Acceleration", false);
    VirtualInput::SetButton("Reverse", true);
    for (int i = 0; i < 60 * 6 && bike->speedKmh > 1; ++i) tw.Step();
    VirtualInput::SetButton("Reverse", false);
    tw.StepSeconds(1);
    EXPECT_LT(bike->speedKmh, 0.5f);
    EXPECT_TRUE(bike->IsParked());
    EXPECT_GT(Upright(v), 0.99f);

    // Let go: on its stand, braked, still upright a while later.
    bike->SetPlayerControl(false);
    bike->SetEnabled(false);
    EXPECT_TRUE(bike->sideStand->enabled());
    EXPECT_FALSE(bike->riderObject->activeSelf());
    tw.StepSeconds(3);
    EXPECT_GT(Upright(v), 0.99f);
    EXPECT_LT(v->GetComponent<Rigidbody>()->velocity().magnitude(), 0.05f);
}

TEST_F(BikeTemplate, ClimbsAHillRoadAndStaysUpright) {
    // A 12 degree ramp up to a level deck, as on the city's hill and bridge roads.
    GameObject* ramp = tw.Make("Ramp");
    ramp->SetLayer(LayerMask::Ground);
    float len = 40, angle = 12;
    float rise = len * Mathf::Sin(angle * Mathf::Deg2Rad);
    ramp->transform()->SetPositionAndRotation(
        {0, rise * 0.5f - 0.25f, 30 + len * 0.5f * Mathf::Cos(angle * Mathf::Deg2Rad)},
        Quaternion::Euler(-angle, 0, 0));
    ramp->AddComponent<BoxCollider>()->SetSize({8, 0.5f, len});
    GameObject* v = Instantiate(Templates::Get("Motorbike"), {0, 0.52f, 0}, Quaternion::identity());
    auto* bike = v->GetComponent<BikeController>();
    tw.StepSeconds(1);
    bike->SetPlayerControl(true);
    VirtualInput::SetButton("Acceleration", true);
    for (int i = 0; i < 60 * 12 && v->transform()->position().z < 30 + len * 0.8f; ++i) {
        tw.Step();
        ASSERT_GT(Upright(v), 0.9f) << "at z " << v->transform()->position().z;
    }
    EXPECT_GT(v->transform()->position().z, 30 + len * 0.8f);
    EXPECT_GT(v->transform()->position().y, rise * 0.7f);
    EXPECT_LT(Mathf::Abs(v->transform()->position().x), 1.0f);
    EXPECT_GT(bike->speedKmh, 30);
}

TEST_F(BikeTemplate, AParkedBikeFallsAsleepRidesOffWhenTakenAndSleepsAgainOnceLeft) {
    GameObject* v = Instantiate(Templates::Get("Motorbike"), {0, 0.52f, 0}, Quaternion::identity());
    auto* bike = v->GetComponent<BikeController>();
    auto* rb = v->GetComponent<Rigidbody>();
    auto sleepWithin = [&](float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && !rb->IsSleeping(); ++i) tw.Step();
        return rb->IsSleeping();
    };
    // Standing in the lot it comes to rest and sleeps, and its controller's steps leave it so.
    ASSERT_TRUE(sleepWithin(4));
    Vector3 parked = v->transform()->position();
    tw.StepSeconds(2);
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_EQ(v->transform()->position(), parked);

    // Taken, it wakes and rides off.
    bike->SetPlayerControl(true);
    EXPECT_FALSE(rb->IsSleeping());
    VirtualInput::SetButton("Acceleration", true);
    tw.StepSeconds(3);
    EXPECT_GT(bike->speedKmh, 20);
    EXPECT_GT(v->transform()->position().z - parked.z, 5);
    EXPECT_GT(Upright(v), 0.99f);

    // Braked to a stop and left, with its controller still on as the player leaves it, it
    // stands on its stand and sleeps again.
    VirtualInput::SetButton("Acceleration", false);
    VirtualInput::SetButton("Reverse", true);
    for (int i = 0; i < 60 * 6 && bike->speedKmh > 1; ++i) tw.Step();
    VirtualInput::SetButton("Reverse", false);
    tw.StepSeconds(1);
    bike->SetPlayerControl(false);
    ASSERT_TRUE(bike->isActiveAndEnabled());
    EXPECT_TRUE(sleepWithin(5));
    EXPECT_TRUE(bike->sideStand->enabled());
    EXPECT_GT(Upright(v), 0.99f);
}

}  // namespace
}  // namespace kd
