// The pedestrian's walk: choices at junctions and dead ends, the stuck re-route, distance handling.
#include <gtest/gtest.h>

#include "PedestrianFixture.h"
#include "city/NPCSpawner.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/render/MeshRenderer.h"

namespace kd {
namespace {

using test::PedestrianScene;
using test::TestWorld;

// The outcome is a random pick, so each case is drawn 40 times: no draw may fall outside the
// allowed set, and the set has to be covered completely. If the four dead-end choices are equally
// likely, the chance of 40 draws missing one of them is roughly 4 × 0.75^40, about 1 in 25,000.
TEST(NPCWaypointNavigator, AtAJunctionItNeverTurnsBackWhileThereIsAnotherWay) {
    TestWorld world;
    PedestrianScene scene(world);
    Waypoint* from = scene.Node({0, 0, -10});
    Waypoint* at = scene.Node({0, 0, 0});
    Waypoint* on = scene.Node({10, 0, 0});
    Waypoint* elsewhere = scene.Node({-10, 0, 10});
    NPCNavigator* n = scene.Pedestrian({0, 0, -2});
    auto* walker = n->GetComponent<NPCWaypointNavigator>();
    const std::vector<Ref<Waypoint>> all = {from, at, on, elsewhere};
    walker->Initialize(at, scene.player->transform(), all, 2, 150, 75, false);
    world.Step();

    struct Case {
        const char* what;
        std::vector<Waypoint*> successors;
        std::vector<Waypoint*> allowed;
    };
    const Case cases[] = {
        {"a fork whose other arm is the way back", {from, on}, {on}},
        {"the only way on is back", {from}, {from}},
        {"a dead end: anywhere in the city", {}, {from, at, on, elsewhere}},
    };
    for (const Case& c : cases) {
        // The cases share one junction node, so the links of the case before have to go first.
        at->nextWaypoints.clear();
        for (Waypoint* w : c.successors) at->nextWaypoints.emplace_back(w);
        std::vector<int> seen(all.size(), 0);
        for (int i = 0; i < 40; ++i) {
            // Both pointers are put back before each draw because reaching the destination moves
            // them on. Without this the second draw would start from the chosen node, which has no
            // successors here and would count as a dead end.
            walker->currentWaypoint = at;
            walker->previousWaypoint = from;
            walker->OnCityDestinationReached();
            Waypoint* next = walker->currentWaypoint.get();
            EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), next), c.allowed.end()) << c.what;
            // The node just reached becomes the previous one even at a dead end, where the draw
            // may pick that same node again as the next target.
            EXPECT_EQ(walker->previousWaypoint.get(), at) << c.what;
            for (size_t k = 0; k < all.size(); ++k)
                if (all[k].get() == next) ++seen[k];
        }
        // Every draw was already checked against the allowed set, so an equal number of distinct
        // nodes means the two sets are the same.
        int distinct = 0;
        for (int s : seen) distinct += s > 0;
        EXPECT_EQ(distinct, static_cast<int>(c.allowed.size())) << c.what << ": every allowed choice comes up";
    }
}

TEST(NPCWaypointNavigator, BlockedForSixSlowChecksItPicksANewWaypoint) {
    TestWorld world;
    PedestrianScene scene(world);
    Waypoint* a = scene.Node({0, 0, 30});
    Waypoint* b = scene.Node({30, 0, 30});
    PedestrianScene::Link(a, b);
    PedestrianScene::Link(b, a);
    NPCNavigator* n = scene.Pedestrian({-20, 0, -20});
    auto* walker = n->GetComponent<NPCWaypointNavigator>();
    // Ambient stops are off so that the only halt in the run is the one made below.
    walker->enableAmbientStops = false;
    walker->Initialize(a, scene.player->transform(), {a, b}, 2, 150, 75, false);
    // The target is about 54 m away, so after one second the walker is still on its way to it and
    // has a path to be held on.
    world.StepSeconds(1);
    ASSERT_TRUE(n->agent()->hasPath());
    ASSERT_EQ(walker->reroutes, 0);
    n->agent()->SetIsStopped(true);  // held in place with its path
    world.StepSeconds(4.2f);
    EXPECT_EQ(walker->reroutes, 0) << "not yet after about 4 s";
    // This makes 5.7 s of standing in total, past the re-route that had not come at 4.2 s.
    world.StepSeconds(1.5f);
    EXPECT_EQ(walker->reroutes, 1) << "re-routed after about 5 s";
    // The waypoint it could not reach now counts as the previous one.
    EXPECT_EQ(walker->previousWaypoint.get(), a);
    // The test does not lift the stop itself, so the re-route must have done it.
    EXPECT_FALSE(n->agent()->isStopped()) << "and walks on";
}

TEST(NPCWaypointNavigator, FarAwayItHidesAndSteersCheaplyAndFartherItGoesBackToThePool) {
    struct Case {
        float distance;
        bool shown, active;
    };
    // The distances lie 1 m either side of the 75 and 150 passed to Initialize: meshes go off
    // beyond the first, the whole object beyond the second.
    const Case cases[] = {{74, true, true}, {76, false, true}, {149, false, true}, {151, false, false}};
    for (const Case& c : cases) {
        TestWorld world;
        PedestrianScene scene(world, 10, {0, 0, 0});
        world.Make("NPCSpawner")->AddComponent<NPCSpawner>();
        NPCNavigator* n = scene.Pedestrian({0, 0, 2});
        auto* walker = n->GetComponent<NPCWaypointNavigator>();
        walker->Initialize(nullptr, scene.player->transform(), {}, 2, 150, 75, false);
        world.Step();
        ASSERT_TRUE(walker->meshesShown());
        // The player moves, not the pedestrian, which stays on its small walkable square at z = 2.
        // For 76 m the player goes to z = -74.
        scene.player->transform()->SetPosition({0, 0, 2 - c.distance});
        world.Step(2);
        EXPECT_EQ(n->gameObject()->activeSelf(), c.active) << c.distance << " m";
        if (c.active) {
            EXPECT_EQ(walker->meshesShown(), c.shown) << c.distance << " m";
            for (const Ref<MeshRenderer>& r : n->renderers()) EXPECT_EQ(r->enabled(), c.shown) << c.distance << " m";
            // Hidden, it steers round the others with the crowd's cheapest avoidance.
            EXPECT_EQ(n->agent()->obstacleAvoidanceType(), c.shown ? ObstacleAvoidanceType::HighQualityObstacleAvoidance
                                                                   : ObstacleAvoidanceType::LowQualityObstacleAvoidance)
                << c.distance << " m";
        }
    }
}

}  // namespace
}  // namespace kd
