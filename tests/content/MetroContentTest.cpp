// The metro as the city builds it: each stopped train fits its platform with its doorways on the
// platform side, coaches are no-cheat areas, the street reaches the stairs only through a gate,
// and an exit gate stays shut to the street; a running train keeps on only the coach colliders
// that can matter.
#include <gtest/gtest.h>

#include "content/city/CityLayout.h"
#include "content/city/CityScene.h"
#include "core/GameManager.h"
#include "metro/MetroStationEntry.h"
#include "metro/PlayerTrainController.h"
#include "metro/SeatSpot.h"
#include "metro/Train.h"
#include "metro/TrainCoachTrigger.h"
#include "phone/CheatRestrictedArea.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "support/SmallCityGame.h"

namespace kd {
namespace {

class MetroContent : public test::SmallCityGame {};

// A station's frame: along the travel past it and out to the platform side, from the stairs' foot.
struct Frame {
    Vector3 foot, dir, out;
    explicit Frame(const content::CityStation& st) {
        foot = {st.stairs.bottom.x, 0, st.stairs.bottom.z};
        dir = Vector3{st.stairs.bottom.x - st.stairs.top.x, 0, st.stairs.bottom.z - st.stairs.top.z}.normalized();
        out = Vector3{st.exitGate.x - st.entryGate.x, 0, st.exitGate.z - st.entryGate.z}.normalized();
    }
    Vector3 At(float u, float v, float y) const { return foot + dir * u + out * v + Vector3{0, y, 0}; }
};

TEST_F(MetroContent, AStoppedTrainFitsItsPlatformWithTheDoorwaysOnThePlatformSide) {
    auto city = content::CityScene::current();
    ASSERT_TRUE(city);
    auto trains = FindObjectsOfType<Train>();
    ASSERT_EQ(trains.size(), 2u);
    world.StepSeconds(1.2f);  // the first stops are aligned
    for (Train* t : trains) {
        ASSERT_EQ(t->coaches.size(), 3u);
        ASSERT_TRUE(t->isDoorCycleRunning);
        const content::CityMetroLine* line = nullptr;
        for (const auto& l : city->metroLines)
            if (l.name == t->gameObject()->name()) line = &l;
        ASSERT_NE(line, nullptr);
        const content::CityStation* st = nullptr;
        for (const auto& s : line->stations)
            if (s.name == t->TargetStation()->name) st = &s;
        ASSERT_NE(st, nullptr);
        const Frame f(*st);
        const Vector3 pc = st->platform.center;
        const float halfLen = std::abs(Vector3::Dot(st->platform.size, f.dir)) * 0.5f;
        const float top = st->platform.max().y;
        for (size_t k = 0; k < 3; ++k) {
            Transform* m = t->coaches[k].model.get();
            const float along = Vector3::Dot(m->position() - pc, f.dir);
            EXPECT_LT(std::abs(along), halfLen - 1) << t->gameObject()->name() << " coach " << k;
            EXPECT_GT(Vector3::Dot(m->right(), f.out), 0.99f) << "doorway towards the platform";
            EXPECT_NEAR(m->position().y, top, 0.05f) << "floor level with the platform";
            EXPECT_NE(m->GetComponent<CheatRestrictedArea>(), nullptr);
        }
        EXPECT_NEAR(Vector3::Dot(t->coaches[1].model->position() - pc, f.dir), 0, 0.5f) << "middle coach mid-platform";
    }
}

TEST_F(MetroContent, TheStreetReachesTheStairsOnlyThroughTheGates) {
    auto city = content::CityScene::current();
    const int solid = LayerMask::GetMask({"Building"});
    for (const auto& line : city->metroLines)
        for (const auto& st : line.stations) {
            const Frame f(st);
            const Vector3 target = f.At(-0.6f, 0, 1);
            // From every point of a ring round the pen, the way to the stairs' foot is barred.
            int open = 0;
            for (float v = -4; v <= 6; v += 0.5f)
                for (float u : {5.0f, 3.0f}) {
                    const Vector3 from = f.At(u, v, 1);
                    RaycastHit hit;
                    const Vector3 d = target - from;
                    if (!Physics::Raycast(from, d.normalized(), hit, d.magnitude(), solid,
                                          QueryTriggerInteraction::Ignore))
                        ++open;
                }
            for (float u = -2; u <= 2; u += 0.5f)
                for (float side : {-4.0f, 6.0f}) {
                    const Vector3 from = f.At(u, side, 1);
                    RaycastHit hit;
                    const Vector3 d = target - from;
                    if (!Physics::Raycast(from, d.normalized(), hit, d.magnitude(), solid,
                                          QueryTriggerInteraction::Ignore))
                        ++open;
                }
            EXPECT_EQ(open, 0) << st.name;
            // From inside the pen the way is free.
            const Vector3 from = f.At(1, 0.8f, 1);
            RaycastHit hit;
            const Vector3 d = target - from;
            EXPECT_FALSE(
                Physics::Raycast(from, d.normalized(), hit, d.magnitude(), solid, QueryTriggerInteraction::Ignore))
                << st.name;
        }
}

TEST_F(MetroContent, AnExitGateStaysShutFromTheStreetAndOpensFromInside) {
    auto city = content::CityScene::current();
    const auto& st = city->metroLines[0].stations[1];
    const Frame f(st);
    GameObject* player = GameObject::FindWithTag("Player");
    ASSERT_NE(player, nullptr);
    Transform* station = GameObject::Find(st.name)->transform();
    auto* exit = station->Find("ExitGateDoors")->gameObject()->GetComponent<MetroStationEntry>();
    auto* entry = station->Find("EntryGateDoors")->gameObject()->GetComponent<MetroStationEntry>();
    ASSERT_TRUE(exit && entry);
    auto put = [&](Vector3 at) {
        if (auto* rb = player->GetComponent<Rigidbody>()) rb->SetVelocity({});
        player->transform()->SetPosition(at);
        world.Step(10);
    };
    put(f.At(2.6f, 1.5f, 0.1f));  // on the street, against the exit gate
    EXPECT_FALSE(exit->isOpen);
    EXPECT_FALSE(exit->playerInside);
    put(f.At(2.6f, 0, 0.1f));  // against the entry gate: the fare panel
    EXPECT_TRUE(entry->playerInside);
    EXPECT_EQ(MetroStationEntry::uiOwner.get(), entry);
    EXPECT_TRUE(entry->PanelShown());
    put(f.At(1.2f, 1.5f, 0.1f));  // inside, walking out
    EXPECT_TRUE(exit->isOpen);
    EXPECT_FALSE(entry->PanelShown());
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// Whether a ray from 1.5 m outside the coach's doorway side, level with the coach's middle, at
// `along` metres from its centre, meets a wall on its way in.
bool WallAt(Transform* coach, float along) {
    const Vector3 from = coach->TransformPoint({3.5f, 1.2f, along});
    RaycastHit hit;
    return Physics::Raycast(from, -coach->right(), hit, 2.5f, LayerMask::GetMask({"Building"}),
                            QueryTriggerInteraction::Ignore);
}

// For each coach, in order: its inside trigger, then its seats' triggers, whether on.
std::vector<bool> TriggersOn(const Train& t) {
    std::vector<bool> on;
    for (const Train::Coach& c : t.coaches) {
        on.push_back(c.model->GetComponentInChildren<TrainCoachTrigger>(true)->GetComponent<Collider>()->enabled());
        for (SeatSpot* s : c.model->GetComponentsInChildren<SeatSpot>(true))
            on.push_back(s->GetComponent<Collider>()->enabled());
    }
    return on;
}

struct RunningCase {
    const char* where;
    bool aboard;                 // in TrainA's middle coach at its first stop, or on the platform
    std::vector<bool> walls;     // running: each coach's shut doorway and the wall beside it
    std::vector<bool> triggers;  // running: as TriggersOn
};

// Running coaches keep on only what the player can reach; at the station everything is on.
class MetroRunningCoaches : public MetroContent, public ::testing::WithParamInterface<RunningCase> {};

TEST_P(MetroRunningCoaches, KeepOnlyWhatThePlayerCanReach) {
    const RunningCase& c = GetParam();
    Train* a = nullptr;
    for (Train* t : FindObjectsOfType<Train>())
        if (t->gameObject()->name() == "TrainA") a = t;
    ASSERT_TRUE(a && a->coaches.size() == 3);
    Transform* player = GameManager::Instance()->playerGameObject.get();
    world.StepSeconds(3.0f);  // the first stop's doors have opened
    ASSERT_STREQ(a->DoorState(), "open");
    Vector3 platform;
    for (const auto& st : content::CityScene::current()->metroLines[0].stations)
        if (st.name == a->TargetStation()->name)
            platform = {st.platform.center.x, st.platform.max().y, st.platform.center.z};
    if (auto* rb = player->GetComponent<Rigidbody>()) rb->SetVelocity({});
    player->SetPosition(c.aboard ? a->coaches[1].model->TransformPoint({0, 0.05f, -2})
                                 : platform + Vector3{0, 0.05f, 0});
    world.StepSeconds(0.5f);
    for (const Train::Coach& coach : a->coaches) {
        EXPECT_FALSE(WallAt(coach.model.get(), 0)) << coach.coachName << ": the doorway is open";
        EXPECT_TRUE(WallAt(coach.model.get(), 3)) << coach.coachName << ": the wall beside it is solid";
    }
    EXPECT_EQ(TriggersOn(*a), std::vector<bool>(9, true)) << "at the station every coach and seat can be taken";

    world.StepSeconds(13.0f);  // shut at 13.5 s and away
    ASSERT_GT(a->currentSpeed, 1.0f);
    ASSERT_EQ(player->GetComponent<PlayerTrainController>()->RidingCoachIndex(), c.aboard ? 1 : -1);
    for (size_t k = 0; k < 3; ++k) {
        Transform* m = a->coaches[k].model.get();
        EXPECT_EQ(WallAt(m, 0), c.walls[k]) << "coach " << k << ": the shut doorway";
        EXPECT_EQ(WallAt(m, 3), c.walls[k]) << "coach " << k;
    }
    EXPECT_EQ(TriggersOn(*a), c.triggers);
}

INSTANTIATE_TEST_SUITE_P(
    Where, MetroRunningCoaches,
    ::testing::Values(
        // Shut in the middle coach: the others are out of reach.
        RunningCase{"Aboard", true, {false, true, false}, {false, false, false, true, true, true, false, false, false}},
        // Beside the track: every coach's shell, and nobody can get in.
        RunningCase{"OnThePlatform", false, {true, true, true}, std::vector<bool>(9, false)}),
    [](const ::testing::TestParamInfo<RunningCase>& i) { return std::string(i.param.where); });

}  // namespace
}  // namespace kd
