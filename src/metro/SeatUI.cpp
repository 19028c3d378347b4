/*
 * Shows at most one of two seat buttons and passes its press to the player who asked for it.
 * ShowSit and ShowStand set the button and the player together, and HideAll clears both. Which
 * button is active is the only state, so key presses are routed by it.
 */
#include "metro/SeatUI.h"

#include "metro/PlayerSeat.h"
#include "platform/input/Input.h"

namespace kd {

void SeatUI::SetShown(GameObject* g, bool on) {
    // Setting only on a change lets callers repeat a call freely, and a button that is not
    // assigned is skipped.
    if (g && g->activeSelf() != on) g->SetActive(on);
}

void SeatUI::Awake() {
    SetShown(sitButton.get(), false);
    SetShown(standButton.get(), false);
}

void SeatUI::Update() {
    if (!Input::GetKeyDown(KeyCode::X) && !Input::GetGamepadButtonDown(GamepadButton::North)) return;
    if (sitButton && sitButton->activeSelf())
        OnSitPressed();
    else if (standButton && standButton->activeSelf())
        OnStandPressed();
}

void SeatUI::ShowSit(PlayerSeat* player) {
    SetShown(sitButton.get(), true);
    SetShown(standButton.get(), false);
    activePlayer = player;
}

void SeatUI::ShowStand(PlayerSeat* player) {
    SetShown(sitButton.get(), false);
    SetShown(standButton.get(), true);
    activePlayer = player;
}

void SeatUI::HideAll() {
    SetShown(sitButton.get(), false);
    SetShown(standButton.get(), false);
    activePlayer = nullptr;
}

void SeatUI::OnSitPressed() {
    if (PlayerSeat* p = activePlayer.get()) p->RequestSit();
}

void SeatUI::OnStandPressed() {
    if (PlayerSeat* p = activePlayer.get()) p->RequestStand();
}

const char* SeatUI::Shown() const {
    if (sitButton && sitButton->activeSelf()) return "sit";
    if (standButton && standButton->activeSelf()) return "stand";
    return "none";
}

}  // namespace kd
