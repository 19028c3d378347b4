// What the vehicles need to know of the player on foot: a dead player cannot get in.
#include "player/PlayerVehicleHooks.h"

#include "player/PlayerMovement.h"
#include "vehicles/VehicleHooks.h"

namespace kd {
void InstallPlayerVehicleHooks() {
    VehicleHooks::isPlayerDead = [] {
        PlayerMovement* m = FindObjectOfType<PlayerMovement>(true);
        return m && m->isDead;
    };
}
}  // namespace kd
