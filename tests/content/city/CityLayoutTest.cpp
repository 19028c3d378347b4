/*
 * Generates city layouts from a seed and a size and checks the plain data that comes back, with no
 * scene or physics. The waypoints are treated as a directed graph: tests follow their successor
 * indices to prove that traffic can get everywhere, keeps left and turns back only at dead ends.
 * Others compare positions and counts for districts, parking, junctions, the bridge and building
 * plots. Many read one shared small city, while those about size, seed or clamping generate their
 * own.
 */
#include "content/city/CityGenerator.h"

#include <gtest/gtest.h>

#include <queue>

namespace kd::content {
namespace {

// Built on the first call and kept for the rest of the run, so tests share one generation. It is
// const because a change made by one test would reach the others.
const CityLayout& SmallCity() {
    static const CityLayout city = CityGenerator::Generate(CityGenerator::kDefaultSeed, CityGenerator::kMinSize);
    return city;
}

// Nodes reached from a start by following successors (or predecessors, reversed).
std::vector<char> Reach(const CityLayout& c, int start, bool reversed) {
    // Successor lists hold indices into waypoints, so the search needs its own edge table to run
    // backwards. If waypoint 3 lists 4 as next, the reversed table has 3 under edges[4].
    std::vector<std::vector<int>> edges(c.waypoints.size());
    for (size_t i = 0; i < c.waypoints.size(); ++i)
        for (int n : c.waypoints[i].next) {
            if (reversed)
                edges[n].push_back(static_cast<int>(i));
            else
                edges[i].push_back(n);
        }
    std::vector<char> seen(c.waypoints.size(), 0);
    std::queue<int> q;
    q.push(start);
    seen[start] = 1;
    while (!q.empty()) {
        const int w = q.front();
        q.pop();
        for (int n : edges[w])
            if (!seen[n]) {
                // Marked when queued, not when taken out, so a node enters the queue once at most
                // and loops in the road graph cannot keep the search running.
                seen[n] = 1;
                q.push(n);
            }
    }
    return seen;
}

TEST(CityLayout, EveryWaypointReachesEveryOther) {
    for (float size : {CityGenerator::kMinSize, CityGenerator::kDefaultSize}) {
        const CityLayout c = CityGenerator::Generate(CityGenerator::kDefaultSeed, size);
        ASSERT_GT(c.waypoints.size(), 50u);
        for (size_t i = 0; i < c.waypoints.size(); ++i) {
            ASSERT_FALSE(c.waypoints[i].next.empty()) << "waypoint " << i << " has no successor";
            for (int n : c.waypoints[i].next) ASSERT_NE(n, static_cast<int>(i));
        }
        // Strongly connected: everything is reached from node 0 both ways round.
        for (bool reversed : {false, true}) {
            // Two searches are enough. If node 0 reaches every node and every node reaches node 0,
            // any pair is joined by a route through 0. The reversed search proves the second half.
            const std::vector<char> seen = Reach(c, 0, reversed);
            for (size_t i = 0; i < seen.size(); ++i) ASSERT_TRUE(seen[i]) << "waypoint " << i << " size " << size;
        }
    }
}

TEST(CityLayout, SuccessorsLieAheadAndNoUTurnsButAtDeadEnds) {
    const CityLayout& c = SmallCity();
    for (const CityWaypoint& w : c.waypoints) {
        const Vector3 fwd = w.rotation * Vector3::forward();
        for (int n : w.next) {
            const CityWaypoint& o = c.waypoints[n];
            // Not normalized, so the dot product below is metres along the heading. A node
            // straight to the side gives 0 and passes, while one 0.5 m or more behind fails.
            const Vector3 d = o.position - w.position;
            // The next node is ahead (or beside, at a tight junction) of this one, never behind.
            EXPECT_GT(Vector3::Dot(d, fwd), -0.5f);
            if (o.road == w.road && o.forward != w.forward) {
                // Turning back on the same road: only at a dead end.
                const CityRoad& r = c.roads[w.road];
                // The end this waypoint is driving towards: a forward chain runs from r.from to
                // r.to, a backward one the other way. A node with a single road is a dead end.
                const int node = w.forward ? r.to : r.from;
                EXPECT_EQ(c.nodes[node].roads.size(), 1u);
            }
        }
    }
}

TEST(CityLayout, DrivesOnTheLeftOfTwoWayStreets) {
    const CityLayout& c = SmallCity();
    // Each road has one chain per direction on the same centre line; a lane point (left of travel)
    // of the forward chain lies on the opposite side from the backward chain's.
    for (const CityWaypoint& w : c.waypoints) {
        const Vector3 right = w.rotation * Vector3::right();
        EXPECT_NEAR(right.y, 0.0f, 1e-4f);
        // Minus right is left of travel. For a road running along +z, roadRight is +x: a forward
        // waypoint has its lane at x = -1.75, so side is negative, and a backward one has it at
        // +1.75, so side is positive.
        const Vector3 lane = w.position - right * 1.75f;
        const CityRoad& r = c.roads[w.road];
        // Road frame: from its first node to its second; the forward chain's left is that frame's left.
        const Vector3 a = r.points.front(), b = r.points.back();
        const Vector3 along{b.x - a.x, 0, b.z - a.z};
        const Vector3 roadRight = Vector3::Cross(Vector3::up(), along).normalized();
        const float side = Vector3::Dot(lane - w.position, roadRight);
        // The line from the first to the last point stands for the road's direction. On winding
        // roads the local heading can differ widely from it, so those kinds are left out.
        if (r.kind != RoadKind::Mountain && r.kind != RoadKind::Curve) {
            EXPECT_EQ(side < 0, w.forward);
        }
    }
}

TEST(CityLayout, HasTheDistrictsAndPointsOfInterest) {
    const CityLayout& c = SmallCity();
    for (const char* z : {"City", "Public", "FoodCourt", "Beach", "Mountain"}) EXPECT_NE(c.FindZone(z), nullptr) << z;
    EXPECT_GE(c.fuelStations.size(), 3u);
    EXPECT_GE(c.policeSpawnPoints.size(), 12u);
    EXPECT_GE(c.pickupPoints.size(), 6u);
    EXPECT_FALSE(c.healthPickups.empty());
    EXPECT_GE(c.noCheatAreas.size(), 7u);  // the police station and six metro stations
    EXPECT_FALSE(c.birdFlocks.empty());
    EXPECT_FALSE(c.beachPoints.empty());
    EXPECT_FALSE(c.bystanderGroups.empty());
    ASSERT_EQ(c.metroLines.size(), 2u);
    for (const CityMetroLine& m : c.metroLines) {
        EXPECT_EQ(m.stations.size(), 3u);
        for (const CityStation& s : m.stations) EXPECT_GE(s.trackPoint.y, 10.0f);
    }
    int cars = 0, bikes = 0, rickshaws = 0;
    for (const ParkingSpot& p : c.parking) {
        // Each comparison adds 1 or 0, which makes these plain counts per kind.
        cars += p.kind == VehicleKind::Car;
        bikes += p.kind == VehicleKind::Bike;
        rickshaws += p.kind == VehicleKind::Rickshaw;
    }
    EXPECT_GE(cars, 6);
    EXPECT_GE(bikes, 4);
    EXPECT_GE(rickshaws, 6);
    // Parking spots do not overlap each other.
    for (size_t i = 0; i < c.parking.size(); ++i)
        for (size_t j = i + 1; j < c.parking.size(); ++j)
            EXPECT_GT((c.parking[i].position - c.parking[j].position).magnitude(), 1.5f);
    // Junctions of every kind: 4-way, T and a dead end; a bridge deck at least 10 m above the water.
    int four = 0, tee = 0, dead = 0;
    for (const CityNode& n : c.nodes) {
        four += n.roads.size() >= 4;
        tee += n.roads.size() == 3;
        dead += n.roads.size() == 1;
    }
    EXPECT_GT(four, 0);
    EXPECT_GT(tee, 0);
    EXPECT_GT(dead, 0);
    // Takes the highest bridge point strictly between the river's two x limits, so ramp points
    // over land do not count towards the clearance.
    float deck = 0;
    for (const CityRoad& r : c.roads)
        if (r.kind == RoadKind::Bridge)
            for (const Vector3& p : r.points)
                if (p.x > c.riverMinX && p.x < c.riverMaxX) deck = std::max(deck, p.y);
    EXPECT_GE(deck - c.waterSurfaceY, 10.0f);
}

TEST(CityLayout, BuildingsStayOffRoadsAndFootpaths) {
    const CityLayout& c = SmallCity();
    ASSERT_GT(c.buildings.size(), 20u);
    float lo = 1e9f, hi = 0;
    for (const CityBox& b : c.buildings) {
        lo = std::min(lo, b.size.y);
        hi = std::max(hi, b.size.y);
        // Only x and z are compared, since the question is what the plot covers on the ground.
        // Footpath points need a further 0.75 m of room: a box from x = 10 to 20 refuses one at x
        // = 20.5 if z is within reach too. Waypoints just have to lie outside the box.
        const Vector3 mn = b.min(), mx = b.max();
        for (const CityFootpath& f : c.footpaths)
            for (const Vector3& p : f.points)
                ASSERT_FALSE(p.x > mn.x - 0.75f && p.x < mx.x + 0.75f && p.z > mn.z - 0.75f && p.z < mx.z + 0.75f)
                    << b.name << " stands on a footpath";
        for (const CityWaypoint& w : c.waypoints)
            ASSERT_FALSE(w.position.x > mn.x && w.position.x < mx.x && w.position.z > mn.z && w.position.z < mx.z)
                << b.name << " stands on a road";
    }
    EXPECT_GT(hi - lo, 15.0f);  // varied heights
}

TEST(CityLayout, SameSeedSameCityOtherSeedOtherCity) {
    const CityLayout a = CityGenerator::Generate(42, CityGenerator::kMinSize);
    const CityLayout b = CityGenerator::Generate(42, CityGenerator::kMinSize);
    const CityLayout d = CityGenerator::Generate(43, CityGenerator::kMinSize);
    ASSERT_EQ(a.waypoints.size(), b.waypoints.size());
    for (size_t i = 0; i < a.waypoints.size(); ++i) {
        EXPECT_EQ(a.waypoints[i].position, b.waypoints[i].position);
        EXPECT_EQ(a.waypoints[i].next, b.waypoints[i].next);
    }
    ASSERT_EQ(a.buildings.size(), b.buildings.size());
    // One difference is enough, either in the number of buildings or in some size. The other city
    // may have fewer buildings, hence the index check before d is read in the loop.
    bool differs = a.buildings.size() != d.buildings.size();
    for (size_t i = 0; i < a.buildings.size(); ++i) {
        EXPECT_EQ(a.buildings[i].center, b.buildings[i].center);
        EXPECT_EQ(a.buildings[i].size, b.buildings[i].size);
        if (!differs && i < d.buildings.size()) differs = !(a.buildings[i].size == d.buildings[i].size);
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.playerStart, b.playerStart);
}

TEST(CityLayout, BadSizesAreClamped) {
    // NaN is the awkward case: every ordered comparison with it is false, so a plain "less than
    // the minimum" test would let it through.
    for (float s : {-5.0f, 0.0f, std::nanf("")}) {
        const CityLayout c = CityGenerator::Generate(1, s);
        EXPECT_EQ(c.size, CityGenerator::kMinSize);
        EXPECT_FALSE(c.waypoints.empty());
    }
}

}  // namespace
}  // namespace kd::content
