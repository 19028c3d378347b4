#pragma once
// The wanted level (stars). Until city life lands, nothing in the scene carries it.
#include "core/GameEvents.h"
#include "platform/scene/Core.h"

namespace kd {

class WantedLevel : public Component {
public:
    bool isPlayerDead = false;
    int resets = 0;
    void ResetWantedLevel() { ++resets; }
    // The player's death: the stars and the kill count go.
    void PlayerDied() {
        isPlayerDead = true;
        ResetWantedLevel();
    }

    void OnEnable() override {
        deathToken_ = GameEvents::PlayerDied.Subscribe([this] { PlayerDied(); });
    }
    void OnDisable() override { GameEvents::PlayerDied.Unsubscribe(deathToken_); }

private:
    EventToken deathToken_{};
};

}  // namespace kd
