#pragma once
// The game's one entry: registers the scenes "MainMenu" and "Kodrava", the templates, the
// report contributors and the game's own services, once a process, before the application
// runs (main, the test binary and the benchmarks call it). Calling it again changes nothing.
namespace kd::content {

void RegisterKodravaGame();

// Each builder file's share, called by RegisterKodravaGame.
void RegisterMainMenuScene();
void RegisterKodravaScene();
void RegisterCityTemplates();
void RegisterVehicleTemplates();
void RegisterWeaponTemplates();
void RegisterPedestrianTemplates();
void RegisterJobTemplates();
void RegisterPoliceTemplates();
void RegisterCityReport();

}  // namespace kd::content
