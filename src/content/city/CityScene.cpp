/*
 * Generates a city layout and turns it into scene objects, a navigation mesh and a map image.
 * Build makes the layout first and keeps it in a file-wide pointer, and the builders after it only
 * read it. Small helpers make triangle lists in world space from strips, slabs, ramps and the
 * hill. The same lists serve the visible meshes, the colliders and NavInput, so what is seen and
 * what is walked on stay in step. The counts and times of the last build sit in a second file-wide
 * value, reset by the next Build.
 */
#include "content/city/CityScene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "city/SplineTrack.h"
#include "city/Waypoint.h"
#include "content/Build.h"
#include "content/city/CityGeneratorStages.h"
#include "content/city/CityMap.h"
#include "platform/nav/NavMesh.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/storage/DataFolder.h"
#include "player/WaterVolume.h"

namespace kd::content {

namespace {

// Shared ownership lets a caller that took current() go on reading its layout after a later Build
// has put a new one here.
std::shared_ptr<const CityLayout> g_current;
CityStats g_stats;

// Triangles in world space, for a render mesh and a collider at once.
struct Tris {
    // Corner positions, four new ones for each quad, so neighbouring quads share none and their
    // normals are not blended into each other.
    std::vector<Vector3> v;
    // Three indices into v for each triangle; MeshObject, MakeMesh and AddTris all rely on that
    // grouping.
    std::vector<int> i;
    void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d) {  // a b c d round the quad, seen from above clockwise
        // The new corners start at the current vertex count. With one quad already in, o is 4 and
        // the indices added are 4 5 6 and 4 6 7, which split the quad along its a-c diagonal.
        const int o = static_cast<int>(v.size());
        v.insert(v.end(), {a, b, c, d});
        i.insert(i.end(), {o, o + 1, o + 2, o, o + 2, o + 3});
    }
    bool empty() const { return i.empty(); }
};

// A strip along a polyline: each point gives its own height; edges are lifted to clear the ground.
Tris Strip(const CityLayout& city, const std::vector<Vector3>& pts, float halfWidth, float lift, bool followGround) {
    Tris t;
    // One point gives no direction to set the edges by, so shorter lines return an empty list.
    if (pts.size() < 2) return t;
    std::vector<Vector3> left, right;
    for (size_t k = 0; k < pts.size(); ++k) {
        // The direction at an inner point runs from the point before to the point after, so both
        // segments meet there in one shared pair of edge points, without a gap. The ends use their
        // single neighbour. On a right-angle bend through (0,0), (0,10), (10,10) the middle
        // direction is the diagonal, and the strip is about 0.71 of its full width there.
        const Vector3 a = pts[k > 0 ? k - 1 : 0], b = pts[k + 1 < pts.size() ? k + 1 : k];
        Vector3 dir{b.x - a.x, 0, b.z - a.z};
        dir = dir.normalized();
        // Up cross the heading gives the right-hand side: a line going towards +z has its right
        // towards +x. The quads below need this for their clockwise order.
        const Vector3 r = Vector3::Cross(Vector3::up(), dir);
        Vector3 l = pts[k] - r * halfWidth, rr = pts[k] + r * halfWidth;
        if (followGround) {
            // Each edge takes the higher of the line's own height and the ground below that edge.
            // With the line at 2 m, ground at 2.4 m lifts the edge to 2.4 m, while ground at 1.5 m
            // leaves it at 2 m, so slopes across the road do not poke through its edges.
            l.y = std::max(pts[k].y, city.GroundHeight(l.x, l.z));
            rr.y = std::max(pts[k].y, city.GroundHeight(rr.x, rr.z));
        }
        l.y += lift;
        rr.y += lift;
        left.push_back(l);
        right.push_back(rr);
    }
    for (size_t k = 1; k < pts.size(); ++k) t.Quad(left[k - 1], left[k], right[k], right[k - 1]);
    return t;
}

MeshPtr MakeMesh(const Tris& t, const std::string& name) {
    MeshData d;
    d.positions = t.v;
    for (int i : t.i) d.indices.push_back(static_cast<uint32_t>(i));
    d.RecalculateNormals();
    return Mesh::Create(std::move(d), name);
}

// The vertices are already in world space, so the object is made at the origin with scale 1, and
// its parent must stand at the origin too. To hang a mesh under a parent that stands elsewhere,
// make it with a null parent and then call SetParent with true, as the station stairs do.
GameObject* MeshObject(const std::string& name, const Tris& t, Color color, Transform* parent, bool collider,
                       int layer = LayerMask::Ground) {
    // A shape with the shared material of its colour, given its own mesh in world space.
    GameObject* g = MakeShape(PrimitiveType::Box, name, {0, 0, 0}, {1, 1, 1}, color, parent);
    g->SetLayer(layer);
    g->GetComponent<MeshFilter>()->sharedMesh = MakeMesh(t, name);
    if (collider) g->AddComponent<MeshCollider>()->SetMesh(t.v, t.i);
    return g;
}

GameObject* Point(const std::string& name, Vector3 p, Quaternion r, Transform* parent) {
    GameObject* g = GameObject::Create(name, parent);
    g->transform()->SetPosition(p);
    g->transform()->SetRotation(r);
    return g;
}

// The size goes to the collider and not to the transform's scale, so children such as the water
// surface or the fuel pumps can be placed and sized in metres.
GameObject* Trigger(const CityBox& b, Transform* parent, int layer) {
    GameObject* g = GameObject::Create(b.name, parent);
    g->SetLayer(layer);
    g->transform()->SetPosition(b.center);
    auto* c = g->AddComponent<BoxCollider>();
    c->SetSize(b.size);
    c->SetIsTrigger(true);
    return g;
}

// The centre is handed to MakeShape together with the parent, where it counts from the parent.
// Boxes given in world space therefore need a parent at the origin, or a later SetParent with
// true, as the platforms have.
GameObject* Solid(const CityBox& b, Color color, Transform* parent, int layer = LayerMask::Building) {
    GameObject* g = MakeShape(PrimitiveType::Box, b.name, b.center, b.size, color, parent);
    g->SetLayer(layer);
    g->AddComponent<BoxCollider>();
    return g;
}

// The slab slopes along z only: y0 is the height along its min z edge and y1 along its max z edge.
// Its min and max are flat points whose y holds the world z.
Tris Slab(const CitySlab& s, float lift = 0) {
    Tris t;
    t.Quad({s.min.x, s.y0 + lift, s.min.y}, {s.min.x, s.y1 + lift, s.max.y}, {s.max.x, s.y1 + lift, s.max.y},
           {s.max.x, s.y0 + lift, s.min.y});
    return t;
}

// Samples HeightAt on an n by n grid over the square round the hill, so 48 gives 48 * 48 * 2 =
// 4608 triangles. BuildTerrain and NavInput must pass the same n, or walkers would float over or
// sink into the visible slope.
Tris Hill(const CityHill& h, int n) {
    Tris t;
    const float x0 = h.center.x - h.radius, z0 = h.center.y - h.radius, step = 2 * h.radius / n;
    auto at = [&](int a, int b) {
        const float x = x0 + a * step, z = z0 + b * step;
        return Vector3{x, h.HeightAt(x, z), z};
    };
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) t.Quad(at(a, b), at(a, b + 1), at(a + 1, b + 1), at(a + 1, b));
    return t;
}

