#pragma once
// The gameplay scene is made by builders, one per area of the game, each in its own source file.
// BuildKodrava calls them in this order: city, player, weapons, HUD, overlays, vehicles, traffic. A builder
// reads what the earlier ones left in the context and adds its own.
#include <string>
#include <vector>

#include "platform/base/Math.h"

namespace kd {
class GameObject;
class GameManager;
class Transform;
}  // namespace kd

namespace kd::content {

struct CityLayout;

enum class VehicleKind { Car, Bike, Rickshaw };

struct ParkingSpot {
    Vector3 position;
    Quaternion rotation;
    VehicleKind kind = VehicleKind::Car;
    std::string name;
};

struct KodravaContext {
    // Filled by the city.
    Vector3 playerStart{0, 0.06f, 0};
    Quaternion playerStartRotation;
    std::vector<ParkingSpot> parkingSpots;
    std::vector<GameObject*> fuelStations;  // the stations' triggers, "FuelStation_1" first
    const CityLayout* city = nullptr;       // the whole layout (content/city/CityLayout.h); lives as long as the scene
    std::string mapImagePath;               // top-down map of the city (PNG in the data folder), empty if not written
    // Filled by the player builder.
    GameObject* player = nullptr;
    GameObject* cameraRig = nullptr;
    GameObject* mainCamera = nullptr;
    // Made before the builders run.
    GameManager* hub = nullptr;
    Transform* hudRoot = nullptr;  // the HUD canvas
};

// What every vehicle template carries for its tank, water and damage: the three components, engine
// smoke, fire and blast effects with their sounds, the seat check on "DriverSeat", and the body
// shape bodyName remade as a finely divided box (so crashes dent it). Defined in VehiclesBuilder.cpp.
void AddVehicleEndings(GameObject* root, const std::string& bodyName);

// Each builder is defined in its own file (CityBuilder.cpp, PlayerBuilder.cpp, WeaponsBuilder.cpp,
// OverlaysBuilder.cpp, VehiclesBuilder.cpp, TrafficBuilder.cpp).
void BuildCity(KodravaContext& ctx);
void BuildPlayer(KodravaContext& ctx);
void BuildWeapons(KodravaContext& ctx);
void BuildOverlays(KodravaContext& ctx);
void BuildVehicles(KodravaContext& ctx);
void BuildTraffic(KodravaContext& ctx);
void BuildPedestrians(KodravaContext& ctx);  // PedestriansBuilder.cpp
void BuildJobs(KodravaContext& ctx);
// The passenger job of an "AutoRickshaw": its seat, roof arrow and passengers (JobsBuilder.cpp).
void AddRickshawJob(GameObject* root);
void BuildPolice(KodravaContext& ctx);  // PoliceBuilder.cpp
// The metro's trains, stations' gates and fences, its manager and HUD (MetroBuilder.cpp).
void BuildMetro(KodravaContext& ctx);
// A car that drives the lanes (traffic, police): the parked "Car" with every part lifted by
// kLaneCarContactLift so its origin is at tyre contact (spawners place it just above the road), its
// controller off until someone takes it. Defined in TrafficBuilder.cpp.
inline constexpr float kLaneCarContactLift = 0.85f;
GameObject* BuildLaneCar(const std::string& name);
// The "TrafficCar" template: the parked car with its controller off until the player takes it,
// its origin at tyre contact, and the two AI components.
GameObject* BuildTrafficCar();

}  // namespace kd::content
