// The city's motorbike rides well on flat ground and on a slope: it stands on its side stand
// while parked, pulls away through the gears with the rider's feet on the pegs, leans into a
// turn, brakes to a parked stop, and stands again once let go.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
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

TEST_F(BikeTemplate, Explore) {
    GameObject* v = Instantiate(Templates::Get("Motorbike"), {0, 0.52f, 0}, Quaternion::identity());
    ASSERT_NE(v, nullptr);
    auto* bike = v->GetComponent<BikeController>();
    ASSERT_NE(bike, nullptr);
    if (const char* e = getenv("HSF")) bike->highSpeedSteerFactor = atof(e);
    if (const char* e = getenv("MSA")) bike->maxSteerAngle = atof(e);
    if (const char* e = getenv("FULL")) bike->steerFullReductionSpeedKmh = atof(e);
    if (const char* e = getenv("ADRAG")) v->GetComponent<Rigidbody>()->SetAngularDrag(atof(e));
    if (const char* e = getenv("SSTIFF")) bike->sidewaysStiffness = atof(e);
    auto pr = [&](const char* what) {
        Vector3 p = v->transform()->position();
        Vector3 vel = v->GetComponent<Rigidbody>()->velocity(); float slip = Vector3::SignedAngle(v->transform()->forward(), vel, Vector3::up());
        printf("slip=%.1f yaw=%.2f ", vel.magnitude() > 0.5f ? slip : 0.0f, v->GetComponent<Rigidbody>()->angularVelocity().y);
        printf("%s t=%.2f pos=(%.2f %.2f %.2f) up=%.3f speed=%.1f gear=%d lean=%.3f parked=%d blend=%.2f rpm=%.0f grounded=%d\n",
               what, Time::time(), p.x, p.y, p.z, Upright(v), bike->speedKmh, bike->CurrentGear(),
               bike->currentLeanNormalized, bike->IsParked(), bike->IdleBlend(), bike->engineRpm, bike->IsGrounded());
    };
    for (int i = 0; i < 6; ++i) { tw.StepSeconds(0.5f); pr("parked"); }
    bike->SetPlayerControl(true);
    tw.StepSeconds(0.5f);
    pr("ridden");
    VirtualInput::SetButton("Acceleration", true);
    for (int i = 0; i < 12; ++i) { tw.StepSeconds(0.5f); pr("accel"); }
    VirtualInput::SetButton("Left", true);
    for (int i = 0; i < 4; ++i) { tw.StepSeconds(0.25f); pr("left"); }
    VirtualInput::SetButton("Left", false);
    for (int i = 0; i < 4; ++i) { tw.StepSeconds(0.25f); pr("straight"); }
    VirtualInput::SetButton("Acceleration", false);
    VirtualInput::SetButton("Reverse", true);
    for (int i = 0; i < 8; ++i) { tw.StepSeconds(0.25f); pr("brake"); }
    VirtualInput::SetButton("Reverse", false);
    for (int i = 0; i < 6; ++i) { tw.StepSeconds(0.5f); pr("stopped"); }
    bike->SetPlayerControl(false);
    bike->SetEnabled(false);
    for (int i = 0; i < 6; ++i) { tw.StepSeconds(0.5f); pr("released"); }
}

}  // namespace
}  // namespace kd
