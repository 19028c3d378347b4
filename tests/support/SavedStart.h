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

// `place` returns false when the city has no such spot; then nothing is saved.
inline bool WriteSavedStart(const std::function<bool(Vector3& at, Quaternion& facing)>& place) {
    content::CityBuildOptions saved = content::CityScene::options();
    content::CityScene::options().buildNavMesh = false;
    content::CityScene::options().mapPixels = 0;
    bool ok = false;
    {
        TestWorld world;
        Options o;
        o.headless = true;
        Application::SetUpServices(o, true);
        ok = SceneManager::LoadSceneNow("Kodrava");
        world.Step(3);
        GameManager* hub = GameManager::Instance();
        ok = ok && hub && hub->playerGameObject;
        Vector3 at;
        Quaternion facing = Quaternion::identity();
        ok = ok && place(at, facing);
        if (ok) {
            hub->playerGameObject->SetPositionAndRotation(at, facing);
            hub->SaveNow();
        }
        Engine::SendApplicationQuit();
        Engine::Reset();
    }
    content::CityScene::options() = saved;
    return ok;
}

}  // namespace kd::test
