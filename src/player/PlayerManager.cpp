/*
 * Drives the player on foot: input is read in Update and movement applied in FixedUpdate, both
 * skipped while he is in a vehicle. Entering or leaving one switches the flag, the camera and the
 * player object together.
 */
#include "player/PlayerManager.h"

#include "platform/anim/Animator.h"
#include "player/InputManager.h"
#include "player/PlayerCameraControl.h"
#include "player/PlayerMovement.h"

namespace kd {

void PlayerManager::Awake() {
    if (!inputManager) inputManager = FindObjectOfType<InputManager>();
    // The camera is found by its interface but stored as a Component, hence the cross-cast; a null
    // result stays null.
    if (!cameraManager) cameraManager = dynamic_cast<Component*>(FindObjectOfType<PlayerCameraControl>());
    playerMovement = GetComponent<PlayerMovement>();
    animator = GetComponent<Animator>();
    if (!cameraManager) Log::Error("CameraManager not found!");
    if (!inputManager) Log::Error("InputManager not found!");
}

void PlayerManager::Update() {
    if (isInVehicle) return;
    if (InputManager* in = inputManager.get()) in->HandleAllInputs();
}

void PlayerManager::FixedUpdate() {
    if (isInVehicle) return;
    if (PlayerMovement* m = playerMovement.get()) m->HandleAllMovement();
}

void PlayerManager::EnterVehicle(Transform* vehicle) {
    auto* cam = dynamic_cast<PlayerCameraControl*>(cameraManager.get());
    // A refused entry returns before any state changes, so the player stays on foot.
    if (!vehicle || !cam) {
        Log::Error("Vehicle or CameraManager is null in EnterVehicle!");
        return;
    }
    currentVehicle = vehicle;
    isInVehicle = true;
    cam->EnableCarCamera(vehicle);
    // Once this object is inactive its own updates stop, so ExitVehicle has to be called from
    // elsewhere.
    gameObject()->SetActive(false);
    Log::Info("Entered vehicle, camera should switch now");
}

void PlayerManager::ExitVehicle() {
    auto* cam = dynamic_cast<PlayerCameraControl*>(cameraManager.get());
    if (!cam) {
        Log::Error("CameraManager is null in ExitVehicle!");
        return;
    }
    currentVehicle = nullptr;
    isInVehicle = false;
    cam->DisableCarMode();
    gameObject()->SetActive(true);
    Log::Info("Exited vehicle, player camera should be active now");
}

}  // namespace kd
