/*
 * Compares the driving state with the camera manager's mode and corrects any difference, which
 * also repairs a hand-over that failed during entry.
 */
#include "vehicles/Cinetouch.h"

#include "camera/CameraManager.h"
#include "camera/TouchField.h"
#include "platform/render/Camera.h"
#include "vehicles/CarInteraction.h"

namespace kd {

void Cinetouch::Start() {
    if (playerCamera && touchField && CarInteraction::Instance) {
        if (CameraManager* cam = CameraManager::Instance.get())
            cam->EnablePlayerCamera();
        else
            Log::Error("CameraManager instance not found! Ensure CameraManager is in the scene.");
        return;
    }
    Log::Error(
        "Assign all required components in the Inspector! (playerCamera, touchField) or ensure CarInteraction is in "
        "the scene.");
    // Once disabled, Update no longer runs. A missing camera manager alone doesn't lead here.
    SetEnabled(false);
}

void Cinetouch::Update() {
    CarInteraction* cars = CarInteraction::Instance.get();
    CameraManager* cam = CameraManager::Instance.get();
    if (!cars || !cam) return;
    if (cars->playerInCar) {
        Transform* car = cars->currentCar ? cars->currentCar->transform() : nullptr;
        // The mode check limits the call to the frame of a change, not every frame of driving.
        if (car && !cam->isCarModeActive) cam->EnableCarCamera(car);
    } else if (cam->isCarModeActive) {
        cam->DisableCarMode();
    }
}

}  // namespace kd