Tris Ramp(const CityRamp& r) {
    const Vector3 d = r.top - r.bottom;
    // The sideways direction comes from the flat part of the slope, which keeps both long edges
    // level with each other. Bottom and top must therefore differ in x or z.
    const Vector3 side = Vector3::Cross(Vector3::up(), Vector3{d.x, 0, d.z}.normalized()) * (r.width * 0.5f);
    Tris t;
    t.Quad(r.bottom - side, r.top - side, r.top + side, r.bottom + side);
    return t;
}

void AddTris(NavMeshBuildInput& in, const Tris& t, int area) {
    // Writing the test as k + 2 < size keeps an empty list out of the loop; size() - 2 would wrap
    // round to a huge number, as it is unsigned.
    for (size_t k = 0; k + 2 < t.i.size(); k += 3) in.AddTriangle(t.v[t.i[k]], t.v[t.i[k + 1]], t.v[t.i[k + 2]], area);
}

constexpr float kFootpathRaiseForCrossing = citygen::kFootpathRaise;
constexpr float kLaneWaypointWidth = 4.4f;  // a 5 m two-way road, measured between the lane bands
constexpr Color kRoad{0.22f, 0.22f, 0.24f, 1};
constexpr Color kFootpath{0.62f, 0.6f, 0.56f, 1};
constexpr Color kLand{0.42f, 0.5f, 0.33f, 1};
constexpr Color kSand{0.86f, 0.78f, 0.55f, 1};
constexpr Color kSeaFloor{0.45f, 0.42f, 0.3f, 1};
constexpr Color kPlaza{0.7f, 0.66f, 0.6f, 1};
constexpr Color kWater{0.15f, 0.35f, 0.55f, 0.8f};
constexpr Color kConcrete{0.6f, 0.6f, 0.62f, 1};
const Color kBuildingColors[] = {{0.75f, 0.7f, 0.62f, 1}, {0.6f, 0.55f, 0.5f, 1}, {0.82f, 0.8f, 0.74f, 1},
                                 {0.55f, 0.6f, 0.65f, 1}, {0.8f, 0.62f, 0.5f, 1}, {0.68f, 0.72f, 0.7f, 1}};

