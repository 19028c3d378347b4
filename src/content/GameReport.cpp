// The game's part of the --report object.
#include "content/GameReport.h"

#include "ads/AdsManager.h"
#include "ads/RewardedAdProbe.h"
#include "camera/CameraManager.h"
#include "core/GameManager.h"
#include "core/MapUI.h"
#include "core/PauseMenu.h"
#include "core/SaveSystem.h"
#include "platform/app/Report.h"
#include "platform/render/Camera.h"
#include "player/InputManager.h"
#include "player/PlayerMovement.h"
#include "player/SwimSystem.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/VortenaCarController.h"

namespace kd {
namespace {
using Json = Report::Json;

Json Vec(Vector3 v) { return Json::array({v.x, v.y, v.z}); }
Json Quat(Quaternion q) { return Json::array({q.x, q.y, q.z, q.w}); }

void AddGameState(Json& j) {
    PauseMenu* menu = FindObjectOfType<PauseMenu>();
    j["paused"] = menu != nullptr && menu->isPaused;
    MapUI* map = FindObjectOfType<MapUI>();
    j["mapOpen"] = map != nullptr && map->IsOpen();
    GameManager* hub = GameManager::Instance();
    if (!hub) return;
    j["money"] = hub->playerMoney;
    j["kills"] = hub->currentkills;
    Json player = Json::object();
    player["position"] = Vec(hub->GetPlayerPosition());
    player["rotation"] = Quat(hub->GetPlayerRotation());
    // The player object may be off (driving), so look among the inactive ones too.
    if (PlayerMovement* move = FindObjectOfType<PlayerMovement>(true)) {
        player["health"] = move->presentHealth;
        player["grounded"] = move->isGrounded;
        player["jumping"] = move->isJumping;
        player["dead"] = move->isDead;
    }
    SwimSystem* swim = FindObjectOfType<SwimSystem>(true);
    player["swimming"] = swim != nullptr && swim->isSwimming;
    player["inWater"] = swim != nullptr && swim->isInWater;
    CarInteraction* ci = CarInteraction::Instance.get();
    GameObject* car = ci && ci->playerInCar ? ci->currentCar.get() : nullptr;
    player["inVehicle"] = car != nullptr;
    player["vehicle"] = car ? Json(car->name()) : Json(nullptr);
    player["gunInHand"] = hub->CurrentIndex();
    Json owned = Json::array();
    for (int slot = 0; slot < 3; ++slot)
        if (slot == 0 ? hub->Gun1Owned : slot == 1 ? hub->Gun2Owned : hub->Gun3Owned) owned.push_back(slot);
    player["ownedGuns"] = std::move(owned);
    j["player"] = std::move(player);
    if (car) {
        VortenaCarController* ctl = car->GetComponent<VortenaCarController>();
        j["vehicle"] = {{"speedKmh", ctl ? ctl->carSpeed : 0.0f},
                        {"rpm", ctl ? ctl->engineRPM : 0.0f},
                        {"grounded", ctl && ctl->anyGrounded}};
    }
    if (CameraManager* cam = CameraManager::Instance.get())
        j["camera"] = {{"yaw", cam->transform()->eulerAngles().y},
                       {"pitch", cam->transform()->eulerAngles().x},
                       {"far", cam->playerCamera ? cam->playerCamera->farClipPlane : 0.0f}};
    j["saveSlotExists"] = SaveSystem::HasSave(hub->saveSlot);
}

void AddInput(Json& j) {
    InputManager* in = FindObjectOfType<InputManager>();
    if (!in) return;
    PlayerMovement* move = FindObjectOfType<PlayerMovement>();
    j["input"] = {{"moveAmount", in->moveAmount}, {"sprint", move && move->isSprinting}, {"aiming", in->isAiming}};
}

void AddAds(Json& j) {
    AdsManager* a = AdsManager::Instance();
    if (!a) return;
    j["ads"] = {{"initialized", a->IsInitialized()},
                {"online", a->HasInternet()},
                {"showing", a->IsShowing()},
                {"rewardedReady", a->IsRewardedPhoneDialReady()}};
    if (auto* probe = a->GetComponent<RewardedAdProbe>())
        j["ads"]["probe"] = {
            {"requests", probe->requests}, {"rewards", probe->rewards}, {"noRewards", probe->noRewards}};
}

}  // namespace

void GameReport::Register() {
    Report::AddContributor("ads", AddAds);
    Report::AddContributor("game", AddGameState);
    Report::AddContributor("input", AddInput);
}

}  // namespace kd
