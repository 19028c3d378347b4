// What the vehicles need to know of the player on foot: a dead player cannot get in.
#include "platform/app/AppHooks.h"
#include "player/PlayerMovement.h"
#include "vehicles/VehicleHooks.h"

namespace kd {
namespace {
void SetupPlayerVehicleHooks(const RunContext&) {
    VehicleHooks::isPlayerDead = [] {
        PlayerMovement* m = FindObjectOfType<PlayerMovement>(true);
        return m && m->isDead;
    };
}
}  // namespace
KD_APP_SETUP(100, "player-vehicle-hooks", SetupPlayerVehicleHooks);
}  // namespace kd