void BuildTerrain(const CityLayout& city) {
    int land = 0;
    for (const CitySlab& s : city.slabs) {
        switch (s.kind) {
            case SlabKind::Land: {
                const Vector2 c = (s.min + s.max) * 0.5f, sz = s.max - s.min;
                // The box is 1 m thick with its centre at -0.5, so its top lies at height 0, the
                // height NavInput gives land. Only the first piece is called plain "Ground"; the
                // next ones are "Ground_2", "Ground_3" and so on, because land has been raised by
                // the time the number is read.
                GameObject* g = MakeShape(PrimitiveType::Box, land++ == 0 ? "Ground" : "Ground_" + std::to_string(land),
                                          {c.x, -0.5f, c.y}, {sz.x, 1, sz.y}, kLand);
                g->SetLayer(LayerMask::Ground);
                g->AddComponent<BoxCollider>();
                break;
            }
            case SlabKind::Beach:
                MeshObject("BeachSand", Slab(s), kSand, nullptr, true);
                break;
            case SlabKind::ShallowSeaFloor:
            case SlabKind::DeepSeaFloor:
            case SlabKind::RiverBed:
                MeshObject("WaterBed", Slab(s), kSeaFloor, nullptr, true);
                break;
            case SlabKind::Plaza:
                // The square lies 0.02 above the land so the two surfaces do not flicker, and
                // under the 0.03 lift of the roads so a road still shows on top. It needs no
                // collider, since the land box carries whoever stands on it.
                MeshObject("PublicSquare", Slab(s, 0.02f), kPlaza, nullptr, false);
                break;
        }
    }
    if (city.hill.radius > 0) MeshObject("Hill", Hill(city.hill, 48), kLand, nullptr, true);
}

// The asphalt runs on to the kerb of the footpaths, 3 m out on a 5 m road, so no gravel strip
// lies between the lane and the footpath.
float AsphaltHalfWidth(const CityRoad& road) { return std::max(road.width * 0.5f, citygen::kFootpathInner); }

