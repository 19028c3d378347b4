// Whole game, headless: the pause menu on Escape and the full map on taps, a restart from the
// pause menu that saves first, and the report fields of the overlays and the guns.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/GameManager.h"
#include "core/MapUI.h"
#include "core/PauseMenu.h"
#include "core/SaveSystem.h"
#include "platform/app/Application.h"
#include "platform/app/Report.h"
#include "platform/input/InputState.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/ui/Ui.h"
#include "player/InputManager.h"
#include "support/GameRun.h"
#include "support/SmallCityGame.h"
#include "support/TestWorld.h"
#include "weapons/ColliderAction.h"
#include "weapons/ShootingController.h"

using namespace kd;
using kd::test::TempDataFolder;
using kd::test::TestWorld;

namespace {
// Runs the player's input step after everything else, as the player on foot does.
struct InputStep : Component {
    static constexpr int kExecutionOrder = 100;
    void Update() override {
        // The manager is looked up anew each frame, so the step follows a scene load to the new
        // scene's manager and does nothing while there is none.
        if (InputManager* in = FindObjectOfType<InputManager>()) in->HandleAllInputs();
    }
};

// Runs the small city inside the test process, so a test can send input, step frames and read the
// game's objects directly between steps. Input set through InputState only counts once the world
// is stepped, which is why the helpers and tests pair each change with a step.
class WeaponsGame : public kd::test::SmallCityGame {
protected:
    // The time scale is global and a test that stops while paused would leave it at 0 for the next
    // one. It is reset last, after the base class has taken the game down.
    void TearDown() override {
        SmallCityGame::TearDown();
        Time::SetTimeScale(1);
    }
    // A mouse click on the centre of the active UI object of that name.
    void Click(const std::string& name) {
        // When no active object has that name the position is empty and the assertion ends only
        // this helper. The calling test is marked as failed but carries on with its next line.
        auto at = UiQuery::ScreenCenterOf(UiQuery::FindActiveByName(name));
        ASSERT_TRUE(at.has_value()) << name;
        // Move, press and release each get a frame of their own, so the UI sees the pointer arrive
        // first and then two separate button changes. A press and release set within one frame
        // would cancel out unseen.
        InputState::SetMousePosition(*at);
        world.Step();
        InputState::SetMouseButton(0, true);
        world.Step();
        InputState::SetMouseButton(0, false);
        world.Step();
    }
    // False for a hidden object as well as for one that does not exist.
    static bool Active(const std::string& name) { return UiQuery::FindActiveByName(name) != nullptr; }
};
}  // namespace

TEST_F(WeaponsGame, EscapePausesAndResumesAndTheReportSaysSo) {
    std::vector<bool> seen;
    // The handler keeps a reference to the local list, so it has to be unsubscribed before the
    // list goes out of scope.
    EventToken t = PauseMenu::PauseStateChanged.Subscribe([&](bool p) { seen.push_back(p); });
    EXPECT_EQ(Report::Build()["paused"], false);
    TapKey(KeyCode::Escape);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(Active("ResumeButton"));
    EXPECT_FALSE(Active("MoneyText"));  // the HUD gives way to the pause panel
    EXPECT_EQ(Report::Build()["paused"], true);
    // The button has to answer while the time scale is 0.
    Click("ResumeButton");
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(Active("ResumeButton"));
    EXPECT_TRUE(Active("MoneyText"));
    TapKey(KeyCode::Escape);
    TapKey(KeyCode::Escape);
    // One event for each change, whichever way it came: Escape gives true, the Resume button
    // false, then the two Escapes true and false.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
    PauseMenu::PauseStateChanged.Unsubscribe(t);
}

