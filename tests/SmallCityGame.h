#pragma once
// The whole game booted in-process as `kodrava --headless` starts it, in "Kodrava" on the
// smallest city without its navigation mesh and map, for scenarios whose people walk, swim or
// fight without agents.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "content/city/CityScene.h"
#include "platform/app/Application.h"
#include "platform/input/InputState.h"

namespace kd::test {

class SmallCityGame : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = content::CityScene::options();
        content::CityScene::options().size = content::CityGenerator::kMinSize;
        content::CityScene::options().buildNavMesh = false;
        content::CityScene::options().mapPixels = 0;
        Engine::Reset();
        InputState::Reset();
        Options o;
        o.headless = true;
        Application::SetUpServices(o, true);
        ASSERT_TRUE(SceneManager::LoadSceneNow("Kodrava"));
        world.Step(3);
    }
    void TearDown() override {
        InputState::Reset();
        Engine::SendApplicationQuit();
        Engine::Reset();
        content::CityScene::options() = saved_;
    }

    TestWorld world;
    TempDataFolder data;

private:
    content::CityBuildOptions saved_;
};

}  // namespace kd::test
