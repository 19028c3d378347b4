// The vehicle templates drive well on flat ground: they pull away briskly up to their top
// speed, hold a straight line, turn the way they are steered and brake to a stop.
#include <gtest/gtest.h>

#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"
#include "support/TestWorld.h"
#include "vehicles/VortenaCarController.h"

namespace kd {
namespace {

struct VehicleTemplates : ::testing::Test {
    test::TestWorld tw;
    void SetUp() override {
        Engine::AddSystem(std::make_shared<InputSystem>());
        GameObject* g = tw.Make("Ground");
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<BoxCollider>()->SetSize({1000, 1, 1000});
    }
};

TEST_F(VehicleTemplates, PullAwayHoldTheLineTurnAndStop) {
    struct Case {
        const char* name;
        float after5sKmh;  // at least
        float topKmh;      // at most
    } cases[] = {{"Car", 40, 141}, {"AutoRickshaw", 35, 61}};
    for (const Case& c : cases) {
        GameObject* v = Instantiate(Templates::Get(c.name), {0, 0.9f, 0}, Quaternion::identity());
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->tag(), "Car");
        EXPECT_EQ(v->layer(), LayerMask::Car);
        for (const char* child : {"DriverSeat", "ExitPoint", "ExitPointLeft", "ExitPointRight", "ExitPointRear"})
            EXPECT_NE(v->transform()->Find(child), nullptr) << c.name << " " << child;
        auto* ctl = v->GetComponent<VortenaCarController>();
        ASSERT_NE(ctl, nullptr);
        tw.StepSeconds(1);
        EXPECT_TRUE(ctl->anyGrounded) << c.name;
        ctl->SetPlayerControl(true);
        VirtualInput::SetButton("Acceleration", true);
        tw.StepSeconds(5);
        EXPECT_GE(ctl->carSpeed, c.after5sKmh) << c.name;
        EXPECT_LT(Mathf::Abs(v->transform()->position().x), 0.5f) << c.name;
        tw.StepSeconds(10);
        EXPECT_LE(ctl->carSpeed, c.topKmh) << c.name;
        // Steer right: the heading swings towards +x and the car stays upright.
        VirtualInput::SetButton("Acceleration", false);
        VirtualInput::SetButton("Break", true);
        tw.StepSeconds(0.3f);
        // Braking hard at speed: the rear tyres smoke and leave marks.
        EXPECT_TRUE(ctl->isDrifting) << c.name;
        ASSERT_NE(ctl->RLWParticleSystem.get(), nullptr);
        EXPECT_TRUE(ctl->RLWParticleSystem->isEmitting()) << c.name;
        EXPECT_TRUE(ctl->RRWTireSkid->emitting) << c.name;
        tw.StepSeconds(6);
        EXPECT_LT(ctl->carSpeed, 1.0f) << c.name;
        EXPECT_FALSE(ctl->RRWTireSkid->emitting) << c.name;
        VirtualInput::SetButton("Break", false);
        VirtualInput::SetButton("Acceleration", true);
        VirtualInput::SetButton("Right", true);
        tw.StepSeconds(2);
        EXPECT_GT(v->transform()->forward().x, 0.3f) << c.name;
        EXPECT_GT(Vector3::Dot(v->transform()->up(), Vector3::up()), 0.9f) << c.name;
        VirtualInput::SetButton("Right", false);
        VirtualInput::SetButton("Acceleration", false);
        VirtualInput::SetButton("Break", true);
        tw.StepSeconds(4);
        EXPECT_LT(ctl->carSpeed, 1.0f) << c.name;
        VirtualInput::SetButton("Break", false);
        ctl->SetPlayerControl(false);
        Destroy(v);
        tw.Step();
    }
}

}  // namespace
}  // namespace kd
