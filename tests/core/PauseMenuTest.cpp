// The pause menu on its own: requests in desktop and touch mode, what pausing and resuming
// change, and the event its listeners see.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/PauseMenu.h"
#include "platform/audio/AudioSource.h"
#include "platform/input/Cursor.h"
#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/input/VirtualInput.h"
#include "player/InputManager.h"
#include "support/TestHub.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {
// Each test gets a new world with a hub, an input manager, two panels and a pause menu, and the
// events the menu raises are collected in seen. The time scale, the audio pause, the cursor and
// the event are static and outlive the fixture, so TearDown has to put them back.
class Pause : public ::testing::Test {
protected:
    void SetUp() override {
        Cursor::Reset();
        Engine::AddSystem(std::make_shared<InputSystem>());
        hub = test::MakeQuietHub(world);
        input = world.Make("Input")->AddComponent<InputManager>();
        panel = world.Make("PausePanel");
        hud = world.Make("HUD");
        hud->SetActive(false);
        GameObject* g = world.Make("PauseMenu");
        // Inactive while it is wired up, so the menu has both panels before its object first
        // becomes active.
        g->SetActive(false);
        menu = g->AddComponent<PauseMenu>();
        menu->pauseMenuUI = panel;
        menu->otherUI = hud;
        g->SetActive(true);
        // Subscribed before any frame runs, so what the first frame raises is the first entry in
        // seen.
        token = PauseMenu::PauseStateChanged.Subscribe([this](bool p) { seen.push_back(p); });
    }
    void TearDown() override {
        PauseMenu::PauseStateChanged.Unsubscribe(token);
        Time::SetTimeScale(1);
        AudioListener::pause = false;
        Cursor::Reset();
    }
    // One request is the flag plus one frame: the menu reads the flag during the step, so a second
    // call undoes the first.
    void Request() {
        input->pauseInput = true;
        world.Step();
    }
    TestWorld world;
    GameManager* hub = nullptr;
    InputManager* input = nullptr;
    GameObject* panel = nullptr;
    GameObject* hud = nullptr;
    PauseMenu* menu = nullptr;
    EventToken token = 0;
    std::vector<bool> seen;
};
}  // namespace

TEST_F(Pause, FirstFrameRunsTheGameAndTwoRequestsPauseThenResume) {
    // Both values start out wrong, so the checks below show that the first frame itself sets them
    // to 1 and false.
    Time::SetTimeScale(0.5f);
    AudioListener::pause = true;
    world.Step();
    EXPECT_EQ(seen, (std::vector<bool>{false}));
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(hud->activeSelf());
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(AudioListener::pause);
    EXPECT_EQ(Cursor::lockState(), CursorLockMode::None);  // the first frame leaves the cursor alone

    Request();
    EXPECT_TRUE(menu->isPaused);
    EXPECT_FALSE(input->pauseInput);  // consumed
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(hud->activeSelf());
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(AudioListener::pause);
    EXPECT_TRUE(Cursor::visible());
    float frozen = Time::time();
    world.Step(10);
    EXPECT_FLOAT_EQ(Time::time(), frozen);  // game time stands still

    Request();
    EXPECT_FALSE(menu->isPaused);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(hud->activeSelf());
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(AudioListener::pause);
    EXPECT_EQ(Cursor::lockState(), CursorLockMode::Locked);
    EXPECT_FALSE(Cursor::visible());
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

TEST_F(Pause, EachModeListensToItsOwnRequestOnly) {
    // escape is the input manager's flag and button the virtual one. In the third row touch mode
    // is on and only the flag is set, so the game must go on running.
    struct Case {
        bool touch;
        bool escape;
        bool button;
        bool pauses;
    } cases[] = {
        {false, true, false, true},
        {false, false, true, false},
        {true, true, false, false},
        {true, false, true, true},
    };
    for (const Case& c : cases) {
        hub->useMobileInputs = c.touch;
        world.Step();
        // Each row has to start unpaused, or its request would resume the game instead of pausing
        // it.
        menu->Resume();
        input->pauseInput = c.escape;
        VirtualInput::SetButton("Pause", c.button);
        world.Step();
        VirtualInput::SetButton("Pause", false);
        EXPECT_EQ(menu->isPaused, c.pauses) << "touch " << c.touch << " escape " << c.escape;
        // Cleared by hand, because touch mode does not act on the flag and one left set could
        // reach the next row.
        input->pauseInput = false;
    }
}
