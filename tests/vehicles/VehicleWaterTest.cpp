// A vehicle in water: how deep it sits, when it can no longer be entered and when it is switched
// off for good.
#include <gtest/gtest.h>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "support/TestWorld.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/VehicleWater.h"
#include "vehicles/VortenaCarController.h"

namespace kd {
namespace {

// Feeds a vehicle water surface heights and watches entry, damping, gravity and the final
// switch-off. The body is 2 m tall with its bottom at y = 0, so half the surface height is the
// submerged share. Soak reports the water anew before each frame of 0.02 s. The disabled
// CarInteraction only supplies the seating state and the car lists that a sunk vehicle must leave.
struct WaterTest : ::testing::Test {
    test::TestWorld tw{12345, 0.02f};
    GameObject* car = nullptr;
    VehicleWater* water = nullptr;
    Rigidbody* rb = nullptr;
    CarInteraction* ci = nullptr;

    void SetUp() override {
        PhysicsSystem::Ensure();
        ci = tw.Make("CarInteraction")->AddComponent<CarInteraction>();
        ci->SetEnabled(false);
        car = tw.Make("Car");
        car->SetActive(false);
        // A body 2 m tall whose bottom is at y = 0.
        car->transform()->SetPosition({0, 1, 0});
        car->AddComponent<BoxCollider>()->SetSize({1.8f, 2, 4});
        rb = car->AddComponent<Rigidbody>();
        // Holds the car in place even after the water turns gravity on, so the submerged share
        // stays as set.
        rb->SetIsKinematic(true);
        rb->SetUseGravity(false);
        // Gravity off and drag 0.1 are set before the car wakes; they are the values expected back
        // when it leaves shallow water.
        rb->SetDrag(0.1f);
        car->AddComponent<VortenaCarController>();
        water = car->AddComponent<VehicleWater>();
        car->SetActive(true);
        ci->enterableCars.push_back(car);
        ci->allCars.push_back(car);
        tw.Step();
    }
    void Soak(float surfaceY, int steps = 2) {
        for (int i = 0; i < steps; ++i) {
            water->WaterEnterOrStay(surfaceY);
            tw.Step();
        }
    }
};

TEST_F(WaterTest, HalfUnderRefusesEntryAndLeavingItThereSinksItShortlyAfter) {
    Soak(1);
    EXPECT_NEAR(water->GetSubmerge01(), 0.5f, 1e-3f);
    EXPECT_FALSE(water->CanPlayerEnter());
    EXPECT_FALSE(water->isPermanentlyDisabled);
    EXPECT_TRUE(rb->useGravity());
    water->OnPlayerExitedVehicle();
    Soak(1, 7);  // 0.14 s
    EXPECT_FALSE(water->isPermanentlyDisabled);
    // Brings the time since the exit to 0.18 s, so the delay ends between 0.14 and 0.18 s.
    Soak(1, 2);
    EXPECT_TRUE(water->isPermanentlyDisabled);
    EXPECT_TRUE(ci->allCars.empty());
    EXPECT_TRUE(ci->enterableCars.empty());
    EXPECT_FALSE(car->GetComponent<VortenaCarController>()->enabled());
    EXPECT_GE(rb->drag(), water->waterLinearDamping);
}

TEST_F(WaterTest, ShallowWaterOnlySlowsItDown) {
    Soak(0.4f, 10);
    EXPECT_NEAR(water->lastSubmerge01, 0.2f, 1e-3f);
    EXPECT_TRUE(water->CanPlayerEnter());
    EXPECT_GT(rb->drag(), 0.1f);
    water->OnPlayerExitedVehicle();
    // 0.4 s is well past that delay, but at 0.4 / 2 = 0.2 under, leaving the car does not sink it.
    Soak(0.4f, 20);
    EXPECT_FALSE(water->isPermanentlyDisabled);
    // Out of the water: the body's own damping is back.
    water->WaterExit();
    EXPECT_FLOAT_EQ(rb->drag(), 0.1f);
    EXPECT_FALSE(rb->useGravity());
}

TEST_F(WaterTest, NinetyPercentUnderSwitchesItOffAtOnceAndPutsThePlayerOut) {
    ci->playerInCar = true;
    ci->currentCar = car;
    // 1.8 / 2 = 0.9. Two frames are only 0.04 s, too short for the delayed switch-off.
    Soak(1.8f, 2);
    EXPECT_TRUE(water->isPermanentlyDisabled);
    EXPECT_FALSE(ci->playerInCar);
    EXPECT_FALSE(water->CanPlayerEnter());
    // It keeps sinking and is never removed.
    water->WaterExit();
    EXPECT_TRUE(rb->useGravity());
    tw.Step(50);
    EXPECT_TRUE(car->activeSelf());
}

}  // namespace
}  // namespace kd
