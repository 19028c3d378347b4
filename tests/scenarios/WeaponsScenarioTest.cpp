// Whole game, headless: the pause menu on Escape and the full map on taps, a restart from the
// pause menu that saves first, and the report fields of the overlays and the guns.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "core/GameManager.h"
#include "core/MapUI.h"
#include "core/PauseMenu.h"
#include "core/SaveSystem.h"
#include "platform/app/AppHooks.h"
#include "platform/app/Report.h"
#include "platform/input/InputState.h"
#include "platform/input/VirtualInput.h"
#include "platform/ui/Ui.h"

using namespace kd;
using kd::test::TempDataFolder;
using kd::test::TestWorld;

namespace {
class WeaponsGame : public ::testing::Test {
protected:
    void SetUp() override {
        InputState::Reset();
        VirtualInput::Clear();
        Engine::Reset();
        Options o;
        o.headless = true;
        AppHooks::RunSetups(RunContext{o, true});
        ASSERT_TRUE(SceneManager::LoadSceneNow("Kodrava"));
        world.Step(2);
    }
    void TearDown() override {
        Engine::Reset();
        InputState::Reset();
        VirtualInput::Clear();
        Time::SetTimeScale(1);
    }
    void TapKey(KeyCode k) {
        InputState::SetKey(k, true);
        world.Step();
        InputState::SetKey(k, false);
        world.Step();
    }
    // A mouse click on the centre of the active UI object of that name.
    void Click(const std::string& name) {
        auto at = UiQuery::ScreenCenterOf(UiQuery::FindActiveByName(name));
        ASSERT_TRUE(at.has_value()) << name;
        InputState::SetMousePosition(*at);
        world.Step();
        InputState::SetMouseButton(0, true);
        world.Step();
        InputState::SetMouseButton(0, false);
        world.Step();
    }
    static bool Active(const std::string& name) { return UiQuery::FindActiveByName(name) != nullptr; }
    TestWorld world;
    TempDataFolder data;
};
}  // namespace

TEST_F(WeaponsGame, EscapePausesAndResumesAndTheReportSaysSo) {
    std::vector<bool> seen;
    EventToken t = PauseMenu::PauseStateChanged.Subscribe([&](bool p) { seen.push_back(p); });
    EXPECT_EQ(Report::Build()["paused"], false);
    TapKey(KeyCode::Escape);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(Active("ResumeButton"));
    EXPECT_FALSE(Active("MoneyText"));  // the HUD gives way to the pause panel
    EXPECT_EQ(Report::Build()["paused"], true);
    Click("ResumeButton");
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(Active("ResumeButton"));
    EXPECT_TRUE(Active("MoneyText"));
    TapKey(KeyCode::Escape);
    TapKey(KeyCode::Escape);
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
    GameManager::Instance()->playerMoney = 777;
    std::vector<bool> seen;
    EventToken t = PauseMenu::PauseStateChanged.Subscribe([&](bool p) { seen.push_back(p); });
    FindObjectOfType<PauseMenu>()->RestartGame();
    ASSERT_TRUE(SaveSystem::LoadPlayer(0).has_value());
    EXPECT_EQ(SaveSystem::LoadPlayer(0)->playerMoney, 777);  // saved before the load
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(seen, (std::vector<bool>{false}));
    world.Step(2);  // the load, then the new scene's first frame
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));
    PauseMenu* fresh = FindObjectOfType<PauseMenu>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->isPaused);
    EXPECT_EQ(GameManager::Instance()->playerMoney, 777);
    EXPECT_FALSE(Active("ResumeButton"));
    PauseMenu::PauseStateChanged.Unsubscribe(t);
}
