#pragma once
// Lets desktop and pad players use the phone. T (or the pad's Select) opens and closes it; while
// it is open the digit keys (top row and keypad) type, Enter calls, Delete clears, L opens the
// cheats page, and Escape or Backspace close it without reaching the pause menu. On a pad the
// d-pad moves a highlight over the keypad, West presses the highlighted key and North calls.
// The mouse cursor stays locked: nothing here needs a pointer.
#include <array>

#include "core/ExecutionOrder.h"
#include "platform/scene/Core.h"

namespace kd {

class Button;
class InputManager;
class MobilePhoneDial;
class MobilePhonePanel;
class RectTransform;

class PhoneKeyBridge : public Component {
public:
    // Before the phone panel and the pause menu read this frame's keys.
    static constexpr int kExecutionOrder = ExecutionOrder::PhoneKeyBridge;

    // The keypad as the pad walks it: rows of three, top to bottom.
    static constexpr int kColumns = 3;
    static constexpr int kRows = 4;

    Ref<MobilePhonePanel> panel;
    Ref<MobilePhoneDial> dial;
    Ref<InputManager> inputManager;
    // The keypad's buttons in rows (1 2 3 / 4 5 6 / 7 8 9 / Clear 0 Call) and the frame that
    // shows the pad's highlight.
    std::array<Ref<Button>, kColumns * kRows> keys;
    Ref<RectTransform> highlight;

    void Start() override;
    void Update() override;

    int highlighted() const { return highlighted_; }

private:
    void MoveHighlight(int dx, int dy);
    int highlighted_ = 0;
};

}  // namespace kd
