// The officer: what he does at which distance and sight, the dwell in Shooting, damage and death,
// the vehicle mode and the step out of it, impacts and the ragdoll, and his exit line's language.
#include <gtest/gtest.h>

#include "PoliceFixture.h"
#include "city/NPCAudioManager.h"
#include "core/AudioLanguageSettings.h"
#include "platform/audio/AudioClip.h"
#include "support/TempDataFolder.h"
#include "vehicles/CarInteraction.h"

namespace kd {
namespace {

using test::TestWorld;
using State = PoliceOfficer::OfficerState;

struct OfficerScene {
    TestWorld& world;
    GameObject* player = nullptr;
    GameObject* officerObj = nullptr;
    PoliceOfficer* officer = nullptr;

    OfficerScene(TestWorld& w, Vector3 playerAt) : world(w) {
        test::MakeGround(world, 60);
        player = test::MakePlayer(world, playerAt);
        officerObj = test::MakeOfficer();
        officer = officerObj->GetComponent<PoliceOfficer>();
        officer->target = player->transform();
        officer->losMask = 1 << LayerMask::Building;
        officer->initiateCombat = true;
        world.Step(3);  // the spawn set-up puts the agent on the mesh one frame on
        // The player stands at the officer's height: the distance is the one asked for.
        Vector3 p = player->transform()->position();
        p.y = officerObj->transform()->position().y;
        player->transform()->SetPosition(p);
    }
    // The first state the officer takes after Idle (within a second).
    State FirstMove() {
        for (int i = 0; i < 60 && officer->currentState == State::Idle; ++i) world.Step();
        return officer->currentState;
    }
    bool Armed() const { return officer->combat->WeaponFireEnable; }
};

TEST(PoliceOfficer, ShootsInRangeAndSightRunsAtASeenPlayerAndIdlesBeyondSight) {
    struct Case {
        float distance;
        bool wall;
        State state;
        bool armed;
    } cases[] = {{18, false, State::Shooting, true},
                 {18.1f, false, State::Running, false},
                 {12, true, State::Running, false},
                 {54.9f, false, State::Running, false},
                 {56, false, State::Idle, false}};
    for (const Case& c : cases) {
        TestWorld world;
        OfficerScene s(world, {c.distance, 0, 0});
        if (c.wall) {
            GameObject* wall = world.Make("Wall");
            wall->SetLayer(LayerMask::Building);
            wall->transform()->SetPosition({6, 1.5f, 0});
            wall->AddComponent<BoxCollider>()->SetSize({0.5f, 3, 6});
        }
        // Idle first: a change is allowed 0.3 s after the reset; beyond sight it stays idle.
        const State first = c.state == State::Idle ? (world.StepSeconds(1), s.officer->currentState) : s.FirstMove();
        EXPECT_EQ(first, c.state) << c.distance << (c.wall ? " behind a wall" : "");
        EXPECT_EQ(s.Armed(), c.armed) << c.distance;
    }
}

TEST(PoliceOfficer, ShootingIsHeldForAtLeastItsCooldown) {
    TestWorld world;
    OfficerScene s(world, {10, 0, 0});
    ASSERT_EQ(s.FirstMove(), State::Shooting);
    const float since = s.officer->stateChangeTime;
    s.player->transform()->SetPosition({40, 0, 0});
    while (s.officer->currentState == State::Shooting && Time::time() < since + 3) world.Step();
    EXPECT_EQ(s.officer->currentState, State::Running);
    EXPECT_GE(Time::time() - since, 1.2f);
    EXPECT_LT(Time::time() - since, 1.25f);
    EXPECT_FALSE(s.Armed());
}

TEST(PoliceOfficer, RunsToWhereThePlayerStoodWhenTheRunBegan) {
    TestWorld world;
    OfficerScene s(world, {30, 0, 0});
    ASSERT_EQ(s.FirstMove(), State::Running);
    const Vector3 goal = s.officer->agent->destination();
    EXPECT_LT((goal - Vector3{30, 0, 0}).magnitude(), 1.0f);
    s.player->transform()->SetPosition({30, 0, 30});
    world.StepSeconds(1);
    EXPECT_LT((s.officer->agent->destination() - goal).magnitude(), 0.01f);
    EXPECT_GT(s.officerObj->transform()->position().x, 1.0f) << "he runs";
}

TEST(PoliceOfficer, DamageIsTakenAsWholePointsOfItsSize) {
    struct Case {
        int health;
        float damage;
        int left;
        bool dead;
    } cases[] = {{100, 7.9f, 93, false}, {100, -30, 70, false}, {5, 5, 0, true}, {100, 1e20f, 0, true}};
    for (const Case& c : cases) {
        TestWorld world;
        GameObject* g = test::MakeOfficer();
        PoliceOfficer* o = g->GetComponent<PoliceOfficer>();
        world.Step(2);
        o->currentHealth = c.health;
        o->characterHitDamage(c.damage);
        EXPECT_EQ(o->currentHealth, c.left) << c.damage;
        EXPECT_EQ(o->dead, c.dead) << c.damage;
        if (c.dead) {
            EXPECT_EQ(o->deathKind, 1);
            EXPECT_FALSE(o->characterCollider->enabled());
            // Without a dispatcher the body is switched off after the despawn delay.
            world.StepSeconds(6.1f);
            EXPECT_FALSE(g->activeSelf());
        }
    }
}

// The player climbs into a car: the gun goes off at once, the officer walks to a point 10 m beside
// it and aims there without firing. Stepping out in range and sight arms him again, even while he
// still holds the Shooting he took beside the car.
TEST(PoliceOfficer, AimsAtTheVehicleUnarmedAndFiresAgainOnceThePlayerStepsOut) {
    TestWorld world;
    OfficerScene s(world, {14, 0, 0});
    ASSERT_EQ(s.FirstMove(), State::Shooting);
    ASSERT_TRUE(s.Armed());
    CarInteraction* ci = world.Make("CarInteraction")->AddComponent<CarInteraction>();
    ci->SetEnabled(false);
    GameObject* car = world.Make("PlayersCar");
    car->transform()->SetPosition({14, 0, 0});
    ci->currentCar = car;
    world.Step();
    EXPECT_FALSE(s.Armed());
    world.StepSeconds(6);
    const Vector3 at = s.officerObj->transform()->position();
    EXPECT_NEAR((Vector3{at.x, 0, at.z} - Vector3{14, 0, 0}).magnitude(), 10, 2.6f);
    EXPECT_EQ(s.officer->currentState, State::Shooting);
    EXPECT_FALSE(s.Armed());
    ci->currentCar = nullptr;
    world.Step(2);
    EXPECT_TRUE(s.Armed());
    EXPECT_TRUE(s.officer->justExitedCar);
}

TEST(PoliceOfficer, AFastCarRagdollsHimThePlayersBodyNever) {
    TestWorld world;
    test::MakeGround(world, 30, false);
    GameObject* player = test::MakePlayer(world, {3, 0, 0});
    GameObject* g = test::MakeOfficer();
    PoliceOfficer* o = g->GetComponent<PoliceOfficer>();
    o->ragdollPrefab = Template("Doll", [] {
        GameObject* d = GameObject::Create("Doll");
        GameObject::Create("Hips", d->transform())->AddComponent<Rigidbody>();
        return d;
    });
    world.Step(2);
    Collision fromPlayer;
    fromPlayer.otherCollider = player->GetComponent<Collider>();
    fromPlayer.relativeVelocity = {12, 0, 0};
    o->OnCollisionEnter(fromPlayer);
    EXPECT_FALSE(o->dead);
    GameObject* carObj = world.Make("Car");
    carObj->SetLayer(LayerMask::Car);
    Collision fromCar;
    fromCar.otherCollider = carObj->AddComponent<BoxCollider>();
    fromCar.relativeVelocity = {4.9f, 0, 0};
    o->OnCollisionEnter(fromCar);
    EXPECT_FALSE(o->dead) << "slower than 5 m/s";
    fromCar.relativeVelocity = {5.1f, 0, 0};
    o->OnCollisionEnter(fromCar);
    EXPECT_TRUE(o->dead);
    EXPECT_EQ(o->deathKind, 2);
    world.StepSeconds(0.2f);
    EXPECT_FALSE(g->activeSelf());
    EXPECT_NE(GameObject::Find("Doll"), nullptr);
}

TEST(PoliceAudio, EnglishWithoutEnglishLinesSpeaksHindi) {
    test::TempDataFolder data;
    TestWorld world;
    AudioLanguageSettings::Set(AudioLanguage::English);
    auto* voice = world.Make("Voice")->AddComponent<PoliceAudio>();
    auto hindi = AudioClip::Silent("police_exit_hi_1", 1);
    voice->exitClips = {hindi};
    world.Step();
    voice->PlayExitLineOnce();
    EXPECT_EQ(voice->lastLang, 1);
    ASSERT_EQ(voice->GetActiveExitListCount(), 1);
    EXPECT_EQ(voice->GetActiveExitList()[0], hindi);
    AudioLanguageSettings::Set(AudioLanguage::Hindi);
}

// The exit line waits up to maxWaitForSlot (1.2 s) for the street's voice slot, asking again
// every 0.08 s: a slot freed inside the wait gets the line, one freed after it never does, and an
// officer switched off while waiting asks no more.
TEST(PoliceAudio, TheExitLineWaitsForTheVoiceSlotUpToItsLimit) {
    struct Case {
        float busyFor;  // the slot is held by someone else this long
        bool switchedOff;
        bool speaks;
    } cases[] = {{0, false, true}, {1.0f, false, true}, {1.3f, false, false}, {1.0f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "busy " << c.busyFor << " off " << c.switchedOff);
        test::TempDataFolder data;
        TestWorld world;
        auto* slot = world.Make("Voices")->AddComponent<NPCAudioManager>();
        slot->globalTalkCooldown = 0;
        auto* voice = world.Make("Voice")->AddComponent<PoliceAudio>();
        voice->exitClips = {AudioClip::Silent("police_exit_hi_1", 1)};
        world.Step();
        if (c.busyFor > 0) {
            ASSERT_TRUE(slot->TryLockPoliceLine(12345, c.busyFor, nullptr));
        }
        voice->PlayExitLineOnce();
        EXPECT_EQ(voice->lineStarted, c.busyFor == 0) << "at once when the slot is free";
        if (c.switchedOff) voice->gameObject()->SetActive(false);
        world.StepSeconds(0.5f);
        if (c.switchedOff) voice->gameObject()->SetActive(true);
        world.StepSeconds(1.5f);
        EXPECT_EQ(voice->lineStarted, c.speaks);
    }
}

}  // namespace
}  // namespace kd
