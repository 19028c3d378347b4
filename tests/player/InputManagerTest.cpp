#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/input/VirtualInput.h"
#include "player/InputManager.h"
#include "player/PlayerMovement.h"
#include "support/TestHub.h"
#include "support/TestWorld.h"
#include "weapons/CameraPositionManager.h"
#include "weapons/ColliderAction.h"

using namespace kd;
using kd::test::TestWorld;

namespace {
// Stands in for the player manager: runs the input step after everything else.
struct Driver : Component {
    static constexpr int kExecutionOrder = 100;
    InputManager* input = nullptr;
    void Update() override { input->HandleAllInputs(); }
};
// A reader of a one-frame request that runs before the input step.
struct Reader : Component {
    static constexpr int kExecutionOrder = -200;
    InputManager* input = nullptr;
    std::vector<int> seen;
    void Update() override { seen.push_back(input->changeRifleInput ? 1 : 0); }
};
// The pause menu's side of the pause request, read before the input step like the gun change.
struct PauseReader : Component {
    static constexpr int kExecutionOrder = -200;
    InputManager* input = nullptr;
    std::vector<int> seen;
    void Update() override { seen.push_back(input->PauseRequested() ? 1 : 0); }
};

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::AddSystem(std::make_shared<InputSystem>());
        hub = test::MakeQuietHub(world);
        gun = world.Make("Gun1");
        gun->SetActive(false);
        hub->Gun1GameObject = gun;
        movement = world.Make("Player")->AddComponent<PlayerMovement>();
        browser = world.Make("Shop")->AddComponent<CameraPositionManager>();
        GameObject* io = world.Make("Input");
        io->SetActive(false);
        input = io->AddComponent<InputManager>();
        io->SetActive(true);
        GameObject* d = world.Make("Driver");
        d->AddComponent<Driver>()->input = input;
        reader = d->AddComponent<Reader>();
        reader->input = input;
    }
    void Key(KeyCode k, bool down) { InputState::SetKey(k, down); }

    TestWorld world;
    kd::test::TempDataFolder data;  // a purchase saves
    GameManager* hub = nullptr;
    GameObject* gun = nullptr;
    PlayerMovement* movement = nullptr;
    CameraPositionManager* browser = nullptr;
    InputManager* input = nullptr;
    Reader* reader = nullptr;
};
}  // namespace

TEST_F(Input, WAndDGiveOneOneAndFullMoveAmount) {
    Key(KeyCode::W, true);
    Key(KeyCode::D, true);
    world.Step(2);
    EXPECT_FLOAT_EQ(input->movementInput.x, 1.0f);
    EXPECT_FLOAT_EQ(input->movementInput.y, 1.0f);
    EXPECT_FLOAT_EQ(input->moveAmount, 1.0f);
    Key(KeyCode::W, false);
    Key(KeyCode::D, false);
    world.Step();
    EXPECT_FLOAT_EQ(input->moveAmount, 0.0f);  // the return to zero is reported too
}

TEST_F(Input, OneFrameRequestReachesItsReaderInTheFrameOfThePressOnly) {
    world.Step();
    reader->seen.clear();
    Key(KeyCode::C, true);
    world.Step(3);
    EXPECT_EQ(reader->seen, (std::vector<int>{1, 0, 0}));
    EXPECT_FALSE(input->changeRifleInput);
}

TEST_F(Input, SprintNeedsMoreThanHalfMovement) {
    Key(KeyCode::LeftShift, true);
    InputState::SetGamepadConnected(0, true);
    InputState::SetGamepadAxis(0, GamepadAxis::LeftY, 0.4f);
    world.Step(2);
    EXPECT_TRUE(input->bInput);
    EXPECT_FALSE(movement->isSprinting);
    InputState::SetGamepadAxis(0, GamepadAxis::LeftY, 0.9f);
    world.Step(2);
    EXPECT_TRUE(movement->isSprinting);
}

TEST_F(Input, AimToggleNeedsAGunAndIsDroppedWhenTheGunGoes) {
    InputState::SetMouseButton(1, true);
    world.Step();
    InputState::SetMouseButton(1, false);
    world.Step();
    EXPECT_FALSE(input->isAiming);  // no gun out: the toggle is dropped
    gun->SetActive(true);           // after the hub's first frame, which starts on fists
    InputState::SetMouseButton(1, true);
    world.Step();
    InputState::SetMouseButton(1, false);
    world.Step();
    EXPECT_TRUE(input->isAiming);
    EXPECT_TRUE(input->scopeInput);
    gun->SetActive(false);
    world.Step();
    EXPECT_FALSE(input->isAiming);
    EXPECT_FALSE(input->scopeInput);
}

