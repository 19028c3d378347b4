// The health bar eases towards the health on unscaled time; a health pickup heals the player and
// is used up, also at full health.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/SphereCollider.h"
#include "platform/ui/Slider.h"
#include "player/HealthBar.h"
#include "player/HealthPickup.h"
#include "player/PlayerFixture.h"

using namespace kd;
using namespace kd::test;

TEST(HealthBar, EasesTowardsTheHealthAlsoWhilePaused) {
    TestWorld world;
    GameObject* root = world.Make("HealthBar");
    Slider* slider = world.Make("Slider", root->transform())->AddComponent<Slider>();
    HealthBar* bar = root->AddComponent<HealthBar>();
    EXPECT_EQ(bar->healthbarSlider.get(), slider);  // found among the children

    bar->GiveFullHealth(100);
    EXPECT_FLOAT_EQ(slider->maxValue(), 100);
    EXPECT_FLOAT_EQ(slider->value(), 100);
    bar->SetHealth(40);
    EXPECT_FLOAT_EQ(slider->value(), 100);  // eases, no jump once initialised
    Time::SetTimeScale(0);
    world.StepSeconds(1);
    // 60 frames of value += (target - value) * (1 - e^(-0.25 dt)).
    float expected = 40 + 60 * std::pow(std::exp(-0.25f / 60), 60.0f);
    EXPECT_NEAR(slider->value(), expected, 0.05f);
    Time::SetTimeScale(1);
    world.StepSeconds(20);
    EXPECT_NEAR(slider->value(), 40, 0.5f);
    bar->SetHealth(-5);
    EXPECT_FLOAT_EQ(bar->target, 0);  // clamped to the range

    // The first SetHealth of a fresh bar sets the value at once.
    HealthBar* fresh = world.Make("Fresh")->AddComponent<HealthBar>();
    Slider* s2 = world.Make("S", fresh->transform())->AddComponent<Slider>();
    fresh->healthbarSlider = s2;
    s2->SetMaxValue(100);
    fresh->SetHealth(30);
    EXPECT_FLOAT_EQ(s2->value(), 30);
    EXPECT_TRUE(fresh->initialized);
}

TEST(HealthPickup, HealsAndIsUsedUpEvenAtFullHealth) {
    TestWorld world;
    MakeBox("Ground", {0, -0.5f, 0}, {50, 1, 50});
    MakeMainCamera();
    PlayerRig p = MakePlayer();
    world.StepSeconds(0.2f);
    struct Case {
        float healthBefore, healthAfter;
    } cases[] = {{30, 80}, {100, 100}};
    for (const Case& c : cases) {
        p.movement->presentHealth = c.healthBefore;
        GameObject* pickup = world.Make("HealthPickup");
        pickup->transform()->SetPosition({0, 1, 0});
        auto* trigger = pickup->AddComponent<SphereCollider>();
        trigger->SetIsTrigger(true);
        trigger->SetRadius(0.5f);
        pickup->AddComponent<HealthPickup>();
        Ref<GameObject> ref = pickup;
        world.Step();
        world.Step(3);
        EXPECT_FALSE(ref) << c.healthBefore;  // used up
        EXPECT_FLOAT_EQ(p.movement->presentHealth, c.healthAfter) << c.healthBefore;
    }
    // It spins about its own up axis at 45 degrees a second while waiting.
    GameObject* far = world.Make("FarPickup");
    far->transform()->SetPosition({10, 1, 10});
    far->AddComponent<HealthPickup>();
    world.StepSeconds(1);
    EXPECT_NEAR(far->transform()->eulerAngles().y, 45, 1);
}
