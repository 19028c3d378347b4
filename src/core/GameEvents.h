#pragma once
// Notices of the game state that areas above it hear: the wanted level learns of the player's
// death from here, so the player never reaches up into the police. Subscribers unsubscribe when
// they go.
#include "platform/scene/Event.h"

namespace kd {

class GameEvents {
public:
    // The player's health reached zero (or the game state declared him dead).
    static Event<> PlayerDied;
};

}  // namespace kd
