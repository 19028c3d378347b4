// The street's one voice slot: who may speak when, the police lines and the gunshot spacing.
#include <gtest/gtest.h>

#include "city/NPCAudioManager.h"
#include "support/TestWorld.h"

namespace kd {
namespace {

class Voice : public Component, public VoiceLineSpeaker {
public:
    int stopped = 0;
    void StopVoiceLine() override { ++stopped; }
};

struct VoiceSlot : ::testing::Test {
    test::TestWorld world;
    NPCAudioManager* manager = nullptr;
    Voice* a = nullptr;
    Voice* b = nullptr;
    void SetUp() override {
        manager = world.Make("Voices")->AddComponent<NPCAudioManager>();
        manager->talkChanceOnEnter = 1;  // every approach may talk unless a test says otherwise
        a = world.Make("A")->AddComponent<Voice>();
        b = world.Make("B")->AddComponent<Voice>();
        // One frame lets the new components start before a test asks anything of them.
        world.Step();
    }
};

TEST_F(VoiceSlot, OneSpeakerAtATimeWithGlobalAndPerSpeakerCooldowns) {
    ASSERT_EQ(NPCAudioManager::Instance(), manager);
    ASSERT_TRUE(manager->CanNpcTryTalk(a));
    // Both cooldowns count from this start, not from the line's end: b is refused at 2.1 s and
    // granted at 4.1 s, while a waits until 10 s have passed.
    manager->NotifyTalkStarted(a, 2);
    EXPECT_FALSE(manager->CanNpcTryTalk(b)) << "4 s between any two lines";
    world.StepSeconds(2.1f);
    EXPECT_EQ(manager->currentSpeakerId, 0u) << "the slot frees itself when the line ends";
    EXPECT_FALSE(manager->CanNpcTryTalk(b)) << "still inside the 4 s";
    world.StepSeconds(2.0f);
    EXPECT_TRUE(manager->CanNpcTryTalk(b));
    EXPECT_FALSE(manager->CanNpcTryTalk(a)) << "10 s per speaker";
    world.StepSeconds(6.1f);
    EXPECT_TRUE(manager->CanNpcTryTalk(a));
}

TEST_F(VoiceSlot, TheChanceRollAndALongLineHoldingTheSlot) {
    manager->talkChanceOnEnter = 0;
    int granted = 0;
    for (int i = 0; i < 50; ++i) granted += manager->CanNpcTryTalk(a) ? 1 : 0;
    EXPECT_EQ(granted, 0);
    manager->talkChanceOnEnter = 0.25f;
    // About 100 of 400 rolls should pass at 0.25, and the bounds leave 40 on either side for
    // chance. So many grants in a row are possible only because asking takes no slot and starts no
    // cooldown; NotifyTalkStarted does that.
    for (int i = 0; i < 400; ++i) granted += manager->CanNpcTryTalk(a) ? 1 : 0;
    EXPECT_GT(granted, 60);
    EXPECT_LT(granted, 140);

    manager->talkChanceOnEnter = 1;
    manager->NotifyTalkStarted(a, 30);
    world.StepSeconds(5);
    EXPECT_FALSE(manager->CanNpcTryTalk(b)) << "the cooldown is over but a speaker holds the slot";
    manager->NotifyTalkCancelled(b);
    EXPECT_EQ(manager->currentSpeakerId, a->GetInstanceID()) << "only the holder's cut-off frees it";
    manager->NotifyTalkCancelled(a);
    EXPECT_TRUE(manager->CanNpcTryTalk(b));
}

TEST_F(VoiceSlot, PanicCutsOffAnotherSpeakerNotItself) {
    manager->NotifyTalkStarted(a, 5);
    manager->NotifyPanicStarted(a);
    EXPECT_EQ(a->stopped, 0);
    EXPECT_EQ(manager->currentSpeakerId, a->GetInstanceID());
    manager->NotifyPanicStarted(b);
    EXPECT_EQ(a->stopped, 1);
    EXPECT_EQ(manager->currentSpeakerId, 0u);
}

TEST_F(VoiceSlot, ASpeakerDestroyedWhileTalkingOnlyFreesTheSlot) {
    manager->NotifyTalkStarted(a, 5);
    // The pointer a must not be used after the next step, so the test checks the manager alone.
    Destroy(a->gameObject());
    world.Step();
    manager->NotifyPanicStarted(b);  // the gone speaker's cancel is not run
    EXPECT_EQ(manager->currentSpeakerId, 0u);
}

TEST_F(VoiceSlot, PoliceLinesShareTheSlotWithoutAChanceRoll) {
    manager->talkChanceOnEnter = 0;
    EXPECT_TRUE(manager->TryLockPoliceLine(77, 1.5f, b));
    EXPECT_FALSE(manager->TryLockPoliceLine(78, 1.5f, b)) << "the global cooldown";
    // The lock was given b as its speaker, which is how the cut-off reaches the officer although
    // the slot was taken under the id 77.
    manager->NotifyPanicStarted(a);
    EXPECT_EQ(b->stopped, 1) << "a panicking pedestrian cuts off the officer too";
    world.StepSeconds(4.1f);
    EXPECT_FALSE(manager->TryLockPoliceLine(77, 1, b)) << "the officer's own 10 s";
    // Officer 78 was refused earlier, and that refusal cost nothing: only a granted lock starts
    // the officer's own cooldown.
    EXPECT_TRUE(manager->TryLockPoliceLine(78, 0, b));
    EXPECT_GT(manager->currentSpeakerReleaseTime, Time::time()) << "a zero-length line still holds 0.05 s";
}

TEST(VoiceSlotGunshots, SpacedOverallAndPerShooter) {
    struct Case {
        float after;
        uint64_t shooter;
        bool allowed;
    };
    // After a shot by shooter 1 at t0: 0.04 s overall, 0.07 s per shooter.
    const Case cases[] = {{0.0f, 2, false}, {0.05f, 2, true}, {0.05f, 1, false}, {0.08f, 1, true}};
    for (const Case& c : cases) {
        test::TestWorld w;
        auto* m = w.Make("Voices")->AddComponent<NPCAudioManager>();
        w.Step();
        m->NotifyPoliceGunshotPlayed(1);
        // The wait runs in whole frames, and the small margin keeps float rounding from adding one
        // more.
        const float t0 = Time::time();
        while (Time::time() - t0 < c.after - 1e-4f) w.Step();
        EXPECT_EQ(m->CanPlayPoliceGunshot(c.shooter), c.allowed) << c.after << " s, shooter " << c.shooter;
    }
    test::TestWorld w;
    auto* m = w.Make("Voices")->AddComponent<NPCAudioManager>();
    // With the limit off, even the same shooter at the same instant is allowed.
    m->limitPoliceGunshots = false;
    m->NotifyPoliceGunshotPlayed(1);
    EXPECT_TRUE(m->CanPlayPoliceGunshot(1));
}

TEST(VoiceSlotLifetime, ASecondManagerRemovesItselfAndTheFirstSurvivesALoad) {
    test::TestWorld world;
    auto* first = world.Make("Voices")->AddComponent<NPCAudioManager>();
    // A Ref tests false once its object is destroyed, which a raw pointer could not show.
    Ref<GameObject> second = world.Make("Voices2");
    second->AddComponent<NPCAudioManager>();
    world.Step();
    EXPECT_EQ(NPCAudioManager::Instance(), first);
    EXPECT_FALSE(second) << "the second manager's object is gone";
}

// A chase brings new shooters and speakers all the time: ids whose cooldown is over give their
// place to the next, while one still cooling keeps its time whatever comes after it.
TEST(CooldownTable, ExpiredPlacesAreTakenAndCoolingOnesKept) {
    CooldownTable t;
    t.Set(1, 10.0f, 0.0f);  // long cooldown
    for (uint64_t id = 100; id < 300; ++id) {
        // Ids come 0.1 s apart and cool for 0.07 s, so each has expired when the next arrives. Id
        // 1 cools until 10 s, through the first hundred of them.
        const float now = static_cast<float>(id - 100) * 0.1f;
        // A new id must not inherit the time of the expired one whose place it takes.
        EXPECT_FALSE(t.Cooling(id, now)) << id;
        t.Set(id, now + 0.07f, now);
        EXPECT_TRUE(t.Cooling(id, now)) << id;
        EXPECT_EQ(t.Cooling(1, now), now < 10.0f) << id;
    }
    EXPECT_LE(t.size(), 3u);
    // Set again while cooling: the new time counts.
    t.Set(7, 50.0f, 20.0f);
    // The later call wins even though it shortens the wait from 50 to 21. The end time itself no
    // longer counts as cooling.
    t.Set(7, 21.0f, 20.0f);
    EXPECT_TRUE(t.Cooling(7, 20.5f));
    EXPECT_FALSE(t.Cooling(7, 21.0f));
}

}  // namespace
}  // namespace kd
