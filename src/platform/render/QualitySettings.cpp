/*
 * Translates quality level and shadow choices into a pipeline set-up. The current pipeline is the
 * only record of both, so each setter reads the other choice back from it before finding the new
 * one. The vSync count is kept here separately.
 */
#include "platform/render/QualitySettings.h"

#include "platform/base/Mathf.h"

namespace kd {

const std::vector<std::string>& QualitySettings::names() {
    static const std::vector<std::string> n{"Low", "High"};
    return n;
}

int QualitySettings::GetQualityLevel() { return static_cast<int>(RenderPipeline::current()->quality); }

void QualitySettings::SetQualityLevel(int level, bool) {
    // The level is cast straight to RenderQuality, so the names must stay in that enum's order.
    level = Mathf::Clamp(level, 0, static_cast<int>(names().size()) - 1);
    RenderPipeline::SetCurrent(RenderPipeline::Find(static_cast<RenderQuality>(level), shadows()));
}

bool QualitySettings::shadows() { return RenderPipeline::current()->supportsShadows; }

void QualitySettings::SetShadows(bool on) {
    RenderPipeline::SetCurrent(RenderPipeline::Find(RenderPipeline::current()->quality, on));
}

namespace {
int& VSync() {
    static int v = 1;
    return v;
}
}  // namespace

int QualitySettings::vSyncCount() { return VSync(); }
void QualitySettings::SetVSyncCount(int count) { VSync() = Mathf::Clamp(count, 0, 2); }
void QualitySettings::Reset() {
    VSync() = 1;
    RenderPipeline::Reset();
}

}  // namespace kd
