// The four-wheel controller: input ramps, the drive and brake paths, the torque split, the
// grounded test and handing control from car to car.
#include <gtest/gtest.h>

#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/ParticleSystem.h"
#include "support/TestVehicles.h"
#include "support/TestWorld.h"
#include "vehicles/FuelTank.h"
#include "vehicles/VortenaCarController.h"

namespace kd {
namespace {

using Drive = VortenaCarController::CarDriveType;

// A tank that has run dry.
struct EmptyTank : Component, FuelTank {
    bool IsEmpty() const override { return true; }
    void Consume(float, float, float) override {}
    float CurrentFuel() const override { return 0; }
};

struct CarFixture : ::testing::Test {
    // Frames of one physics step each, so a frame is one step of the controller.
    test::TestWorld tw{12345, 0.02f};

    void SetUp() override {
        Engine::AddSystem(std::make_shared<InputSystem>());
        GameObject* g = tw.Make("Ground");
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<BoxCollider>()->SetSize({500, 1, 500});
    }

    // A 1,000 kg car on four wheels (front pair steers), standing on the ground after settling.
    VortenaCarController* MakeCar(float mass = 1000, Vector3 at = {0, 0.8f, 0}, bool settle = true) {
        test::TestCar c;
        c.at = at;
        c.bodySize = {1.8f, 0.6f, 4.0f};
        c.mass = mass;
        c.wheels = true;
        VortenaCarController* ctl = test::MakeTestCar(tw, c);
        if (settle) tw.StepSeconds(1.5f);
        return ctl;
    }
    void Hold(const char* button, bool held) { VirtualInput::SetButton(button, held); }
};

TEST_F(CarFixture, ThrottleRampsUpAtFourAndBackAtSix) {
    VortenaCarController* car = MakeCar(1000, {0, 0.8f, 0}, false);
    tw.Step();
    car->SetPlayerControl(true);
    Hold("Acceleration", true);  // seen from the next frame on
    tw.Step(5);
    EXPECT_NEAR(car->throttleAxis, 5 * 0.02f * 4, 1e-4f);
    tw.Step(20);
    EXPECT_FLOAT_EQ(car->throttleAxis, 1.0f);  // lands exactly
    Hold("Acceleration", false);
    tw.Step(5);
    EXPECT_NEAR(car->throttleAxis, 1 - 5 * 0.02f * 6, 1e-4f);
    tw.Step(20);
    EXPECT_FLOAT_EQ(car->throttleAxis, 0.0f);
    Hold("Reverse", true);
    tw.Step(5);
    EXPECT_NEAR(car->throttleAxis, -0.4f, 1e-4f);
}

TEST_F(CarFixture, AccelerationBeatsReverseAndLeftWithRightSteersStraight) {
    VortenaCarController* car = MakeCar();
    car->SetPlayerControl(true);
    Hold("Right", true);
    tw.Step(20);
    EXPECT_FLOAT_EQ(car->steeringAxis, 1.0f);
    Hold("Acceleration", true);
    Hold("Reverse", true);
    Hold("Left", true);
    tw.Step(20);
    EXPECT_FLOAT_EQ(car->throttleAxis, 1.0f);
    EXPECT_FLOAT_EQ(car->steeringAxis, 0.0f);
    EXPECT_GT(car->wheels[0].collider->motorTorque(), 0.0f);
    // The filtered steer angle follows the input back towards straight.
    tw.Step(30);
    EXPECT_LT(Mathf::Abs(car->steerFiltered), 3.0f);
}

TEST_F(CarFixture, ReverseWhileRollingForwardBrakes) {
    struct Case {
        float kmh;
        bool brakePath;  // the reverse-brake of the brake path (above 6 km/h)
        float brakeTorque;
    } cases[] = {
        {5, false, 600},   // at least 1 m/s: the drive path brakes with brakeForce
        {20, true, 1200},  // reverseBrakeMultiplier x brakeForce
        {2, false, 0},     // below 1 m/s: reverse torque, no brake
    };
    for (const Case& c : cases) {
        VortenaCarController* car = MakeCar(1000, {static_cast<float>(c.kmh) * 10, 0.8f, 0});
        car->SetPlayerControl(true);
        Hold("Reverse", true);
        tw.Step(15);  // throttle at -1
        ASSERT_FLOAT_EQ(car->throttleAxis, -1.0f);
        car->rb->SetVelocity(car->transform()->forward() * (c.kmh / 3.6f));
        tw.Step();
        EXPECT_EQ(car->isHandbraking, c.brakePath) << c.kmh;
        for (auto& w : car->wheels) {
            EXPECT_FLOAT_EQ(w.collider->brakeTorque(), c.brakeTorque) << c.kmh;
            if (c.brakeTorque > 0) {
                EXPECT_FLOAT_EQ(w.collider->motorTorque(), 0.0f) << c.kmh;
            }
        }
        if (c.brakeTorque == 0) {
            EXPECT_LT(car->wheels[0].collider->motorTorque(), 0.0f);
        }
        Hold("Reverse", false);
        car->SetPlayerControl(false);
        Destroy(car->gameObject());
        tw.Step();
    }
}

TEST_F(CarFixture, EmptyTankCoastsOnReverseButStillBrakes) {
    VortenaCarController* car = MakeCar();
    car->gameObject()->AddComponent<EmptyTank>();
    car->SetPlayerControl(true);
    Hold("Reverse", true);
    tw.Step(15);
    car->rb->SetVelocity(car->transform()->forward() * 5.0f);
    tw.Step();
    EXPECT_FALSE(car->isHandbraking);
    EXPECT_FLOAT_EQ(car->wheels[0].collider->brakeTorque(), 0.0f);
    EXPECT_FLOAT_EQ(car->wheels[0].collider->motorTorque(), 0.0f);
    Hold("Break", true);
    tw.Step(2);
    EXPECT_TRUE(car->isHandbraking);
    EXPECT_FLOAT_EQ(car->wheels[0].collider->brakeTorque(), 600.0f);
}

TEST_F(CarFixture, DriveTypeSharesTorqueOverAllDriveWheels) {
    VortenaCarController* car = MakeCar(1000, {0, 0.8f, 0}, false);
    struct Case {
        Drive type;
        bool drive[4];  // FL FR RL RR (front pair steers)
        float expect[4];
    } cases[] = {
        {Drive::FrontWheelDrive, {true, true, true, true}, {100, 100, 0, 0}},
        {Drive::RearWheelDrive, {true, true, true, true}, {0, 0, 100, 100}},
        {Drive::FourWheelDrive, {true, true, true, true}, {100, 100, 100, 100}},
        {Drive::FourWheelDrive, {false, false, true, true}, {0, 0, 200, 200}},
        {Drive::FrontWheelDrive, {false, false, true, true}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        car->driveType = c.type;
        for (int i = 0; i < 4; ++i) car->wheels[i].drive = c.drive[i];
        car->DistributeMotorTorque(400);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(car->wheels[i].collider->motorTorque(), c.expect[i]) << static_cast<int>(c.type) << i;
    }
    // No drive wheel at all: nothing is set.
    for (auto& w : car->wheels) w.drive = false;
    car->DistributeMotorTorque(999);
    EXPECT_FLOAT_EQ(car->wheels[0].collider->motorTorque(), 0.0f);
}

TEST_F(CarFixture, GroundedNeedsTheHitForceThreshold) {
    struct Case {
        float mass;
        Vector3 at;
        bool grounded;
    } cases[] = {
        {60, {0, 0.8f, 0}, false},     // about 150 N a wheel: touching, below 250
        {200, {10, 0.8f, 0}, true},    // about 490 N a wheel
        {1000, {20, 6.0f, 0}, false},  // in the air
    };
    for (const Case& c : cases) {
        VortenaCarController* car = MakeCar(c.mass, c.at, false);
        tw.StepSeconds(c.at.y > 2 ? 0.2f : 1.5f);
        EXPECT_EQ(car->IsAnyWheelGrounded(), c.grounded) << c.mass;
        EXPECT_EQ(car->anyGrounded, c.grounded) << c.mass;
        EXPECT_EQ(car->ComputeRearGrounded(), c.grounded) << c.mass;
        if (c.at.y < 2) {
            WheelHit hit;
            EXPECT_TRUE(car->wheels[0].collider->GetGroundHit(hit)) << c.mass;  // it does touch
        }
        Destroy(car->gameObject());
        tw.Step();
    }
}

TEST_F(CarFixture, TakingControlReleasesTheOtherCarWhichKeepsItsSteer) {
    VortenaCarController* a = MakeCar(1000, {0, 0.8f, 0}, false);
    VortenaCarController* b = MakeCar(1000, {10, 0.8f, 0}, false);
    tw.StepSeconds(1.0f);
    a->SetPlayerControl(true);
    Hold("Right", true);
    Hold("Acceleration", true);
    tw.StepSeconds(1.0f);
    float steer = a->steerFiltered;
    EXPECT_GT(steer, 20.0f);
    EXPECT_GT(a->wheels[0].collider->motorTorque(), 0.0f);
    b->SetPlayerControl(true);
    EXPECT_EQ(VortenaCarController::ActiveController.get(), b);
    EXPECT_FALSE(a->isPlayerControlled);
    EXPECT_FLOAT_EQ(a->throttleAxis, 0.0f);
    for (auto& w : a->wheels) EXPECT_FLOAT_EQ(w.collider->motorTorque(), 0.0f);
    tw.Step(5);
    // Not driven, but its wheels stay turned.
    EXPECT_FLOAT_EQ(a->steeringAxis, 1.0f);
    EXPECT_GE(a->steerFiltered, steer);
    EXPECT_FLOAT_EQ(a->wheels[0].collider->steerAngle(), a->steerFiltered);
    // A car switched off leaves the list and stops being the driven one.
    b->SetEnabled(false);
    EXPECT_EQ(VortenaCarController::ActiveController.get(), nullptr);
    for (auto& c : VortenaCarController::AllControllers) EXPECT_NE(c.get(), b);
}

TEST_F(CarFixture, AcceleratesForwardAndBrakesToAStop) {
    VortenaCarController* car = MakeCar();
    car->SetPlayerControl(true);
    Hold("Acceleration", true);
    tw.StepSeconds(4.0f);
    EXPECT_GT(car->carSpeed, 20.0f);
    EXPECT_GT(car->engineRPM, 1000.0f);
    EXPECT_NEAR(car->transform()->position().x, 0, 0.5f);  // straight
    Hold("Acceleration", false);
    Hold("Break", true);
    tw.StepSeconds(4.0f);
    EXPECT_LT(car->carSpeed, 1.0f);
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {
// A car parked kinematic (as culling parks far vehicles) drives once its body is woken.
TEST_F(CarFixture, AParkedKinematicCarDrivesOnceWoken) {
    VortenaCarController* car = MakeCar(1000, {0, 0.95f, 0}, false);
    car->rb->SetIsKinematic(true);
    car->rb->SetUseGravity(false);
    tw.StepSeconds(0.5f);
    car->rb->SetIsKinematic(false);
    car->rb->SetUseGravity(true);
    car->SetPlayerControl(true);
    Hold("Acceleration", true);
    tw.StepSeconds(3.0f);
    WheelHit hit;
    EXPECT_TRUE(car->wheels[0].collider->GetGroundHit(hit));
    EXPECT_GT(car->carSpeed, 15.0f);
}
}  // namespace
}  // namespace kd

namespace kd {
namespace {
// Braking hard at speed is a handbrake skid: the drift state comes on with at least the skid's
// intensity, and the hard-stop boost starts; without effects the car never reports a skid.
TEST_F(CarFixture, HardBrakingAtSpeedSkidsOnlyWithEffects) {
    for (bool effects : {true, false}) {
        VortenaCarController* car = MakeCar(1000, {effects ? 0.0f : 30.0f, 0.8f, 0});
        car->useEffects = effects;
        car->SetPlayerControl(true);
        Hold("Break", true);
        car->rb->SetVelocity(car->transform()->forward() * (60 / 3.6f));
        tw.Step(3);
        ASSERT_TRUE(car->isHandbraking);
        EXPECT_GT(car->carSpeed, 45.0f);
        EXPECT_EQ(car->isDrifting, effects);
        EXPECT_EQ(car->rearSkidding, effects);
        if (effects) {
            EXPECT_GE(car->rearSlip01, 0.6f);
            EXPECT_GT(car->handbrakeBoostT, 0.0f);
        } else {
            EXPECT_FLOAT_EQ(car->rearSlip01, 0.0f);
        }
        Hold("Break", false);
        car->SetPlayerControl(false);
        EXPECT_FALSE(car->isDrifting);
        Destroy(car->gameObject());
        tw.Step();
    }
}

// The rear smoke's density follows the drift's intensity across vfxEmissionMin..Max: a light
// skid smokes thinly, a full one densely, and the range is the car's own.
TEST_F(CarFixture, DriftSmokeDensityFollowsTheIntensityOverTheEmissionRange) {
    struct Case {
        float skidIntensity, min, max;
    } cases[] = {{0.2f, 18, 85}, {1.0f, 18, 85}, {0.5f, 5, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skidIntensity << " over " << c.min << ".." << c.max);
        VortenaCarController* car = MakeCar();
        std::array<ParticleSystem*, 2> smoke{};
        for (int i = 0; i < 2; ++i) {
            smoke[static_cast<size_t>(i)] = tw.Make("Smoke", car->transform())->AddComponent<ParticleSystem>();
            smoke[static_cast<size_t>(i)]->rateOverTime = 40;
        }
        car->RLWParticleSystem = smoke[0];
        car->RRWParticleSystem = smoke[1];
        car->useEffects = true;
        car->vfxEmissionMin = c.min;
        car->vfxEmissionMax = c.max;
        car->handbrakeMinIntensity = c.skidIntensity;
        car->handbrakeBoostMinIntensity = 0;
        car->smokeRateLerpSpeed = 1000;  // the rate meets its target within a step
        car->SetPlayerControl(true);
        Hold("Break", true);
        car->rb->SetVelocity(car->transform()->forward() * (60 / 3.6f));
        tw.Step(3);
        ASSERT_TRUE(car->isDrifting);
        float i = car->driftVfx01;
        EXPECT_GE(i, c.skidIntensity);
        for (ParticleSystem* ps : smoke) {
            EXPECT_TRUE(ps->isEmitting());
            EXPECT_NEAR(ps->rateOverTime, c.min + (c.max - c.min) * i, 0.05f);
        }
        Hold("Break", false);
        car->SetPlayerControl(false);
        Destroy(car->gameObject());
        tw.Step();
    }
}
}  // namespace
}  // namespace kd
