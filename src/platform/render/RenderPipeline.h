#pragma once
// The four pipeline set-ups, by quality (low or high) and shadows (on or off), and the one in
// use. The state lives here, not in a backend, so headless runs read back what the game set.
#include <memory>
#include <string>
#include <vector>

namespace kd {

enum class RenderQuality { Low = 0, High = 1 };

class RenderPipelineAsset {
public:
    std::string name;
    RenderQuality quality = RenderQuality::High;
    bool supportsShadows = true;
    int shadowMapSize = 2048;
    float shadowDistance = 90.0f;
    bool softShadows = true;

    float renderScale() const { return renderScale_; }
    // Clamped to [0.5, 1].
    void SetRenderScale(float s);

private:
    float renderScale_ = 1.0f;
};

using RenderPipelineAssetPtr = std::shared_ptr<RenderPipelineAsset>;

class RenderPipeline {
public:
    // Low without shadows, low with, high without, high with.
    static const std::vector<RenderPipelineAssetPtr>& setups();
    static RenderPipelineAssetPtr Find(RenderQuality quality, bool shadows);
    // The set-up in use (high with shadows at start).
    static const RenderPipelineAssetPtr& current();
    // Null keeps the current set-up.
    static void SetCurrent(RenderPipelineAssetPtr asset);

    // The current set-up's render scale.
    static float renderScale() { return current()->renderScale(); }
    static void SetRenderScale(float s) { current()->SetRenderScale(s); }

    // The frame figures drawn in a corner of the screen.
    static bool debugOverlay();
    static void SetDebugOverlay(bool on);

    // Back to the start-up set-ups and settings.
    static void Reset();
};

}  // namespace kd