TEST_F(WeaponsGame, TheMiniMapOpensTheFullMapAndItsCloseButtonRestoresTheHud) {
    MapUI* map = FindObjectOfType<MapUI>();
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->IsOpen());
    Click("MiniMap");
    EXPECT_TRUE(map->IsOpen());
    EXPECT_TRUE(map->fullMapCamera->activeInHierarchy());
    EXPECT_FALSE(Active("MoneyText"));
    EXPECT_EQ(Time::timeScale(), 1.0f);  // the map does not pause
    Click("CloseMapButton");
    EXPECT_FALSE(map->IsOpen());
    EXPECT_FALSE(map->fullMapCamera->activeInHierarchy());
    EXPECT_TRUE(Active("MoneyText"));
}

TEST_F(WeaponsGame, RestartWhilePausedSavesFirstAndTheNewSceneRuns) {
    TapKey(KeyCode::Escape);
    ASSERT_EQ(Time::timeScale(), 0.0f);
    // Set only in memory and after the pause, so finding 777 in slot 0 later shows that the
    // restart itself wrote the save.
    GameManager::Instance()->playerMoney = 777;
    std::vector<bool> seen;
    // Subscribed after Escape, so the event of that pause is not in the list.
    EventToken t = PauseMenu::PauseStateChanged.Subscribe([&](bool p) { seen.push_back(p); });
    // Called directly instead of through a click, so the checks below see its immediate effects
    // before another frame runs.
    FindObjectOfType<PauseMenu>()->RestartGame();
    ASSERT_TRUE(SaveSystem::LoadPlayer(0).has_value());
    EXPECT_EQ(SaveSystem::LoadPlayer(0)->playerMoney, 777);  // saved before the load
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(seen, (std::vector<bool>{false}));
    world.Step(2);  // the load, then the new scene's first frame
    // The second false arrives during these two frames, on top of the one RestartGame sent at
    // once.
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));
    // Looked up again because the load replaces the scene's objects.
    PauseMenu* fresh = FindObjectOfType<PauseMenu>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->isPaused);
    EXPECT_EQ(GameManager::Instance()->playerMoney, 777);
    EXPECT_FALSE(Active("ResumeButton"));
    PauseMenu::PauseStateChanged.Unsubscribe(t);
}

// One continuous visit in which each stage needs the one before: standing in the zone lets E open
// the shop, the purchase gives C a gun to change to, and aiming comes before the shot.
TEST_F(WeaponsGame, WalkIntoTheShopBuyThePistolAndFireIt) {
    world.Make("InputStep")->AddComponent<InputStep>();
    GameObject* player = GameObject::FindWithTag("Player");
    ASSERT_NE(player, nullptr);
    if (!player->GetComponent<Collider>()) {  // a body the shop's trigger can feel
        player->AddComponent<Rigidbody>()->SetIsKinematic(true);
        player->AddComponent<BoxCollider>()->SetSize({0.6f, 1.8f, 0.6f});
    }
    ColliderAction* zone = FindObjectOfType<ColliderAction>();
    ASSERT_NE(zone, nullptr);
    player->transform()->SetPosition(zone->transform()->position() + Vector3{0, 0.1f, 0});
    // Moving the player is not enough; the physics needs some steps to report the trigger contact.
    world.StepSeconds(0.2f);
    ASSERT_TRUE(zone->playerTriggered);
    EXPECT_TRUE(Active("ShopPrompt"));

    TapKey(KeyCode::E);
    ASSERT_TRUE(zone->inShop);
    EXPECT_NE(GameObject::Find("ShopCamera"), nullptr);  // the shop camera replaces the player's
    EXPECT_EQ(UiQuery::FindActiveByName("ShopPrice")->GetComponent<Text>()->text, "Price: \u20B9100");
    TapKey(KeyCode::B);
    // The price of 100 leaves 50, so the player walks in with 150.
    EXPECT_EQ(GameManager::Instance()->playerMoney, 50);
    EXPECT_EQ(UiQuery::FindActiveByName("ShopPrice")->GetComponent<Text>()->text, "Owned");
    EXPECT_EQ(Report::Build()["player"]["ownedGuns"], Report::Json::array({0}));
    world.StepSeconds(0.4f);
    TapKey(KeyCode::E);
    EXPECT_FALSE(zone->inShop);

    TapKey(KeyCode::C);  // change weapon: fists to the pistol
    EXPECT_EQ(Report::Build()["player"]["gunInHand"], 0);
    ShootingController* pistol = GameManager::Instance()->Gun1GameObject->GetComponent<ShootingController>();
    ASSERT_NE(pistol, nullptr);
    int before = pistol->magNow;
    InputState::SetMouseButton(1, true);  // aim
    world.Step();
    InputState::SetMouseButton(1, false);
    world.Step();
    // The button is already up again here, so aiming stays on after a single press.
    ASSERT_TRUE(FindObjectOfType<InputManager>()->scopeInput);
    InputState::SetMouseButton(0, true);  // one shot from the semi-automatic pistol
    world.StepSeconds(0.5f);
    InputState::SetMouseButton(0, false);
    world.Step();
    // The button was held for half a second, yet only one round is gone.
    EXPECT_EQ(pistol->magNow, before - 1);
    // Rounds in the magazine, then the reserve: with 8 before the shot and 24 in reserve it would
    // read "7 / 24".
    EXPECT_EQ(UiQuery::FindActiveByName("AmmoText")->GetComponent<Text>()->text,
              std::to_string(before - 1) + " / " + std::to_string(pistol->ammoReserve));
}

