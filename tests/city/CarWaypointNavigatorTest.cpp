#include <gtest/gtest.h>

#include "city/TrafficFixture.h"
#include "city/TrafficPooledCar.h"

namespace kd {
namespace {

using test::TestWorld;
using test::TrafficScene;

struct Route {
    TestWorld tw;
    TrafficScene scene{tw, {0, 0, -30}};
    GameObject* carObj = nullptr;
    CarWaypointNavigator* nav = nullptr;
    CarNavigatorScript* driver = nullptr;

    // A car on the first node of the chain, its body kinematic so the test places it by hand.
    void Place(const std::vector<Waypoint*>& chain, Vector3 at) {
        carObj = test::MakeTrafficCar();
        nav = carObj->GetComponent<CarWaypointNavigator>();
        driver = carObj->GetComponent<CarNavigatorScript>();
        carObj->GetComponent<Rigidbody>()->SetIsKinematic(true);
        nav->removeCarDistance = 800;
        nav->disableMeshDistance = 650;
        nav->playerRef = scene.player->transform();
        nav->currentWaypoint = chain.front();
        Move(at);
        nav->BuildRoute(true);
    }
    void Move(Vector3 at) {
        carObj->transform()->SetPosition(at);
        carObj->GetComponent<Rigidbody>()->SetPosition(at);
    }
};

// Nearly straight: no arc; the car moves on 1.2 m before each node and snaps to the new segment.
TEST(CarWaypointNavigator, AStraightRoadAdvancesBeforeEachNodeWithoutArcs) {
    Route r;
    auto chain = r.scene.Chain({{0, 0, 0}, {0, 0, 20}, {1, 0, 40}, {2, 0, 60}});
    r.Place(chain, {0, 0, 1});
    r.nav->Update();
    EXPECT_EQ(r.nav->nextWp.get(), chain[1]);
    r.Move({0, 0, 18.7f});
    r.nav->Update();
    EXPECT_EQ(r.nav->currentWaypoint.get(), chain[0]);
    EXPECT_FALSE(r.nav->usingArc);
    r.Move({0, 0, 18.9f});
    r.nav->Update();
    EXPECT_FALSE(r.nav->usingArc);
    EXPECT_EQ(r.nav->currentWaypoint.get(), chain[1]);
    EXPECT_EQ(r.nav->nextWp.get(), chain[2]);
    const Vector3 seg = (chain[2]->transform()->position() - chain[1]->transform()->position()).normalized();
    EXPECT_GT(Vector3::Dot(r.carObj->transform()->forward(), seg), 0.999f);
}

// The car aims a look-ahead along its lane that grows with its speed, from 5 m standing to
// 20 m at most.
TEST(CarWaypointNavigator, TheLookAheadGrowsWithSpeedFromFiveToTwentyMetres) {
    struct Case {
        float speed, ahead;
    };
    for (const Case c : {Case{0, 5}, Case{10, 11}, Case{25, 20}, Case{60, 20}}) {
        Route r;
        auto chain = r.scene.Chain({{0, 0, 0}, {0, 0, 60}, {0, 0, 120}});
        r.Place(chain, {0, 0, 10});
        r.carObj->GetComponent<Rigidbody>()->SetIsKinematic(false);
        r.carObj->GetComponent<Rigidbody>()->SetVelocity({0, 0, c.speed});
        r.nav->RunPlanner();
        EXPECT_NEAR(r.driver->currentDestination.z, 10 + c.ahead, 0.01f) << c.speed << " m/s";
        EXPECT_NEAR(r.driver->currentDestination.x, 0, 0.01f);
    }
}

TEST(CarWaypointNavigator, CornerArcsStayWithinSeventyPercentOfEachSegment) {
    struct Case {
        Vector3 b, c;
        float sign;
    };
    // From (0,0,0): a right turn with short legs, a left turn with long legs, a sharp hairpin-ish turn.
    const Case cases[] = {{{0, 0, 4}, {4, 0, 4}, 1}, {{0, 0, 30}, {-30, 0, 30}, -1}, {{0, 0, 6}, {5, 0, 1}, 1}};
    for (const Case& c : cases) {
        Route r;
        auto chain = r.scene.Chain({{0, 0, 0}, c.b, c.c, c.c + Vector3{0, 0, 50}});
        r.Place(chain, {0, 0, 0.5f});
        r.nav->BuildArc();
        const float ab = r.nav->AB_len, bc = r.nav->BC_len;
        EXPECT_LE((r.nav->E - r.nav->B).magnitude(), 0.7f * ab + 1e-3f);
        EXPECT_LE((r.nav->X - r.nav->B).magnitude(), 0.7f * bc + 1e-3f);
        EXPECT_FLOAT_EQ(r.nav->turnSign, c.sign);
        EXPECT_GT(r.nav->totalAngleRad, 0);
        // The arc starts at E and its far end reaches X (the centre is equidistant for a symmetric turn).
        const Vector3 start = r.nav->ArcTarget(r.nav->E, 0);
        EXPECT_LT((start - r.nav->E).magnitude(), 0.05f);
        const Vector3 end = r.nav->ArcTarget(r.nav->E, 1000);
        EXPECT_LT((end - r.nav->X).magnitude(),
                  std::max(0.05f, std::fabs((r.nav->center - r.nav->X).magnitude() - r.nav->R)) + 0.05f);
    }
}

TEST(CarWaypointNavigator, TheArcIsUsedFromEightMetresBeforeACorner) {
    Route r;
    auto chain = r.scene.Chain({{0, 0, 0}, {0, 0, 30}, {30, 0, 30}, {60, 0, 30}});
    r.Place(chain, {0, 0, 1});
    r.Move({0, 0, 21.5f});
    r.nav->Update();
    EXPECT_FALSE(r.nav->usingArc);
    r.Move({0, 0, 22.5f});
    r.nav->Update();
    EXPECT_TRUE(r.nav->usingArc);
    EXPECT_GT(r.driver->currentDestination.x, 0.1f);  // already bending to the right
}

// Standing while not held up (7 s) or held up (18 s): far behind the player it goes back to the
// pool; in the player's view or close by it is re-routed in place and stopped dead. Standing on
// the same spot again after such a re-route (a knot the re-route did not untie), it goes back to
// the pool unless the player sees it or stands right beside it.
TEST(CarWaypointNavigator, AStuckOrJammedCarIsPooledOnlyOutOfSight) {
    struct Case {
        const char* what;
        Vector3 carAt;
        bool waiting;
        float seconds;
        bool pooled;
        int rerouted;
    };
    // The player stands at the origin looking along +z.
    const Case cases[] = {{"stuck behind", {0, 0, -150}, false, 7.2f, true, 0},
                          {"jammed behind", {0, 0, -150}, true, 18.2f, true, 0},
                          {"jam not yet", {0, 0, -150}, true, 17.5f, false, 0},
                          {"stuck ahead", {0, 0, 150}, false, 7.2f, false, 1},
                          {"stuck ahead inside the cone", {120, 0, 90}, false, 7.2f, false, 1},
                          {"stuck near", {-70, 0, -70}, false, 7.2f, false, 1},
                          {"jammed near twice", {-70, 0, -70}, true, 36.3f, true, 1},
                          {"stuck near twice", {-70, 0, -70}, false, 14.3f, true, 1},
                          {"jammed twice in view", {0, 0, 150}, true, 36.3f, false, 2},
                          {"jammed twice right beside", {0, 0, -20}, true, 36.3f, false, 2}};
    for (const Case& c : cases) {
        Route r;
        r.scene.player->transform()->SetPosition({});
        GameObject* sp = r.tw.Make("Spawner");
        auto* spawner = sp->AddComponent<TrafficSpawner>();
        auto chain = r.scene.Chain({c.carAt, c.carAt + Vector3{0, 0, 20}, c.carAt + Vector3{0, 0, 40}});
        r.Place(chain, c.carAt + Vector3{0, 0, 1});
        r.nav->spawner = spawner;
        r.carObj->AddComponent<TrafficPooledCar>()->Bind(spawner);
        r.carObj->GetComponent<TrafficPooledCar>()->MarkActive();
        r.nav->aliveT = 5;
        const float dt = 1.0f / 60;
        for (float t = 0; t < c.seconds && r.carObj->activeSelf(); t += dt) {
            r.driver->waitingForFront = c.waiting;
            r.nav->StuckTest(dt);
        }
        EXPECT_EQ(!r.carObj->activeSelf(), c.pooled) << c.what;
        EXPECT_EQ(spawner->returnedStuck, c.pooled ? 1 : 0) << c.what;
        EXPECT_EQ(spawner->rerouted, c.rerouted) << c.what;
    }
}

// A re-routed car re-joins a road running the way it faces, not the nearer oncoming lane.
TEST(CarWaypointNavigator, AReroutedCarKeepsToTheRoadItFaces) {
    Route r;
    auto north = r.scene.Chain({{-1.5f, 0, 0}, {-1.5f, 0, 20}, {-1.5f, 0, 40}});
    auto south = r.scene.Chain({{1.5f, 0, 40}, {1.5f, 0, 20}, {1.5f, 0, 0}});
    for (Waypoint* w : south) w->transform()->SetRotation(Quaternion::Euler(0, 180, 0));
    r.Place(north, {-1.5f, 0, 1});
    r.Move({0.9f, 0, 19});  // drifted nearer the southbound node at z = 20
    r.nav->ResolveStuck();  // the player is 49 m off: re-routed in place
    EXPECT_EQ(r.nav->currentWaypoint.get(), north[1]);
    EXPECT_EQ(r.nav->nextWp.get(), north[2]);
}

TEST(CarWaypointNavigator, ACarCreepingOnIsNeverStuck) {
    Route r;
    auto chain = r.scene.Chain({{0, 0, -200}, {0, 0, -100}});
    r.Place(chain, {0, 0, -199});
    r.nav->aliveT = 5;
    const float dt = 1.0f / 60;
    float z = -199;
    for (int step = 0; step < 60 * 60; ++step) {
        if (step % (60 * 6) == 0) r.Move({0, 0, z += 0.45f});
        r.nav->StuckTest(dt);
    }
    EXPECT_TRUE(r.carObj->activeSelf());
    EXPECT_LT(r.nav->stuckT, 7);
}

TEST(CarWaypointNavigator, FarCarsHideAndComeBackWithAFreshRoute) {
    Route r;
    auto chain = r.scene.Chain({{0, 0, 0}, {0, 0, 20}, {0, 0, 40}});
    r.Place(chain, {0, 0, 1});
    r.scene.player->transform()->SetPosition({0, 0, -700});
    r.nav->Update();
    EXPECT_TRUE(r.nav->wasDisabledByDistance);
    EXPECT_FALSE(r.driver->enabled());
    for (const Ref<MeshRenderer>& m : r.nav->carRenderers) EXPECT_FALSE(m->enabled());
    r.nav->currentWaypoint = nullptr;
    r.scene.player->transform()->SetPosition({0, 0, -100});
    r.Move({0, 0, 19.5f});
    r.nav->Update();
    EXPECT_FALSE(r.nav->wasDisabledByDistance);
    EXPECT_TRUE(r.driver->enabled());
    for (const Ref<MeshRenderer>& m : r.nav->carRenderers) EXPECT_TRUE(m->enabled());
    EXPECT_EQ(r.nav->currentWaypoint.get(), chain[1]);  // re-anchored on the nearest
    // Farther than the remove distance: back to the pool (no spawner: just switched off).
    r.scene.player->transform()->SetPosition({0, 0, -900});
    r.nav->Update();
    EXPECT_FALSE(r.carObj->activeSelf());
}

// A dead end: the window collapses on the car, the next advance re-anchors on the nearest node.
TEST(CarWaypointNavigator, ADeadEndReanchorsOnTheNearestNode) {
    Route r;
    auto chain = r.scene.Chain({{0, 0, 0}, {0, 0, 20}});
    r.Place(chain, {0, 0, 1});
    EXPECT_EQ(r.nav->nextWp.get(), chain[1]);
    EXPECT_EQ(r.nav->nextNextWp.get(), nullptr);
    r.Move({0, 0, 19.5f});
    r.nav->Update();
    EXPECT_EQ(r.nav->currentWaypoint.get(), chain[1]);
    EXPECT_EQ(r.nav->nextWp.get(), nullptr);
    EXPECT_LT((r.nav->B - r.carObj->transform()->position()).magnitude(), 3.01f);  // collapsed onto the car
    r.nav->switchTimer = 0;
    r.Move({0, 0, 19.8f});
    r.nav->Update();
    EXPECT_EQ(r.nav->currentWaypoint.get(), chain[1]);  // the nearest node again
    EXPECT_TRUE(r.carObj->activeSelf());
}

}  // namespace
}  // namespace kd
