// The metro manager: riders and sound by where the player is (riding, at a station, elsewhere),
// the 25 m / 33 m station rule, zones left by train, and a save made while riding.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/PlayerData.h"
#include "metro/MetroFixture.h"
#include "metro/MetroStationZone.h"
#include "metro/MetroSystemManager.h"
#include "metro/PlayerTrainController.h"
#include "metro/TrainAudioController.h"
#include "metro/TrainCoachTrigger.h"
#include "platform/physics/BoxCollider.h"
#include "support/TempDataFolder.h"
#include "support/TestHub.h"

namespace kd {
namespace {

using test::TestWorld;

struct ManagerWorld {
    TestWorld tw{1, 0.02f};
    test::TempDataFolder data;
    test::TrainScene a, b;
    GameObject* player = nullptr;
    MetroSystemManager* manager = nullptr;
    MetroStationZone* zone = nullptr;

    ManagerWorld() {
        a = test::MakeTrain(tw, 500, {{"A1", 0, 1000}});
        b = test::MakeTrain(tw, 500, {{"B1", 0, 1000}});
        b.train->gameObject()->SetName("TrainB");
        player = tw.Make("Player");
        player->SetTag("Player");
        auto* rb = player->AddComponent<Rigidbody>();
        rb->SetIsKinematic(true);
        player->AddComponent<CapsuleCollider>()->SetCenter({0, 1, 0});
        player->transform()->SetPosition({0, 0, -300});
        GameObject* m = tw.Make("MetroSystem");
        m->SetActive(false);
        manager = m->AddComponent<MetroSystemManager>();
        for (auto* pair : {&a, &b}) {
            MetroSystemManager::TrainNpcGroup& g = pair == &a ? manager->trainA : manager->trainB;
            g.train = pair->train;
            for (size_t k = 0; k < 3; ++k) {
                GameObject* riders = tw.Make("Riders", pair->models[k]);
                g.coachNpcRoots[k] = riders->transform();
            }
            // The trains stand still (no track): the test places their coaches.
            pair->train->spline = Spline();
            auto* audio = pair->train->gameObject()->AddComponent<TrainAudioController>();
            audio->listener = player->transform();
            for (size_t k = 0; k < 3; ++k) audio->coachSpeakerPoints[k] = pair->models[k];
        }
        m->SetActive(true);
        test::Go(a);
        test::Go(b);
        // A station zone 40 m square round the origin, its point at the origin.
        GameObject* z = tw.Make("StationZone");
        auto* box = z->AddComponent<BoxCollider>();
        box->SetSize({40, 10, 40});
        box->SetIsTrigger(true);
        zone = z->AddComponent<MetroStationZone>();
        zone->metro = manager;
        PlaceTrain(a, 500);
        PlaceTrain(b, 600);
        tw.Step(2);
    }
    // Puts a train's coaches in a row along x, coach 1 at x = d.
    static void PlaceTrain(test::TrainScene& t, float d) {
        for (size_t k = 0; k < 3; ++k) t.models[k]->SetPosition({d + 20.0f - 20.0f * k, 0, 0});
    }
    std::array<bool, 3> Riders(const MetroSystemManager::TrainNpcGroup& g) const {
        return {MetroSystemManager::RidersOn(g, 0), MetroSystemManager::RidersOn(g, 1),
                MetroSystemManager::RidersOn(g, 2)};
    }
    bool Audible(const test::TrainScene& t) const { return !t.train->GetComponent<TrainAudioController>()->IsCulled(); }
};

using Three = std::array<bool, 3>;

TEST(MetroManager, ElsewhereNoRidersAndBothTrainsSilent) {
    ManagerWorld w;
    w.tw.StepSeconds(0.5f);
    EXPECT_EQ(w.Riders(w.manager->trainA), (Three{false, false, false}));
    EXPECT_EQ(w.Riders(w.manager->trainB), (Three{false, false, false}));
    EXPECT_FALSE(w.Audible(w.a));
    EXPECT_FALSE(w.Audible(w.b));
}

TEST(MetroManager, AtAStationRidersComeWithinTwentyFiveMetresAndGoBeyondThirtyThree) {
    ManagerWorld w;
    w.player->transform()->SetPosition({0, 0, 5});
    w.tw.StepSeconds(0.3f);
    ASSERT_EQ(w.manager->activeZones.size(), 1u);
    struct Step {
        float d;
        bool on;
    } steps[] = {{40, false}, {26, false}, {24, true}, {32, true}, {34, false}, {30, false}};
    for (const Step& s : steps) {
        ManagerWorld::PlaceTrain(w.a, s.d);
        w.tw.StepSeconds(0.25f);
        EXPECT_EQ(w.Riders(w.manager->trainA), (Three{s.on, s.on, s.on})) << s.d;
        EXPECT_EQ(w.Audible(w.a), s.on) << s.d;
        EXPECT_FALSE(w.Audible(w.b)) << "the other train is 600 m off";
    }
}

TEST(MetroManager, ARidingPlayerHasTheOtherTrainOffAndOnlyTheOwnCoachWhileShut) {
    ManagerWorld w;
    ManagerWorld::PlaceTrain(w.b, 10);  // the other train right beside the station
    w.player->transform()->SetParent(w.a.models[2], false);
    w.player->transform()->SetLocalPosition(Vector3::zero());
    w.tw.StepSeconds(0.3f);
    EXPECT_EQ(w.Riders(w.manager->trainA), (Three{false, false, true}));
    EXPECT_EQ(w.Riders(w.manager->trainB), (Three{false, false, false}));
    EXPECT_TRUE(w.Audible(w.a));
    EXPECT_FALSE(w.Audible(w.b));
    w.a.train->OnDoorsOpened.Invoke();
    w.tw.Step();
    EXPECT_EQ(w.Riders(w.manager->trainA), (Three{true, true, true}));
    w.a.train->OnDoorsClosed.Invoke();
    w.tw.Step();
    EXPECT_EQ(w.Riders(w.manager->trainA), (Three{false, false, true}));
}

TEST(MetroManager, AZoneLeftByTrainIsDropped) {
    ManagerWorld w;
    w.player->transform()->SetPosition({0, 0, 5});
    w.tw.StepSeconds(0.3f);
    ASSERT_EQ(w.manager->activeZones.size(), 1u);
    ASSERT_TRUE(w.zone->inside);
    // Aboard and carried off: the zone's contact cannot tell (the player's root is the train).
    w.player->transform()->SetParent(w.a.models[1], true);
    ManagerWorld::PlaceTrain(w.a, 300);
    w.tw.StepSeconds(0.3f);
    EXPECT_TRUE(w.manager->activeZones.empty());
    EXPECT_FALSE(w.zone->inside);
    // Off the train far from any station: nothing on, nothing heard.
    w.player->transform()->SetParent(nullptr, true);
    ManagerWorld::PlaceTrain(w.a, 20);
    w.tw.StepSeconds(0.3f);
    EXPECT_EQ(w.Riders(w.manager->trainA), (Three{false, false, false}));
    EXPECT_FALSE(w.Audible(w.a));
    // Walking back in counts again.
    w.player->transform()->SetPosition({0, 0, 5});
    w.tw.StepSeconds(0.3f);
    EXPECT_EQ(w.manager->activeZones.size(), 1u);
    EXPECT_EQ(w.Riders(w.manager->trainA), (Three{true, true, true}));
}

TEST(MetroManager, ASaveWhileRidingStoresTheNextPlatform) {
    ManagerWorld w;
    GameManager* hub = test::MakeQuietHub(w.tw);
    hub->playerGameObject = w.player->transform();
    // Train A's station "A1" and its platform point.
    GameObject* st = w.tw.Make("A1", w.a.train->transform());
    GameObject* point = w.tw.Make("PlatformPoint", st->transform());
    point->transform()->SetPositionAndRotation({7, 16, 3}, Quaternion::Euler(0, 90, 0));
    auto* ride = w.player->AddComponent<PlayerTrainController>();
    ride->currentTrain = w.a.train;
    // On foot the save stores where the player stands.
    w.player->transform()->SetPosition({1, 2, 3});
    PlayerData onFoot(*hub);
    EXPECT_EQ(onFoot.position, (std::vector<float>{1, 2, 3}));
    // Riding: the platform the train runs to.
    w.player->transform()->SetParent(w.a.models[0], true);
    PlayerData riding(*hub);
    EXPECT_EQ(riding.position, (std::vector<float>{7, 16, 3}));
    // And it loads there.
    hub->SaveNow();
    w.player->transform()->SetParent(nullptr, true);
    w.player->transform()->SetPosition({0, 0, 0});
    hub->LoadPlayer(hub->saveSlot);
    EXPECT_NEAR(w.player->transform()->position().x, 7, 1e-3f);
    EXPECT_NEAR(w.player->transform()->position().z, 3, 1e-3f);
}

}  // namespace
}  // namespace kd
