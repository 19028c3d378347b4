#pragma once
// The whole game booted in-process as `kodrava --headless [--touch] --script FILE` starts it, in
// "Kodrava" on the smallest city without its navigation mesh and map: the script plays the input
// and its "report" steps take the snapshots that Report::Document gives back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestWorld.h"
#include "content/city/CityScene.h"
#include "platform/app/Application.h"
#include "platform/app/Report.h"
#include "platform/input/InputState.h"
#include "platform/input/VirtualInput.h"

namespace kd::test {

class ScriptedCityGame : public ::testing::Test {
protected:
    void Boot(const std::string& script, bool touch) {
        saved_ = content::CityScene::options();
        content::CityScene::options().size = content::CityGenerator::kMinSize;
        content::CityScene::options().buildNavMesh = false;
        content::CityScene::options().mapPixels = 0;
        Engine::Reset();
        InputState::Reset();
        std::string file = data.path().string() + "/script.json";
        std::ofstream(file) << script;
        Options o;
        o.headless = true;
        o.touch = touch;
        o.scriptFile = file;
        Application::SetTouchMode(touch);
        Report::StartRun();
        Application::SetUpServices(o, true);
        ASSERT_TRUE(SceneManager::LoadSceneNow("Kodrava"));
        world.Step(3);
    }
    void TearDown() override {
        InputState::Reset();
        VirtualInput::ReleaseAll();
        Engine::SendApplicationQuit();
        Engine::Reset();
        Application::SetTouchMode(false);
        content::CityScene::options() = saved_;
    }
    TestWorld world;
    TempDataFolder data;

private:
    content::CityBuildOptions saved_;
};

}  // namespace kd::test
