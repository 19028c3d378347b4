#pragma once
// The wanted level (stars). For now it counts the kills of this scene life into the game state;
// the player's death clears them.
#include "core/GameEvents.h"
#include "core/GameManager.h"
#include "platform/scene/Core.h"

namespace kd {

class WantedLevel : public Component {
public:
    bool isPlayerDead = false;
    int resets = 0;
    int totalKills = 0;

    // One kill (a pedestrian or bystander died, whoever caused it): the count goes to the save.
    void RegisterKill() {
        ++totalKills;
        if (GameManager* game = GameManager::Instance()) game->currentkills = totalKills;
    }
    void ResetWantedLevel() {
        ++resets;
        totalKills = 0;
    }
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
