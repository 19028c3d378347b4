// Zone ambience (dominant zone, cross-fade, the one manager across loads, trigger exits) and the
// birds' distance check.
#include <gtest/gtest.h>

#include "city/AmbientZoneManager.h"
#include "city/AmbientZoneTrigger.h"
#include "city/Birds.h"
#include "city/BirdsManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/BoxCollider.h"
#include "support/TestWorld.h"

namespace kd {
namespace {

using test::TestWorld;
using Z = AmbientZoneManager::ZoneType;

// A manager with all six loops, in a scene it takes for the gameplay scene.
AmbientZoneManager* MakeManager(TestWorld& world) {
    GameObject* g = world.Make("AmbientZoneManager");
    // Held inactive until the scene name and all six sources are set, so that the manager finds
    // them when it starts.
    g->SetActive(false);
    auto* m = g->AddComponent<AmbientZoneManager>();
    m->gameplaySceneName = SceneManager::GetActiveScene().name();
    for (auto* src :
         {&m->beachSource, &m->citySource, &m->mountainSource, &m->foodCourtSource, &m->publicSource, &m->windSource}) {
        GameObject* s = world.Make("Loop", g->transform());
        auto* a = s->AddComponent<AudioSource>();
        // Eight seconds of silence let the source play without a sound file.
        a->clip = AudioClip::Silent("loop", 8);
        *src = a;
    }
    g->SetActive(true);
    return m;
}

TEST(Ambience, TheHeavierZoneWinsAndEqualWeightsGoToTheLaterOne) {
    struct Case {
        int beachWeight;
        Z expected;
    };
    // The city weighs 50 throughout, so the beach is tried as its equal, above it and below it.
    // The tie goes to the city, which is registered second.
    for (const Case& c : {Case{50, Z::City}, Case{60, Z::Beach}, Case{40, Z::City}}) {
        TestWorld world;
        AmbientZoneManager* m = MakeManager(world);
        world.Step();
        m->RegisterEnter(Z::Beach, c.beachWeight);
        m->RegisterEnter(Z::City, 50);
        world.Step();
        EXPECT_EQ(m->GetCurrentZone(), c.expected) << "beach " << c.beachWeight;
    }
}

TEST(Ambience, LeavingEveryZoneFadesTheWindUpWithATwoSecondTimeConstant) {
    TestWorld world;
    AmbientZoneManager* m = MakeManager(world);
    m->RegisterEnter(Z::City, 40);
    // Ten time constants, enough for the volumes to settle within the 0.001 tolerance.
    world.StepSeconds(20);
    EXPECT_NEAR(m->GetWindVolume(), 0.36f, 0.001f);
    EXPECT_NEAR(m->GetCurrentVolume(Z::City), 1.0f, 0.001f);
    m->RegisterExit(Z::City, 40);
    // One time constant closes 1 - e^-1, about 63.2 % of the gap: the wind reaches about 0.51 and
    // the city falls to about 0.37.
    world.StepSeconds(2);
    // About 63 % of the way from 0.36 to 0.6; the city loop as far down.
    EXPECT_NEAR(m->GetWindVolume(), 0.36f + 0.24f * 0.632f, 0.01f);
    EXPECT_NEAR(m->GetCurrentVolume(Z::City), 1 - 0.632f, 0.02f);
    EXPECT_NEAR(m->windSource->volume, m->GetWindVolume(), 1e-6f);
    // Paused game time: the fade halts.
    Time::SetTimeScale(0);
    const float held = m->GetWindVolume();
    world.StepSeconds(2);
    EXPECT_FLOAT_EQ(m->GetWindVolume(), held);
    // The time scale is global, so it is put back before the test ends.
    Time::SetTimeScale(1);
}

TEST(Ambience, TwoTriggersOfOneZoneKeepTheHigherWeightUntilBothAreLeft) {
    TestWorld world;
    AmbientZoneManager* m = MakeManager(world);
    m->RegisterEnter(Z::Public, 80);
    m->RegisterEnter(Z::Public, 30);
    // The zone still counts one entry, so its weight stays at 80 and is not worked out again as
    // 30. It drops to 0 when the count does.
    m->RegisterExit(Z::Public, 80);
    EXPECT_EQ(m->zoneMaxWeights[static_cast<size_t>(Z::Public)], 80);
    m->RegisterExit(Z::Public, 30);
    EXPECT_EQ(m->zoneMaxWeights[static_cast<size_t>(Z::Public)], 0);
    // One exit too many must not take the count to -1, or the next entry would bring it back to 0
    // and be lost.
    m->RegisterExit(Z::Public, 30);
    EXPECT_EQ(m->GetZoneCount(Z::Public), 0) << "never below 0";
}

TEST(Ambience, ATriggerSwitchedOffUndoesOnlyTheEntriesItRegistered) {
    TestWorld world;
    AmbientZoneManager* m = MakeManager(world);
    GameObject* zone = world.Make("Beach");
    zone->AddComponent<BoxCollider>()->SetSize({10, 10, 10});
    auto* t = zone->AddComponent<AmbientZoneTrigger>();
    t->zone = Z::Beach;
    world.Step();
    m->RegisterEnter(Z::Beach, 60);  // the tracker's own count, the player elsewhere for the trigger
    // Switching the trigger off must leave the count of 1 alone, since that entry was made on the
    // manager directly.
    zone->SetActive(false);
    EXPECT_EQ(m->GetZoneCount(Z::Beach), 1) << "the trigger registered nothing";

    zone->SetActive(true);
    GameObject* player = world.Make("Player");
    player->SetTag("Player");
    player->AddComponent<BoxCollider>();
    // Calls the handler directly, without waiting for the physics to find an overlap. The zone now
    // has two entries, one of them the trigger's own, and switching the trigger off takes back
    // just that one.
    t->OnTriggerEnter(*player->GetComponent<BoxCollider>());
    EXPECT_EQ(m->GetZoneCount(Z::Beach), 2);
    zone->SetActive(false);
    EXPECT_EQ(m->GetZoneCount(Z::Beach), 1);
}

TEST(Ambience, AReloadedSceneKeepsOneManagerAndOtherScenesAreSilent) {
    TestWorld world;
    // This builder runs on every load, so the second load makes another manager, which has to give
    // way to the first.
    SceneManager::Register("AmbienceCity", [](Scene&) {
        GameObject* g = GameObject::Create("AmbientZoneManager");
        auto* m = g->AddComponent<AmbientZoneManager>();
        m->gameplaySceneName = "AmbienceCity";
        // The loop is a child of the manager, so it survives a scene change together with it.
        auto* wind = GameObject::Create("wind", g->transform())->AddComponent<AudioSource>();
        wind->clip = AudioClip::Silent("wind", 8);
        m->windSource = wind;
    });
    SceneManager::Register("AmbienceMenu", [](Scene&) { GameObject::Create("Menu"); });
    ASSERT_TRUE(SceneManager::LoadSceneNow("AmbienceCity"));
    world.Step(2);
    AmbientZoneManager* first = AmbientZoneManager::Instance.get();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->windSource->isPlaying());
    // With the two second time constant, a fade from 0 would have reached only about 0.01 after
    // these two frames.
    EXPECT_NEAR(first->GetWindVolume(), 0.6f, 1e-6f) << "set at once, no fade";

