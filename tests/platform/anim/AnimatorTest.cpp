/*
 * Drives the animator's state machine frame by frame and checks states, blends, parameters,
 * behaviour calls and warnings. The fixture registers an AnimationSystem with the engine, which
 * advances the animators on each world.Step, and diverts warnings into a list that tests can
 * search. Make puts an animator on a new object, usually with the small controller built by Body.
 * Parameter writes can be read back at once, but Play and the cross-fades are requests that take
 * effect on the next step. Many expectations are frame counts at 60 frames a second, so changing a
 * length or blend time in Body shifts them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"
#include "platform/app/Application.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;
using Mode = AnimatorConditionMode;

namespace {

// Writes "enter X", "update X", "exit X" into a shared list.
struct Recorder : StateMachineBehaviour {
    // The list belongs to the test. Behaviours of several states and animators can write into the
    // same one, which makes the order of calls across them visible. Updates are off by default,
    // because they would add a line on each frame.
    explicit Recorder(std::vector<std::string>* out, bool updates = false) : log(out), logUpdates(updates) {}
    void OnStateEnter(Animator&, const AnimatorStateInfo& i, int) override { log->push_back("enter " + i.name); }
    void OnStateUpdate(Animator&, const AnimatorStateInfo& i, int) override {
        if (logUpdates) log->push_back("update " + i.name);
    }
    void OnStateExit(Animator&, const AnimatorStateInfo& i, int) override { log->push_back("exit " + i.name); }
    std::vector<std::string>* log;
    bool logUpdates;
};

// Sets a bool when its state is entered, like the game's flag resets.
struct SetBoolOnEnter : StateMachineBehaviour {
    // entered counts the calls on this one instance, which lets a test tell apart the copies that
    // different animators hold.
    SetBoolOnEnter(std::string n, bool v) : name(std::move(n)), value(v) {}
    void OnStateEnter(Animator& a, const AnimatorStateInfo&, int) override {
        ++entered;
        a.SetBool(name, value);
    }
    std::string name;
    bool value;
    int entered = 0;
};

// A small body: Idle (2 s, loops), Walk (1 s, loops), Jump (0.5 s, one-shot), Death (1 s);
// a second layer "New Layer" with Empty and Falling.
AnimatorControllerPtr Body() {
    // Tests rely on the order in which things are added: states[2] is Jump, states[3] is Death,
    // and parameter 4 is the Jump trigger. Add new entries at the end.
    auto c = std::make_shared<AnimatorController>("Body");
    c->AddFloat("Speed");
    c->AddInt("Mode", 3);
    c->AddBool("isGrounded", true);
    c->AddBool("Die");
    c->AddTrigger("Jump");
    c->AddFloat("WalkSpeedMul", 1);
    auto& base = c->AddLayer("Base Layer");
    // Idle comes first and no default is named, so it is the state the layer starts in. The
    // reference is used again after more states are added, so AddState must not move those already
    // made.
    auto& idle = base.AddState("Idle", 2.0f, true);
    auto& walk = base.AddState("Walk", 1.0f, true);
    // The rate of Walk is multiplied by this float. Its default is 1, so Walk runs at normal speed
    // until a test changes it.
    walk.speedParameter = "WalkSpeedMul";
    auto& jump = base.AddState("Jump", 0.5f, false);
    base.AddState("Death", 1.0f, false);
    // Both Speed conditions are strict and share the threshold 0.1. At exactly 0.1 neither fires,
    // so the animator stays where it is instead of switching back and forth.
    idle.AddTransition("Walk").When(Mode::Greater, "Speed", 0.1f).Fixed(0.25f);
    walk.AddTransition("Idle").When(Mode::Less, "Speed", 0.1f).Fixed(0.25f);
    idle.AddTransition("Jump").When(Mode::If, "Jump").Fixed(0.1f);
    // The exit time is a fraction of the state's length: 0.9 of 0.5 s is 0.45 s, or 27 frames.
    jump.AddTransition("Idle").ExitTime(0.9f).Fixed(0.1f);
    // Die is a bool and stays set. Without ToSelf(false) the transition would be taken again from
    // Death itself and keep restarting it.
    base.AddAnyStateTransition("Death").When(Mode::If, "Die").Fixed(0.2f).ToSelf(false);
    // Has no transitions, so Falling is reached solely by a request such as CrossFade. The weight
    // of 0.5 differs from both limits, which makes a reset to the default recognisable.
    auto& fall = c->AddLayer("New Layer", 0.5f);
    fall.AddState("Empty", 1.0f, true);
    fall.AddState("Falling", 1.0f, true);
    return c;
}

class AnimatorTests : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::AddSystem(std::make_shared<AnimationSystem>());
        // The sink captures the fixture, so TearDown has to put the old one back before the
        // fixture goes.
        previousSink_ = Log::SetSink([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::Warning) warnings.emplace_back(line);
        });
    }
    void TearDown() override { Log::SetSink(previousSink_); }

    // The default argument is evaluated on each call, so animators made without an explicit
    // controller do not share one. Tests that want sharing pass the same pointer to several calls.
    Animator* Make(AnimatorControllerPtr c = Body(), const std::string& name = "Hero") {
        auto* a = world.Make(name)->AddComponent<Animator>();
        a->runtimeAnimatorController = std::move(c);
        return a;
    }
    // Counts log lines, not occurrences, so the tests can assert that a repeated mistake is
    // reported just once.
    int WarningsMentioning(const std::string& s) const {
        int n = 0;
        for (auto& w : warnings)
            if (w.find(s) != std::string::npos) ++n;
        return n;
    }
    // During a blend this still names the state being left; the one being entered is the next
    // state.
    static std::string Current(const Animator* a, int layer = 0) { return a->GetCurrentAnimatorStateInfo(layer).name; }

    TestWorld world;  // 60 frames a second
    std::vector<std::string> warnings;
    Log::Sink previousSink_;
};

}  // namespace

TEST_F(AnimatorTests, ParametersStartAtDefaultsAndReadBackByNameAndId) {
    Animator* a = Make();
    EXPECT_EQ(a->GetInteger("Mode"), 3);
    EXPECT_TRUE(a->GetBool("isGrounded"));
    EXPECT_FLOAT_EQ(a->GetFloat("WalkSpeedMul"), 1.0f);
    a->SetFloat("Speed", 2.5f);
    // A name and its StringToHash value address the same parameter, and values written one way are
    // read back the other.
    a->SetInteger(Animator::StringToHash("Mode"), -4);
    a->SetBool("isGrounded", false);
    EXPECT_FLOAT_EQ(a->GetFloat(Animator::StringToHash("Speed")), 2.5f);
    EXPECT_EQ(a->GetInteger("Mode"), -4);
    EXPECT_FALSE(a->GetBool(Animator::StringToHash("isGrounded")));
    EXPECT_EQ(a->parameterCount(), 6);
    // Parameters keep the order in which Body adds them, so index 4 is the Jump trigger.
    EXPECT_EQ(a->parameters()[4].type, AnimatorControllerParameterType::Trigger);
    EXPECT_EQ(a->parameters()[4].nameHash(), Animator::StringToHash("Jump"));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(AnimatorTests, DampedFloatConvergesWithoutOvershootAndZeroDampSetsAtOnce) {
    Animator* a = Make();
    const float dt = 1.0f / 60.0f;
    float last = 0;
    for (int i = 0; i < 60; ++i) {
        // The damped form moves towards the target by one time step per call, so it has to be
        // called on each frame. After 60 calls a full second has gone by, ten times the damp time,
        // and the value has settled to within 0.001.
        a->SetFloat("Speed", 2.0f, 0.1f, dt);
        float v = a->GetFloat("Speed");
        EXPECT_GE(v, last);
        EXPECT_LE(v, 2.0f);
        last = v;
        if (i == 5) {
            // About a tenth of a second in, a critically damped follower is partway there.
            EXPECT_GT(v, 0.5f);
            EXPECT_LT(v, 1.8f);
        }
    }
    EXPECT_NEAR(last, 2.0f, 1e-3f);
    // The kept velocity carries a damped reversal smoothly; a plain set jumps and clears it.
    a->SetFloat("Speed", 0.0f, 0.1f, dt);
    // The value was close to 2 and has had a single frame to turn around, so most of it must still
    // be there.
    EXPECT_GT(a->GetFloat("Speed"), 1.5f);
    a->SetFloat("Speed", 0.0f, 0.0f, dt);
    EXPECT_EQ(a->GetFloat("Speed"), 0.0f);
    // A zero time step changes nothing.
    a->SetFloat("Speed", 5.0f, 0.1f, 0.0f);
    EXPECT_EQ(a->GetFloat("Speed"), 0.0f);
}

TEST_F(AnimatorTests, ConditionTransitionBlendsForItsFixedDurationThenCompletes) {
    Animator* a = Make();
    world.Step();
    EXPECT_EQ(Current(a), "Idle");
    a->SetFloat("Speed", 1.0f);
    world.Step();
    ASSERT_TRUE(a->IsInTransition(0));
    EXPECT_EQ(Current(a), "Idle");
    EXPECT_EQ(a->GetNextAnimatorStateInfo(0).name, "Walk");
    EXPECT_FLOAT_EQ(a->GetAnimatorTransitionInfo(0).duration, 0.25f);
    // A transition fired by a condition does not advance in the step that starts it. After these
    // 14 frames the blend stands at 0.233 s, and the next one brings it to the full 0.25 s.
    world.Step(14);
    EXPECT_TRUE(a->IsInTransition(0));
    world.Step();  // 15 frames after the start: 0.25 s
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_EQ(Current(a), "Walk");
    EXPECT_FALSE(a->GetNextAnimatorStateInfo(0).valid());
    a->SetFloat("Speed", 0.0f);
    // One frame to start the way back and 15 to blend.
    world.Step(16);
    EXPECT_EQ(Current(a), "Idle");
}

TEST_F(AnimatorTests, TriggerIsConsumedByTheTransitionThatUsesItAndOtherwiseStaysSet) {
    Animator* a = Make();
    a->SetFloat("Speed", 1.0f);
    // The blend to Walk takes 16 frames including its start, so it is over by now.
    world.Step(20);
    ASSERT_EQ(Current(a), "Walk");
    // Walk has no jump transition: the trigger waits.
    a->SetTrigger("Jump");
    world.Step(5);
    EXPECT_EQ(Current(a), "Walk");
    a->SetFloat("Speed", 0.0f);
    world.Step(16);  // back in Idle
    EXPECT_EQ(Current(a), "Idle");
    // GetBool also reads triggers. The Jump trigger is still set, because no transition has used
    // it so far.
    EXPECT_TRUE(a->GetBool("Jump"));
    world.Step();  // where the waiting trigger fires
    EXPECT_EQ(a->GetNextAnimatorStateInfo(0).name, "Jump");
    // The trigger is used up when the transition starts, not when the blend ends.
    EXPECT_FALSE(a->GetBool("Jump"));
    world.Step(10);
    EXPECT_EQ(Current(a), "Jump");
    // The one-shot returns to Idle at 0.9 and the used trigger does not jump again.
    world.Step(40);
    EXPECT_EQ(Current(a), "Idle");
    world.Step(30);
    EXPECT_EQ(Current(a), "Idle");
    // ResetTrigger withdraws a trigger before it is used.
    a->SetFloat("Speed", 1.0f);
    // Walk has no transition on Jump, so the trigger is set and withdrawn without having had a
    // chance to fire.
    world.Step(20);
    a->SetTrigger("Jump");
    a->ResetTrigger("Jump");
    a->SetFloat("Speed", 0.0f);
    // Long enough to blend back to Idle and to take the jump there, had the trigger survived.
    world.Step(40);
    EXPECT_EQ(Current(a), "Idle");
}

TEST_F(AnimatorTests, ExitTimeOnALoopingStateFiresOnlyAsTheTimePassesItInSomeLoop) {
    auto c = std::make_shared<AnimatorController>();
    c->AddBool("Go");
    auto& l = c->AddLayer("Base");
    auto& run = l.AddState("Run", 1.0f, true);
    l.AddState("Stop", 1.0f, false);
    // Exit time and condition must hold together: the transition is taken when the play time
    // crosses 0.5 of a loop while Go is true. Being past the mark is not enough, or the state
    // would leave as soon as Go is set at 0.7.
    run.AddTransition("Stop").ExitTime(0.5f).When(Mode::If, "Go").Fixed(0);
    Animator* a = Make(c);
    world.Step(42);  // 0.7 s: the first 0.5 went by with Go false
    EXPECT_EQ(Current(a), "Run");
    a->SetBool("Go", true);
    world.Step(42);  // 1.4 s: not yet at the next crossing
    EXPECT_EQ(Current(a), "Run");
    // The normalised time is not wrapped: its whole part counts the finished loops and its
    // fraction is the position within the current one.
    EXPECT_EQ(std::floor(a->GetCurrentAnimatorStateInfo(0).normalizedTime), 1.0f);
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.4f, 0.02f);
    // 91 frames in all make 1.517 s, past the second crossing at 1.5.
    world.Step(7);  // passes 1.5
    EXPECT_EQ(Current(a), "Stop");
}

TEST_F(AnimatorTests, ExitTimeAloneOnAOneShotLeavesAtTheGivenTime) {
    Animator* a = Make();
    a->Play("Jump");
    world.Step(26);  // 0.433 s of 0.5 s: 0.87
    EXPECT_EQ(Current(a), "Jump");
    EXPECT_FALSE(a->IsInTransition(0));
    // 28 frames are 0.467 s, or 0.93 of the length; 26 frames were still below 0.9. This needs no
    // condition, as the transition has an exit time alone.
    world.Step(2);  // past 0.9
    EXPECT_TRUE(a->IsInTransition(0));
    EXPECT_EQ(a->GetNextAnimatorStateInfo(0).name, "Idle");
}

TEST_F(AnimatorTests, CrossFadeInFixedTimeShowsTheNextStateDuringTheBlend) {
    Animator* a = Make();
    world.Step(6);
    // Both times are in seconds. Layer -1 stands for whichever layer has the state. As Walk lasts
    // 1 s, the offset of 0.5 s is also a normalised time of 0.5.
    a->CrossFadeInFixedTime("Walk", 0.3f, -1, 0.5f);  // 0.5 s into the 1 s Walk
    // A request: nothing changes until the animator steps.
    EXPECT_FALSE(a->IsInTransition(0));
    world.Step();
    ASSERT_TRUE(a->IsInTransition(0));
    world.Step(8);  // 9 frames = 0.15 s into the blend
    AnimatorStateInfo next = a->GetNextAnimatorStateInfo(0);
    EXPECT_TRUE(next.IsName("Walk"));
    EXPECT_TRUE(next.IsName("Base Layer.Walk"));
    EXPECT_FALSE(next.IsName("Idle"));
    // The state being entered plays from its offset while it fades in: 0.5 plus the 0.15 s gone
    // by. The tolerance is just over one frame, which is 0.017.
    EXPECT_NEAR(next.normalizedTime, 0.5f + 0.15f, 0.02f);
    EXPECT_NEAR(a->GetAnimatorTransitionInfo(0).normalizedTime, 0.5f, 0.06f);
    EXPECT_EQ(Current(a), "Idle");
    // 18 steps in all, exactly 0.3 s. Unlike a transition fired by a condition, a requested blend
    // already advances in the step that starts it.
    world.Step(9);
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_EQ(Current(a), "Walk");
}

TEST_F(AnimatorTests, NormalisedCrossFadeLastsAFractionOfTheStatePlayingNow) {
    Animator* a = Make();
    world.Step();
    // Here the duration is a fraction of the current state's length, not of the target's: Walk's 1
    // s would have given 0.2 s.
    a->CrossFade("Walk", 0.2f);  // Idle is 2 s long: 0.4 s
    world.Step();
    EXPECT_NEAR(a->GetAnimatorTransitionInfo(0).duration, 0.4f, 1e-5f);
    // Asking again for the state being blended into does not restart the blend.
    world.Step(10);
    float before = a->GetAnimatorTransitionInfo(0).normalizedTime;
    a->CrossFade("Walk", 0.2f);
    world.Step();
    // A restarted blend would have dropped back to near zero; the progress must have grown
    // instead.
    EXPECT_GT(a->GetAnimatorTransitionInfo(0).normalizedTime, before);
}

TEST_F(AnimatorTests, PlayRestartsAStateAtTheGivenTimeOnTheNextStep) {
    Animator* a = Make();
    // Keeps Walk going: with Speed at 0 its transition back to Idle would fire.
    a->SetFloat("Speed", 1.0f);
    a->Play("Walk");
    world.Step(30);
    ASSERT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 0.02f);
    a->Play("Walk");
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 0.02f);
    world.Step();
    // The new start and one frame of play fall in the same step, so the time reads 1/60 and not 0.
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f / 60.0f, 1e-4f);
    // A state can also be named with its layer in front, and the last argument is a normalised
    // start time.
    a->Play("Base Layer.Walk", 0, 0.25f);
    world.Step();
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f + 1.0f / 60.0f, 1e-4f);
    // Play cuts a running blend.
    a->CrossFadeInFixedTime("Idle", 1.0f);
    world.Step();
    ASSERT_TRUE(a->IsInTransition(0));
    a->Play(Animator::StringToHash("Jump"), 0);
    world.Step();
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_EQ(Current(a), "Jump");
}

TEST_F(AnimatorTests, SpeedParameterScalesAStateAndTheAnimatorSpeedScalesAll) {
    Animator* a = Make();
    a->Play("Walk");
    a->SetFloat("Speed", 1.0f);
    a->SetFloat("WalkSpeedMul", 2.0f);
    world.Step(15);
    // 15 frames are 0.25 s; played at double speed they cover 0.5 s of the 1 s state.
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).speedMultiplier, 2.0f);
    a->speed = 0.5f;
    world.Step(30);
    // The state's multiplier and the animator's speed are multiplied: 2 times 0.5 gives normal
    // speed, so 30 frames add 0.5 to the 0.5 from before.
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f, 0.01f);
}

TEST_F(AnimatorTests, AnyStateTransitionReachesDeathFromEveryStateOnce) {
    std::vector<std::string> events;
    auto c = Body();
    // Attached to the shared controller at the index of Death. Each animator made from it gets its
    // own Recorder, and they all write into events.
    c->layers[0].states[3].AddBehaviour<Recorder>(&events);
    for (const char* from : {"Idle", "Walk", "Jump"}) {
        Animator* a = Make(c);
        a->Play(from);
        // Walk needs Speed above 0.1 to stay; the other two states need it at zero so that they
        // are not drawn towards Walk.
        a->SetFloat("Speed", std::string(from) == "Walk" ? 1.0f : 0.0f);
        world.Step();
        a->SetBool("Die", true);
        world.Step();
        EXPECT_TRUE(a->GetAnimatorTransitionInfo(0).anyState) << from;
        // The blend of 0.2 s takes 12 frames, so it is complete here with one frame to spare.
        world.Step(13);
        EXPECT_EQ(Current(a), "Death") << from;
        // With "can transition to self" off, the held bool does not restart the state.
        world.Step(30);
        EXPECT_FALSE(a->IsInTransition(0)) << from;
        EXPECT_GT(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.4f) << from;
        DestroyImmediate(a->gameObject());
    }
    // One entry for each of the three animators: a restart of Death under the held bool would have
    // added more.
    EXPECT_EQ(events, (std::vector<std::string>{"enter Death", "enter Death", "enter Death"}));
}

TEST_F(AnimatorTests, AnyStateTransitionToSelfRestartsWhenAllowed) {
    auto c = std::make_shared<AnimatorController>();
    c->AddTrigger("Hit");
    auto& l = c->AddLayer("Base");
    l.AddState("Flinch", 1.0f, false);
    // Self-transitions are left at their default, which allows them. The zero duration makes the
    // restart happen within one step.
    l.AddAnyStateTransition("Flinch").When(Mode::If, "Hit").Fixed(0);
    Animator* a = Make(c);
    world.Step(30);
    a->SetTrigger("Hit");
    world.Step();
    // Half a second had been played, so a value near zero proves that the state began again.
    EXPECT_LT(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.05f);
    EXPECT_FALSE(a->GetBool("Hit"));
}

TEST_F(AnimatorTests, LayersHaveIndexesWeightsAndTheirOwnStates) {
    Animator* a = Make();
    EXPECT_EQ(a->layerCount(), 2);
    EXPECT_EQ(a->GetLayerIndex("Base Layer"), 0);
    EXPECT_EQ(a->GetLayerIndex("New Layer"), 1);
    EXPECT_EQ(a->GetLayerIndex("Missing"), -1);
    EXPECT_EQ(a->GetLayerName(1), "New Layer");
    EXPECT_FLOAT_EQ(a->GetLayerWeight(1), 0.5f);
    struct Case {
        float set, expect;
    };
    // Weights are limited to the range 0 to 1, and NaN counts as 0.
    for (Case k : {Case{0.25f, 0.25f}, Case{3.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{NAN, 0.0f}}) {
        a->SetLayerWeight(1, k.set);
        EXPECT_FLOAT_EQ(a->GetLayerWeight(1), k.expect) << k.set;
    }
    // A cross-fade on the second layer leaves the first alone; layer -1 finds the layer that has it.
    world.Step();
    // Only the second layer has a state of this name. The duration is 0.05 of Empty's 1 s, or
    // three frames, so five steps are enough.
    a->CrossFade("Falling", 0.05f);
    world.Step(5);
    EXPECT_EQ(Current(a, 1), "Falling");
    EXPECT_EQ(Current(a, 0), "Idle");
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(1).IsName("New Layer.Falling"));
    EXPECT_TRUE(a->HasState(1, Animator::StringToHash("Falling")));
    EXPECT_FALSE(a->HasState(0, Animator::StringToHash("Falling")));
    // A missing layer index warns once and reads as nothing.
    EXPECT_FALSE(a->GetCurrentAnimatorStateInfo(7).valid());
    EXPECT_FALSE(a->IsInTransition(7));
    EXPECT_EQ(a->GetLayerWeight(-1), 0.0f);
    // Layer 7 was asked for twice, through two different methods, yet one line was logged.
    EXPECT_EQ(WarningsMentioning("no layer 7"), 1);
}

TEST_F(AnimatorTests, BehavioursEnterAtTheStartOfATransitionAndExitWhenItCompletes) {
    std::vector<std::string> events;
    auto c = Body();
    for (auto& s : c->layers[0].states) s.AddBehaviour<Recorder>(&events, true);
    Animator* a = Make(c);
    world.Step();
    // The default state is entered during the first step, and updated in that same step.
    EXPECT_EQ(events, (std::vector<std::string>{"enter Idle", "update Idle"}));
    events.clear();
    a->SetFloat("Speed", 1.0f);
    world.Step();  // starts Idle -> Walk
    // The new state is entered before either state is updated. While the blend runs both get
    // updates, the one being left first.
    EXPECT_EQ(events, (std::vector<std::string>{"enter Walk", "update Idle", "update Walk"}));
    events.clear();
    world.Step(15);  // completes on the 15th frame after the start
    ASSERT_FALSE(events.empty());
    auto exitAt = std::find(events.begin(), events.end(), "exit Idle");
    ASSERT_NE(exitAt, events.end());
    EXPECT_EQ(std::count(events.begin(), events.end(), "exit Idle"), 1);
    // On the last of the 15 frames Idle gets its exit in place of an update, hence 14.
    EXPECT_EQ(std::count(events.begin(), events.end(), "update Idle"), 14);  // none after the exit
    EXPECT_EQ(*(exitAt + 1), "update Walk");
    EXPECT_EQ(events.back(), "update Walk");
}

TEST_F(AnimatorTests, EachAnimatorHasItsOwnBehavioursAndTheyMayWriteParameters) {
    auto c = Body();
    // states[2] is Jump. The controller holds the recipe and each animator builds its own
    // instance, so the two pointers compared below must differ.
    c->layers[0].states[2].AddBehaviour<SetBoolOnEnter>(std::string("isGrounded"), false);
    Animator* a = Make(c, "A");
    Animator* b = Make(c, "B");
    ASSERT_NE(a->GetBehaviour<SetBoolOnEnter>(), nullptr);
    EXPECT_NE(a->GetBehaviour<SetBoolOnEnter>(), b->GetBehaviour<SetBoolOnEnter>());
    a->SetTrigger("Jump");
    world.Step();
    EXPECT_EQ(a->GetBehaviour<SetBoolOnEnter>()->entered, 1);
    EXPECT_EQ(b->GetBehaviour<SetBoolOnEnter>()->entered, 0);
    // The write made inside the behaviour is in place when the step returns, and it reaches the
    // animator that entered the state, not the other one on the same controller.
    EXPECT_FALSE(a->GetBool("isGrounded"));
    EXPECT_TRUE(b->GetBool("isGrounded"));
}

TEST_F(AnimatorTests, TimeScaleZeroFreezesPlayAndBlends) {
    Animator* a = Make();
    world.Step(10);
    a->CrossFadeInFixedTime("Walk", 0.5f);
    world.Step(6);
    const float t = a->GetCurrentAnimatorStateInfo(0).normalizedTime;
    const float blend = a->GetAnimatorTransitionInfo(0).normalizedTime;
    Time::SetTimeScale(0);
    world.Step(60);
    // Compared exactly: even a tiny advance per frame would add up over 60 steps and show here.
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, t);
    EXPECT_EQ(a->GetAnimatorTransitionInfo(0).normalizedTime, blend);
    EXPECT_TRUE(a->IsInTransition(0));
    Time::SetTimeScale(1);
    // Walk would leave for Idle as soon as the blend ends if Speed stayed at 0.
    a->SetFloat("Speed", 1.0f);
    world.Step(30);
    EXPECT_EQ(Current(a), "Walk");
}

TEST_F(AnimatorTests, OnlyEnabledAnimatorsOnActiveObjectsAdvance) {
    Animator* on = Make();
    Animator* off = Make();
    Animator* hidden = Make();
    off->SetEnabled(false);
    hidden->gameObject()->SetActive(false);
    // Animators that are disabled, or whose object is inactive, are not registered with the system
    // at all, so they cost nothing per frame.
    EXPECT_EQ(AnimationSystem::registeredCount(), 1u);
    world.Step(30);
    EXPECT_GT(on->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.2f);
    EXPECT_EQ(off->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
    EXPECT_EQ(hidden->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
}

TEST_F(AnimatorTests, SwitchingOffAndOnRestartsUnlessTheStateIsKept) {
    for (bool keep : {false, true}) {
        Animator* a = Make();
        // When this is off, switching back on starts from the default state with default
        // parameters and layer weights. When it is on, all three keep what they had.
        a->keepAnimatorStateOnDisable = keep;
        a->Play("Walk");
        a->SetFloat("Speed", 1.0f);
        a->SetBool("isGrounded", false);
        a->SetLayerWeight(1, 0.9f);
        world.Step(12);
        a->gameObject()->SetActive(false);
        a->gameObject()->SetActive(true);
        EXPECT_EQ(Current(a), keep ? "Walk" : "Idle") << keep;
        // The default is true and the test sets false, so a reset reads as true and a kept value
        // as false.
        EXPECT_EQ(a->GetBool("isGrounded"), !keep) << keep;
        EXPECT_FLOAT_EQ(a->GetLayerWeight(1), keep ? 0.9f : 0.5f) << keep;
        DestroyImmediate(a->gameObject());
    }
}

TEST_F(AnimatorTests, APooledAnimatorBoundAsMadeKeepsItsBindingThroughSwitchingOffAndOn) {
    // As a pool makes its walkers: switched off before anything wakes, bound by the builder.
    auto c = Body();
    c->layers[0].states[2].AddBehaviour<SetBoolOnEnter>(std::string("isGrounded"), false);
    GameObject* g = world.Make("Walker");
    g->SetActive(false);
    auto* a = g->AddComponent<Animator>();
    a->runtimeAnimatorController = c;
    // Binds at once although the object is inactive. Without it the behaviours would not have to
    // exist before the object is first switched on.
    a->Rebind();
    SetBoolOnEnter* made = a->GetBehaviour<SetBoolOnEnter>();
    ASSERT_NE(made, nullptr);

    g->SetActive(true);  // its first outing
    // The same pointer shows that waking did not build the behaviours a second time, which would
    // waste the work done when the pool was filled.
    EXPECT_EQ(a->GetBehaviour<SetBoolOnEnter>(), made) << "not bound again";
    EXPECT_EQ(Current(a), "Idle");

    // Switched off in the middle of a blend with parameters set, and on again.
    a->SetFloat("Speed", 1.0f);
    a->SetInteger("Mode", 7);
    // Five frames in, the 15-frame blend to Walk is still running, so switching off has to drop a
    // half-finished transition.
    world.Step(5);
    ASSERT_TRUE(a->IsInTransition(0));
    g->SetActive(false);
    c->AddLayer("Upper Body").AddState("Wave");  // not seen: the binding is kept
    g->SetActive(true);
    // The layer added meanwhile stays unseen, since switching on resets the state but does not
    // read the controller again. Rebind would, as the next test shows.
    EXPECT_EQ(a->layerCount(), 2);
    EXPECT_EQ(Current(a), "Idle");
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_EQ(a->GetFloat("Speed"), 0.0f);
    EXPECT_EQ(a->GetInteger("Mode"), 3);
    world.Step();
    EXPECT_EQ(Current(a), "Idle") << "starts again from its default state";
    a->SetTrigger("Jump");
    world.Step();
    EXPECT_EQ(a->GetBehaviour<SetBoolOnEnter>()->entered, 1) << "its behaviours are made afresh and still run";
}

TEST_F(AnimatorTests, RebindStartsOverAndPicksUpAChangedController) {
    auto c = Body();
    Animator* a = Make(c);
    a->Play("Walk");
    // A value that differs from the default, so the reset by Rebind can be seen.
    a->SetFloat("Speed", 0.05f);
    world.Step(5);
    c->AddLayer("Upper Body").AddState("Wave");
    EXPECT_EQ(a->layerCount(), 2);  // bound data is a copy
    a->Rebind();
    EXPECT_EQ(a->layerCount(), 3);
    EXPECT_EQ(Current(a), "Idle");
    EXPECT_EQ(a->GetFloat("Speed"), 0.0f);
    // A new controller object is picked up on its own.
    auto other = std::make_shared<AnimatorController>();
    other->AddLayer("Only").AddState("Stand");
    a->runtimeAnimatorController = other;
    // Neither a Rebind nor a step comes between: asking the animator is enough for it to notice
    // that its controller was replaced.
    EXPECT_EQ(a->layerCount(), 1);
    EXPECT_EQ(Current(a), "Stand");
}

TEST_F(AnimatorTests, UnknownNamesAndWrongTypesWarnOnceAndAreIgnored) {
    Animator* a = Make();
    // Three rounds, so that a warning given per call would be counted three times.
    for (int i = 0; i < 3; ++i) {
        a->SetFloat("Nope", 1.0f);
        a->SetBool("Nope", true);
        a->Play("NoSuchState");
        a->CrossFade("NoSuchState", 0.2f, 0);
        a->SetTrigger("Speed");    // a float
        a->SetFloat("Die", 1.0f);  // a bool
    }
    EXPECT_EQ(a->GetFloat("Nope"), 0.0f);
    // A call of the wrong type must leave the parameter alone, not convert the value.
    EXPECT_EQ(a->GetFloat("Speed"), 0.0f);
    EXPECT_FALSE(a->GetBool("Die"));
    world.Step();
    EXPECT_EQ(Current(a), "Idle");
    // SetFloat and SetBool both asked for this name, and the later GetFloat did too, yet it is
    // reported once.
    EXPECT_EQ(WarningsMentioning("'Nope' does not exist"), 1);
    EXPECT_EQ(WarningsMentioning("'NoSuchState'"), 2);  // once for any layer, once for layer 0
    EXPECT_EQ(WarningsMentioning("SetTrigger on 'Speed'"), 1);
    EXPECT_EQ(WarningsMentioning("SetFloat on 'Die'"), 1);
    // An animator without a controller answers, steps, and says once that it has none.
    auto* bare = world.Make()->AddComponent<Animator>();
    bare->SetBool("x", true);
    bare->Play("y");
    // Steps an animator that has nothing to play, after two calls that could not be carried out.
    // All of it leads to a single warning.
    world.Step();
    EXPECT_EQ(bare->layerCount(), 0);
    EXPECT_FALSE(bare->GetCurrentAnimatorStateInfo(0).valid());
    EXPECT_EQ(WarningsMentioning("has no controller"), 1);
}

TEST_F(AnimatorTests, BrokenControllerDataIsReportedAndNeverFires) {
    auto c = std::make_shared<AnimatorController>();
    c->AddFloat("F");
    auto& l = c->AddLayer("Base");
    // Names a state that does not exist, so the layer falls back to its first state, A.
    l.defaultState = "Missing";
    auto& a0 = l.AddState("A", 0.0f, true);  // no length: plays as 1 s
    a0.AddTransition("Nowhere").When(Mode::Greater, "F", 0);
    a0.AddTransition("B").When(Mode::If, "F");           // If on a float
    a0.AddTransition("B").When(Mode::Greater, "Ghost");  // unknown parameter
    a0.AddTransition("B");                               // neither condition nor exit time
    l.AddState("B");
    Animator* a = Make(c);
    // Makes F > 0 true, so the first transition would fire if its target existed. The remaining
    // three are each broken in a different way, and the animator has to stay in A.
    a->SetFloat("F", 5.0f);
    world.Step(30);
    EXPECT_EQ(Current(a), "A");
    // 30 frames are 0.5 s, which gives 0.5 when the missing length is taken as 1 s.
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 0.01f);
    EXPECT_EQ(WarningsMentioning("starts in 'Missing'"), 1);
    EXPECT_EQ(WarningsMentioning("'Nowhere'"), 1);
    EXPECT_EQ(WarningsMentioning("float parameter 'F'"), 1);
    EXPECT_EQ(WarningsMentioning("'Ghost'"), 1);
    EXPECT_EQ(WarningsMentioning("neither conditions nor an exit time"), 1);
}

TEST_F(AnimatorTests, AnyStateTransitionAndCrossFadeCutIntoARunningBlend) {
    std::vector<std::string> events;
    auto c = Body();
    for (auto& s : c->layers[0].states) s.AddBehaviour<Recorder>(&events);
    for (bool byAnyState : {true, false}) {
        events.clear();
        Animator* a = Make(c);
        a->SetFloat("Speed", 1.0f);
        // The blend takes 15 frames, so five steps leave it well short of its end.
        world.Step(5);  // Idle -> Walk under way
        ASSERT_TRUE(a->IsInTransition(0));
        if (byAnyState)
            a->SetBool("Die", true);
        else
            a->CrossFadeInFixedTime("Death", 0.2f);
        world.Step();
        // The running blend completed (Idle left), and the new one runs from Walk.
        EXPECT_EQ(Current(a), "Walk") << byAnyState;
        EXPECT_EQ(a->GetNextAnimatorStateInfo(0).name, "Death") << byAnyState;
        // The interrupted blend is settled first: Idle exits and Walk becomes the current state,
        // although its fade was not finished. Then Death is entered. Both ways of cutting in give
        // the same order.
        EXPECT_EQ(events, (std::vector<std::string>{"enter Idle", "enter Walk", "exit Idle", "enter Death"}))
            << byAnyState;
        DestroyImmediate(a->gameObject());
    }
}

namespace {
// Switched on together with the animator and ordered before it, it sets a start state and a flag.
struct Spawner : Component {
    Animator* animator = nullptr;
    void OnEnable() override {
        // AddComponent on an active object already runs OnEnable, before the test has set the
        // pointer.
        if (!animator) return;
        animator->Play("Walk", 0, 0.5f);
        animator->SetBool("isGrounded", false);
    }
};
// Switches its own object off when its state is entered.
struct HideOnEnter : StateMachineBehaviour {
    // Deactivates the object from within the animator's own step, so the animator leaves the
    // system while the system is going through its list.
    void OnStateEnter(Animator& a, const AnimatorStateInfo&, int) override { a.gameObject()->SetActive(false); }
};
}  // namespace

TEST_F(AnimatorTests, WhatOthersSetWhileSwitchingOnTogetherSurvivesTheRestart) {
    GameObject* g = world.Make("Walker");
    // Added before the animator, so its OnEnable runs first. The animator's own restart must then
    // not wipe out what has been set since the object was switched on.
    auto* spawner = g->AddComponent<Spawner>();
    auto* a = g->AddComponent<Animator>();
    a->runtimeAnimatorController = Body();
    a->SetFloat("Speed", 1.0f);
    spawner->animator = a;
    world.Step(3);
    g->SetActive(false);
    g->SetActive(true);  // the spawner's OnEnable runs before the animator's
    world.Step();
    EXPECT_EQ(Current(a), "Walk");
    // Speed is back at 0, so Walk may already have begun to leave for Idle. It stays the current
    // state during that blend, and its time is the requested 0.5 plus one frame.
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f + 1.0f / 60.0f, 1e-4f);
    EXPECT_FALSE(a->GetBool("isGrounded"));
    EXPECT_EQ(a->GetFloat("Speed"), 0.0f);  // set before the switch-off: back at its default
}

TEST_F(AnimatorTests, ABehaviourThatSwitchesItsObjectOffStopsTheAnimatorSafely) {
    auto c = Body();
    c->layers[0].states[2].AddBehaviour<HideOnEnter>();
    Animator* a = Make(c);
    Animator* other = Make();
    a->SetTrigger("Jump");
    world.Step();
    EXPECT_FALSE(a->gameObject()->activeSelf());
    // The remaining one is the second animator, which has to go on being stepped after the first
    // has dropped out.
    EXPECT_EQ(AnimationSystem::registeredCount(), 1u);
    world.Step(10);
    EXPECT_GT(other->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
    a->gameObject()->SetActive(true);
    // Switching on again starts from the default state, and the Jump trigger is no longer set, so
    // the next step does not lead straight back into the state that hides the object.
    EXPECT_EQ(Current(a), "Idle");
    EXPECT_FALSE(a->GetBool("Jump"));
    world.Step();
    EXPECT_FALSE(a->IsInTransition(0));
}

TEST_F(AnimatorTests, TheApplicationSetUpAddsTheAnimationSystem) {
    // Takes away the system that the fixture added, so the one found afterwards can only come from
    // SetUpServices.
    Engine::RemoveAllSystems();
    Options options;
    options.headless = true;
    Application::SetUpServices(options, true);
    EXPECT_NE(Engine::GetSystem<AnimationSystem>(), nullptr);
    Animator* a = Make();
    world.Step(30);
    // 30 frames are 0.5 s of the 2 s Idle. An animator advanced twice per frame would read 0.5.
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 0.01f);
}

TEST_F(AnimatorTests, ASwitchWithoutABlendExitsTheOldStateBeforeEnteringTheNew) {
    std::vector<std::string> events;
    auto c = Body();
    for (auto& s : c->layers[0].states) s.AddBehaviour<Recorder>(&events);
    Animator* a = Make(c);
    world.Step();
    // Playing the current state again counts as leaving and entering it, so its behaviours get
    // both calls.
    a->Play("Idle");  // the same state again
    world.Step();
    // A cross-fade of zero length acts as a plain switch: exit and enter fall in the same step, in
    // that order.
    a->CrossFade("Jump", 0);
    world.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"enter Idle", "exit Idle", "enter Idle", "exit Idle", "enter Jump"}));
    // Play during a blend leaves both states of the blend.
    a->CrossFadeInFixedTime("Walk", 1.0f);
    world.Step();
    events.clear();
    a->Play("Death");
    world.Step();
    // Walk was entered when the blend began, so it is owed an exit too. The state being left comes
    // first, then the one that was fading in.
    EXPECT_EQ(events, (std::vector<std::string>{"exit Jump", "exit Walk", "enter Death"}));
}

TEST_F(AnimatorTests, ConditionModesCompareEachParameterType) {
    using T = AnimatorControllerParameterType;
    struct Case {
        T type;
        Mode mode;
        // Not used by If and IfNot, which look at the flag alone.
        float threshold;
        float value;  // the bool or int value as a float
        bool fires;
    };
    // The rows at the threshold itself show that Greater and Less are strict: 0.5 is neither
    // greater nor less than 0.5.
    const Case cases[] = {
        {T::Float, Mode::Greater, 0.5f, 0.5f, false},
        {T::Float, Mode::Greater, 0.5f, 0.6f, true},
        {T::Float, Mode::Less, 0.5f, 0.5f, false},
        {T::Float, Mode::Less, 0.5f, -2.0f, true},
        {T::Int, Mode::Equals, 2.0f, 2.0f, true},
        {T::Int, Mode::Equals, 2.0f, 3.0f, false},
        {T::Int, Mode::NotEqual, 2.0f, 2.0f, false},
        {T::Int, Mode::NotEqual, 2.0f, -2.0f, true},
        {T::Int, Mode::Greater, 2.0f, 3.0f, true},
        {T::Int, Mode::Less, 2.0f, 2.0f, false},
        {T::Bool, Mode::If, 0, 1, true},
        {T::Bool, Mode::If, 0, 0, false},
        {T::Bool, Mode::IfNot, 0, 0, true},
        {T::Bool, Mode::IfNot, 0, 1, false},
        {T::Trigger, Mode::If, 0, 1, true},
        {T::Trigger, Mode::If, 0, 0, false},
    };
    for (const Case& k : cases) {
        auto c = std::make_shared<AnimatorController>();
        c->AddParameter("P", k.type);
        auto& l = c->AddLayer("Base");
        // A zero blend and no exit time, so a condition that holds changes the state within the
        // single step below.
        l.AddState("A").AddTransition("B").When(k.mode, "P", k.threshold).Fixed(0);
        l.AddState("B");
        Animator* a = Make(c);
        switch (k.type) {
            case T::Float:
                a->SetFloat("P", k.value);
                break;
            case T::Int:
                a->SetInteger("P", static_cast<int>(k.value));
                break;
            case T::Bool:
                a->SetBool("P", k.value != 0);
                break;
            case T::Trigger:
                // A trigger can only be set, so the row with value 0 leaves it in its initial
                // state.
                if (k.value != 0) a->SetTrigger("P");
                break;
        }
        world.Step();
        EXPECT_EQ(Current(a), k.fires ? "B" : "A")
            << static_cast<int>(k.type) << " mode " << static_cast<int>(k.mode) << " value " << k.value;
        DestroyImmediate(a->gameObject());
    }
    // Each row pairs a mode with a type it fits, so binding these controllers must not complain.
    EXPECT_TRUE(warnings.empty());
}
