// The motorbike's rules one by one: the automatic gearbox, drive and brakes, steering with speed,
// the lean, the parking latch, the drift state, the fuel tank and the hand-over between bikes.
#include <gtest/gtest.h>

#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "support/TestWorld.h"
#include "vehicles/BikeController.h"

namespace kd {
namespace {

// A tank that is full or empty, counting how often it is burnt.
struct FakeTank : Component, FuelTank {
    // Set by MakeBike before the controller is added. CurrentFuel follows it, giving 0 when set
    // and 50 otherwise, so the two queries cannot disagree.
    bool empty = false;
    // Counts the calls and ignores the amounts, so a test can tell that fuel was asked for but not
    // how much.
    int burns = 0;
    void Consume(float, float, float) override { ++burns; }
    bool IsEmpty() const override { return empty; }
    float CurrentFuel() const override { return empty ? 0.0f : 50.0f; }
};

struct BikeRules : ::testing::Test {
    // Built before SetUp runs. Its constructor resets the engine, so systems have to be added
    // afterwards, in SetUp.
    test::TestWorld tw;
    void SetUp() override {
        InputState::Reset();
        VirtualInput::Clear();
        Engine::AddSystem(std::make_shared<InputSystem>());
    }
    void TearDown() override { VirtualInput::Clear(); }