    ASSERT_TRUE(SceneManager::LoadSceneNow("AmbienceMenu"));
    world.Step(2);
    EXPECT_EQ(AmbientZoneManager::Instance.get(), first);
    EXPECT_FALSE(first->windSource->isPlaying());
    EXPECT_EQ(first->GetWindVolume(), 0);

    ASSERT_TRUE(SceneManager::LoadSceneNow("AmbienceCity"));
    world.Step(2);
    EXPECT_EQ(FindObjectsOfType<AmbientZoneManager>().size(), 1u);
    EXPECT_EQ(AmbientZoneManager::Instance.get(), first);
    EXPECT_TRUE(first->windSource->isPlaying());
}

// A bird appears at 200 m and disappears at 260 m, while at 230 and 249 m it stays as it was. The
// gap between the two distances keeps a bird near the limit from flickering.
TEST(Birds, ABirdBetweenTheTwoDistancesKeepsItsState) {
    struct Case {
        float distance;
        bool wasShown, shown;
    };
    const Case cases[] = {
        {230, true, true}, {230, false, false}, {200, false, true}, {260, true, false}, {249, true, true}};
    for (const Case& c : cases) {
        TestWorld world;
        GameObject* target = world.Make("Player");
        GameObject* g = world.Make("BirdsManager");
        auto* manager = g->AddComponent<BirdsManager>();
        manager->target = target->transform();
        GameObject* b = world.Make("Bird");
        auto* bird = b->AddComponent<Birds>();
        bird->center = {c.distance, 0, 0};
        // Without a circle or bobbing the bird stays on its centre, so its distance is exactly the
        // one in the case.
        bird->radius = 0;
        bird->bobAmplitude = 0;
        manager->birds.emplace_back(bird);
        world.Step();
        // Set again after the first frame, in case the bird's start changed them. The position is
        // also set again below.
        bird->radius = 0;
        bird->heightOffset = 0;
        b->SetActive(c.wasShown);
        // The manager's list of shown birds has to agree with the object's state, or the check
        // would start from a false one.
        if (c.wasShown) manager->active.emplace_back(bird);
        b->transform()->SetPosition({c.distance, 0, 0});
        // Called directly, so the result does not depend on when the manager would next check by
        // itself.
        manager->Check();
        EXPECT_EQ(b->activeSelf(), c.shown) << c.distance << " m";
    }
}

}  // namespace
}  // namespace kd
