/*
 * Checks the procedural poses that stand in for animation clips on a humanoid body. The first
 * tests build poses directly, either from a motion kind with a time and speed or from a hand-made
 * HumanoidPoseInput, and read single bones back as pitch angles. Later ones step a world so that
 * real animators advance, then copy their layers, states and blend weights into a
 * HumanoidPoseInput. The last maps state names to motion kinds, the link between an animator's
 * states and the poses.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"
#include "platform/anim/HumanoidPose.h"
#include "support/TestWorld.h"

using namespace kd;
using B = HumanBone;

namespace {
// Signed pitch in degrees of a rotation made about x alone.
float PitchOf(const Quaternion& q) {
    // For a turn by angle a about x, q.x is sin(a/2) and q.w is cos(a/2), so twice the atan2 gives
    // a. The result can reach 360 either way because q and -q are the same rotation: -40 degrees
    // stored negated comes out as 320, and the wrap below brings it back to -40. The y and z parts
    // are ignored, so a bone also turned about another axis would give a misleading number.
    float a = 2.0f * std::atan2(q.x, q.w) * Mathf::Rad2Deg;
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}

// An animator on a controller of two layers: the base one idling (2 s loop) or walking (1 s loop),
// and an upper one at a quarter weight with an empty state.
Animator* IdleWalkAnimator(kd::test::TestWorld& world) {
    auto c = std::make_shared<AnimatorController>();
    // The reference is used up before the second AddLayer call, so nothing here relies on it
    // staying valid once the controller grows.
    auto& l = c->AddLayer("Base");
    l.AddState("Idle", 2, true);
    l.AddState("Walking", 1, true);
    c->AddLayer("Upper", 0.25f).AddState("Empty");
    auto* a = world.Make()->AddComponent<Animator>();
    a->runtimeAnimatorController = c;
    return a;
}
}  // namespace

TEST(HumanoidPose, WalkAndRunCyclesSwingTheLegsInOppositePhase) {
    for (float speed : {0.5f, 1.0f, 2.0f}) {
        float peak = 0;
        // The last sample lies past one full cycle, so looping is covered too.
        for (float t : {0.0f, 0.1f, 0.25f, 0.4f, 0.6f, 0.75f, 0.9f, 1.25f}) {
            HumanoidPose p = MotionPose(PoseMotionKind::Locomotion, t, speed, 0);
            const float left = PitchOf(p[B::LeftUpperLeg]), right = PitchOf(p[B::RightUpperLeg]);
            // Equal and opposite pitches mean the legs are half a cycle apart at every sampled
            // time, not just at the extremes.
            EXPECT_NEAR(left, -right, 1e-3f) << speed << " " << t;
            // Each arm swings against the leg on its side.
            EXPECT_LE(PitchOf(p[B::LeftUpperArm]) * left, 1e-3f) << speed << " " << t;
            peak = std::max(peak, std::fabs(left));
        }
        // A quarter cycle puts the left leg forward, three quarters puts it back.
        EXPECT_LT(PitchOf(MotionPose(PoseMotionKind::Locomotion, 0.25f, speed, 0)[B::LeftUpperLeg]), -10.0f);
        // Negative pitch is forward, positive is back; the other tests rely on the same sign.
        EXPECT_GT(PitchOf(MotionPose(PoseMotionKind::Locomotion, 0.75f, speed, 0)[B::LeftUpperLeg]), 10.0f);
        EXPECT_GT(peak, 20.0f) << speed;
    }
    // Faster strides are longer.
    float walk = std::fabs(PitchOf(MotionPose(PoseMotionKind::Walk, 0.25f, 0, 0)[B::LeftUpperLeg]));
    // Walk and Run are both asked for at speed 0, so the longer stride must come from the motion
    // kind and not from the speed argument.
    float run = std::fabs(PitchOf(MotionPose(PoseMotionKind::Run, 0.25f, 0, 0)[B::LeftUpperLeg]));
    EXPECT_GT(run, walk);
}

TEST(HumanoidPose, TheBodysFactsWinOverTheStates) {
    HumanoidPoseInput in;
    // One layer at full weight, holding one motion a quarter of the way through its cycle, where
    // the left leg is forward. The layers stay the same for the whole test, so each change of pose
    // comes from the flag being set.
    in.layers = {PoseLayer{1, {{"Walk", 0.25f, 1}}}};
    in.speed = 0.5f;
    const HumanoidPose walking = ProceduralHumanoidPose(in);
    EXPECT_LT(PitchOf(walking[B::LeftUpperLeg]), -10.0f);

    in.dead = true;
    const HumanoidPose dead = ProceduralHumanoidPose(in);
    EXPECT_NEAR(PitchOf(dead[B::Hips]), 90.0f, 0.5f);
    EXPECT_LT(dead.hipsOffset.y, -0.5f);
    // Each flag is cleared before the next is set, so every fact is tested alone against the walk;
    // which one wins when two are set is not covered.
    in.dead = false;

    in.swimming = true;
    EXPECT_NEAR(PitchOf(ProceduralHumanoidPose(in)[B::Hips]), -80.0f, 0.5f);
    in.swimming = false;

    in.sitting = true;
    EXPECT_NEAR(PitchOf(ProceduralHumanoidPose(in)[B::LeftUpperLeg]), -90.0f, 0.5f);
    in.sitting = false;

    in.aiming = true;
    const HumanoidPose aiming = ProceduralHumanoidPose(in);
    EXPECT_LT(PitchOf(aiming[B::RightUpperArm]), -60.0f);
    // Aiming overrides the arm but must not replace the whole pose, unlike the lying and swimming
    // cases, which turn the hips.
    EXPECT_TRUE(aiming[B::LeftUpperLeg] == walking[B::LeftUpperLeg]);  // the legs keep walking
}

TEST(HumanoidPose, AnUpperLayerInAnEmptyStateOrAtZeroWeightChangesNothing) {
    HumanoidPoseInput in;
    in.layers = {PoseLayer{1, {{"Walk", 0.3f, 1}}}};
    const HumanoidPose base = ProceduralHumanoidPose(in);
    // This layer has full weight, so only its empty state can keep it from altering the legs.
    in.layers.push_back(PoseLayer{1, {{"Empty", 0.5f, 1}}});
    EXPECT_TRUE(ProceduralHumanoidPose(in)[B::LeftUpperLeg] == base[B::LeftUpperLeg]);
    // Now the state does have a pose and only the zero weight holds it back.
    in.layers[1] = PoseLayer{0, {{"Falling", 0.5f, 1}}};
    EXPECT_TRUE(ProceduralHumanoidPose(in)[B::LeftUpperLeg] == base[B::LeftUpperLeg]);
    // The same layer at full weight must change the leg, which shows that the two equalities above
    // are able to fail.
    in.layers[1].weight = 1;
    EXPECT_FALSE(ProceduralHumanoidPose(in)[B::LeftUpperLeg] == base[B::LeftUpperLeg]);
}

TEST(HumanoidPose, ReadsTheAnimatorsStatesAndBlend) {
    kd::test::TestWorld world;
    Engine::AddSystem(std::make_shared<AnimationSystem>());
    Animator* a = IdleWalkAnimator(world);
    // Idle has to be playing before the fade is requested, so that it becomes the outgoing motion.
    world.Step();
    a->CrossFadeInFixedTime("Walking", 0.5f);
    // At 1/60 s a step, 15 steps are 0.25 s, half of the 0.5 s fade, hence the weight near 0.5
    // below.
    world.Step(15);
    HumanoidPoseInput in = HumanoidPoseInput::FromAnimator(*a);
    ASSERT_EQ(in.layers.size(), 2u);
    ASSERT_EQ(in.layers[0].motions.size(), 2u);
    // The outgoing state comes first and the incoming one second.
    EXPECT_EQ(in.layers[0].motions[0].state, "Idle");
    EXPECT_EQ(in.layers[0].motions[1].state, "Walking");
    EXPECT_NEAR(in.layers[0].motions[1].weight, 0.5f, 0.05f);
    EXPECT_FLOAT_EQ(in.layers[1].weight, 0.25f);
    EXPECT_EQ(ClassifyPoseState(in.layers[0].motions[1].state), PoseMotionKind::Walk);
}

// The body keeps one input between frames: refilling it leaves nothing of the last frame behind
// (a finished transition's second motion, the layers of another animator).
TEST(HumanoidPose, ARefilledInputHoldsOnlyThisFrame) {
    kd::test::TestWorld world;
    Engine::AddSystem(std::make_shared<AnimationSystem>());
    Animator* a = IdleWalkAnimator(world);
    auto one = std::make_shared<AnimatorController>();
    one->AddLayer("Base").AddState("Running", 1, true);
    auto* b = world.Make()->AddComponent<Animator>();
    b->runtimeAnimatorController = one;
    world.Step();
    a->CrossFadeInFixedTime("Walking", 0.5f);
    world.Step(15);

    HumanoidPoseInput in;
    HumanoidPoseInput::FromAnimator(*a, in);
    ASSERT_EQ(in.layers.size(), 2u);
    ASSERT_EQ(in.layers[0].motions.size(), 2u);
    world.Step(60);  // the cross-fade is over
    // The same input is filled again, so the motion list must shrink from two entries to one and
    // the remaining weight must return to 1.
    HumanoidPoseInput::FromAnimator(*a, in);
    ASSERT_EQ(in.layers.size(), 2u);
    ASSERT_EQ(in.layers[0].motions.size(), 1u);
    EXPECT_EQ(in.layers[0].motions[0].state, "Walking");
    EXPECT_FLOAT_EQ(in.layers[0].motions[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(in.layers[1].weight, 0.25f);

    // Switching to an animator with a single layer must drop the second layer left by the first
    // animator.
    HumanoidPoseInput::FromAnimator(*b, in);
    ASSERT_EQ(in.layers.size(), 1u);
    ASSERT_EQ(in.layers[0].motions.size(), 1u);
    EXPECT_EQ(in.layers[0].motions[0].state, "Running");
    EXPECT_FLOAT_EQ(in.layers[0].weight, 1.0f);
}

TEST(HumanoidPose, StateNamesOfTheGameMapToMotions) {
    struct Case {
        const char* name;
        PoseMotionKind kind;
    };
    // Matching ignores case and finds a word inside a longer name, as in "SWIMMING FAST" and
    // "Upper Body Aim Loop". A lone "W" gives Idle, so sharing a first letter with "Walking" is
    // not enough.
    for (Case k : {Case{"Idle", PoseMotionKind::Idle}, Case{"Movement", PoseMotionKind::Locomotion},
                   Case{"Walking", PoseMotionKind::Walk}, Case{"Running", PoseMotionKind::Run},
                   Case{"Jump", PoseMotionKind::Jump}, Case{"Falling", PoseMotionKind::Fall},
                   Case{"Landing", PoseMotionKind::Land}, Case{"Swimming", PoseMotionKind::Swim},
                   Case{"Sit", PoseMotionKind::Sit}, Case{"Stand", PoseMotionKind::Idle},
                   Case{"Death", PoseMotionKind::Dead}, Case{"Dying", PoseMotionKind::Dead},
                   Case{"SWIMMING FAST", PoseMotionKind::Swim}, Case{"Upper Body Aim Loop", PoseMotionKind::Aim},
                   Case{"W", PoseMotionKind::Idle}, Case{"", PoseMotionKind::Idle}})
        EXPECT_EQ(ClassifyPoseState(k.name), k.kind) << k.name;
}
