// The death road: the body freezes, the input goes off, the wasted label shows, and 7 s of game
// time later the game state saves and reloads the scene, also when the player object is off.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/GameManager.h"
#include "core/SaveSystem.h"
#include "player/PlayerFixture.h"
#include "support/TestHub.h"

using namespace kd;
using namespace kd::test;

namespace {

// Counts the runs of the scene builder: 1 after the first load, 2 once the death has reloaded the
// scene.
int g_builds = 0;

// Registered under the scene's name, so a reload runs it again and makes a new hub, player and
// label.
void BuildDeathRoadScene(Scene&) {
    ++g_builds;
    GameManager* hub = test::MakeQuietHub(GameObject::Create("GameManager"));
    MakeBox("Ground", {0, -0.5f, 0}, {200, 1, 200});
    MakeMainCamera();
    PlayerRig p = MakePlayer();
    hub->playerGameObject = p.object->transform();
    GameObject* label = GameObject::Create("WastedText");
    label->SetActive(false);
    p.movement->wastedText = label;
}

class DeathRoad : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::AddSystem(std::make_shared<AnimationSystem>());
        g_builds = 0;
        SceneManager::Register("DeathRoadTest", BuildDeathRoadScene);
        ASSERT_TRUE(SceneManager::LoadSceneNow("DeathRoadTest"));
        world.StepSeconds(0.3f);
    }
    // Looks the player up afresh on each call, because the reload replaces it and a pointer kept
    // from before belongs to the old scene.
    PlayerMovement* Movement() const { return FindObjectOfType<PlayerMovement>(true); }

    TestWorld world;
    TempDataFolder data;
};

}  // namespace

TEST_F(DeathRoad, GameOverSevenSecondsOfGameTimeAfterDeath) {
    struct Case {
        const char* what;
        float pauseSeconds;
        bool playerOff;
    } cases[] = {
        {"plain", 0, false},
        {"paused for 5 s", 5, false},
        {"player object off (as while driving)", 0, true},
    };
    for (const Case& c : cases) {
        // The reset clears what SetUp or the case before left in the engine, so the system and the
        // scene have to be registered again before loading.
        Engine::Reset();
        // A save left by the case before would make the check for no save before 7 s fail.
        std::filesystem::remove_all(data.path() / "Saves");
        Engine::AddSystem(std::make_shared<AnimationSystem>());
        g_builds = 0;
        SceneManager::Register("DeathRoadTest", BuildDeathRoadScene);
        ASSERT_TRUE(SceneManager::LoadSceneNow("DeathRoadTest"));
        world.StepSeconds(0.3f);
        PlayerMovement* m = Movement();
        InputManager* input = FindObjectOfType<InputManager>();
        m->characterHitDamage(1000);
        ASSERT_TRUE(m->isDead) << c.what;
        EXPECT_TRUE(GameObject::Find("WastedText")) << c.what;
        EXPECT_FALSE(input->playerControls->PlayerActions.Jump->enabled()) << c.what;
        // Switched off only after the death, so the countdown is already running and has to go on
        // without the player's object.
        if (c.playerOff) m->gameObject()->SetActive(false);
        world.StepSeconds(3);
        if (c.pauseSeconds > 0) {
            // At time scale 0 these seconds add no game time. If they counted, 3 + 5 + 3.8 = 11.8
            // s would already have reloaded the scene.
            Time::SetTimeScale(0);
            world.StepSeconds(c.pauseSeconds);
            Time::SetTimeScale(1);
        }
        // 3 + 3.8 = 6.8 s is just short of the 7, and the 0.3 s further down brings it to 7.1.
        world.StepSeconds(3.8f);
        EXPECT_EQ(g_builds, 1) << c.what << ": not before 7 s of game time";
        EXPECT_FALSE(SaveSystem::HasSave(0)) << c.what;
        world.StepSeconds(0.3f);
        EXPECT_EQ(g_builds, 2) << c.what << ": reloaded";
        EXPECT_TRUE(SaveSystem::HasSave(0)) << c.what << ": saved before the reload";
        // The new player is alive again.
        world.Step();
        EXPECT_FALSE(Movement()->isDead) << c.what;
        EXPECT_FLOAT_EQ(Movement()->presentHealth, 100) << c.what;
    }
}