    // A bike in the air (no ground): two wheels and a rider object, with an optional tank.
    BikeController* MakeBike(const char* name = "Bike", bool tank = false, bool emptyTank = false) {
        // The root sits 50 m up with nothing below it, so wheel contact never comes from the
        // scene. Tests that need it set the grounded state by hand.
        GameObject* root = tw.Make(name);
        root->transform()->SetPosition({0, 50, 0});
        root->AddComponent<Rigidbody>()->SetMass(200);
        // The tank goes on before the controller, so it is already there when the controller
        // wakes.
        if (tank) root->AddComponent<FakeTank>()->empty = emptyTank;
        GameObject* front = tw.Make("Front", root->transform());
        front->transform()->SetLocalPosition({0, 0, 0.7f});
        GameObject* rear = tw.Make("Rear", root->transform());
        rear->transform()->SetLocalPosition({0, 0, -0.7f});
        GameObject* rider = tw.Make("Rider", root->transform());
        // The controller wakes inside this call, before its wheels and rider are assigned below.
        auto* bike = root->AddComponent<BikeController>();
        bike->frontWheel = front->AddComponent<WheelCollider>();
        bike->rearWheel = rear->AddComponent<WheelCollider>();
        bike->riderObject = rider;
        // Components added at run time wake at once; the bike takes its wheels as they are now.
        bike->rearWheel->SetRadius(0.3f);
        return bike;
    }
};

// The two tables leave a gap that stops the box from hunting. Gear 2 is entered between 21.9 and
// 22.1 km/h but left only between 14.1 and 13.9. Gear 5 is the top, so 130 km/h changes nothing.
TEST_F(BikeRules, GearboxShiftsUpAboveAndDownBelowTheTableSpeeds) {
    BikeController* bike = MakeBike();
    struct Case {
        int gear;
        float kmh;
        int expected;
    } cases[] = {{1, 21.9f, 1}, {1, 22.1f, 2}, {2, 45.1f, 3}, {3, 70.1f, 4}, {4, 95.1f, 5}, {5, 130, 5},
                 {2, 14.1f, 2}, {2, 13.9f, 1}, {3, 36.9f, 2}, {4, 61.9f, 3}, {5, 86.9f, 4}, {5, 87.1f, 5}};
    for (const Case& c : cases) {
        // The gear is set anew for each case, so one case's shift cannot carry into the next.
        bike->SetGear(c.gear);
        bike->SetInputs(0, 1, true, false, false);
        bike->speedKmh = c.kmh;
        bike->AutoShift(c.kmh);
        EXPECT_EQ(bike->CurrentGear(), c.expected) << "gear " << c.gear << " at " << c.kmh;
    }
    // Off the throttle nothing shifts.
    bike->SetGear(3);
    // 10 km/h is far below the speed at which gear 3 drops to 2 (about 37), so staying in 3 shows
    // that the small throttle alone blocks the shift.
    bike->SetInputs(0, 0.05f, false, false, false);
    bike->speedKmh = 10;
    bike->AutoShift(10);
    EXPECT_EQ(bike->CurrentGear(), 3);
}

// At rest either the Acceleration input or enough throttle selects gear 1: 0.05 does with the
// input held, 0.2 does without it, 0.1 does not. A held Reverse overrides both, and at 10 km/h
// gear 0 stays.
TEST_F(BikeRules, AtAStandstillReverseSelectsGearZeroAndAccelerationGearOne) {
    BikeController* bike = MakeBike();
    struct Case {
        const char* what;
        int gear;
        float throttle;
        bool accel, reverse;
        float signedKmh;
        int expected;
    } cases[] = {
        {"Reverse at rest", 1, -0.05f, false, true, 0, 0},
        {"Acceleration at rest", 0, 0.05f, true, false, 0.5f, 1},
        {"both held at rest: Reverse wins the gear", 1, 0.05f, true, true, 0, 0},
        {"rolling throttle at rest", 0, 0.2f, false, false, 0, 1},
        {"a touch of throttle at rest", 0, 0.1f, false, false, 0, 0},
        {"gear 0 while moving keeps it", 0, 1, true, false, 10, 0},
    };
    for (const Case& c : cases) {
        bike->SetGear(c.gear);
        bike->SetInputs(0, c.throttle, c.accel, c.reverse, false);
        // The controller keeps the speed without its sign, while AutoShift takes the signed one.
        // Both are set so that they agree.
        bike->speedKmh = Mathf::Abs(c.signedKmh);
        bike->AutoShift(c.signedKmh);
        EXPECT_EQ(bike->CurrentGear(), c.expected) << c.what;
    }
}

// Throttle against the direction of travel brakes both wheels with 900 instead of driving. Only
// the rear wheel is ever driven. Reverse drive depends on the multiplier of gear 0: 0 gives none,
// and 0.5 gives -750 at -3 km/h but nothing at -6.
TEST_F(BikeRules, DriveAndBrakeTorques) {
    BikeController* bike = MakeBike();
    struct Case {
        const char* what;
        int gear;
        float throttle, signedKmh;
        float reverseFactor;
        float motor, brake;
    } cases[] = {
        {"full throttle in gear 2", 2, 1, 50, 0, 1725, 0},
        {"no torque at top speed", 2, 1, 125, 0, 0, 0},
        {"Reverse at 5 km/h forward brakes", 1, -1, 5, 0, 0, 900},
        {"no reverse drive by default", 0, -1, 0, 0, 0, 0},
        {"reverse drive with a reverse factor", 0, -1, -3, 0.5f, -750, 0},
        {"no reverse drive from 6 km/h back", 0, -1, -6, 0.5f, 0, 0},
        {"throttle in gear 0 while rolling forward brakes", 0, 1, 5, 0, 0, 900},
        {"coasting", 3, 0, 40, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Written in each case, so the 0.5 of the reverse cases does not leak into those after
        // them.
        bike->gearTorqueMultipliers[0] = c.reverseFactor;
        bike->SetGear(c.gear);
        bike->SetInputs(0, c.throttle, c.throttle > 0, c.throttle < 0, false);
        bike->speedKmh = Mathf::Abs(c.signedKmh);
        // A marker outside the 0.5 tolerance of an expected 0: the coasting cases pass only if
        // HandleDriveAndBrake really writes the rear brake.
        bike->rearWheel->SetBrakeTorque(-1);
        bike->HandleDriveAndBrake(c.signedKmh);
        EXPECT_NEAR(bike->rearWheel->motorTorque(), c.motor, 0.5f) << c.what;
        EXPECT_NEAR(bike->rearWheel->brakeTorque(), c.brake, 0.5f) << c.what;
        EXPECT_NEAR(bike->frontWheel->brakeTorque(), c.brake, 0.5f) << c.what;
        EXPECT_EQ(bike->frontWheel->motorTorque(), 0) << c.what;
    }
}

// The goal falls in a straight line from 30 degrees at rest to 6.6 at 70 km/h, then stays there.
// Half-way, at 35 km/h, it is 30 - 23.4 * 0.5 = 18.3.
TEST_F(BikeRules, SteeringShrinksWithSpeedAndIsZeroWhenNotRidden) {
    BikeController* bike = MakeBike();
    bike->SetPlayerControl(true);
    bike->SetInputs(1, 0, false, false, false);
    for (auto [kmh, deg] : {std::pair{0.0f, 30.0f}, {35.0f, 18.3f}, {70.0f, 6.6f}, {100.0f, 6.6f}}) {
        bike->speedKmh = kmh;
        EXPECT_NEAR(bike->SteerGoal(), deg, 0.05f) << kmh;
    }
    bike->SetPlayerControl(false);
    // Steer is given again after the release, so the zero comes from the missing rider and not
    // from an input cleared on release.
    bike->SetInputs(1, 0, false, false, false);
    EXPECT_EQ(bike->SteerGoal(), 0);
}

TEST_F(BikeRules, LeanLimitGrowsToFullAtSevenKmhAndRightSteerLeansNegative) {
    BikeController* bike = MakeBike();
    // From 5 degrees at rest the limit gains 27 by 7 km/h, so 3.5 km/h gives 5 + 27 * 0.5 = 18.5.
    for (auto [kmh, limit] : {std::pair{0.0f, 5.0f}, {3.5f, 18.5f}, {7.0f, 32.0f}, {60.0f, 32.0f}}) {
        bike->speedKmh = kmh;
        EXPECT_NEAR(bike->LeanLimit(), limit, 0.01f) << kmh;
    }
    // The target is approached gradually, so 200 steps of 0.02 s (4 s) let it settle before it is
    // read. Steer is in degrees here, 30 being full lock.
    auto settle = [&](float kmh, float steer) {
        bike->speedKmh = kmh;
        bike->SetSteerFiltered(steer);
        for (int i = 0; i < 200; ++i) bike->ComputeLeanTarget(0.02f);
    };
    settle(80, 30);  // full right at full lean speed
    EXPECT_NEAR(bike->TargetLeanAngle(), -32, 0.1f);
    EXPECT_NEAR(bike->currentLeanNormalized, -1, 0.01f);
    settle(80, -30);
    EXPECT_NEAR(bike->currentLeanNormalized, 1, 0.01f);
    settle(80, 3);  // inside the dead zone
    EXPECT_NEAR(bike->TargetLeanAngle(), 0, 0.01f);
    settle(0.6f, -30);  // half-way below the upright speed, and inside the standstill limit
    EXPECT_NEAR(bike->TargetLeanAngle(), 0, 0.01f);  // below lean start speed: k is 0
    // With the start speed at 0 the lean is no longer suppressed at 0.6 km/h, which leaves the
    // other limits to be seen.
    bike->leanStartSpeedKmh = 0;
    settle(0.6f, -30);
    // The speed share is 32 * 0.6 / 80 = 0.24 degrees and the standstill limit about 7.3, so the
    // smaller, 0.24, counts. Half of it remains below the upright speed: 0.12, far enough from 0
    // for the tolerance to tell them apart.
    EXPECT_NEAR(bike->TargetLeanAngle(), Mathf::Min(32 * 0.6f / 80, 5.0f + 27 * 0.6f / 7) * 0.5f, 0.05f);
}

// Engaging and letting go use different speeds, so a bike creeping at 3 km/h keeps its latch but
// could not gain it. A press on Acceleration overrides the latch at any speed tried here, even at
// 0.
TEST_F(BikeRules, ParkingLatchEngagesAtTwoHoldsAtThreeAndLetsGoAtFourAndAHalfOrOnAPress) {
    BikeController* bike = MakeBike();
    bike->SetPlayerControl(true);
    struct Case {
        const char* what;
        bool latched;
        float kmh;
        bool accel;
        bool expected;
    } cases[] = {
        {"stopped at 2", false, 2.0f, false, true},        {"rolling at 2.1", false, 2.1f, false, false},
        {"latched at 3", true, 3.0f, false, true},         {"latched at 4.5", true, 4.5f, false, false},
        {"latched with a press", true, 0.0f, true, false}, {"stopped with a press", false, 0.0f, true, false},
    };
    for (const Case& c : cases) {
        bike->SetParkingState(c.latched, c.latched ? 1.0f : 0.0f);
        bike->SetInputs(0, 0, c.accel, false, false);
        // The bike hangs in the air, and without this no case could latch.
        bike->SetGrounded(true);
        bike->speedKmh = c.kmh;
        bike->UpdateParkingLatch(0.02f);
        EXPECT_EQ(bike->IsParked(), c.expected) << c.what;
    }
    // The blend rises at 3 per second once latched; in the air nothing latches.
    bike->SetParkingState(false, 0);
    bike->SetInputs(0, 0, false, false, false);
    bike->speedKmh = 0;
    // The step that latches already raises the blend, so all ten count: 10 * 0.02 * 3 = 0.6.
    for (int i = 0; i < 10; ++i) bike->UpdateParkingLatch(0.02f);
    EXPECT_NEAR(bike->IdleBlend(), 0.6f, 1e-4f);
    // The loop above left the bike latched. Clearing that, with the speed still 0, makes the
    // missing ground the only thing that can prevent a new latch.
    bike->SetParkingState(false, 0);
    bike->SetGrounded(false);
    bike->UpdateParkingLatch(0.02f);
    EXPECT_FALSE(bike->IsParked());
}

// A drift needs steer 0.62 and 7 km/h sideways to start, but only 0.38 and 4 to go on, so it does
// not flicker near the limit. Both values of a pair must hold. The handbrake replaces the pair,
// not the need for speed.
TEST_F(BikeRules, DriftStartsAndStopsAtItsThresholds) {
    BikeController* bike = MakeBike();
    struct Case {
        const char* what;
        bool wasDrifting;
        float kmh, steer01, lateralKmh;
        bool rearDown, handbrake;
        bool expected;
    } cases[] = {
        {"start pair reached", false, 30, 0.62f, 7, true, false, true},
        {"steer just short", false, 30, 0.61f, 7, true, false, false},
        {"lateral just short", false, 30, 0.62f, 6.9f, true, false, false},
        {"held at the stop pair", true, 30, 0.38f, 4, true, false, true},
        {"steer below the stop pair", true, 30, 0.37f, 10, true, false, false},
        {"lateral below the stop pair", true, 30, 0.9f, 3.9f, true, false, false},
        {"too slow", false, 19.9f, 1, 20, true, false, false},
        {"rear wheel in the air", false, 30, 1, 20, false, false, false},
        {"handbrake at speed", false, 30, 0, 0, true, true, true},
        {"handbrake too slow for effects", false, 15, 0, 0, true, true, false},
    };
    for (const Case& c : cases) {
        bike->driftActive = c.wasDrifting;
        bike->speedKmh = c.kmh;
        bike->rearGrounded = c.rearDown;
        bike->isHandbraking = c.handbrake;
        bike->UpdateDriftState(c.steer01, c.lateralKmh, true);
        EXPECT_EQ(bike->driftActive, c.expected) << c.what;
        // The handbrake case has no steer and no sideways speed, so its intensity comes from a
        // floor of 0.65.
        if (c.expected && c.handbrake) {
            EXPECT_GE(bike->driftIntensity01, 0.65f) << c.what;
        }
        // The intensity must drop with the state. The last case follows a handbrake drift of at
        // least 0.65, so its 0 cannot be a leftover.
        if (!c.expected) {
            EXPECT_EQ(bike->driftIntensity01, 0) << c.what;
        }
    }
    // The last case left the handbrake on and the speed at 15. The rear wheel still counts as
    // grounded from it, so the start pair alone begins this drift, strong enough for full
    // intensity.
    bike->driftActive = false;
    bike->isHandbraking = false;
    bike->speedKmh = 30;
    bike->UpdateDriftState(1, 22, true);
    EXPECT_FLOAT_EQ(bike->driftIntensity01, 1);
}

TEST_F(BikeRules, AnEmptyTankGivesNoThrottleAndAFullOneIsBurnt) {
    for (bool empty : {false, true}) {
        BikeController* bike = MakeBike(empty ? "Empty" : "Full", true, empty);
        auto* tank = bike->GetComponent<FakeTank>();
        bike->SetPlayerControl(true);
        // Unlike the tests that call SetInputs, this one holds a virtual button and runs whole
        // frames, so input, fuel and drive work together.
        VirtualInput::SetButton("Acceleration", true);
        tw.Step(10);
        // Holds for the empty tank too: the bike asks for fuel even when there is none.
        EXPECT_GT(tank->burns, 0);
        if (empty) {
            EXPECT_LT(bike->Throttle(), 0.1f);  // each step takes back what the frame's ramp gave
            EXPECT_EQ(bike->rearWheel->motorTorque(), 0);
            EXPECT_EQ(bike->rearWheel->brakeTorque(), 0);  // coasting, not braked
        } else {
            EXPECT_GT(bike->rearWheel->motorTorque(), 0);
        }
        // The first bike stays in the world, so button and control are released and a frame is run
        // before the next bike is made.
        VirtualInput::SetButton("Acceleration", false);
        bike->SetPlayerControl(false);
        tw.Step();
    }
}

TEST_F(BikeRules, ASecondBikeReleasesTheFirstAndSwitchingOffClearsTheActiveBike) {
    BikeController* a = MakeBike("A");
    BikeController* b = MakeBike("B");
    tw.Step();
    a->SetPlayerControl(true);
    EXPECT_TRUE(a->IsActive());
    EXPECT_TRUE(a->riderObject->activeSelf());
    // Gear 3 and full throttle are set so that the reset to gear 1 and 0 can be seen after the
    // hand-over.
    a->SetGear(3);
    a->SetInputs(0.5f, 1, true, false, false);
    // Taking control of the second bike releases the first within this call. The checks up to the
    // next step run without a frame in between.
    b->SetPlayerControl(true);
    EXPECT_EQ(BikeController::ActiveBike.get(), b);
    EXPECT_FALSE(a->IsActive());
    EXPECT_FALSE(a->isPlayerControlled);
    EXPECT_FALSE(a->riderObject->activeSelf());
    EXPECT_TRUE(b->riderObject->activeSelf());
    EXPECT_EQ(a->CurrentGear(), 1);
    EXPECT_EQ(a->Throttle(), 0);
    EXPECT_EQ(a->rearWheel->brakeTorque(), 900);
    EXPECT_EQ(a->frontWheel->brakeTorque(), 900);
    EXPECT_EQ(a->rearWheel->motorTorque(), 0);
    tw.Step(5);
    EXPECT_EQ(a->rearWheel->brakeTorque(), 900);  // an idle bike stays braked

    // Switched off while still ridden, without SetPlayerControl(false): disabling alone must clear
    // the shared active bike, or it would go on naming a bike that no longer runs.
    b->SetEnabled(false);
    EXPECT_EQ(BikeController::ActiveBike.get(), nullptr);
    EXPECT_FALSE(b->IsActive());
}

}  // namespace
}  // namespace kd
