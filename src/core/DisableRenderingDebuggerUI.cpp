#include "core/DisableRenderingDebuggerUI.h"

#include "platform/app/AppHooks.h"
#include "platform/render/RenderPipeline.h"

namespace kd {

void DisableRenderingDebuggerUI::Init() { RenderPipeline::SetDebugOverlay(false); }

namespace {
void SetupDebugOverlay(const RunContext&) { DisableRenderingDebuggerUI::Init(); }
}  // namespace
KD_APP_SETUP(90, "debug-overlay-off", SetupDebugOverlay);

}  // namespace kd
