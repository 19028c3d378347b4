#include <gtest/gtest.h>

#include <algorithm>

#include "city/TrafficFixture.h"
#include "city/TrafficPooledCar.h"
#include "platform/base/Random.h"
#include "support/TestWorld.h"

namespace kd {
namespace {

using test::TestWorld;
using test::TrafficScene;

TrafficSpawner* MakeSpawner(TestWorld& tw, std::vector<CarPrefabInfo> cars) {
    GameObject* g = tw.Make("TrafficSpawner");
    auto* s = g->AddComponent<TrafficSpawner>();
    s->carPrefabs = std::move(cars);
    return s;
}

std::vector<GameObject*> Queue(const TrafficSpawner* s) {
    std::vector<GameObject*> out;
    for (const Ref<GameObject>& c : s->poolStorage())
        if (c) out.push_back(c.get());
    return out;
}

// A part of a car that draws a random number each time it is switched on (as the nav obstacle's
// first check does), counting how many of its kind are on at once.
class DrawsWhenOn : public Component {
public:
    static inline int on = 0, mostOn = 0;
    void OnEnable() override {
        mostOn = std::max(mostOn, ++on);
        (void)Random::value();
    }
    void OnDisable() override { --on; }
};

// The pool wakes at load: all its cars are on together once (so what the engine keeps for things
// switched on is sized for the whole pool before any outing) and then wait off with their
// drivers. Waking them draws nothing from the game's random numbers: making a car draws what it
// draws, and no more.
TEST(TrafficSpawner, ThePoolWakesTogetherAtLoadWithoutDrawingRandomNumbers) {
    constexpr uint32_t kSeed = 99;
    TestWorld tw(kSeed);
    TrafficScene scene(tw);
    scene.Node({200, 0, 0});
    const Template car("car", [] {
        GameObject* g = test::MakeTrafficCar(false);
        g->AddComponent<DrawsWhenOn>();
        return g;
    });
    DrawsWhenOn::on = DrawsWhenOn::mostOn = 0;
    TrafficSpawner* s = MakeSpawner(tw, {{"car", car, 3}});
    s->npcDriverPrefabs.push_back(Template("Driver", [] { return GameObject::Create("Figure"); }));
    tw.Step();
    EXPECT_EQ(DrawsWhenOn::mostOn, 3);
    EXPECT_EQ(DrawsWhenOn::on, 0);
    const std::vector<GameObject*> pool = Queue(s);
    ASSERT_EQ(pool.size(), 3u);
    for (GameObject* c : pool) {
        EXPECT_FALSE(c->activeSelf());
        Transform* figure = c->transform()->Find("NPC_Driver");
        ASSERT_NE(figure, nullptr);
        EXPECT_FALSE(figure->gameObject()->activeSelf());
    }
    // Each car drew once as it was made, and the pick of its driver figure once.
    RandomSource expected(kSeed);
    for (int i = 0; i < 3 * 2; ++i) (void)expected.NextU32();
    EXPECT_EQ(Random::Current().NextU32(), expected.NextU32());
}

// The ring is measured flat: heights never count, both bounds are in.
TEST(TrafficSpawner, SpawnsOnlyOnWaypointsInsideTheFlatRing) {
    struct Case {
        float distance, height;
        bool spawns;
    };
    const Case cases[] = {{119.9f, 0, false}, {120, 40, true}, {420, -30, true}, {420.1f, 0, false}, {300, 200, true}};
    for (const Case& c : cases) {
        TestWorld tw;
        TrafficScene scene(tw);
        scene.Node({c.distance, c.height, 0});
        TrafficSpawner* s = MakeSpawner(tw, {{"car", test::TrafficCarTemplate(), 1}});
        tw.Step();
        EXPECT_EQ(s->TrySpawnOne(), c.spawns) << c.distance << " m, " << c.height << " m up";
        EXPECT_EQ(s->activeCars.size(), c.spawns ? 1u : 0u);
    }
}

TEST(TrafficSpawner, ASpawnedCarIsLiveDrivenAndSeated) {
    TestWorld tw;
    TrafficScene scene(tw);
    Waypoint* w = scene.Node({200, 0, 0});
    TrafficSpawner* s = MakeSpawner(tw, {{"car", test::TrafficCarTemplate(), 2}});
    s->npcDriverPrefabs.push_back(Template("Driver", [] { return GameObject::Create("Figure"); }));
    s->npcYOffset = 0.2f;
    tw.Step();
    ASSERT_EQ(s->pooledCount(), 2);
    ASSERT_TRUE(s->TrySpawnOne());
    GameObject* car = s->activeCars[0].get();
    EXPECT_TRUE(car->activeInHierarchy());
    EXPECT_FALSE(car->GetComponent<TrafficPooledCar>()->pooled);
    EXPECT_FALSE(car->GetComponent<Rigidbody>()->isKinematic());
    auto* nav = car->GetComponent<CarWaypointNavigator>();
    EXPECT_EQ(nav->currentWaypoint.get(), w);
    EXPECT_FLOAT_EQ(nav->removeCarDistance, 800);
    EXPECT_FLOAT_EQ(nav->disableMeshDistance, 650);
    EXPECT_TRUE(nav->enabled());
    EXPECT_TRUE(car->GetComponent<CarNavigatorScript>()->enabled());
    Transform* figure = car->transform()->Find("NPC_Driver");
    ASSERT_NE(figure, nullptr);
    Transform* seat = car->transform()->Find("DriverSeat");
    EXPECT_LT((figure->position() - (seat->position() + seat->up() * 0.2f)).magnitude(), 1e-3f);
    // Just above the ground, 1.5 m ahead of the node along its heading (+z here).
    EXPECT_GT(car->transform()->position().y, 0.04f);
    EXPECT_LT(car->transform()->position().y, 0.15f);
    EXPECT_NEAR(car->transform()->position().x, 200, 1e-3f);
    EXPECT_NEAR(car->transform()->position().z, 1.5f, 1e-3f);
    EXPECT_EQ(s->pooledCount(), 1);
}

TEST(TrafficSpawner, ACarWithoutASeatGetsItsDriverAtItsOrigin) {
    TestWorld tw;
    TrafficScene scene(tw);
    scene.Node({200, 0, 0});
    TrafficSpawner* s = MakeSpawner(tw, {{"car", test::TrafficCarTemplate(true, false), 1}});
    s->npcDriverPrefabs.push_back(Template("Driver", [] { return GameObject::Create("Figure"); }));
    tw.Step();
    ASSERT_TRUE(s->TrySpawnOne());
    GameObject* car = s->activeCars[0].get();
    Transform* figure = car->transform()->Find("NPC_Driver");
    ASSERT_NE(figure, nullptr);
    EXPECT_LT((figure->position() - car->transform()->position()).magnitude(), 1e-3f);
}

TEST(TrafficSpawner, WithEveryCandidateCoolingDownItStillSpawns) {
    TestWorld tw;
    TrafficScene scene(tw);
    scene.Node({200, 0, 0});
    TrafficSpawner* s = MakeSpawner(tw, {{"car", test::TrafficCarTemplate(), 2}});
    tw.Step();
    ASSERT_TRUE(s->TrySpawnOne());
    // Out of the way, so only the cooldown could stop the second car.
    GameObject* first = s->activeCars[0].get();
    first->GetComponent<Rigidbody>()->SetPosition({200, 0, 300});
    first->transform()->SetPosition({200, 0, 300});
    tw.Step();
    EXPECT_TRUE(s->TrySpawnOne());
    EXPECT_EQ(s->activeCars.size(), 2u);
}

TEST(TrafficSpawner, AnOccupiedSpotPutsTheCarBackAndEndsTheTick) {
    TestWorld tw;
    TrafficScene scene(tw);
    scene.Node({200, 0, 0});
    GameObject* blocker = tw.Make("Blocker");
    blocker->SetLayer(LayerMask::Car);
    blocker->transform()->SetPosition({200, 0.5f, 1.5f});
    blocker->AddComponent<BoxCollider>()->SetSize({2, 1, 4});
    TrafficSpawner* s = MakeSpawner(tw, {{"car", test::TrafficCarTemplate(), 2}});
    tw.Step();
    const std::vector<GameObject*> before = Queue(s);
    s->Tick();
    EXPECT_TRUE(s->activeCars.empty());
    const std::vector<GameObject*> after = Queue(s);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(after[0]->GetComponent<TrafficPooledCar>()->pooled);
}

// A car the player drove has lost its AI: every tick that draws it puts it back and ends there.
// One attempt looks at no more than 32 spots, going on from a random one in list order: with
// 40 candidates and one free, a free spot 31 places on is found, 32 places on it is not.
TEST(TrafficSpawner, AnAttemptTriesAtMost32Spots) {
    constexpr int kNodes = 40;
    for (const int freeAfter : {31, 32}) {
        TestWorld tw;
        TrafficScene scene(tw);
        std::vector<Waypoint*> nodes;
        for (int k = 0; k < kNodes; ++k) nodes.push_back(scene.Node({200.0f + 5 * k, 0, 0}));
        TrafficSpawner* s = MakeSpawner(tw, {{"car", test::TrafficCarTemplate(), 1}});
        for (Waypoint* w : nodes) s->allSpawnWaypoints.emplace_back(w);
        tw.Step();
        // Where the attempt starts: the next draw of the game's random numbers.
        RandomSource next = Random::Current();
        const int start = next.Range(0, kNodes);
        const int free = (start + freeAfter) % kNodes;
        for (int k = 0; k < kNodes; ++k) {
            if (k == free) continue;
            GameObject* blocker = tw.Make("Blocker");
            blocker->SetLayer(LayerMask::Car);
            blocker->transform()->SetPosition(nodes[static_cast<size_t>(k)]->transform()->position() +
                                              Vector3{0, 0.5f, 1.5f});
            blocker->AddComponent<BoxCollider>()->SetSize({2, 1, 4});
        }
        const bool out = s->TrySpawnOne();
        EXPECT_EQ(out, freeAfter < 32) << "free spot " << freeAfter << " places on";
        if (out) {
            EXPECT_EQ(s->activeCars[0]->GetComponent<CarWaypointNavigator>()->currentWaypoint.get(),
                      nodes[static_cast<size_t>(free)]);
        }
    }
}

TEST(TrafficSpawner, ACarWithoutItsAIIsRequeuedAndEndsTheTick) {
    TestWorld tw;
    TrafficScene scene(tw);
    scene.Node({200, 0, 0});
    scene.Node({-200, 0, 0});
    TrafficSpawner* s =
        MakeSpawner(tw, {{"dud", test::TrafficCarTemplate(false), 1}, {"car", test::TrafficCarTemplate(), 1}});
    tw.Step();
    s->Tick();
    EXPECT_TRUE(s->activeCars.empty());
    s->Tick();  // the good car is first now; the dud ends this tick after it
    ASSERT_EQ(s->activeCars.size(), 1u);
    EXPECT_NE(s->activeCars[0]->GetComponent<CarNavigatorScript>(), nullptr);
    ASSERT_EQ(s->pooledCount(), 1);
    EXPECT_TRUE(Queue(s)[0]->GetComponent<TrafficPooledCar>()->pooled);
}

TEST(TrafficSpawner, ACarSwitchedOffElsewhereReturnsOnceAndTheSpawnersOwnReturnNotAgain) {
    TestWorld tw;
    TrafficScene scene(tw);
    scene.Node({200, 0, 0});
    TrafficSpawner* s = MakeSpawner(tw, {{"car", test::TrafficCarTemplate(), 1}});
    s->npcDriverPrefabs.push_back(Template("Driver", [] { return GameObject::Create("Figure"); }));
    tw.Step();
    ASSERT_TRUE(s->TrySpawnOne());
    GameObject* car = s->activeCars[0].get();
    car->SetActive(false);  // the vehicle culling
    EXPECT_EQ(s->returnedCulled, 1);
    EXPECT_EQ(s->pooledCount(), 1);
    EXPECT_TRUE(s->activeCars.empty());
    EXPECT_TRUE(car->GetComponent<Rigidbody>()->isKinematic());
    EXPECT_FALSE(car->GetComponent<CarNavigatorScript>()->enabled());
    car->SetActive(true);
    car->SetActive(false);  // pooled already: nothing
    EXPECT_EQ(s->returnedCulled, 1);
    EXPECT_EQ(s->pooledCount(), 1);
    tw.Step();

    ASSERT_TRUE(s->TrySpawnOne());
    s->ReturnCarToPool(car);
    s->ReturnCarToPool(car);  // twice: still one entry
    EXPECT_EQ(s->returnedFar, 1);
    EXPECT_EQ(s->returnedCulled, 1);
    EXPECT_EQ(s->pooledCount(), 1);
    EXPECT_EQ(car->transform()->parent(), s->transform());
    tw.Step();
    // The seated figure is kept, switched off, and seated again by the next spawn: none is made.
    Transform* figure = car->transform()->Find("NPC_Driver");
    ASSERT_NE(figure, nullptr);
    EXPECT_FALSE(figure->gameObject()->activeSelf());
    ASSERT_TRUE(s->TrySpawnOne());
    EXPECT_EQ(car->transform()->Find("NPC_Driver"), figure);
    EXPECT_TRUE(figure->gameObject()->activeInHierarchy());
}

// A blown-up car is gone for good: dropped from the live list and from the queue.
TEST(TrafficSpawner, DestroyedCarsAreDroppedNotTouched) {
    TestWorld tw;
    TrafficScene scene(tw);
    scene.Node({200, 0, 0});
    scene.Node({-200, 0, 0});
    TrafficSpawner* s = MakeSpawner(tw, {{"car", test::TrafficCarTemplate(), 3}});
    tw.Step();
    ASSERT_TRUE(s->TrySpawnOne());
    Destroy(s->activeCars[0].get());
    Destroy(Queue(s)[0]);
    tw.Step();
    EXPECT_FALSE(s->TrySpawnOne());  // drew the destroyed one
    EXPECT_EQ(s->pooledCount(), 1);
    s->Tick();
    EXPECT_EQ(s->activeCars.size(), 1u);
    for (const Ref<GameObject>& c : s->activeCars) EXPECT_TRUE(c);
}

TEST(TrafficSpawner, ASecondSpawnerRemovesItself) {
    TestWorld tw;
    TrafficSpawner* first = MakeSpawner(tw, {});
    GameObject* second = tw.Make("Second");
    second->AddComponent<TrafficSpawner>();
    tw.Step();
    EXPECT_EQ(TrafficSpawner::Instance.get(), first);
    EXPECT_EQ(GameObject::Find("Second"), nullptr);
}

TEST(TrafficSpawner, SettingsAreMadeSoundWhenCreated) {
    TestWorld tw;
    GameObject* g = tw.Make("S");
    g->SetActive(false);
    auto* s = g->AddComponent<TrafficSpawner>();
    s->minSpawnDistance = 100;
    s->maxSpawnDistance = 50;
    s->despawnDistance = 100;
    s->spawnInterval = 0;
    s->maxSpawnPerTick = 0;
    g->SetActive(true);
    EXPECT_FLOAT_EQ(s->maxSpawnDistance, 105);
    EXPECT_FLOAT_EQ(s->despawnDistance, 700);
    EXPECT_FLOAT_EQ(s->spawnInterval, 0.25f);
    EXPECT_EQ(s->maxSpawnPerTick, 1);
    EXPECT_FLOAT_EQ(s->maxSpawnSqr, 105 * 105);
}

// Takers may ask for the list before the spawner's first frame; a list the scene set stays.
TEST(TrafficSpawner, TheWaypointListIsBuiltOnceAndASetListIsKept) {
    TestWorld tw;
    TrafficScene scene(tw);
    Waypoint* a = scene.Node({10, 0, 0});
    scene.Node({20, 0, 0});
    TrafficSpawner* s = MakeSpawner(tw, {});
    s->EnsureWaypointList();
    EXPECT_EQ(s->allSpawnWaypoints.size(), 2u);
    scene.Node({30, 0, 0});
    tw.Step();
    EXPECT_EQ(s->allSpawnWaypoints.size(), 2u);

    TestWorld tw2;
    TrafficScene scene2(tw2);
    Waypoint* only = scene2.Node({10, 0, 0});
    scene2.Node({20, 0, 0});
    TrafficSpawner* s2 = MakeSpawner(tw2, {});
    s2->allSpawnWaypoints = {only};
    tw2.Step();
    ASSERT_EQ(s2->allSpawnWaypoints.size(), 1u);
    EXPECT_EQ(s2->allSpawnWaypoints[0].get(), only);
    (void)a;
}

// The loop waits a whole interval before its first tick and never fills past the limit.
TEST(TrafficSpawner, TheLoopTicksEveryIntervalUpToTheLimit) {
    TestWorld tw;
    TrafficScene scene(tw);
    for (int i = 0; i < 12; ++i) scene.Node({200.0f + 20 * i, 0, 0});
    TrafficSpawner* s = MakeSpawner(tw, {{"car", test::TrafficCarTemplate(), 6}});
    s->maxActiveCars = 3;
    tw.StepSeconds(1.9f);
    EXPECT_EQ(s->spawned, 0);
    tw.StepSeconds(0.2f);
    EXPECT_EQ(s->spawned, 2);
    tw.StepSeconds(6);
    EXPECT_EQ(s->activeCars.size(), 3u);
}

// The jam figures count traffic: a car standing with its AI counts, a traffic car the player drove
// and left (its AI gone: a parked car now) beside it does not.
TEST(TrafficSpawner, StandingCountsTrafficNotACarThePlayerLeft) {
    TestWorld tw;
    TrafficScene scene(tw, {0, 0, -100});
    auto* s = tw.Make("Spawner")->AddComponent<TrafficSpawner>();
    GameObject* traffic = test::MakeTrafficCar();
    traffic->GetComponent<CarNavigatorScript>()->SetEnabled(false);  // held still
    traffic->GetComponent<CarWaypointNavigator>()->SetEnabled(false);
    GameObject* left = test::MakeTrafficCar(false);
    left->transform()->SetPosition({5, 0, 0});
    left->GetComponent<Rigidbody>()->SetPosition({5, 0, 0});
    for (GameObject* car : {traffic, left}) {
        auto* marker = car->AddComponent<TrafficPooledCar>();
        marker->Bind(s);
        marker->MarkActive();
        s->activeCars.emplace_back(car);
    }
    tw.StepSeconds(15);
    EXPECT_EQ(s->standingNow, 1);
    EXPECT_NEAR(s->longestStandNow, 15, 0.5f);
    // The player takes the standing car too, while it is counted: from then on it is parked.
    traffic->GetComponent<CarNavigatorScript>()->StripAI();
    traffic->GetComponent<CarWaypointNavigator>()->StripAI();
    tw.StepSeconds(1);
    EXPECT_EQ(s->standingNow, 0);
    EXPECT_EQ(s->longestStandNow, 0);
    // A car dropped from the live list and another put in its place is counted afresh.
    GameObject* next = test::MakeTrafficCar();
    next->transform()->SetPosition({-5, 0, 0});
    next->GetComponent<Rigidbody>()->SetPosition({-5, 0, 0});
    next->GetComponent<CarNavigatorScript>()->SetEnabled(false);
    next->GetComponent<CarWaypointNavigator>()->SetEnabled(false);
    auto* marker = next->AddComponent<TrafficPooledCar>();
    marker->Bind(s);
    marker->MarkActive();
    s->activeCars[0] = next;
    tw.StepSeconds(11);
    EXPECT_EQ(s->standingNow, 1);
    EXPECT_NEAR(s->longestStandNow, 11, 0.5f);
}

}  // namespace
}  // namespace kd
