#pragma once
// Quality levels ("Low", "High") choose between the pipeline set-ups; the shadows switch
// chooses within a level.
#include <string>
#include <vector>

#include "platform/render/RenderPipeline.h"

namespace kd {

class QualitySettings {
public:
    static const std::vector<std::string>& names();
    static int GetQualityLevel();
    // Out-of-range levels are clamped. Keeps the current shadows choice.
    static void SetQualityLevel(int level, bool applyExpensiveChanges = true);
    static bool shadows();
    static void SetShadows(bool on);
    static const RenderPipelineAssetPtr& renderPipeline() { return RenderPipeline::current(); }
    static void SetRenderPipeline(RenderPipelineAssetPtr asset) { RenderPipeline::SetCurrent(std::move(asset)); }

    // 0 off, 1 every refresh, 2 every second one (clamped).
    static int vSyncCount();
    static void SetVSyncCount(int count);
    // Start-up settings, pipeline set-ups included.
    static void Reset();
};

}  // namespace kd
