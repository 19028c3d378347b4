/*
 * Shows or hides the badge, runs its blinking as an endless sequence, and opens the store page of
 * this application on a click.
 */
#include "core/PlayStoreUpdateButton.h"

#include "platform/net/Url.h"
#include "platform/storage/Identity.h"
#include "platform/ui/Text.h"

namespace kd {

void PlayStoreUpdateButton::ApplyBadgeState() {
    Text* badge = newBadgeText.get();
    if (!badge) return;
    GameObject* g = badge->gameObject();
    if (g->activeSelf() != showBadge) g->SetActive(showBadge);
    // Any earlier blink is stopped first, since two loops would both write the colour.
    StopSequence(blinkCo);
    blinkCo = {};
    if (showBadge && blink)
        blinkCo = StartSequence(Blink());
    else
        badge->color = colorA;
}

Sequence PlayStoreUpdateButton::Blink() {
    // Only StopSequence ends this loop. At the default interval of 0.35 s, a full cycle takes 0.7
    // s.
    for (;;) {
        if (Text* b = newBadgeText.get()) b->color = colorA;
        co_await WaitRealSeconds(blinkInterval);
        if (Text* b = newBadgeText.get()) b->color = colorB;
        co_await WaitRealSeconds(blinkInterval);
    }
}

void PlayStoreUpdateButton::OnUpdateButtonClicked() {
    Url::Open("market://details?id=" + Identity::ApplicationIdentifier());
}

}  // namespace kd