void BuildRoads(const CityLayout& city) {
    GameObject* roads = GameObject::Create("Roads");
    for (size_t r = 0; r < city.roads.size(); ++r) {
        const CityRoad& road = city.roads[r];
        // Bridges and mountain roads leave the flat land, so they need a collider of their own.
        // Other roads are only a thin skin over ground that already has one.
        const bool raised = road.kind == RoadKind::Bridge || road.kind == RoadKind::Mountain;
        GameObject* g =
            MeshObject("Road_" + std::to_string(r + 1), Strip(city, road.points, AsphaltHalfWidth(road), 0.03f, true),
                       kRoad, roads->transform(), raised);
        if (road.kind == RoadKind::Bridge) {
            // Piers on both banks.
            for (float x : {city.riverMinX - 1.0f, city.riverMaxX + 1.0f}) {
                // A single z for both piers holds only for a bridge that runs straight along x.
                const float z = road.points.front().z;
                // The height and centre are chosen so that the pier reaches from -4 up to the
                // deck: with a deck at 6 m it is 10 m high with its centre at 1 m. Being 2 m thick
                // and 1 m outside the river's edge, it starts right at the bank.
                Solid({"BridgePier", {x, city.bridgeDeckY * 0.5f - 2, z}, {2, city.bridgeDeckY + 4, 6}}, kConcrete,
                      g->transform());
            }
        }
    }
    // Footpaths: one mesh and collider per road side.
    for (size_t f = 0; f < city.footpaths.size(); ++f) {
        const CityFootpath& fp = city.footpaths[f];
        // A footpath's points carry their final height, so nothing is lifted or fitted to the
        // ground here.
        MeshObject("Footpath_" + std::to_string(f + 1), Strip(city, fp.points, fp.width * 0.5f, 0, false), kFootpath,
                   roads->transform(), true);
    }
}

// Zebra crossings: at each junction end of a road, a strip across it from the end of one footpath
// to the end of the other, just on the junction's side of the footpaths' ends (overlapping them a
// little, so it meets both), clear of the road's first waypoint a metre further in.
struct Crossing {
    Vector3 a, b;   // the two footpath ends
    Vector3 along;  // flat unit direction along the road, away from the junction
};
constexpr float kCrossingWidth = 2.0f;
constexpr float kCrossingShift = -0.75f;  // along the road, from the footpaths' ends

std::vector<Crossing> Crossings(const CityLayout& city) {
    std::vector<Crossing> out;
    for (size_t f = 0; f + 1 < city.footpaths.size(); ++f) {
        const CityFootpath& l = city.footpaths[f];
        const CityFootpath& r = city.footpaths[f + 1];
        // A pair must be two neighbours in the list that name the same road. When they don't
        // match, only the first is passed over and the second is tried with the one after it, so a
        // lone footpath doesn't upset the pairing of the rest.
        if (l.road != r.road || l.road < 0 || l.points.size() < 2 || r.points.size() < 2) continue;
        ++f;  // the two sides of a road come one after the other
        const CityRoad& road = city.roads[static_cast<size_t>(l.road)];
        auto flat = [](Vector3 v) { return Vector3{v.x, 0, v.z}.normalized(); };
        // An end without a node, or whose node has just this one road, is a dead end and gets no
        // crossing.
        if (road.from >= 0 && city.nodes[static_cast<size_t>(road.from)].roads.size() > 1)
            out.push_back({l.points.front(), r.points.front(), flat(l.points[1] - l.points[0])});
        const size_t n = l.points.size(), m = r.points.size();
        // The same test for the far end. The direction is taken from the last point back to the
        // one before it, so along points away from the junction here as well and kCrossingShift
        // works with one sign at both ends.
        if (road.to >= 0 && city.nodes[static_cast<size_t>(road.to)].roads.size() > 1)
            out.push_back({l.points[n - 1], r.points[m - 1], flat(l.points[n - 2] - l.points[n - 1])});
    }
    return out;
}

