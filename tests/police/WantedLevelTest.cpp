// The wanted level: kills add stars, the top star fades with no police near, the player's death
// clears everything on the next frame, manual control holds a level, and the stars' drawing.
#include <gtest/gtest.h>

#include <vector>

#include "PoliceFixture.h"
#include "core/GameEvents.h"
#include "platform/ui/Image.h"
#include "support/TestHub.h"

namespace kd {
namespace {

using test::TestWorld;

// Each test builds a TestWorld with a WantedLevel in it, steps it once so that the component is
// running, then drives it by kills, direct star calls or the player's death event. The outcome is
// read from its public fields, the hub's kill count and the levels an Announcements recorder has
// heard. The recorder holds only what came after Watch, so tests subscribe it once the starting
// level is set. Its callback keeps a pointer to the recorder, which must therefore stay in place
// while levels can change. Changes made by a call are checked at once, those made by a frame after
// a further Step.
struct Announcements {
    std::vector<int> levels;
    void Watch(WantedLevel* w) {
        w->OnLevelChanged.Subscribe([this](int l) { levels.push_back(l); });
    }
};

// The flag rises inside Invoke and the next frame lowers it again, so each raised flag proves that
// this particular event was heard.
TEST(WantedLevel, HearsThePlayersDeathOnlyWhileInTheScene) {
    {
        TestWorld world;
        auto* wanted = world.Make("Wanted")->AddComponent<WantedLevel>();
        world.Step();
        GameEvents::PlayerDied.Invoke();
        EXPECT_TRUE(wanted->isPlayerDead);
        world.Step();
        EXPECT_FALSE(wanted->isPlayerDead);
        // The flag is already down here, so its staying down after the next death shows that a
        // disabled component does not listen.
        wanted->SetEnabled(false);
        GameEvents::PlayerDied.Invoke();
        EXPECT_FALSE(wanted->isPlayerDead);
        wanted->SetEnabled(true);
        GameEvents::PlayerDied.Invoke();
        EXPECT_TRUE(wanted->isPlayerDead);
    }
    // The scene is gone with the wanted level in it: a later death reaches nobody.
    test::TestWorld next;
    // No expectation follows because the call is the check: a subscription left by the destroyed
    // component would be run here.
    GameEvents::PlayerDied.Invoke();
}

TEST(WantedLevel, KillsAddAStarEachUpToFiveAndCopyTheCount) {
    TestWorld world;
    GameManager* hub = test::MakeQuietHub(world);
    auto* wanted = world.Make("Wanted")->AddComponent<WantedLevel>();
    world.Step();
    Announcements heard;
    heard.Watch(wanted);
    for (int i = 1; i <= 5; ++i) {
        // No frame passes before the checks, so the level, the announcement and the hub's copy
        // must all be updated within RegisterKill.
        wanted->RegisterKill();
        EXPECT_EQ(wanted->currentWantedLevel(), i);
        EXPECT_EQ(hub->currentkills, i);
    }
    EXPECT_EQ(heard.levels, (std::vector<int>{1, 2, 3, 4, 5}));
    // A sixth kill counts but announces nothing and leaves the decay timer running.
    world.StepSeconds(3);
    // Three seconds have moved the clock on since the fifth kill, so a timer restarted by the
    // sixth would differ from this value.
    const float timer = wanted->lastDecayTime;
    wanted->RegisterKill();
    EXPECT_EQ(wanted->currentWantedLevel(), 5);
    EXPECT_EQ(wanted->totalKills, 6);
    EXPECT_EQ(hub->currentkills, 6);
    EXPECT_EQ(heard.levels.size(), 5u);
    EXPECT_FLOAT_EQ(wanted->lastDecayTime, timer);
    // The flags are always a run from the first star.
    EXPECT_TRUE(wanted->level1 && wanted->level2 && wanted->level3 && wanted->level4 && wanted->level5);
}

TEST(WantedLevel, TheFirstKillAfterALoadReplacesTheLoadedCount) {
    TestWorld world;
    GameManager* hub = test::MakeQuietHub(world);
    hub->currentkills = 7;  // as loaded from a save
    auto* wanted = world.Make("Wanted")->AddComponent<WantedLevel>();
    world.StepSeconds(1);
    EXPECT_EQ(hub->currentkills, 7);
    // The hub receives the component's own total, which starts at 0, and not an increment: 7
    // becomes 1, not 8. The second of play before it shows that running alone does not write the
    // count.
    wanted->RegisterKill();
    EXPECT_EQ(hub->currentkills, 1);
}

// The top star fades at the first frame more than 30 s after the timer's last restart, unless a
// police car is strictly closer than 50 m; the next one 30 s after that.
TEST(WantedLevel, TheTopStarFadesAfterThirtySecondsWithNoPoliceNear) {
    // The waits lie on both sides of the limit. The double fade waits 60.2 s because each fade
    // comes on the first frame past its 30 s, and the second period counts from that late frame.
    struct Case {
        float policeAt;  // metres from the player; 0: none
        float wait;      // seconds after the last restart
        int level;
    } cases[] = {
        {0, 29.9f, 2}, {0, 30.1f, 1}, {0, 60.2f, 0}, {49.9f, 45, 2}, {50, 30.1f, 1}, {120, 30.1f, 1},
    };
    for (const Case& c : cases) {
        TestWorld world;
        GameObject* player = test::MakePlayer(world, {});
        test::PoliceDesk desk = test::MakeDesk(world, player);
        if (c.policeAt > 0) {
            GameObject* car = world.Make("Pursuer");
            car->transform()->SetPosition({c.policeAt, 0, 0});
            // The object has no police component; its place in the manager's list makes it count.
            // The player stands at the origin, so x is the distance.
            desk.manager->activePoliceCars.emplace_back(car);
        }
        world.Step();
        desk.wanted->RegisterKill();
        desk.wanted->RegisterKill();
        // Read after both kills, so the wait is measured from the component's own timer.
        const float start = desk.wanted->lastDecayTime;
        while (Time::time() < start + c.wait) world.Step();
        EXPECT_EQ(desk.wanted->currentWantedLevel(), c.level) << c.policeAt << " m, " << c.wait << " s";
    }
}

TEST(WantedLevel, AtLevelZeroNothingDecaysOrIsAnnounced) {
    TestWorld world;
    GameObject* player = test::MakePlayer(world, {});
    test::PoliceDesk desk = test::MakeDesk(world, player);
    world.Step();
    Announcements heard;
    heard.Watch(desk.wanted);
    // Dispatch is present and 65 s spans two fade periods, so decay had its chance to run and go
    // below zero.
    world.StepSeconds(65);
    EXPECT_TRUE(heard.levels.empty());
    EXPECT_EQ(desk.wanted->currentWantedLevel(), 0);
}

TEST(WantedLevel, WithoutDispatchKillsStillCountButNeverFade) {
    TestWorld world;
    auto* wanted = world.Make("Wanted")->AddComponent<WantedLevel>();
    world.Step();
    wanted->RegisterKill();
    // No desk is made here; 40 s would otherwise be enough to lose the star.
    world.StepSeconds(40);
    EXPECT_EQ(wanted->currentWantedLevel(), 1);
}

TEST(WantedLevel, ThePlayersDeathClearsEverythingOnTheNextFrame) {
    TestWorld world;
    GameManager* hub = test::MakeQuietHub(world);
    auto* wanted = world.Make("Wanted")->AddComponent<WantedLevel>();
    world.Step();
    for (int i = 0; i < 3; ++i) wanted->RegisterKill();
    Announcements heard;
    heard.Watch(wanted);
    GameEvents::PlayerDied.Invoke();
    EXPECT_TRUE(wanted->isPlayerDead);
    // The event only marks the death, so the three stars are still there until the next frame
    // clears them.
    EXPECT_EQ(wanted->currentWantedLevel(), 3);
    world.Step();
    EXPECT_EQ(wanted->currentWantedLevel(), 0);
    EXPECT_EQ(wanted->totalKills, 0);
    EXPECT_EQ(hub->currentkills, 0);
    EXPECT_FALSE(wanted->isPlayerDead);
    // Extra frames show that the reset is announced once and not repeated.
    world.Step(3);
    EXPECT_EQ(heard.levels, (std::vector<int>{0}));
}

TEST(WantedLevel, ManualControlHoldsItsLevelAndIgnoresKills) {
    TestWorld world;
    auto* wanted = world.Make("Wanted")->AddComponent<WantedLevel>();
    wanted->manualControl = true;
    wanted->manualLevel = 7;
    world.Step();
    EXPECT_EQ(wanted->currentWantedLevel(), 5);
    // The clamp from 7 to 5 is written back to the field as well as applied to the level.
    EXPECT_EQ(wanted->manualLevel, 5);
    wanted->RegisterKill();
    EXPECT_EQ(wanted->totalKills, 0);
    wanted->manualLevel = 2;
    world.Step();
    EXPECT_EQ(wanted->currentWantedLevel(), 2);
    // Switched off, the level reached stays and decays from there.
    wanted->manualControl = false;
    // The ignored kill left the total at 0, so a level worked out from kills would be 1; the held
    // 2 plus one star gives 3.
    wanted->RegisterKill();
    EXPECT_EQ(wanted->currentWantedLevel(), 3);
}

TEST(WantedLevel, NegativeStarsChangeNothingAndSettingTheSameLevelStillAnnounces) {
    TestWorld world;
    auto* wanted = world.Make("Wanted")->AddComponent<WantedLevel>();
    world.Step();
    wanted->SetWantedLevel(2);
    Announcements heard;
    heard.Watch(wanted);
    wanted->AddStars(-3);
    EXPECT_EQ(wanted->currentWantedLevel(), 2);
    EXPECT_TRUE(heard.levels.empty());
    wanted->SetWantedLevel(2);
    wanted->SetWantedLevel(9);
    // The request for 9 is announced as the clamped 5.
    EXPECT_EQ(heard.levels, (std::vector<int>{2, 5}));
    wanted->AddStars(2);
    EXPECT_EQ(wanted->currentWantedLevel(), 5);
}

TEST(WantedLevel, StarsAreDrawnLitOrUnlitWithClampedOpacity) {
    struct Case {
        float active, inactive;
        float litAlpha, unlitAlpha;
    } cases[] = {{1, 0.35f, 1, 0.35f}, {1.7f, -0.4f, 1, 0}};
    for (const Case& c : cases) {
        TestWorld world;
        auto* wanted = world.Make("Wanted")->AddComponent<WantedLevel>();
        wanted->activeOpacity = c.active;
        wanted->inactiveOpacity = c.inactive;
        Image* stars[5];
        for (Image*& s : stars) s = world.Make("Star")->AddComponent<Image>();
        wanted->Level1Star = stars[0];
        wanted->Level2Star = stars[1];
        wanted->Level3Star = stars[2];
        wanted->Level5Star = stars[4];  // the fourth is missing: skipped
        world.Step();
        wanted->SetWantedLevel(2);
        // The images are read only after a frame has passed since the level was set.
        world.Step();
        EXPECT_FLOAT_EQ(stars[0]->color.a, c.litAlpha);
        EXPECT_FLOAT_EQ(stars[1]->color.a, c.litAlpha);
        EXPECT_FLOAT_EQ(stars[2]->color.a, c.unlitAlpha);
        EXPECT_FLOAT_EQ(stars[4]->color.a, c.unlitAlpha);
        // Lit and unlit stars differ in alpha alone; the colour channels stay at 1.
        EXPECT_FLOAT_EQ(stars[0]->color.r, 1);
        EXPECT_FLOAT_EQ(stars[2]->color.g, 1);
    }
}

}  // namespace
}  // namespace kd
