#pragma once
// The whole game booted in-process as `kodrava --headless` starts it, on the smallest city
// without its navigation mesh and map: the fixture of every whole-game scenario run in this
// process. By default "Kodrava" boots in SetUp; a scenario that starts elsewhere (the front end)
// or more than once passes an empty scene and calls Boot itself.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "content/city/CityScene.h"
#include "platform/app/AppHooks.h"
#include "platform/input/InputState.h"
#include "support/TestWorld.h"

namespace kd::test {

class SmallCityGame : public ::testing::Test {
protected:
    explicit SmallCityGame(std::string scene = "Kodrava") : bootScene_(std::move(scene)) {}

    void SetUp() override {
        saved_ = content::CityScene::options();
        content::CityScene::options().size = content::CityGenerator::kMinSize;
        content::CityScene::options().buildNavMesh = false;
        content::CityScene::options().mapPixels = 0;
        if (!bootScene_.empty()) Boot(bootScene_);
    }
    void TearDown() override {
        Quit();
        content::CityScene::options() = saved_;
    }

    // A fresh run of the game with the headless services, on the scene, after a few frames.
    void Boot(const std::string& scene, int frames = 3) {
        Engine::Reset();
        InputState::Reset();
        Options o;
        o.headless = true;
        AppHooks::RunSetups(RunContext{o, true});
        ASSERT_TRUE(SceneManager::LoadSceneNow(scene)) << scene;
        world.Step(frames);
    }
    // The player quits: the quit save runs, then everything goes.
    void Quit() {
        Engine::SendApplicationQuit();
        Engine::Reset();
        InputState::Reset();
    }
    // A key pressed for one frame and let go for one.
    void TapKey(KeyCode k) {
        InputState::SetKey(k, true);
        world.Step();
        InputState::SetKey(k, false);
        world.Step();
    }

    TestWorld world;
    TempDataFolder data;

private:
    std::string bootScene_;
    content::CityBuildOptions saved_;
};

}  // namespace kd::test
