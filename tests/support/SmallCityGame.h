#pragma once
// The whole game booted in-process as `kodrava --headless [--touch] [--script FILE]` starts it,
// on the smallest city without its navigation mesh and map: the fixture of every whole-game
// scenario run in this process. By default "Kodrava" boots in SetUp; a scenario that starts
// elsewhere (the front end), more than once, or on a script passes an empty scene and calls
// Boot itself. A script's "report" steps take the snapshots that Report::Document gives back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

#include "content/city/CityScene.h"
#include "platform/app/Application.h"
#include "platform/app/Report.h"
#include "platform/input/InputState.h"
#include "platform/input/VirtualInput.h"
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

    struct Play {
        std::string script;  // the --script's text, written to the data folder; empty: none
        bool touch = false;  // --touch
    };

    // A fresh run of the game with the headless services, on the scene, after a few frames.
    void Boot(const std::string& scene, int frames = 3) { Boot(scene, frames, Play()); }
    void Boot(const std::string& scene, int frames, const Play& play) {
        Engine::Reset();
        InputState::Reset();
        Options o;
        o.headless = true;
        o.touch = play.touch;
        if (!play.script.empty()) {
            o.scriptFile = data.path().string() + "/script.json";
            std::ofstream(o.scriptFile) << play.script;
        }
        Application::SetTouchMode(play.touch);
        Report::StartRun();
        Application::SetUpServices(o, true);
        ASSERT_TRUE(SceneManager::LoadSceneNow(scene)) << scene;
        world.Step(frames);
    }
    // The player quits: the quit save runs, then everything goes.
    void Quit() {
        InputState::Reset();
        VirtualInput::ReleaseAll();
        Engine::SendApplicationQuit();
        Engine::Reset();
        Application::SetTouchMode(false);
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

// A scenario played by a script, in touch mode when asked.
class ScriptedCityGame : public SmallCityGame {
protected:
    ScriptedCityGame() : SmallCityGame("") {}
    void Boot(const std::string& script, bool touch) { SmallCityGame::Boot("Kodrava", 3, Play{script, touch}); }
};

}  // namespace kd::test
