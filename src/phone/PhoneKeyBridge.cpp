/*
 * Polls the keyboard and gamepad in each Update and turns presses into calls on the phone panel
 * and the dial. The checks form a series of gates: toggling works with the phone closed, closing
 * comes next, and typing, calling and highlight moves are reached only while the phone is open and
 * a dial is set. The highlight index persists between frames and picks the button that West
 * presses.
 */
#include "phone/PhoneKeyBridge.h"

#include "phone/MobilePhoneDial.h"
#include "phone/MobilePhonePanel.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "player/InputManager.h"

namespace kd {

namespace {

constexpr KeyCode kRow[10] = {KeyCode::Alpha0, KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3, KeyCode::Alpha4,
                              KeyCode::Alpha5, KeyCode::Alpha6, KeyCode::Alpha7, KeyCode::Alpha8, KeyCode::Alpha9};
constexpr KeyCode kPad[10] = {KeyCode::Keypad0, KeyCode::Keypad1, KeyCode::Keypad2, KeyCode::Keypad3, KeyCode::Keypad4,
                              KeyCode::Keypad5, KeyCode::Keypad6, KeyCode::Keypad7, KeyCode::Keypad8, KeyCode::Keypad9};
// The texts of the digits, kept so that a key press makes no string.
const std::string kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

}  // namespace

void PhoneKeyBridge::MoveHighlight(int dx, int dy) {
    int col = highlighted_ % kColumns, row = highlighted_ / kColumns;
    // Adding the column count first keeps the left operand of % from going negative: from column
    // 0, a step of -1 gives (0 - 1 + 3) % 3 = 2, the other end of the same row.
    col = (col + dx + kColumns) % kColumns;
    row = (row + dy + kRows) % kRows;
    highlighted_ = row * kColumns + col;
    // The index has moved already, so a missing frame or button affects only the picture, not
    // which key West presses.
    if (highlight && keys[highlighted_])
        if (auto* r = keys[highlighted_]->GetComponent<RectTransform>())
            highlight->anchoredPosition = r->anchoredPosition;
}

void PhoneKeyBridge::Start() {
    // An assigned manager wins, then the panel's; the scene search is the last resort.
    if (!inputManager && panel) inputManager = panel->inputManager;
    if (!inputManager) inputManager = FindObjectOfType<InputManager>();
}

void PhoneKeyBridge::Update() {
    MobilePhonePanel* p = panel.get();
    if (!p) return;
    if (Input::GetKeyDown(KeyCode::T) || Input::GetGamepadButtonDown(GamepadButton::Select)) {
        p->Toggle();
        // Ends here so that the frame that toggles the phone does not also type or close.
        return;
    }
    if (!p->IsOpen()) return;
    if (Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::Backspace)) {
        p->Close();
        // The Escape that closed the phone does not also pause the game.
        if (inputManager) inputManager->pauseInput = false;
        return;
    }
    MobilePhoneDial* d = dial.get();
    if (!d) return;
    // There is no early exit: two digits going down in one frame both type, the lower one first.
    for (int i = 0; i < 10; ++i)
        if (Input::GetKeyDown(kRow[i]) || Input::GetKeyDown(kPad[i])) d->PressKey(kDigits[i]);
    if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter) ||
        Input::GetGamepadButtonDown(GamepadButton::North))
        d->Call();
    if (Input::GetKeyDown(KeyCode::Delete)) d->Clear();
    if (Input::GetKeyDown(KeyCode::L)) d->OpenCheatsLink();

    if (Input::GetGamepadButtonDown(GamepadButton::DpadLeft)) MoveHighlight(-1, 0);
    if (Input::GetGamepadButtonDown(GamepadButton::DpadRight)) MoveHighlight(1, 0);
    if (Input::GetGamepadButtonDown(GamepadButton::DpadUp)) MoveHighlight(0, -1);
    if (Input::GetGamepadButtonDown(GamepadButton::DpadDown)) MoveHighlight(0, 1);
    if (Input::GetGamepadButtonDown(GamepadButton::West))
        if (Button* b = keys[highlighted_].get()) b->Press();
}

}  // namespace kd
