// Whole game, headless: the front end starts the city, money earned there survives a restart
// through the signed slot file, and a damaged slot file never stops the game.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/SaveSystem.h"
#include "platform/app/Application.h"
#include "platform/storage/Files.h"
#include "platform/ui/Ui.h"
#include "support/SmallCityGame.h"

using namespace kd;
using kd::test::TempDataFolder;
using kd::test::TestWorld;

namespace {
// Each test boots the game itself, once or more.
class WholeGame : public kd::test::SmallCityGame {
protected:
    WholeGame() : SmallCityGame("") {}
};
}  // namespace

TEST_F(WholeGame, StartButtonReachesTheCityAndMoneySurvivesARestart) {
    Boot("MainMenu");
    world.Step(2);
    GameObject* start = UiQuery::FindActiveByName("StartButton");
    ASSERT_NE(start, nullptr);
    start->GetComponent<Button>()->Press();
    for (int i = 0; i < 300 && SceneManager::GetActiveScene().name() != "Kodrava"; ++i) world.Step();
    ASSERT_EQ(SceneManager::GetActiveScene().name(), "Kodrava");
    world.Step(2);
    GameManager* hub = GameManager::Instance();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->playerMoney, 150);
    hub->playerMoney += 350;
    Quit();

    Boot("Kodrava");
    world.Step(2);
    EXPECT_EQ(GameManager::Instance()->playerMoney, 500);
    Quit();
}

TEST_F(WholeGame, DamagedSlotFilesFallBackWithoutCrashing) {
    Boot("Kodrava");
    world.Step(2);
    GameManager::Instance()->playerMoney = 900;
    GameManager::Instance()->SaveNow();  // slot file only
    GameManager::Instance()->playerMoney = 1000;
    Quit();  // the quit save makes the backup (900) and the slot file (1000)

    std::string text;
    ASSERT_TRUE(Files::ReadAllText(SaveSystem::SlotPath(0), text));
    struct Case {
        const char* what;
        std::string content;
        int money;
    } cases[] = {
        {"truncated", text.substr(0, text.size() / 3), 900},
        {"tampered", std::string(text).replace(text.find("1000"), 4, "9999"), 900},
        {"garbage", "\x00\x01\x02 not a save", 900},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(Files::WriteAllText(SaveSystem::SlotPath(0), c.content));
        ASSERT_TRUE(Files::WriteAllText(SaveSystem::SlotPath(0) + ".tmp", "left over by a crash"));
        Boot("Kodrava");
        world.Step(2);
        EXPECT_EQ(GameManager::Instance()->playerMoney, c.money) << c.what;
        Engine::Reset();  // no quit save, so every case starts from the same backup
        // The backup was copied over the damaged slot file.
        EXPECT_EQ(SaveSystem::TryLoadJson(SaveSystem::SlotPath(0))->playerMoney, 900) << c.what;
    }
    // Both files damaged: the defaults, and the next save writes a new slot file.
    ASSERT_TRUE(Files::WriteAllText(SaveSystem::SlotPath(0), "{}"));
    ASSERT_TRUE(Files::WriteAllText(SaveSystem::SlotBackupPath(0), "{"));
    Boot("Kodrava");
    world.Step(2);
    EXPECT_EQ(GameManager::Instance()->playerMoney, 150);
    Quit();
    EXPECT_EQ(SaveSystem::LoadPlayer(0)->playerMoney, 150);
}