void BuildCrossings(const CityLayout& city) {
    Tris t;
    for (const Crossing& c : Crossings(city)) {
        const Vector3 across = c.b - c.a;
        const float len = Vector3{across.x, 0, across.z}.magnitude();
        // Footpath ends this close leave no room for bars, and the test also keeps the division
        // below away from zero.
        if (len < 1) continue;
        const Vector3 side = Vector3{across.x, 0, across.z} / len;
        // The centre lies 0.75 m towards the junction from the footpath ends. With a half width of
        // 1 m the strip runs from 1.75 m on the junction's side to 0.25 m past the ends, and that
        // last quarter metre is the overlap.
        const Vector3 mid = (c.a + c.b) * 0.5f + c.along * kCrossingShift;
        // White bars along the road, half a metre wide, a metre apart, over the carriageway.
        for (float x = -2.25f; x <= 2.26f; x += 1.0f) {
            // mid has the height of the footpath ends, so their raise is taken off to get down to
            // the carriageway. The 0.05 then puts the paint just above the asphalt, which is
            // itself lifted by 0.03.
            const Vector3 o = mid + side * x + Vector3{0, 0.05f - kFootpathRaiseForCrossing, 0};
            const Vector3 s = side * 0.25f, u = c.along * (kCrossingWidth * 0.5f);
            t.Quad(o - s - u, o - s + u, o + s + u, o + s - u);
        }
    }
    if (!t.empty()) MeshObject("ZebraCrossings", t, {0.92f, 0.92f, 0.9f, 1}, nullptr, false);
}

void BuildWaypoints(const CityLayout& city) {
    GameObject* parent = GameObject::Create("Waypoints");
    // Same order as city.waypoints, so the layout's indices can be used here directly.
    std::vector<Waypoint*> made;
    made.reserve(city.waypoints.size());
    for (size_t k = 0; k < city.waypoints.size(); ++k) {
        const CityWaypoint& w = city.waypoints[k];
        GameObject* g = Point("Waypoint_" + std::to_string(k + 1), w.position, w.rotation, parent->transform());
        Waypoint* wp = g->AddComponent<Waypoint>();
        // Lane points fall 1.1 to 2.0 m left of the centre line: clear of it, and of the
        // footpath 3 m out.
        wp->waypointWidth = kLaneWaypointWidth;
        made.push_back(wp);
    }
    // The links need a second pass because a waypoint may name one that comes later in the list. A
    // negative previous means there is none, while the entries of next must all be valid indices.
    for (size_t k = 0; k < city.waypoints.size(); ++k) {
        const CityWaypoint& w = city.waypoints[k];
        if (w.previous >= 0) made[k]->previousWaypoint = made[static_cast<size_t>(w.previous)];
        for (int n : w.next) made[k]->nextWaypoints.push_back(made[static_cast<size_t>(n)]);
    }
}

