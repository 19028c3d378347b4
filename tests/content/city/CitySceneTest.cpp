/*
 * Builds a small city into a scene and checks that the objects, the navigation mesh and the layout
 * agree with one another. SetUp points the data folder at the suite's shared one before building,
 * then keeps a pointer to the current layout, which the tests use as the reference. Navigation
 * tests take waypoints from that layout, move them sideways onto a footpath and ask for paths or
 * walk an agent there. The last test goes through the object tree by name and ties the train
 * tracks and stations back to the layout.
 */
#include "support/TestWorld.h"

#include "city/SplineTrack.h"
#include "city/Waypoint.h"
#include "content/city/CityScene.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshObstacle.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/Scene.h"
#include "platform/storage/DataFolder.h"

#include <gtest/gtest.h>

namespace kd::content {
namespace {

using test::TempDataFolder;
using test::TestWorld;

// Area masks have one bit per area, so they can be joined with | to allow both.
const int kFootpath = 1 << NavArea::Footpath;
const int kRoad = 1 << NavArea::Road;

// A small city (three blocks each way) built into a fresh scene. The navigation mesh is cached in
// a folder shared by the suite, so only the first test builds it.
class CityScene_ : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder_ = new TempDataFolder(); }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        // Has to come before Build, so that the build finds the mesh cached in the shared folder.
        DataFolder::SetOverride(folder_->path());
        CityBuildOptions o;
        o.size = CityGenerator::kMinSize;
        CityScene::Build(ctx, o);
        city = CityScene::current().get();
        ASSERT_NE(city, nullptr);
        ASSERT_NE(NavMesh::world(), nullptr);
    }
    // Point of a waypoint's left footpath (the side its lane is on), half-way across.
    Vector3 FootpathBeside(const CityWaypoint& w) const {
        // Minus right is the left side. A waypoint at the origin heading along +z gives (-3.75,
        // 0.15, 0); the small lift is the height used for the footpath's surface.
        return w.position - (w.rotation * Vector3::right()) * 3.75f + Vector3{0, 0.15f, 0};
    }
    // The longest straight stretch of one chain: two waypoints on the same road, start and end.
    std::pair<int, int> StraightStretch(float minLength) const {
        // Returns the first street chain whose ends are at least minLength apart in a straight
        // line, as a pair of waypoint indices. If none is long enough the result is {-1, -1}, so
        // callers must check the first index before using it.
        for (size_t i = 0; i < city->waypoints.size(); ++i) {
            const CityWaypoint& a = city->waypoints[i];
            // A waypoint with no previous one begins a chain; starting anywhere else would measure
            // just part of it.
            if (city->roads[a.road].kind != RoadKind::Street || a.previous >= 0) continue;
            int j = static_cast<int>(i);
            // Follows the chain while there is a single way on and it stays on this road, so the
            // walk ends where the route branches or changes road.
            while (city->waypoints[j].next.size() == 1 && city->waypoints[city->waypoints[j].next[0]].road == a.road)
                j = city->waypoints[j].next[0];
            if ((city->waypoints[j].position - a.position).magnitude() >= minLength) return {static_cast<int>(i), j};
        }
        return {-1, -1};
    }

    static TempDataFolder* folder_;
    // The second value is the step length in seconds, so 30 steps make one second in the loops
    // below.
    TestWorld world{11, 1.0f / 30.0f};
    KodravaContext ctx;
    const CityLayout* city = nullptr;
};
TempDataFolder* CityScene_::folder_ = nullptr;

TEST_F(CityScene_, EveryWaypointHasAFootpathNearAndItsLaneOnTheRoad) {
    int checked = 0;
    for (const Waypoint* w : FindObjectsOfType<Waypoint>()) {
        const Vector3 p = w->transform()->position();
        NavMeshHit hit;
        ASSERT_TRUE(NavMesh::SamplePosition(p, hit, 5.0f, kFootpath)) << w->gameObject()->name();
        EXPECT_LE((hit.position - p).magnitude(), 5.0f);
        const Vector3 lane = w->GetPosition();
        // Heights of the mesh on bridge ramps are coarse (the tile cache keeps no detail mesh), so
        // the lane is checked across the ground only.
        ASSERT_TRUE(NavMesh::SamplePosition(lane, hit, 3.0f, kRoad)) << w->gameObject()->name() << " lane off the road";
        EXPECT_LT(Vector2(Vector2{hit.position.x - lane.x, hit.position.z - lane.z}).magnitude(), 0.3f)
            << w->gameObject()->name();
        // A negative dot product with right puts the lane to the left of the waypoint.
        EXPECT_LT(Vector3::Dot(lane - p, w->transform()->right()), 0.0f);
        ++checked;
    }
    // Guards against a loop that found nothing, and shows that the scene has as many Waypoint
    // components as the layout has waypoints.
    EXPECT_EQ(checked, static_cast<int>(city->waypoints.size()));
}

