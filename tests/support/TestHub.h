#pragma once
// The game state for a test scene: it neither loads a save at start nor saves by itself. And a
// fixture for the save tests: the game state and its player in a fresh data folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameManager.h"
#include "platform/base/Log.h"
#include "support/TempDataFolder.h"
#include "support/TestWorld.h"

namespace kd::test {

inline GameManager* MakeQuietHub(GameObject* on) {
    GameManager* hub = on->AddComponent<GameManager>();
    hub->autoLoadIfSaveExists = false;
    hub->autoSaveEnabled = false;
    return hub;
}

inline GameManager* MakeQuietHub(TestWorld& tw, const std::string& name = "GameManager") {
    return MakeQuietHub(tw.Make(name));
}

// The game state (switched off, so that only the test saves and loads) and its player in a fresh
// data folder; the warnings and errors logged are kept in `logged`.
class SaveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previousSink = Log::SetSink([this](LogLevel level, std::string_view line) {
            if (level != LogLevel::Info) logged.emplace_back(line);
        });
        GameObject* g = world.Make("GameManager");
        g->SetActive(false);
        hub = g->AddComponent<GameManager>();
        player = world.Make("Player");
        hub->playerGameObject = player->transform();
        hub->autoLoadIfSaveExists = false;
    }
    void TearDown() override { Log::SetSink(previousSink); }

    Log::Sink previousSink;
    std::vector<std::string> logged;
    TestWorld world;
    TempDataFolder data;
    GameManager* hub = nullptr;
    GameObject* player = nullptr;
};

}  // namespace kd::test