void BuildPoints(const CityLayout& city, KodravaContext& ctx) {
    auto group = [](const char* name, const std::vector<CityPoint>& pts) {
        GameObject* p = GameObject::Create(name);
        for (const CityPoint& c : pts) Point(c.name, c.position, c.rotation, p->transform());
        return p;
    };
    group("PoliceSpawnPoints", city.policeSpawnPoints);
    group("RickshawPickupPoints", city.pickupPoints);
    GameObject* health = group("HealthPickups", city.healthPickups);
    for (int k = 0; k < health->transform()->childCount(); ++k) {
        Transform* t = health->transform()->GetChild(k);
        // Placed from the pickup point: the half-metre cube hovers between 0.35 and 0.85 m above
        // it.
        MakeShape(PrimitiveType::Box, "Visual", {0, 0.6f, 0}, {0.5f, 0.5f, 0.5f}, {0.9f, 0.15f, 0.15f, 1}, t);
    }
    group("BirdFlocks", city.birdFlocks);
    group("BeachPoints", city.beachPoints);
    group("BystanderGroups", city.bystanderGroups);

    GameObject* zones = GameObject::Create("Zones");
    for (const CityBox& z : city.zones) Trigger(z, zones->transform(), LayerMask::Zone);
    GameObject* water = GameObject::Create("Water");
    for (const CityWater& w : city.water) {
        const CityBox b{w.name, (w.min + w.max) * 0.5f, w.max - w.min};
        GameObject* g = Trigger(b, nullptr, LayerMask::Water);
        g->transform()->SetParent(water->transform(), true);
        // The surface is the top of the water box.
        auto* volume = g->AddComponent<WaterVolume>();
        volume->autoCalculateSurfaceY = false;
        volume->waterSurfaceY = w.max.y;
        // Half the thickness, 0.02, is taken off the height so that the top of the sheet lies
        // exactly at the waterSurfaceY set above.
        MakeShape(PrimitiveType::Box, "Surface", {0, b.size.y * 0.5f - 0.02f, 0}, {b.size.x, 0.04f, b.size.z}, kWater,
                  g->transform());
    }
    GameObject* noCheat = GameObject::Create("NoCheatAreas");
    for (const CityBox& b : city.noCheatAreas) Trigger(b, noCheat->transform(), LayerMask::IgnoreRaycast);

    GameObject* fuel = GameObject::Create("FuelStations");
    for (const CityBox& f : city.fuelStations) {
        GameObject* s = Trigger(f, fuel->transform(), LayerMask::IgnoreRaycast);
        // Appended to what the context already holds, so each build needs a fresh context.
        ctx.fuelStations.push_back(s);
        MakeShape(PrimitiveType::Box, "Canopy", {0, f.size.y * 0.5f, 0}, {f.size.x * 0.7f, 0.4f, f.size.z * 0.5f},
                  {0.9f, 0.3f, 0.15f, 1}, s->transform());
        // The pumps stand 4 m either side of the centre. Their height counts from the middle of
        // the trigger: for a 6 m high box, 1 - 3 = -2 is the centre of a 2 m pump whose foot is on
        // the box's floor at -3.
        for (int p = 0; p < 2; ++p)
            MakeShape(PrimitiveType::Box, "Pump_" + std::to_string(p + 1), {(p ? 4.0f : -4.0f), 1 - f.size.y * 0.5f, 0},
                      {0.8f, 2, 0.6f}, {0.2f, 0.5f, 0.25f, 1}, s->transform());
    }
    Solid(city.weaponShop, {0.35f, 0.3f, 0.3f, 1}, nullptr);
    Trigger(city.weaponShopZone, nullptr, LayerMask::IgnoreRaycast);
    Solid(city.policeStation, {0.2f, 0.25f, 0.5f, 1}, nullptr);
    GameObject* stalls = GameObject::Create("FoodCourtStalls");
    for (const CityBox& s : city.marketStalls) Solid(s, {0.85f, 0.55f, 0.2f, 1}, stalls->transform());

    // The metro.
    GameObject* metro = GameObject::Create("Metro");
    for (const CityMetroLine& line : city.metroLines) {
        GameObject* g = GameObject::Create(line.name, metro->transform());
        auto* track = g->AddComponent<SplineTrack>();
        track->spline.SetControlPoints(line.controlPoints);
        std::vector<Vector3> pts;
        // Both ends are included, which makes 257 points and 256 strip pieces whatever the line's
        // length. The control points must be set before this. The track surface lies 0.3 m under
        // the curve itself.
        for (int k = 0; k <= 256; ++k) pts.push_back(track->spline.EvaluatePosition(k / 256.0f) - Vector3{0, 0.3f, 0});
        MeshObject("Track", Strip(city, pts, 2.0f, 0, false), kConcrete, g->transform(), true);
        for (const CityStation& st : line.stations) {
            track->stations.push_back({st.name, st.normalizedDistance, 10});
            GameObject* s = Point(st.name, st.trackPoint, Quaternion::identity(), g->transform());
            // The layout is read-only here, so the box is copied to give it the fixed name that
            // other code looks for under each station.
            CityBox plat = st.platform;
            plat.name = "Platform";
            // On layer Ground and not the default Building, since people stand on it.
            Solid(plat, kConcrete, nullptr, LayerMask::Ground)->transform()->SetParent(s->transform(), true);
            // Made in world space, then hung under the station where it stands.
            MeshObject("Stairs", Ramp(st.stairs), kConcrete, nullptr, true)
                ->transform()
                ->SetParent(s->transform(), true);
            Point("EntryGate", st.entryGate, Quaternion::identity(), s->transform());
            Point("ExitGate", st.exitGate, Quaternion::identity(), s->transform());
            CityBox zone = st.zone;
            zone.name = "StationZone";
            Trigger(zone, nullptr, LayerMask::IgnoreRaycast)->transform()->SetParent(s->transform(), true);
        }
    }

    Point("PlayerStart", city.playerStart, city.playerStartRotation, nullptr);
    GameObject* parking = GameObject::Create("ParkingSpots");
    // The vehicle parked there takes the spot's name (the one the report shows), so its marker
    // carries a name of its own.
    for (const ParkingSpot& p : city.parking) Point(p.name + "_Marker", p.position, p.rotation, parking->transform());
    ctx.playerStart = city.playerStart;
    ctx.playerStartRotation = city.playerStartRotation;
    ctx.parkingSpots = city.parking;
}

