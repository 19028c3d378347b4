#pragma once
// Every execution order of the game's components, in one place, lowest first. Within a frame
// phase, components run by this number (0 for a component not listed), then by creation. A new
// component that must run before or after another gets its number here, with the reason.

namespace kd::ExecutionOrder {

// The menu's music fader registers before the menu applies the stored settings.
inline constexpr int MenuMusicFader = -200;
// The on-screen driving buttons become key presses before the vehicles read them.
inline constexpr int DrivingKeyBridge = -200;
// The phone's keys run first: T, the digits and an Escape that closes the phone are taken before
// the phone panel and the pause menu look at this frame's keys.
inline constexpr int PhoneKeyBridge = -130;
// The phone panel closes on Escape before the pause menu reads the pause request, and clears it.
inline constexpr int MobilePhonePanel = -120;
// The pause menu and the shop zone read one-frame requests (pause, interact) before the player's
// input step clears them.
inline constexpr int PauseMenu = -110;
inline constexpr int ColliderAction = -110;
// The game state reads the one-frame requests before the player's input step clears them, and
// runs its control groups before the vehicle interaction's.
inline constexpr int GameManager = -100;
// The camera places itself at the default order (0); the gun's recoil goes on top of it.
inline constexpr int ShootingController = 50;
// The vehicle interaction's control-group step runs after the game state's.
inline constexpr int CarInteraction = 50;
// The player's input step, after every reader of the one-frame requests, which it clears.
inline constexpr int PlayerManager = 100;
// The driver avatar's lean, on top of the body's pose (HumanoidBody poses at 150).
inline constexpr int VehiclesDriverHandIK = 160;
// A vehicle's own camera, after the vehicles and the player camera have moved.
inline constexpr int CarCamController = 900;
// The player's sounds, after every other component of the frame.
inline constexpr int PlayerAudioController = 10000;

}  // namespace kd::ExecutionOrder
