// Desktop and pad keys on the phone: T opens and closes it, digits type only while it is out,
// Enter calls, Delete clears, Escape closes it and leaves no pause request, and the pad walks
// the keypad.
#include <gtest/gtest.h>

#include "phone/MobilePhoneDial.h"
#include "phone/MobilePhonePanel.h"
#include "phone/MobilePhoneToast.h"
#include "phone/PhoneKeyBridge.h"
#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "player/InputManager.h"
#include "support/TestWorld.h"

using namespace kd;

namespace {

struct BridgeWorld {
    test::TestWorld world;
    MobilePhonePanel* panel = nullptr;
    MobilePhoneDial* dial = nullptr;
    MobilePhoneToast* toast = nullptr;
    InputManager* input = nullptr;
    PhoneKeyBridge* bridge = nullptr;
    int presses[12] = {};

    BridgeWorld() {
        InputState::Reset();
        Engine::AddSystem(std::make_shared<InputSystem>());
        GameObject* peers = world.Make("Peers");
        peers->SetActive(false);
        input = peers->AddComponent<InputManager>();
        GameObject* t = world.Make("Toast");
        toast = t->AddComponent<MobilePhoneToast>();
        toast->label = t->AddComponent<Text>();
        GameObject* p = world.Make("PhonePanel");
        p->SetActive(false);
        panel = p->AddComponent<MobilePhonePanel>();
        panel->phoneRoot = p->AddComponent<RectTransform>();
        panel->toast = toast;
        dial = p->AddComponent<MobilePhoneDial>();
        dial->panel = panel;
        dial->toast = toast;
        dial->spawnCheats = {{"42", Template("Nothing", [] { return GameObject::Create("Nothing"); }), ""}};
        bridge = p->AddComponent<PhoneKeyBridge>();
        bridge->panel = panel;
        bridge->dial = dial;
        bridge->inputManager = input;
        for (int i = 0; i < 12; ++i) {
            Button* b = world.Make("Key", p->transform())->AddComponent<Button>();
            b->onClick.Subscribe([this, i] { ++presses[i]; });
            bridge->keys[i] = b;
        }
        p->SetActive(true);
        world.Step();
    }
    ~BridgeWorld() { InputState::Reset(); }
    void Tap(KeyCode k) {
        InputState::SetKey(k, true);
        world.Step();
        InputState::SetKey(k, false);
        world.Step();
    }
    void Pad(GamepadButton b) {
        InputState::SetGamepadButton(0, b, true);
        world.Step();
        InputState::SetGamepadButton(0, b, false);
        world.Step();
    }
};

}  // namespace

TEST(PhoneKeyBridge, KeysTypeCallAndCloseOnlyWhileThePhoneIsOut) {
    BridgeWorld w;
    w.Tap(KeyCode::Alpha4);
    EXPECT_EQ(w.dial->current(), "");  // the phone is away
    w.Tap(KeyCode::T);
    EXPECT_TRUE(w.panel->IsOpen());
    w.world.StepSeconds(0.5f);
    w.Tap(KeyCode::Alpha4);
    w.Tap(KeyCode::Keypad2);
    EXPECT_EQ(w.dial->current(), "42");
    w.Tap(KeyCode::Delete);
    EXPECT_EQ(w.dial->current(), "");
    w.Tap(KeyCode::Alpha4);
    w.Tap(KeyCode::Alpha2);
    w.Tap(KeyCode::Return);  // a known code, but no spawner in this world
    EXPECT_EQ(w.toast->Current(), "Spawn blocked.");
    EXPECT_EQ(w.dial->current(), "");

    InputState::SetKey(KeyCode::Escape, true);
    w.input->pauseInput = true;  // the pause action's request of this frame
    w.world.Step();
    InputState::SetKey(KeyCode::Escape, false);
    EXPECT_FALSE(w.panel->IsOpen());
    EXPECT_FALSE(w.input->pauseInput);
    w.Tap(KeyCode::T);
    EXPECT_TRUE(w.panel->IsOpen());
    w.Tap(KeyCode::T);
    EXPECT_FALSE(w.panel->IsOpen());
}

TEST(PhoneKeyBridge, ThePadWalksTheKeypadWrappingAtTheEdges) {
    BridgeWorld w;
    w.Pad(GamepadButton::Select);
    ASSERT_TRUE(w.panel->IsOpen());
    w.world.StepSeconds(0.5f);       // the keys take presses once the panel has slid in
    w.Pad(GamepadButton::DpadLeft);  // from 1 round to 3
    EXPECT_EQ(w.bridge->highlighted(), 2);
    w.Pad(GamepadButton::DpadUp);  // from the top row round to the bottom: Call
    EXPECT_EQ(w.bridge->highlighted(), 11);
    w.Pad(GamepadButton::DpadLeft);
    w.Pad(GamepadButton::West);
    EXPECT_EQ(w.presses[10], 1);
    EXPECT_EQ(w.presses[11], 0);
}