TEST_F(CityScene_, PathAcrossTheCity) {
    // From the far south-west footpath to the north-east one, across the river.
    int sw = 0, ne = 0;
    for (size_t i = 0; i < city->waypoints.size(); ++i) {
        const Vector3 p = city->waypoints[i].position, a = city->waypoints[sw].position,
                      b = city->waypoints[ne].position;
        if (city->roads[city->waypoints[i].road].kind == RoadKind::Mountain) continue;
        // The sum x + z grows towards the north-east, so the smallest marks the south-west end and
        // the largest the north-east: (-100, -80) with -180 beats (-150, 0) with -150. Mountain
        // roads are skipped so that neither end falls on the hill.
        if (p.x + p.z < a.x + a.z) sw = static_cast<int>(i);
        if (p.x + p.z > b.x + b.z) ne = static_cast<int>(i);
    }
    const Vector3 from = FootpathBeside(city->waypoints[sw]), to = FootpathBeside(city->waypoints[ne]);
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath(from, to, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // No path can be shorter than the straight line; the 1% leaves room for ends that are moved
    // slightly onto the mesh.
    EXPECT_GT(path.Length(), (to - from).magnitude() * 0.99f);
    EXPECT_LT((path.corners.back() - to).magnitude(), 1.0f);
    // Walkers that keep to footpaths and roads get there too (no park or square needed).
    ASSERT_TRUE(NavMesh::CalculatePath(from, to, kFootpath | kRoad, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
}

TEST_F(CityScene_, AgentWalksFiftyMetresAlongAFootpath) {
    // Ten metres more than the walk, so the goal still lies beside the same stretch.
    const auto [a, b] = StraightStretch(60);
    ASSERT_GE(a, 0);
    const Vector3 start = FootpathBeside(city->waypoints[a]);
    const Vector3 dir = (city->waypoints[b].position - city->waypoints[a].position).normalized();
    const Vector3 goal = start + dir * 50.0f;
    GameObject* g = world.Make("Walker");
    g->transform()->SetPosition(start);
    auto* agent = g->AddComponent<NavMeshAgent>();
    // With footpaths alone allowed, the agent cannot cut across the road to shorten its way.
    agent->SetAreaMask(kFootpath);
    agent->SetSpeed(2.0f);
    ASSERT_TRUE(agent->isOnNavMesh());
    ASSERT_TRUE(agent->SetDestination(goal));
    float worst = 0;
    // At 2 m/s the 50 m take about 25 s; the limit of 40 s leaves time for speeding up and slowing
    // down. A walker that never arrives leaves the loop here and fails the distance check below.
    for (int s = 0; s < 40 * 30; ++s) {
        world.Step();
        NavMeshHit hit;
        const Vector3 p = g->transform()->position();
        // Stays on the footpath the whole way.
        if (NavMesh::SamplePosition(p, hit, 0.5f, kFootpath))
            worst = std::max(worst, (hit.position - p).magnitude());
        else
            worst = 99;
        if ((p - goal).magnitude() < 0.5f) break;
    }
    EXPECT_LT((g->transform()->position() - goal).magnitude(), 0.6f);
    EXPECT_LT(worst, 0.3f);
}

TEST_F(CityScene_, CarvedObstacleBlocksAFootpath) {
    const auto [a, b] = StraightStretch(60);
    ASSERT_GE(a, 0);
    const CityWaypoint& w = city->waypoints[a];
    const Vector3 dir = (city->waypoints[b].position - w.position).normalized();
    const Vector3 from = FootpathBeside(w), to = from + dir * 40.0f, mid = from + dir * 20.0f;
    auto status = [&] {
        NavMeshPath path;
        // The returned bool is left aside because a partial path is a valid answer here; the
        // status tells the cases apart.
        NavMesh::CalculatePath(from, to, kFootpath, path);
        return path.status;
    };
    auto length = [&] {
        NavMeshPath path;
        NavMesh::CalculatePath(from, to, kFootpath, path);
        return path.Length();
    };
    ASSERT_EQ(status(), NavMeshPathStatus::PathComplete);
    const float direct = length();
    GameObject* g = world.Make("Barrier");
    g->transform()->SetPosition(mid + Vector3{0, 0.5f, 0});
    // Turned with the street so that the box's 4 m side lies across the footpath and its 1 m side
    // along it. Centred 3.75 m left of the waypoint line, it covers 1.75 m to 5.75 m and leaves
    // the rest of the road open for the detour.
    g->transform()->SetRotation(w.rotation);
    auto* ob = g->AddComponent<NavMeshObstacle>();
    ob->SetShape(NavMeshObstacleShape::Box);
    ob->SetSize({4, 2, 1});
    ob->SetCarving(true);
    // Carving changes the mesh as the world steps, so paths are asked for after stepping, both
    // here and once the obstacle is switched off.
    world.Step(2);
    // Blocked: no way along this footpath; only the long way over the zebra crossings, if any.
    EXPECT_TRUE(status() == NavMeshPathStatus::PathPartial || length() > direct + 20) << length();
    // With the road allowed, walkers step round it.
    NavMeshPath round;
    NavMesh::CalculatePath(from, to, kFootpath | kRoad, round);
    EXPECT_EQ(round.status, NavMeshPathStatus::PathComplete);
    ob->SetEnabled(false);
    world.Step(2);
    EXPECT_EQ(status(), NavMeshPathStatus::PathComplete);
}

TEST_F(CityScene_, NamedObjectsOthersNeedExist) {
    struct Group {
        const char* name;
        int minChildren;
    };
    const Group groups[] = {{"Waypoints", 50},
                            {"PoliceSpawnPoints", 12},
                            {"RickshawPickupPoints", 6},
                            {"FuelStations", 3},
                            {"HealthPickups", 1},
                            {"NoCheatAreas", 7},
                            {"BirdFlocks", 3},
                            {"BeachPoints", 3},
                            {"BystanderGroups", 2},
                            {"ParkingSpots", 16},
                            {"Buildings", 20},
                            {"Zones", 5},
                            {"Water", 2},
                            {"Metro", 2}};
    // The numbers are lower limits on direct children, so a layout with more of something still
    // passes.
    for (const Group& g : groups) {
        GameObject* o = GameObject::Find(g.name);
        ASSERT_NE(o, nullptr) << g.name;
        EXPECT_GE(o->transform()->childCount(), g.minChildren) << g.name;
    }
    for (const char* name : {"Ground", "WeaponShop", "WeaponShopZone", "PoliceStation", "PlayerStart", "Sea", "River"})
        EXPECT_NE(GameObject::Find(name), nullptr) << name;
    EXPECT_EQ(GameObject::Find("Ground")->layer(), LayerMask::Ground);
    EXPECT_EQ(GameObject::Find("Buildings")->transform()->GetChild(0)->gameObject()->layer(), LayerMask::Building);
    for (const char* water : {"Sea", "River"}) {
        GameObject* o = GameObject::Find(water);
        EXPECT_EQ(o->layer(), LayerMask::Water);
        ASSERT_NE(o->GetComponent<BoxCollider>(), nullptr);
        // As triggers, the water boxes report contact without holding bodies up.
        EXPECT_TRUE(o->GetComponent<BoxCollider>()->isTrigger());
    }
    Transform* zones = GameObject::Find("Zones")->transform();
    for (const char* z : {"City", "Public", "FoodCourt", "Beach", "Mountain"}) {
        // Searched for under Zones and not in the whole scene, so an object elsewhere with the
        // same name cannot satisfy the check.
        Transform* t = zones->Find(z);
        ASSERT_NE(t, nullptr) << z;
        EXPECT_EQ(t->gameObject()->layer(), LayerMask::Zone);
        EXPECT_TRUE(t->gameObject()->GetComponent<BoxCollider>()->isTrigger());
    }
    for (const char* line : {"TrainA", "TrainB"}) {
        GameObject* o = GameObject::Find(line);
        ASSERT_NE(o, nullptr) << line;
        auto* track = o->GetComponent<SplineTrack>();
        ASSERT_NE(track, nullptr);
        EXPECT_TRUE(track->spline.IsValid());
        ASSERT_EQ(track->stations.size(), 3u);
        for (const TrackStation& s : track->stations) {
            // The station's name is the link between three things: the stop on the track, the
            // child object under the line and the entry in the layout. A name that differs in one
            // of them fails here or at the layout lookup below.
            Transform* st = o->transform()->Find(s.name);
            ASSERT_NE(st, nullptr) << s.name;
            for (const char* part : {"Platform", "Stairs", "EntryGate", "ExitGate", "StationZone"})
                EXPECT_NE(st->Find(part), nullptr) << s.name << "/" << part;
            // The stairs reach the street below the station.
            NavMeshHit foot;
            const CityStation* cs = nullptr;
            for (const CityMetroLine& m : city->metroLines)
                for (const CityStation& x : m.stations)
                    if (x.name == s.name) cs = &x;
            ASSERT_NE(cs, nullptr);
            EXPECT_TRUE(NavMesh::SamplePosition(cs->stairs.bottom, foot, 1.0f, NavMesh::AllAreas)) << s.name;
            NavMeshPath up;
            // A complete path from the street to the platform shows that the stairs join the two
            // levels of the mesh. The goal is raised 0.25 m from the platform's centre.
            NavMesh::CalculatePath(cs->stairs.bottom, cs->platform.center + Vector3{0, 0.25f, 0}, NavMesh::AllAreas,
                                   up);
            EXPECT_EQ(up.status, NavMeshPathStatus::PathComplete) << s.name;
            // The station's stop lies on its track.
            const Vector3 p = track->spline.EvaluatePosition(s.normalizedDistance);
            EXPECT_LT((p - st->position()).magnitude(), 1.0f) << s.name;
        }
    }
    EXPECT_GE(NavMesh::GetAreaFromName("Footpath"), 0);
    // The context carries the start and the parking for the later parts.
    EXPECT_EQ(ctx.playerStart, city->playerStart);
    EXPECT_EQ(ctx.parkingSpots.size(), city->parking.size());
    // Compares pointers: the context must refer to the very layout that is current, not an equal
    // copy.
    EXPECT_EQ(ctx.city, city);
    NavMeshHit hit;
    EXPECT_TRUE(NavMesh::SamplePosition(ctx.playerStart, hit, 1.0f, kFootpath));
}

}  // namespace
}  // namespace kd::content
