#pragma once
// The city of Kodrava as plain data: roads and their waypoint chains, footpaths, buildings,
// terrain, water, districts, points of interest, metro lines and parking. CityGenerator makes it
// from a seed; CityBuilder turns it into scene objects and the navigation mesh.
//
// World frame: x east, z north, y up; the ground lies at y = 0. The sea is in the south, the
// beach along it, the mountain in the east, the river runs from the north edge into the sea.
#include <cstdint>
#include <string>
#include <vector>

#include "content/kodrava/KodravaBuilders.h"
#include "platform/base/Math.h"

namespace kd::content {

// An axis-aligned box.
struct CityBox {
    std::string name;
    Vector3 center;
    Vector3 size;
    Vector3 min() const { return center - size * 0.5f; }
    Vector3 max() const { return center + size * 0.5f; }
};

struct CityPoint {
    std::string name;
    Vector3 position;
    Quaternion rotation;
};

// A road junction or dead end.
struct CityNode {
    Vector3 position;
    std::vector<int> roads;  // roads that meet here
};

enum class RoadKind { Street, Ring, Diagonal, Curve, Bridge, Mountain, Market };

// A two-way road between two nodes: its centre line from the first node to the second, with
// heights (bridges rise over the river, the mountain road climbs the hill).
struct CityRoad {
    int from = -1;
    int to = -1;
    RoadKind kind = RoadKind::Street;
    std::vector<Vector3> points;
    float width = 5.0f;
};

// One road node of the traffic graph. It faces the direction of travel; its lane is on its left.
struct CityWaypoint {
    Vector3 position;
    Quaternion rotation;
    int road = -1;
    bool forward = true;    // travels from the road's first node to its second
    int previous = -1;      // the node before it on its chain (-1 at a chain's start)
    std::vector<int> next;  // successors: along the chain, or the chains leaving the junction
};

// A raised footpath strip along one side of a road: centre line (heights included) and width.
struct CityFootpath {
    int road = -1;
    std::vector<Vector3> points;
    float width = 1.5f;
};

// A rectangle of terrain (x, z) whose height runs linearly from y0 at its south edge to y1 at its
// north edge.
enum class SlabKind { Land, Beach, ShallowSeaFloor, DeepSeaFloor, RiverBed, Plaza };
struct CitySlab {
    SlabKind kind = SlabKind::Land;
    Vector2 min;
    Vector2 max;
    float y0 = 0;
    float y1 = 0;
};

// The hill of the Mountain district: a smooth bump.
struct CityHill {
    Vector2 center;
    float radius = 0;
    float height = 0;
    float HeightAt(float x, float z) const;
};

// A water volume: the surface is the top of the box.
struct CityWater {
    std::string name;
    Vector3 min;
    Vector3 max;
    float surfaceY() const { return max.y; }
};

// A sloped walkway from a bottom point up to a top point.
struct CityRamp {
    Vector3 bottom;
    Vector3 top;
    float width = 2.0f;
};

struct CityStation {
    std::string name;
    float normalizedDistance = 0;  // along its line's spline
    Vector3 trackPoint;
    CityBox platform;
    CityRamp stairs;
    Vector3 entryGate;
    Vector3 exitGate;
    CityBox zone;  // the station area (also a no-cheat area)
};

struct CityMetroLine {
    std::string name;  // "TrainA", "TrainB"
    float height = 16;
    std::vector<Vector3> controlPoints;  // a closed loop
    std::vector<CityStation> stations;
};

struct CityLayout {
    uint32_t seed = 0;
    float size = 0;  // the square the city fills, metres on a side, centred on the origin

    std::vector<CityNode> nodes;
    std::vector<CityRoad> roads;
    std::vector<CityWaypoint> waypoints;
    std::vector<CityFootpath> footpaths;
    std::vector<CityBox> buildings;
    std::vector<CitySlab> slabs;
    CityHill hill;
    std::vector<CityWater> water;
    std::vector<CityBox> zones;  // named by district: "City", "Public", "FoodCourt", "Beach", "Mountain"

    std::vector<CityBox> fuelStations;
    CityBox weaponShopZone;
    CityBox weaponShop;  // the shop's building
    CityBox policeStation;
    std::vector<CityPoint> policeSpawnPoints;
    std::vector<CityPoint> pickupPoints;
    std::vector<CityPoint> healthPickups;
    std::vector<CityBox> noCheatAreas;
    std::vector<CityPoint> birdFlocks;
    std::vector<CityPoint> beachPoints;
    std::vector<CityPoint> bystanderGroups;
    std::vector<CityBox> marketStalls;
    std::vector<CityMetroLine> metroLines;
    std::vector<ParkingSpot> parking;

    Vector3 playerStart;
    Quaternion playerStartRotation;

    float waterSurfaceY = -0.3f;
    float bridgeDeckY = 10.0f;
    float riverMinX = 0, riverMaxX = 0;  // the river channel
    float shoreZ = 0;                    // where the beach meets the sea
    float beachTopZ = 0;                 // where the beach meets the city

    // Ground height at (x, z) over land and the hill (not roads or bridges).
    float GroundHeight(float x, float z) const;
    const CityBox* FindZone(const std::string& name) const;
};

}  // namespace kd::content