TEST_F(WeaponsGame, MainMenuButtonSavesAndReturnsToTheFrontEndRunning) {
    TapKey(KeyCode::Escape);
    GameManager::Instance()->playerMoney = 420;
    Click("MainMenuButton");
    // The scene change may need further frames; the loop stops as soon as the menu is active and
    // gives up after five, leaving the check below to fail.
    for (int i = 0; i < 5 && SceneManager::GetActiveScene().name() != "MainMenu"; ++i) world.Step();
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "MainMenu");
    // The menu was left from a pause, so the scale has to come back from 0.
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(SaveSystem::LoadPlayer(0)->playerMoney, 420);
}

TEST_F(WeaponsGame, TouchModePausesWithItsOnScreenButtonNotEscape) {
    // Set before the load, so the scene starts up in touch mode.
    Application::SetTouchMode(true);
    ASSERT_TRUE(SceneManager::LoadSceneNow("Kodrava"));
    world.Step(2);
    TapKey(KeyCode::Escape);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    Click("PauseButton");
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(Active("ResumeButton"));
    Click("ResumeButton");
    EXPECT_EQ(Time::timeScale(), 1.0f);
    // The mode is global, so it is put back for the tests that follow.
    Application::SetTouchMode(false);
}

TEST(WeaponsGameScript, MapAndPauseOnAScriptInTheHeadlessGame) {
    TempDataFolder data;
    const test::GameRun game = test::RunGame(data, "--scene Kodrava --seconds 10", R"([
        {"at": 1.0, "tap": "MiniMap"},
        {"at": 1.5, "report": "map"},
        {"at": 2.0, "tap": "CloseMapButton"},
        {"at": 2.5, "key": "Escape"},
        {"at": 3.0, "report": "paused"},
        {"at": 3.5, "tap": "ResumeButton"},
        {"at": 4.0, "report": "resumed"},
        {"at": 4.5, "quit": true}
    ])");
    ASSERT_EQ(game.exitCode, 0) << game.command;
    const Report::Json& doc = game.report;
    // A report that could not be parsed is marked as discarded, so this comes before any field is
    // read.
    ASSERT_FALSE(doc.is_discarded());
    ASSERT_EQ(doc["snapshots"].size(), 3u);
    // Snapshots follow the script's report entries: 0 is "map", 1 "paused", 2 "resumed".
    auto snap = [&](int i) { return doc["snapshots"][static_cast<size_t>(i)]; };
    EXPECT_EQ(snap(0)["mapOpen"], true);
    EXPECT_EQ(snap(0)["paused"], false);
    EXPECT_EQ(snap(1)["mapOpen"], false);
    EXPECT_EQ(snap(1)["paused"], true);
    EXPECT_EQ(snap(2)["paused"], false);
    EXPECT_EQ(doc["final"]["paused"], false);
}
