#pragma once
// The gameplay scene is built in parts, one per area of the game, each in its own source file.
// BuildKodrava calls them in this order: city, player, weapons, HUD, overlays, vehicles. A part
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
    const CityLayout* city = nullptr;  // the whole layout (content/city/CityLayout.h); lives as long as the scene
    std::string mapImagePath;          // top-down map of the city (PNG in the data folder), empty if not written
    // Filled by the player part.
    GameObject* player = nullptr;
    GameObject* cameraRig = nullptr;
    GameObject* mainCamera = nullptr;
    // Made before the parts run.
    GameManager* hub = nullptr;
    Transform* hudRoot = nullptr;  // the HUD canvas
};

// Each part is defined in its own file (CityPart.cpp, PlayerPart.cpp, WeaponsPart.cpp,
// OverlaysPart.cpp, VehiclesPart.cpp).
void BuildCityPart(KodravaContext& ctx);
void BuildPlayerPart(KodravaContext& ctx);
void BuildWeaponsPart(KodravaContext& ctx);
void BuildOverlaysPart(KodravaContext& ctx);
void BuildVehiclesPart(KodravaContext& ctx);

}  // namespace kd::content
