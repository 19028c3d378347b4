#pragma once
namespace kd {
// Tells the vehicles whether the player on foot is dead.
void InstallPlayerVehicleHooks();
}  // namespace kd
