#pragma once
// Writes the slot file of a player placed where a whole-game run should start: the city is
// loaded in this process (in the data folder the test made), `place` picks the spot and facing
// with the scene running, and the game saves there. The game binary then loads that save.
#include <functional>

#include "content/city/CityScene.h"
#include "core/GameManager.h"
#include "platform/app/Application.h"
#include "support/TestWorld.h"

namespace kd::test {

// Loads the city once in this process, headless, without the navigation mesh or the map picture,
// runs `body` on it and tears it all down again; false when the city did not load or `body` says so.
inline bool InCity(const std::function<bool(TestWorld& world, GameManager& hub)>& body) {
    content::CityBuildOptions saved = content::CityScene::options();
    content::CityScene::options().buildNavMesh = false;
    content::CityScene::options().mapPixels = 0;
    bool ok = false;
    {
        TestWorld world;
        Options o;
        o.headless = true;
        Application::SetUpServices(o, true);
        if (SceneManager::LoadSceneNow("Kodrava"))
            if (GameManager* hub = GameManager::Instance()) ok = body(world, *hub);
        Engine::SendApplicationQuit();
        Engine::Reset();
    }
    content::CityScene::options() = saved;
    return ok;
}

// `place` returns false when the city has no such spot; then nothing is saved.
inline bool WriteSavedStart(const std::function<bool(Vector3& at, Quaternion& facing)>& place) {
    return InCity([&](TestWorld& world, GameManager& hub) {
        world.Step(3);
        if (!hub.playerGameObject) return false;
        Vector3 at;
        Quaternion facing = Quaternion::identity();
        if (!place(at, facing)) return false;
        hub.playerGameObject->SetPositionAndRotation(at, facing);
        hub.SaveNow();
        return true;
    });
}

// The start a few vehicle runs share: 3.2 m behind the start lot's first car, facing it.
inline bool WriteSavedStartBehindFirstCar() {
    return WriteSavedStart([](Vector3& at, Quaternion& facing) {
        GameObject* car = GameObject::Find("CarSpot_1");
        if (!car) return false;
        Vector3 fwd = car->transform()->forward();
        fwd.y = 0;
        fwd.Normalize();
        at = car->transform()->position() - fwd * 3.2f;
        at.y = 0.1f;
        facing = Quaternion::LookRotation(fwd);
        return true;
    });
}

}  // namespace kd::test
