#pragma once
// The phone in the city: the no-cheat areas, the hand and arm rig on the player, the cheat
// vehicle spawner, the phone canvas with its keypad and toast, and the phone's report.
namespace kd::content {

struct KodravaContext;

// After the vehicles (the spawner registers with their lists).
void BuildPhone(KodravaContext& ctx);
// The report contributor "phone".
void RegisterPhoneReport();

}  // namespace kd::content