void BuildBuildings(const CityLayout& city) {
    GameObject* parent = GameObject::Create("Buildings");
    // The colours repeat in list order, so with six of them the seventh building has the first
    // colour again. The same layout therefore gets the same colours each time.
    for (size_t k = 0; k < city.buildings.size(); ++k)
        Solid(city.buildings[k], kBuildingColors[k % std::size(kBuildingColors)], parent->transform());
}

}  // namespace

CityBuildOptions& CityScene::options() {
    // Set up once, on the first call, so a later change of the environment variable has no effect.
    // Callers get a reference and may change the options for the builds that follow.
    static CityBuildOptions o = [] {
        CityBuildOptions d;
        // A smaller city for test runs and quick looks; the tests set it for every game they start.
        if (const char* env = std::getenv("KODRAVA_CITY_SIZE"); env && *env) {
            char* end = nullptr;
            const float v = std::strtof(env, &end);
            // The whole text must be a number above zero: "600" is taken, while "600m", "0" and
            // "-5" leave the default and log a warning.
            if (end && *end == '\0' && v > 0)
                d.size = v;
            else
                Log::Warning("city: KODRAVA_CITY_SIZE \"{}\" is not a size in metres; using {}", env, d.size);
        }
        return d;
    }();
    return o;
}

std::shared_ptr<const CityLayout> CityScene::current() { return g_current; }
const CityStats& CityScene::stats() { return g_stats; }

// Needs only the layout and no scene objects, so the input can be made without building the city.
// The sea floor and river bed are left out, which keeps walkers off them.
NavMeshBuildInput CityScene::NavInput(const CityLayout& city) {
    NavMeshBuildInput in;
    // A quarter-metre grid keeps a 1.5 m footpath six cells wide and the whole city quick to build.
    in.settings.cellSize = 0.25f;
    for (const CitySlab& s : city.slabs) {
        if (s.kind == SlabKind::Land || s.kind == SlabKind::Plaza)
            in.AddQuad(s.min, s.max, 0, NavArea::Walkable);
        else if (s.kind == SlabKind::Beach)
            AddTris(in, Slab(s), NavArea::Beach);
    }
    if (city.hill.radius > 0) AddTris(in, Hill(city.hill, 48), NavArea::Walkable);
    // Roads reach the footpaths' kerb, so walkers can step from one to the other.
    for (const CityRoad& r : city.roads)
        AddTris(in, Strip(city, r.points, r.width * 0.5f + 0.5f, 0.0f, true), NavArea::Road);
    for (const CityFootpath& f : city.footpaths)
        AddTris(in, Strip(city, f.points, f.width * 0.5f, 0, false), NavArea::Footpath);
    // The zebra crossings are footpath across the road: people who keep off the carriageway cross
    // there, and walkers of footpaths and roads alike pass over them.
    for (const Crossing& c : Crossings(city)) {
        // The margin of 0.6 m above and below takes in both the raised footpath ends and the lower
        // road between them.
        const float y0 = std::min(c.a.y, c.b.y) - 0.6f, y1 = std::max(c.a.y, c.b.y) + 0.6f;
        const Vector3 across = c.b - c.a;
        // The volumes are boxes along the world axes, so a slanting crossing is covered by a row
        // of overlapping 2 m squares at most 0.7 m apart. For 7.5 m across, 7.5 / 0.7 rounds up to
        // 11 steps and 12 boxes. At least one step is kept so the division below is never by zero.
        const int steps = std::max(1, static_cast<int>(std::ceil(Vector3{across.x, 0, across.z}.magnitude() / 0.7f)));
        for (int k = 0; k <= steps; ++k) {
            const Vector3 p = c.a + across * (static_cast<float>(k) / steps) + c.along * kCrossingShift;
            const float h = kCrossingWidth * 0.5f;
            in.volumes.push_back({{p.x - h, y0, p.z - h}, {p.x + h, y1, p.z + h}, NavArea::Footpath});
        }
    }
    for (const CityBox& b : city.buildings) in.AddBox(b.center, b.size, NavArea::NotWalkable);
    for (const CityBox& b : city.marketStalls) in.AddBox(b.center, b.size, NavArea::NotWalkable);
    in.AddBox(city.policeStation.center, city.policeStation.size, NavArea::NotWalkable);
    in.AddBox(city.weaponShop.center, city.weaponShop.size, NavArea::NotWalkable);
    for (const CityMetroLine& line : city.metroLines)
        for (const CityStation& st : line.stations) {
            const Vector3 mn = st.platform.min(), mx = st.platform.max();
            // Walkers use the top face of the platform, hence mx.y; the stairs added next lead up
            // to it as a plain slope.
            in.AddQuad({mn.x, mn.z}, {mx.x, mx.z}, mx.y, NavArea::Walkable);
            AddTris(in, Ramp(st.stairs), NavArea::Walkable);
        }
    return in;
}

