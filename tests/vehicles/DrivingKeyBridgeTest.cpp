// Desktop driving: the keys press the driving buttons only while the player drives, and an idle
// keyboard never lets go of a button a finger holds.
#include <gtest/gtest.h>

#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/input/VirtualInput.h"
#include "support/TestWorld.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/DrivingKeyBridge.h"

namespace kd {
namespace {

struct Bridge : ::testing::Test {
    test::TestWorld tw;
    CarInteraction* ci = nullptr;
    void SetUp() override {
        Engine::AddSystem(std::make_shared<InputSystem>());
        GameObject* g = tw.Make("CarInteraction");
        ci = g->AddComponent<CarInteraction>();
        g->AddComponent<DrivingKeyBridge>();
        tw.Step();
    }
};

TEST_F(Bridge, KeysAndPadDriveOnlyInAVehicle) {
    InputState::SetKey(KeyCode::W, true);
    tw.Step(2);
    EXPECT_FALSE(VirtualInput::GetButton("Acceleration"));  // on foot W walks
    ci->playerInCar = true;
    tw.Step(2);
    EXPECT_TRUE(VirtualInput::GetButton("Acceleration"));
    InputState::SetKey(KeyCode::W, false);
    struct Case {
        KeyCode key;
        const char* button;
    } keys[] = {{KeyCode::S, "Reverse"},
                {KeyCode::A, "Left"},
                {KeyCode::D, "Right"},
                {KeyCode::Space, "Break"},
                {KeyCode::UpArrow, "Acceleration"},
                {KeyCode::F, "FuelFill"},
                {KeyCode::G, "FuelFillAd"},
                {KeyCode::J, "AutoMission"}};
    for (const Case& c : keys) {
        InputState::SetKey(c.key, true);
        tw.Step(2);
        EXPECT_TRUE(VirtualInput::GetButton(c.button)) << c.button;
        InputState::SetKey(c.key, false);
        tw.Step(2);
        EXPECT_FALSE(VirtualInput::GetButton(c.button)) << c.button;
    }
    InputState::SetGamepadConnected(0, true);
    InputState::SetGamepadAxis(0, GamepadAxis::RightTrigger, 0.8f);
    InputState::SetGamepadAxis(0, GamepadAxis::LeftX, -0.9f);
    tw.Step(2);
    EXPECT_TRUE(VirtualInput::GetButton("Acceleration"));
    EXPECT_TRUE(VirtualInput::GetButton("Left"));
    InputState::SetGamepadButton(0, GamepadButton::West, true);
    InputState::SetGamepadButton(0, GamepadButton::DpadDown, true);
    InputState::SetGamepadButton(0, GamepadButton::East, true);
    tw.Step(2);
    EXPECT_TRUE(VirtualInput::GetButton("FuelFill"));
    EXPECT_TRUE(VirtualInput::GetButton("FuelFillAd"));
    EXPECT_TRUE(VirtualInput::GetButton("AutoMission"));
    InputState::SetGamepadConnected(0, false);
    tw.Step(2);
    EXPECT_FALSE(VirtualInput::GetButton("Acceleration"));
    EXPECT_FALSE(VirtualInput::GetButton("FuelFill"));
    // A finger on the on-screen button stays held while the keyboard is idle.
    VirtualInput::SetButton("Acceleration", true);
    tw.Step(3);
    EXPECT_TRUE(VirtualInput::GetButton("Acceleration"));
    // Leaving the vehicle lets go of what the keys held.
    InputState::SetKey(KeyCode::D, true);
    tw.Step(2);
    ci->playerInCar = false;
    tw.Step(2);
    EXPECT_FALSE(VirtualInput::GetButton("Right"));
}

}  // namespace
}  // namespace kd
