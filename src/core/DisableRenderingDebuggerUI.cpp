/*
 * Turns the render pipeline's debug overlay off through one static call.
 */
#include "core/DisableRenderingDebuggerUI.h"

#include "platform/render/RenderPipeline.h"

namespace kd {

void DisableRenderingDebuggerUI::Init() { RenderPipeline::SetDebugOverlay(false); }

}  // namespace kd
