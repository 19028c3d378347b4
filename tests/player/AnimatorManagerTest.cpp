// The animator front: locomotion values snapped to the walk, run and sprint steps, and the named
// cross-fades that are ignored while swimming.
#include <gtest/gtest.h>

#include "player/PlayerFixture.h"
#include "player/SwimSystem.h"

using namespace kd;
using namespace kd::test;

namespace {
// Calls the front every frame, as the input layer does.
struct Feeder : Component {
    AnimatorManager* front = nullptr;
    float h = 0, v = 0;
    bool sprint = false;
    void Update() override { front->UpdateAnimValues(h, v, sprint); }
};
}  // namespace

TEST(AnimatorManager, SnapsLocomotionValuesAndSkipsThemWhileSwimming) {
    TestWorld world;
    Engine::AddSystem(std::make_shared<AnimationSystem>());
    GameObject* g = world.Make("Player");
    g->SetActive(false);
    Animator* animator = g->AddComponent<Animator>();
    animator->runtimeAnimatorController = content::MakePlayerAnimatorController();
    SwimSystem* swim = g->AddComponent<SwimSystem>();
    swim->SetEnabled(false);  // only its flag stands in for a swim here; no water decides it
    AnimatorManager* front = g->AddComponent<AnimatorManager>();
    g->SetActive(true);
    Feeder* feed = world.Make("Feeder")->AddComponent<Feeder>();
    feed->front = front;
    struct Case {
        float h, v;
        bool sprint;
        float horizontal, vertical;
    } cases[] = {
        {0, 0.3f, false, 0, 0.5f}, {0, 0.7f, false, 0, 1},   {-0.2f, -0.54f, false, -0.5f, -0.5f},
        {0.6f, 1, false, 1, 1},    {0.3f, 1, true, 0.3f, 2}, {0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        feed->h = c.h;
        feed->v = c.v;
        feed->sprint = c.sprint;
        world.StepSeconds(1.5f);  // damped over 0.1 s
        EXPECT_NEAR(animator->GetFloat("Horizontal"), c.horizontal, 0.01f) << c.h << " " << c.v;
        EXPECT_NEAR(animator->GetFloat("Vertical"), c.vertical, 0.01f) << c.h << " " << c.v;
    }
    swim->isSwimming = true;
    feed->v = 1;
    world.StepSeconds(0.5f);
    EXPECT_NEAR(animator->GetFloat("Vertical"), 0, 0.01f);
    front->PlayTargetAnim("Jump", false);
    world.Step();
    EXPECT_NE(animator->GetNextAnimatorStateInfo(0).name, "Jump");
    EXPECT_NE(animator->GetCurrentAnimatorStateInfo(0).name, "Jump");
    swim->isSwimming = false;
    front->PlayTargetAnim("Landing", true);
    world.Step();
    EXPECT_TRUE(animator->GetBool("isInteracting"));
    EXPECT_EQ(animator->GetNextAnimatorStateInfo(0).name, "Landing");
}
