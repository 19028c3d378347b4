#pragma once
// The seat buttons on the HUD: "Sit" near a free seat, "Stand" while seated. X or a pad's north
// button presses the one that shows.
#include "platform/scene/Core.h"

namespace kd {

class PlayerSeat;

class SeatUI : public Component {
public:
    Ref<GameObject> sitButton;
    Ref<GameObject> standButton;
    Ref<PlayerSeat> activePlayer;

    void Awake() override;
    void Update() override;

    void ShowSit(PlayerSeat* player);
    void ShowStand(PlayerSeat* player);
    void HideAll();
    void OnSitPressed();
    void OnStandPressed();

    // "sit", "stand" or "none": the button that shows.
    const char* Shown() const;

private:
    static void SetShown(GameObject* g, bool on);
};

}  // namespace kd