// A pad plays on foot too: the left trigger toggles the aim, the right trigger fires while held.
TEST_F(Input, ThePadsTriggersAimAndFire) {
    InputState::SetGamepadConnected(0, true);
    world.Step();
    gun->SetActive(true);  // after the hub's first frame, which starts on fists
    InputState::SetGamepadAxis(0, GamepadAxis::LeftTrigger, 1);
    world.Step();
    InputState::SetGamepadAxis(0, GamepadAxis::LeftTrigger, 0);
    world.Step();
    EXPECT_TRUE(input->isAiming);
    InputState::SetGamepadAxis(0, GamepadAxis::RightTrigger, 1);
    world.Step();
    EXPECT_TRUE(input->shootInput);
    InputState::SetGamepadAxis(0, GamepadAxis::RightTrigger, 0);
    world.Step();
    EXPECT_FALSE(input->shootInput);
}

// With no keyboard at hand the pad changes the gun (right shoulder) and pauses (start), each a
// one-frame request like C and Escape.
TEST_F(Input, ThePadsRightShoulderChangesTheGunAndStartPauses) {
    auto* pause = world.Make("PauseReader")->AddComponent<PauseReader>();
    pause->input = input;
    InputState::SetGamepadConnected(0, true);
    world.Step();
    reader->seen.clear();
    pause->seen.clear();
    InputState::SetGamepadButton(0, GamepadButton::RightShoulder, true);
    world.Step(2);
    InputState::SetGamepadButton(0, GamepadButton::RightShoulder, false);
    InputState::SetGamepadButton(0, GamepadButton::Start, true);
    world.Step(2);
    InputState::SetGamepadButton(0, GamepadButton::Start, false);
    world.Step();
    EXPECT_EQ(reader->seen, (std::vector<int>{1, 0, 0, 0, 0}));
    EXPECT_EQ(pause->seen, (std::vector<int>{0, 0, 1, 0, 0}));
}

TEST_F(Input, ReloadWaitsForAGunAndReleaseClearsIt) {
    Key(KeyCode::R, true);
    world.Step(2);
    EXPECT_TRUE(input->reloadInput);
    Key(KeyCode::R, false);
    world.Step();
    EXPECT_FALSE(input->reloadInput);
}

TEST_F(Input, ShopKeysAndJumpRequests) {
    for (int i = 0; i < 2; ++i) browser->cameraPositions.push_back(world.Make("Spot")->transform());
    browser->items = {{0, 100}, {1, 100}};
    world.Make("Zone")->AddComponent<ColliderAction>()->playerTriggered = true;
    Key(KeyCode::N, true);
    Key(KeyCode::B, true);
    Key(KeyCode::Space, true);
    world.Step(2);
    EXPECT_EQ(browser->currentPosIndex, 1);  // next, once
    EXPECT_TRUE(hub->Gun2Owned);             // bought the item now on display
    EXPECT_EQ(hub->playerMoney, 50);
    EXPECT_TRUE(movement->isJumping);  // the jump was taken
    movement->isJumping = true;        // a jump that cannot be served is dropped
    Key(KeyCode::Space, false);
    world.Step();
    Key(KeyCode::Space, true);
    world.Step();
    movement->isJumping = false;
    world.Step();
    EXPECT_FALSE(movement->isJumping);  // not served later either
    EXPECT_FALSE(input->jumpInput);
}

TEST_F(Input, TouchModeReadsVirtualButtons) {
    hub->useMobileInputs = true;
    world.Step();  // the hub starts the scene on fists
    gun->SetActive(true);
    VirtualInput::SetButton("Fire", true);
    VirtualInput::SetButton("Scope", true);
    world.Step();
    EXPECT_TRUE(input->shootInput);
    EXPECT_TRUE(input->isAiming);
    EXPECT_FALSE(input->scopeInput);  // a touch toggle shows from the next frame
    world.Step();
    EXPECT_TRUE(input->scopeInput);
    VirtualInput::SetButton("Fire", false);
    world.Step();
    EXPECT_FALSE(input->shootInput);
}
