/*
 * Steps an Animator through the player's controller and checks which state each layer is in as
 * parameters change and simulated time passes. The fixture adds an AnimationSystem, hands the
 * controller factory two small behaviours that write bools, and steps once so that tests begin
 * with the states entered. Tests then set parameters, fire triggers or cross-fade, step the world
 * and read the state's name through Current. The log sink is swapped before the controller is
 * built, so warnings raised while it binds are collected too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/PlayerAnimatorController.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {
// Writes a fixed value to one bool on entering a state; the name and value come from the
// controller through the resetBool factory.
struct SetBool : StateMachineBehaviour {
    SetBool(std::string n, bool v) : name(std::move(n)), value(v) {}
    void OnStateEnter(Animator& a, const AnimatorStateInfo&, int) override { a.SetBool(name, value); }
    std::string name;
    bool value;
};
// Acts on leaving the state rather than entering it, so isJumping can stay true while that state
// plays.
struct ClearJumping : StateMachineBehaviour {
    void OnStateExit(Animator& a, const AnimatorStateInfo&, int) override { a.SetBool("isJumping", false); }
};

class PlayerAnimator : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::AddSystem(std::make_shared<AnimationSystem>());
        // The sink captures this, so TearDown has to restore the previous one before the fixture
        // and its vector are destroyed. The line is copied into a string because a view need not
        // outlive the call.
        previous_ = Log::SetSink([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::Warning) warnings.emplace_back(line);
        });
        content::PlayerAnimatorBehaviours b;
        b.resetBool = [](const std::string& n, bool v) { return std::make_unique<SetBool>(n, v); };
        b.resetIsJumping = [] { return std::make_unique<ClearJumping>(); };
        animator = world.Make("Player")->AddComponent<Animator>();
        animator->runtimeAnimatorController = content::MakePlayerAnimatorController(b);
        world.Step();
    }
    void TearDown() override { Log::SetSink(previous_); }
    std::string Current(int layer = 0) const { return animator->GetCurrentAnimatorStateInfo(layer).name; }

    TestWorld world;
    Animator* animator = nullptr;
    std::vector<std::string> warnings;
    Log::Sink previous_;
};
}  // namespace

TEST_F(PlayerAnimator, HasTheNamesTheGameUsesAndBindsWithoutWarnings) {
    EXPECT_EQ(animator->GetLayerIndex("New Layer"), 1);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 1.0f);
    EXPECT_EQ(Current(0), "Movement");
    EXPECT_EQ(Current(1), "Movement");
    for (const char* p : {"Horizontal", "Vertical", "SwimSpeed"}) animator->SetFloat(p, 0.5f);
    // Writing back the value just read uses each name without changing any parameter.
    for (const char* p :
         {"isJumping", "isGrounded", "isInteracting", "isSwimming", "Die", "pistolActive", "rifleActive"})
        animator->SetBool(p, animator->GetBool(p));
    for (const char* s : {"Jump", "Falling", "Landing", "Death", "Swimming", "Sit", "Stand", "Movement"})
        EXPECT_TRUE(animator->HasState(0, Animator::StringToHash(s))) << s;
    EXPECT_TRUE(animator->HasState(1, Animator::StringToHash("Falling")));
    EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : warnings[0]);
}

TEST_F(PlayerAnimator, ALandingHoldsThePoseThenReleasesIt) {
    // What the movement code does on touching down after a fall.
    animator->SetBool("isInteracting", true);
    animator->CrossFade("Landing", 0.2f);
    world.Step(12);
    ASSERT_EQ(Current(), "Landing");
    EXPECT_TRUE(animator->GetBool("isInteracting"));
    world.StepSeconds(0.6f);  // the landing plays out and Movement is entered again
    // During a fade the incoming state is reported as the next one, so either answer counts as
    // back in Movement.
    EXPECT_TRUE(Current() == "Movement" || animator->GetNextAnimatorStateInfo(0).name == "Movement");
    EXPECT_FALSE(animator->GetBool("isInteracting"));
}

TEST_F(PlayerAnimator, AJumpEndsWhenGroundedAgainAndTheFallLayerFollowsTheGround) {
    animator->SetBool("isJumping", true);
    animator->SetBool("isGrounded", false);
    animator->CrossFade("Jump", 0.2f);
    // Outlasts the 0.2 s fade by 0.1 s, so Jump is the current state.
    world.StepSeconds(0.3f);
    EXPECT_EQ(Current(), "Jump");
    EXPECT_EQ(Current(1), "Movement");  // no overlay while jumping
    // Still in the air after the jump: fall, on both layers.
    animator->SetBool("isJumping", false);
    world.StepSeconds(0.9f);
    EXPECT_EQ(Current(), "Falling");
    EXPECT_EQ(Current(1), "Falling");
    animator->SetBool("isGrounded", true);
    world.StepSeconds(0.3f);
    EXPECT_EQ(Current(), "Movement");
    EXPECT_EQ(Current(1), "Movement");
}

TEST_F(PlayerAnimator, SeatTriggersSitThenStandThenWalkOn) {
    animator->SetTrigger("Sit");
    world.StepSeconds(0.3f);
    EXPECT_EQ(Current(), "Sit");
    world.StepSeconds(2.0f);
    EXPECT_EQ(Current(), "Sit");  // stays seated
    // By now 2.3 s have passed since Sit was triggered, so the seat is left because of this
    // trigger and not a timer.
    animator->SetTrigger("Stand");
    world.StepSeconds(0.3f);
    EXPECT_EQ(Current(), "Stand");
    world.StepSeconds(1.0f);
    EXPECT_EQ(Current(), "Movement");
    // Death wins from anywhere and stays.
    animator->SetBool("Die", true);
    world.StepSeconds(3.0f);
    EXPECT_EQ(Current(), "Death");
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsTag("Dead"));
}
