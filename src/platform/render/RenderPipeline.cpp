/*
 * Keeps the set-ups and a pointer to the one in use in a single state, which the static methods
 * reach through S(). Set-ups are handed out as shared pointers, so a change made through one
 * holder shows for the others. Reset builds new objects instead of restoring the old ones, so
 * pointers taken earlier no longer refer to anything in the list.
 */
#include "platform/render/RenderPipeline.h"

#include "platform/base/Mathf.h"

namespace kd {
namespace {
struct State {
    std::vector<RenderPipelineAssetPtr> setups;
    RenderPipelineAssetPtr current;
    bool debugOverlay = false;
};

RenderPipelineAssetPtr Make(RenderQuality q, bool shadows) {
    auto a = std::make_shared<RenderPipelineAsset>();
    a->quality = q;
    a->supportsShadows = shadows;
    a->name = std::string(q == RenderQuality::Low ? "Low" : "High") + (shadows ? " Shadows" : " No Shadows");
    if (q == RenderQuality::Low) {
        a->shadowMapSize = 1024;
        a->shadowDistance = 45.0f;
        a->softShadows = false;
    } else {
        a->shadowMapSize = 2048;
        a->shadowDistance = 90.0f;
        a->softShadows = true;
    }
    return a;
}

void Fill(State& s) {
    s.setups = {Make(RenderQuality::Low, false), Make(RenderQuality::Low, true), Make(RenderQuality::High, false),
                Make(RenderQuality::High, true)};
    s.current = s.setups[3];
    s.debugOverlay = false;
}

State& S() {
    // Built on first use, so callers in other static initialisers find it ready.
    static State s = [] {
        State st;
        Fill(st);
        return st;
    }();
    return s;
}
}  // namespace

void RenderPipelineAsset::SetRenderScale(float s) { renderScale_ = Mathf::Clamp(s, 0.5f, 1.0f); }

const std::vector<RenderPipelineAssetPtr>& RenderPipeline::setups() { return S().setups; }

RenderPipelineAssetPtr RenderPipeline::Find(RenderQuality q, bool shadows) {
    for (auto& a : S().setups)
        if (a->quality == q && a->supportsShadows == shadows) return a;
    // Reached when no entry matches, which can happen because the set-ups' fields are public and
    // editable.
    return S().setups.back();
}

const RenderPipelineAssetPtr& RenderPipeline::current() { return S().current; }

void RenderPipeline::SetCurrent(RenderPipelineAssetPtr asset) {
    if (asset) S().current = std::move(asset);
}

bool RenderPipeline::debugOverlay() { return S().debugOverlay; }
void RenderPipeline::SetDebugOverlay(bool on) { S().debugOverlay = on; }

void RenderPipeline::Reset() { Fill(S()); }

}  // namespace kd
