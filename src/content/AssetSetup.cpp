// Clips load by name from the generated assets of the build (audio/<name>.ogg).
#include "platform/app/AppHooks.h"
#include "platform/audio/AudioClip.h"

namespace kd::content {
namespace {
void SetupAssets(const RunContext&) { AudioClips::SetAssetFolder(KODRAVA_ASSET_DIR); }
}  // namespace

KD_APP_SETUP(5, "assets", SetupAssets);

}  // namespace kd::content
