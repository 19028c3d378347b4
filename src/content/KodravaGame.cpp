#include "content/KodravaGame.h"

#include "content/GameReport.h"
#include "content/kodrava/PhoneBuilder.h"
#include "content/report/PoliceReport.h"
#include "core/DisableRenderingDebuggerUI.h"
#include "platform/audio/AudioClip.h"

namespace kd::content {

void RegisterKodravaGame() {
    // Clips load by name from the generated assets of the build (audio/<name>.ogg).
    AudioClips::SetAssetFolder(KODRAVA_ASSET_DIR);

    RegisterMainMenuScene();
    RegisterKodravaScene();
    RegisterCityTemplates();
    RegisterVehicleTemplates();
    RegisterWeaponTemplates();
    RegisterPedestrianTemplates();
    RegisterJobTemplates();
    RegisterPoliceTemplates();

    // The report: the game state, input and ads, then the city.
    GameReport::Register();
    RegisterCityReport();
    RegisterPhoneReport();
    RegisterPoliceReport();

    DisableRenderingDebuggerUI::Init();
}

}  // namespace kd::content
