#pragma once
// The wanted level (stars). Until city life lands, nothing in the scene carries it.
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
};

}  // namespace kd
