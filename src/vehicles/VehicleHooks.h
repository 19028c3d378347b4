#pragma once
// Where driving meets the parts of the game that come later (fuel, water, damage, police, traffic
// AI, passenger jobs, the motorbike, the driver's hands, the vehicle camera) and the player on
// foot. Each hook is empty until its owner fills it; an empty hook does nothing and answers with
// the documented fallback, so entering, driving and leaving work without any of them.
#include <functional>

namespace kd {

class GameObject;
class Transform;

struct VehicleHooks {
    // ---- fuel (the tank on the vehicle's root, the fuel bar) ----
    // Whether the vehicle has a tank that uses fuel and it is empty. Fallback: not empty.
    static std::function<bool(GameObject* vehicle)> fuelIsEmpty;
    // Burns fuel for one physics step and updates the fuel bar. Fallback: nothing.
    static std::function<void(GameObject* vehicle, float speedKmh, float throttle, float dt)> consumeFuel;
    // Sets the fuel bar up for the vehicle and shows it; true when it did (the vehicle has a tank
    // and a bar exists). Fallback: false, and the bar is hidden through fuelBarHide.
    static std::function<bool(GameObject* vehicle)> fuelBarSetupAndShow;
    static std::function<void()> fuelBarHide;

    // ---- water ----
    // Whether the player may enter the vehicle. Fallback: true.
    static std::function<bool(GameObject* vehicle)> canPlayerEnter;
    static std::function<void(GameObject* vehicle)> onPlayerExitedVehicle;
    // A collider of a vehicle (its root tagged "Car") touches a water volume: on entry and every
    // physics step of contact with the surface height, and once on leaving. Fallback: nothing.
    static std::function<void(GameObject* colliderObject, float surfaceY)> vehicleWaterEnterOrStay;
    static std::function<void(GameObject* colliderObject)> vehicleWaterExit;

    // ---- traffic and police ----
    // Removes the vehicle's AI navigators for good. Fallback: nothing.
    static std::function<void(GameObject* vehicle)> stripAI;
    // True for a police car. Fallback: false.
    static std::function<bool(GameObject* vehicle)> isPoliceCar;
    static std::function<void(GameObject* vehicle)> policeEnterPlayerMode;
    // Hands a police car back to its AI; rearm makes it chase the player (given, possibly null).
    static std::function<void(GameObject* vehicle, bool rearm, Transform* player)> policeBackToAI;

    // ---- passenger jobs ----
    // True for an auto-rickshaw carrying a job controller. Fallback: false.
    static std::function<bool(GameObject* vehicle)> isRickshaw;
    // Whether the rickshaw's job is idle. Fallback: true.
    static std::function<bool(GameObject* vehicle)> rickshawJobIdle;
    static std::function<void(GameObject* vehicle)> rickshawOnEnter;
    static std::function<void(GameObject* vehicle)> rickshawOnExit;

    // ---- the motorbike ----
    // True when the vehicle carries a two-wheel controller. Fallback: false.
    static std::function<bool(GameObject* vehicle)> isBike;
    // Enables or disables the bike controller and gives or takes player control.
    static std::function<void(GameObject* vehicle, bool on)> bikeSetPlayerControl;

    // ---- the driver avatar's hands ----
    static std::function<void(GameObject* avatar, GameObject* vehicle)> driverHandsEnter;
    static std::function<void(GameObject* avatar)> driverHandsExit;

    // ---- the vehicle camera ----
    // Whether the vehicle has its own camera below it. Fallback: false, and the car camera of
    // the player camera (below) is used.
    static std::function<bool(GameObject* vehicle)> hasVehicleCamera;
    static std::function<void(GameObject* vehicle)> enableVehicleCamera;
    static std::function<void(GameObject* vehicle)> disableVehicleCamera;
    // The camera switch button. Fallback: the chase view cycles its distance.
    static std::function<void(GameObject* vehicle)> cycleVehicleCameraPreset;

    // ---- the player camera ----
    // The player camera's car mode (CameraManager::EnableCarCamera / DisableCarMode). Fallback:
    // the chase view follows the car.
    static std::function<void(Transform* vehicle)> enableCarCamera;
    static std::function<void()> disableCarMode;

    // ---- the player on foot ----
    // True while the player is dead (during the death wait). Fallback: false.
    static std::function<bool()> isPlayerDead;

    // Clears every hook (tests, scene teardown).
    static void Reset();
};

}  // namespace kd
