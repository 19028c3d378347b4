#pragma once
// Turns a city layout into scene objects (ground, roads, buildings, water, zones, waypoints,
// points of interest, metro tracks and stations) and builds the navigation mesh over it.
//
// Objects others find by name: "Ground" (layer Ground), "Buildings" (children on layer
// Building), "Waypoints" (children with Waypoint), "Sea" and "River" (water triggers on layer
// Water), "Zones" (district triggers on layer 10, named "City", "Public", "FoodCourt", "Beach",
// "Mountain"), "FuelStations" (triggers "FuelStation_1".."_3"), "WeaponShop", "WeaponShopZone",
// "PoliceStation", "PoliceSpawnPoints", "RickshawPickupPoints", "HealthPickups", "NoCheatAreas",
// "BirdFlocks", "BeachPoints", "BystanderGroups", "Metro" with "TrainA" and "TrainB" (each a
// SplineTrack, with its stations "TrainA_Station1".. holding "Platform", "Stairs", "EntryGate",
// "ExitGate", "StationZone"), "PlayerStart" and "ParkingSpots".
#include <cstdint>
#include <memory>
#include <string>

#include "content/city/CityGenerator.h"
#include "content/kodrava/KodravaBuilders.h"
#include "platform/nav/NavMeshTypes.h"

namespace kd::content {

struct CityBuildOptions {
    uint32_t seed = CityGenerator::kDefaultSeed;
    float size = CityGenerator::kDefaultSize;
    std::string navCacheFile = "navmesh/kodrava.nav";  // in the data folder; empty: build every time
    bool buildNavMesh = true;
    int mapPixels = 1024;  // side of the map image written to the data folder once per city; 0: none
};

// What the last city build made (also the "city" entry of the report).
struct CityStats {
    int waypoints = 0;
    int buildings = 0;
    int navTriangles = 0;
    double loadSeconds = 0;  // layout, objects and navigation together
    double navSeconds = 0;
    bool navFromCache = false;
};

class CityScene {
public:
    // The options the gameplay scene's city builder uses. The environment variable KODRAVA_CITY_SIZE
    // (metres) makes the city smaller; the test runs set it.
    static CityBuildOptions& options();
    // Builds the city into the scene being built and fills the context's start and parking.
    static void Build(KodravaContext& ctx, const CityBuildOptions& options);
    // The navigation input of a layout: land, roads ("Road"), footpaths ("Footpath"), the beach
    // ("Beach"), station platforms and stairs, with buildings as solid blocks.
    static NavMeshBuildInput NavInput(const CityLayout& city);
    // The layout of the city built last (null before the first build).
    static std::shared_ptr<const CityLayout> current();
    static const CityStats& stats();
};

}  // namespace kd::content