void CityScene::Build(KodravaContext& ctx, const CityBuildOptions& options) {
    const auto t0 = std::chrono::steady_clock::now();
    auto layout = std::make_shared<CityLayout>(CityGenerator::Generate(options.seed, options.size));
    g_current = layout;
    const CityLayout& city = *layout;
    // A bare pointer that owns nothing: it stays valid while g_current, or someone who took
    // current(), holds this layout. The next Build lets go of it.
    ctx.city = layout.get();

    BuildTerrain(city);
    BuildRoads(city);
    BuildCrossings(city);
    BuildBuildings(city);
    BuildWaypoints(city);
    BuildPoints(city, ctx);

    // Cleared first, so that a build without navigation shows zeros and not the figures of the
    // city before.
    g_stats = {};
    g_stats.waypoints = static_cast<int>(city.waypoints.size());
    g_stats.buildings = static_cast<int>(city.buildings.size());
    if (options.buildNavMesh) {
        const NavMeshBuildInput in = NavInput(city);
        std::string error;
        const bool ok = options.navCacheFile.empty() ? NavMesh::Build(in, &error)
                                                     : NavMesh::BuildCached(in, options.navCacheFile, &error);
        // A failure is logged and the build goes on, so the city still stands but may have no
        // navigation.
        if (!ok) Log::Error("city: navigation mesh not built: {}", error);
        g_stats.navTriangles = NavMesh::lastLoad().triangles;
        g_stats.navSeconds = NavMesh::lastLoad().seconds;
        g_stats.navFromCache = NavMesh::lastLoad().fromCache;
    }
    if (options.mapPixels > 0) {
        // The same detail per metre whatever the size: mapPixels is for the full-size city.
        const int px = std::clamp(
            static_cast<int>(std::lround(options.mapPixels * city.size / CityGenerator::kDefaultSize)), 64, 4096);
        const std::filesystem::path file =
            DataFolder::Path() / "map" /
            ("kodrava_" + std::to_string(options.seed) + "_" + std::to_string(static_cast<int>(city.size)) + "_" +
             std::to_string(px) + ".png");
        std::error_code ec;
        // An image with the same seed, size and pixel count is used again without drawing it, so
        // after a change to the drawing or the generator the old file has to be deleted. The
        // context gets a path only when there is an image to show.
        if (std::filesystem::exists(file, ec) || CityMap::WritePng(city, px, file)) ctx.mapImagePath = file.string();
    }
    // Taken last, so the time covers the map image as well.
    g_stats.loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace kd::content
