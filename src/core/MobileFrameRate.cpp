/*
 * Sets the vertical sync count to zero, then requests targetFps from the application.
 */
#include "core/MobileFrameRate.h"

#include "platform/app/Application.h"
#include "platform/render/QualitySettings.h"

namespace kd {

void MobileFrameRate::Apply() {
    QualitySettings::SetVSyncCount(0);
    Application::SetTargetFrameRate(targetFps);
}

}  // namespace kd
