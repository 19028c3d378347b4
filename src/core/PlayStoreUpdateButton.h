/*
 * Ties the blinking to the component's life: enabling applies the badge state, and disabling stops
 * the sequence.
 */
#pragma once
// The store-update button with its blinking "new" badge.
#include "platform/scene/Core.h"

namespace kd {

class Text;

class PlayStoreUpdateButton : public Component {
public:
    Ref<Text> newBadgeText;
    bool showBadge = true;
    bool blink = true;
    // Also the resting colour, used when the badge does not blink.
    Color colorA{1, 0, 0, 1};
    Color colorB{0, 1, 0, 1};
    float blinkInterval = 0.35f;
    SequenceHandle blinkCo;

    void OnEnable() override { ApplyBadgeState(); }
    void OnDisable() override { StopSequence(blinkCo); }
    void ApplyBadgeState();
    void OnUpdateButtonClicked();

private:
    Sequence Blink();
};

}  // namespace kd
