// The pedestrian spawner: points in the band, resting points, beach groups, bystander culling and
// bodies that come back to the pool.
#include <gtest/gtest.h>

#include "PedestrianFixture.h"
#include "city/NPCSpawner.h"
#include "platform/nav/NavCrowd.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshObstacle.h"
#include "platform/nav/NavMeshWorld.h"

namespace kd {
namespace {

using test::PedestrianScene;
using test::TestWorld;

// Spawners are built with chosen pool sizes and an interval so long that tests call SpawnCity,
// SpawnBeachGroup or CullStatics themselves. A test first adds its waypoints or beach points, then
// steps the world twice so that the pools are filled, and only then spawns. A spawn takes a pooled
// body, places it at a point and marks that point as resting; a spawn that fails puts the body
// back. The later tests let the world run on, to see bodies return to the pool after death and a
// first-time body flee or walk round an obstacle.
NPCSpawner* MakeSpawner(TestWorld& world, PedestrianScene& scene, int city, int beach = 0) {
    GameObject* g = world.Make("NPCSpawner");
    auto* s = g->AddComponent<NPCSpawner>();
    s->playerTransform = scene.player->transform();
    if (city > 0) s->cityNpcPrefabs.push_back({"Pedestrian", Templates::Get("Pedestrian"), city});
    if (beach > 0) s->beachNpcPrefabs.push_back({"BeachPedestrian", Templates::Get("BeachPedestrian"), beach});
    s->spawnInterval = 1000;  // the tests tick by hand
    return s;
}

// The spawner is given only the parent and finds the points as its children. Each point's yaw is
// the base direction for the group placed there.
Transform* BeachPoints(TestWorld& world, std::initializer_list<std::pair<Vector3, float>> points) {
    GameObject* parent = world.Make("BeachPoints");
    for (auto [at, yaw] : points) {
        GameObject* p = world.Make("BeachPoint", parent->transform());
        p->transform()->SetPositionAndRotation(at, Quaternion::Euler(0, yaw, 0));
    }
    return parent->transform();
}

TEST(NPCSpawner, WithEveryPointRestingTheCityTakesTheSoonestAndBeachGroupsNone) {
    TestWorld world;
    PedestrianScene scene(world, 40, {0, 0, -35});
    NPCSpawner* s = MakeSpawner(world, scene, 4, 4);
    for (float x : {-10.0f, 10.0f}) s->cityWaypoints.emplace_back(scene.Node({x, 0, 0}));
    s->beachSpawnPointsParent = BeachPoints(world, {{{-20, 0, 20}, 0}, {{20, 0, 20}, 0}});
    world.Step(2);
    ASSERT_EQ(s->cityPooled(), 4);

    ASSERT_TRUE(s->SpawnCity());
    // The gap gives the two waypoints different rest ends, so there is a single soonest one to
    // expect.
    world.StepSeconds(1);
    ASSERT_TRUE(s->SpawnCity());
    const Waypoint* a = s->cityWaypoints[0].get();
    const Waypoint* b = s->cityWaypoints[1].get();
    ASSERT_NE(s->WaypointRestUntil(a), s->WaypointRestUntil(b)) << "each used once";
    const Waypoint* soonest = s->WaypointRestUntil(a) < s->WaypointRestUntil(b) ? a : b;
    // Saved before the third spawn, because that spawn changes the rest time of the soonest point.
    const float otherRest = std::max(s->WaypointRestUntil(a), s->WaypointRestUntil(b));

    world.StepSeconds(0.5f);
    ASSERT_TRUE(s->SpawnCity()) << "both rest, the city spawner still spawns";
    EXPECT_EQ(s->activeCityNpcs.size(), 3u);
    // The newest pedestrian is at the back of the list.
    auto* walker = s->activeCityNpcs.back()->GetComponent<NPCWaypointNavigator>();
    EXPECT_EQ(walker->currentWaypoint.get(), soonest);
    // The point that was due first now rests longer than the other, so the next forced spawn would
    // take the other one and the two keep alternating.
    EXPECT_GT(s->WaypointRestUntil(soonest), otherRest) << "and the point rests again";

    ASSERT_TRUE(s->SpawnBeachGroup());
    // Only two beach points exist, so even a group rolled at three or four is cut to two, and both
    // points then rest.
    EXPECT_EQ(s->activeBeachNpcs.size(), 2u) << "a group of two to four, one per ready point";
    EXPECT_FALSE(s->SpawnBeachGroup()) << "a beach group takes no resting point";
    EXPECT_EQ(s->activeBeachNpcs.size(), 2u);
}

TEST(NPCSpawner, AWaypointWithoutMeshNearItsFootpathYieldsNobodyAndDoesNotRest) {
    TestWorld world;
    PedestrianScene scene(world, 40, {0, 0, 10});
    NPCSpawner* s = MakeSpawner(world, scene, 2);
    Waypoint* off = scene.Node({0, 0, 80});  // 70 m away: in the band, 35 m beyond the mesh
    s->cityWaypoints.emplace_back(off);
    world.Step(2);
    EXPECT_FALSE(s->SpawnCity());
    // The body is taken out before its place is checked, so a failed spawn must return it or the
    // pool would shrink with every try.
    EXPECT_EQ(s->cityPooled(), 2) << "the pedestrian went back to its pool";
    EXPECT_TRUE(s->activeCityNpcs.empty());
    // A point that was never used reads as a hugely negative time. Comparing with that, not with
    // the current time, also rules out a rest that was set and has already run out.
    EXPECT_LT(s->WaypointRestUntil(off), -1e20f) << "the waypoint does not rest";
}

TEST(NPCSpawner, AGroupOfOneFacesHalfTheSpreadLeftOfItsPointPlusJitter) {
    for (float jitter : {0.0f, 25.0f}) {
        TestWorld world(7);
        PedestrianScene scene(world, 40, {0, 0, -35});
        NPCSpawner* s = MakeSpawner(world, scene, 0, 2);
        // Equal bounds force a group of exactly one.
        s->beachBurstMin = s->beachBurstMax = 1;
        s->beachInitialYawJitter = jitter;
        s->beachSpawnPointsParent = BeachPoints(world, {{{0, 0, 10}, 30}});
        world.Step(2);
        ASSERT_TRUE(s->SpawnBeachGroup());
        ASSERT_EQ(s->activeBeachNpcs.size(), 1u);
        const float yaw = s->activeBeachNpcs[0]->transform()->eulerAngles().y;
        // The point faces 30 degrees and half the spread is 70, so the expected yaw is -40. It may
        // be read back as 320, which DeltaAngle treats as the same angle. With a jitter of 25
        // anything from -65 to -15 passes, plus half a degree for rounding.
        EXPECT_LE(std::fabs(Mathf::DeltaAngle(yaw, 30 - 70)), jitter + 0.5f) << "jitter " << jitter;
    }
}

TEST(NPCSpawner, ABystanderBetweenTheTwoDistancesKeepsItsState) {
    struct Case {
        float distance;
        bool wasOn, on;
    };
    // Up to 120 m a bystander is switched on and from 160 m it is switched off, both limits
    // included. At 140 m it stays as it was, so a player moving around one limit does not make it
    // flicker.
    const Case cases[] = {{100, false, true}, {140, true, true},  {140, false, false},
                          {170, true, false}, {160, true, false}, {120, false, true}};
    for (const Case& c : cases) {
        TestWorld world;
        PedestrianScene scene(world, 10, {0, 0, 0});
        NPCSpawner* s = MakeSpawner(world, scene, 0);
        GameObject* group = world.Make("BystanderGroup");
        GameObject* b = world.Make("Bystander", group->transform());
        s->staticNpcParents.emplace_back(group->transform());
        world.Step(2);
        // Distance and state are set after the start-up frames, and no frame follows, so the
        // result comes from the single CullStatics call.
        b->transform()->SetPosition({c.distance, 0, 0});
        b->SetActive(c.wasOn);
        s->CullStatics();
        EXPECT_EQ(b->activeSelf(), c.on) << c.distance << " m, was " << (c.wasOn ? "on" : "off");
    }
}

TEST(NPCSpawner, AfterTwentyKillsPedestriansStillCome) {
    TestWorld world;
    PedestrianScene scene(world, 40, {0, 0, -35});
    NPCSpawner* s = MakeSpawner(world, scene, 3);
    // This test needs the spawner to run by itself, so the long interval set by MakeSpawner is
    // replaced.
    s->spawnInterval = 1;
    // Without a rest time, the three waypoints can never be what holds up the next spawn.
    s->citySpawnReuseCooldown = 0;
    for (float x : {-15.0f, 0.0f, 15.0f}) s->cityWaypoints.emplace_back(scene.Node({x, 0, 0}));
    world.Step(2);
    // The frame limit ends the loop if spawning stops, and the check after it then fails instead
    // of the test hanging.
    for (int frames = 0; scene.kills->kills < 20 && frames < 60 * 400; ++frames) {
        world.Step();
        for (const Ref<GameObject>& g : s->activeCityNpcs)
            if (auto* n = g ? g->GetComponent<NPCNavigator>() : nullptr; n && !n->IsDead())
                for (int i = 0; i < 3 && !n->IsDead(); ++i) n->TakeDamage(100);
    }
    ASSERT_EQ(scene.kills->kills, 20);
    world.StepSeconds(12);  // the last bodies are taken away and new people come
    int alive = 0;
    for (const Ref<GameObject>& g : s->activeCityNpcs)
        if (auto* n = g ? g->GetComponent<NPCNavigator>() : nullptr; n && !n->IsDead()) ++alive;
    EXPECT_GT(alive, 0);
    // Twenty dead and at least one alive make 21 spawns. The pool holds only three bodies, so this
    // is reached only if the dead are used again.
    EXPECT_GE(s->citySpawned, 21);
    EXPECT_GE(s->returned, 20);
}

// The pooled bodies wake at load (switched on once on the mesh and off again), so their first
// spawn in play makes nothing. Waking leaves no crowd agent behind, and a body on its first spawn
// then does what any body does: shot, it flees to a planned point away from the player; walking,
// it goes round a car that stopped across its way once the car is cut out of the mesh.
TEST(NPCSpawner, APooledBodyWokenAtLoadLeavesNoAgentAndOnItsFirstSpawnFleesAndGoesRoundAStoppedCar) {
    enum class Case { Shot, StoppedCar };
    for (Case c : {Case::Shot, Case::StoppedCar}) {
        SCOPED_TRACE(c == Case::Shot ? "shot" : "stopped car");
        TestWorld world(3);
        PedestrianScene scene(world, 40, {0, 0, -35});
        NPCSpawner* s = MakeSpawner(world, scene, 1);
        // Without a sideways offset the body appears on the node itself, which the position check
        // relies on, and its straight way to the next node runs through the middle of the car.
        s->footpathOffset = 0;
        Waypoint* from = scene.Node({0, 0, -5});
        Waypoint* to = scene.Node({0, 0, 15});
        PedestrianScene::Link(from, to);
        s->cityWaypoints.emplace_back(from);
        world.Step(2);
        ASSERT_EQ(s->cityPooled(), 1);
        NavCrowd& crowd = NavMesh::world()->crowd();
        // This has to be read before SpawnCity, which brings the body's own agent into the crowd
        // and raises the count to 1.
        EXPECT_EQ(crowd.agentCount(), 0) << "waking left an agent in the crowd";

        ASSERT_TRUE(s->SpawnCity());
        GameObject* g = s->activeCityNpcs[0].get();
        auto* body = g->GetComponent<NPCNavigator>();
        ASSERT_FALSE(body->renderers().empty()) << "it found its parts before its first spawn";
        // The agent needs these frames to join the crowd; the checks after them depend on it.
        world.Step(2);
        ASSERT_TRUE(body->AgentReady());
        EXPECT_EQ(crowd.agentCount(), 1);
        EXPECT_LT((g->transform()->position() - Vector3{0, 0, -5}).magnitude(), 1.0f) << "it stands where it spawned";

        if (c == Case::Shot) {
            const Vector3 player = scene.player->transform()->position();
            const float before = (g->transform()->position() - player).magnitude();
            body->TakeDamage(10);
            ASSERT_TRUE(body->IsFleeing());
            NavMeshAgent* agent = body->agent();
            EXPECT_NE(agent->pathStatus(), NavMeshPathStatus::PathInvalid);
            // The body stands about 30 m from the player, so the planned point must be more than
            // 40 m from him. It is read right after the hit, so the escape has to be planned
            // inside TakeDamage.
            EXPECT_GT((agent->destination() - player).magnitude(), before + 10) << "it runs to a point away from him";
            world.StepSeconds(2);
            EXPECT_GT((g->transform()->position() - player).magnitude(), before + 5) << "and gets there";
        } else {
            // A car's box across the way, 4 m ahead; it carves once it has stood still.
            GameObject* car = world.Make("Car");
            // The box covers x from -3 to 3 and z from 4 to 6, and at half its height above the
            // ground it rests on it.
            car->transform()->SetPosition({0, 0.75f, 5});
            auto* o = car->AddComponent<NavMeshObstacle>();
            o->SetShape(NavMeshObstacleShape::Box);
            o->SetSize({6, 1.5f, 2});
            o->SetCarving(true);
            world.StepSeconds(1);
            NavMeshHit hit;
            // The middle of the car is at least 1 m from the edge of the hole, so a search radius
            // of 0.5 m finds no mesh once the hole is cut.
            EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 5}, hit, 0.5f, NavMesh::AllAreas)) << "the car is carved";
            bool entered = false;
            float furthest = -100;
            for (int i = 0; i < 60 * 14; ++i) {
                world.Step();
                const Vector3 p = g->transform()->position();
                // The same footprint as the box, tested against the body's centre in every frame,
                // so even a brief crossing is caught.
                if (std::fabs(p.x) < 3 && std::fabs(p.z - 5) < 1) entered = true;
                // The furthest point is kept because the walker may turn elsewhere after its node
                // at z = 15. Passing 12 already puts it well beyond the car's far side at 6.
                furthest = std::max(furthest, p.z);
            }
            EXPECT_FALSE(entered) << "it walked through the car";
            EXPECT_GT(furthest, 12) << "it went round and on to its next point";
        }
    }
}

}  // namespace
}  // namespace kd
