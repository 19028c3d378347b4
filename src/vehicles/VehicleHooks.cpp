/*
 * Defines the static callback slots through which driving code reaches fuel, water, police,
 * passenger jobs, cameras and the player on foot without depending on them. A slot starts empty
 * and works once its owner assigns a callable; invoking an empty std::function throws, so a caller
 * has to test the slot before using it. The slots are shared by the whole program rather than held
 * per vehicle, which is why the vehicle, collider or avatar concerned travels as an argument.
 * Reset returns the whole set to its starting state.
 */
#include "vehicles/VehicleHooks.h"

namespace kd {

std::function<bool(GameObject*)> VehicleHooks::fuelIsEmpty;
std::function<void(GameObject*, float, float, float)> VehicleHooks::consumeFuel;
std::function<bool(GameObject*)> VehicleHooks::fuelBarSetupAndShow;
std::function<void()> VehicleHooks::fuelBarHide;
std::function<bool(GameObject*)> VehicleHooks::canPlayerEnter;
std::function<void(GameObject*)> VehicleHooks::onPlayerExitedVehicle;
std::function<void(GameObject*, float)> VehicleHooks::vehicleWaterEnterOrStay;
std::function<void(GameObject*)> VehicleHooks::vehicleWaterExit;
std::function<void(GameObject*)> VehicleHooks::stripAI;
std::function<bool(GameObject*)> VehicleHooks::isPoliceCar;
std::function<void(GameObject*)> VehicleHooks::policeEnterPlayerMode;
std::function<void(GameObject*, bool, Transform*)> VehicleHooks::policeBackToAI;
std::function<bool(GameObject*)> VehicleHooks::isRickshaw;
std::function<bool(GameObject*)> VehicleHooks::rickshawJobIdle;
std::function<void(GameObject*)> VehicleHooks::rickshawOnEnter;
std::function<void(GameObject*)> VehicleHooks::rickshawOnExit;
std::function<bool(GameObject*)> VehicleHooks::isBike;
std::function<void(GameObject*, bool)> VehicleHooks::bikeSetPlayerControl;
std::function<void(GameObject*, GameObject*)> VehicleHooks::driverHandsEnter;
std::function<void(GameObject*)> VehicleHooks::driverHandsExit;
std::function<bool(GameObject*)> VehicleHooks::hasVehicleCamera;
std::function<void(GameObject*)> VehicleHooks::enableVehicleCamera;
std::function<void(GameObject*)> VehicleHooks::disableVehicleCamera;
std::function<void(GameObject*)> VehicleHooks::cycleVehicleCameraPreset;
std::function<void(Transform*)> VehicleHooks::enableCarCamera;
std::function<void()> VehicleHooks::disableCarMode;
std::function<bool()> VehicleHooks::isPlayerDead;

// Assigning nullptr destroys the stored callable together with its captures, so a lambda bound to
// objects of an old scene is not kept alive here. The list is maintained by hand: a new hook needs
// its own line, or it would keep its old target after a reset.
void VehicleHooks::Reset() {
    fuelIsEmpty = nullptr;
    consumeFuel = nullptr;
    fuelBarSetupAndShow = nullptr;
    fuelBarHide = nullptr;
    canPlayerEnter = nullptr;
    onPlayerExitedVehicle = nullptr;
    vehicleWaterEnterOrStay = nullptr;
    vehicleWaterExit = nullptr;
    stripAI = nullptr;
    isPoliceCar = nullptr;
    policeEnterPlayerMode = nullptr;
    policeBackToAI = nullptr;
    isRickshaw = nullptr;
    rickshawJobIdle = nullptr;
    rickshawOnEnter = nullptr;
    rickshawOnExit = nullptr;
    isBike = nullptr;
    bikeSetPlayerControl = nullptr;
    driverHandsEnter = nullptr;
    driverHandsExit = nullptr;
    hasVehicleCamera = nullptr;
    enableVehicleCamera = nullptr;
    disableVehicleCamera = nullptr;
    cycleVehicleCameraPreset = nullptr;
    enableCarCamera = nullptr;
    disableCarMode = nullptr;
    isPlayerDead = nullptr;
}

}  // namespace kd
