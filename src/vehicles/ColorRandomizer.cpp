/*
 * Gives a renderer one colour from a list, once, through a property block and not by changing its
 * materials.
 */
#include "vehicles/ColorRandomizer.h"

#include <cmath>

#include "platform/base/Log.h"
#include "platform/base/Random.h"
#include "platform/render/MeshRenderer.h"

namespace kd {

void ColorRandomizer::Awake() {
    if (!targetRenderer) targetRenderer = gameObject()->GetComponentInChildren<MeshRenderer>(true);
    if (!targetRenderer) {
        Log::Error("[ColorRandomizer] Target Renderer missing. ({})", gameObject()->name());
        SetEnabled(false);
    }
}

int ColorRandomizer::PickIndex(uint32_t seed, uint64_t instanceId, int count) {
    // Mixing in the id lets objects with the same seed differ, while the same pair repeats its
    // pick. count must be above zero.
    RandomSource rng(seed ^ static_cast<uint32_t>(instanceId));
    return rng.Range(0, count);
}

void ColorRandomizer::Start() { ApplyRandomColorOnce(); }

void ColorRandomizer::ApplyRandomColorOnce() {
    if (picked_ || !targetRenderer) return;
    // Set before the empty check, so the warning isn't repeated by later calls.
    picked_ = true;
    if (colorVariants.empty()) {
        Log::Warning("[ColorRandomizer] No color variants set. ({})", gameObject()->name());
        return;
    }
    // Zero means no fixed seed, and the running time in milliseconds is used: 12.345 seconds gives
    // 12345.
    uint32_t seed = fixedSeed != 0 ? static_cast<uint32_t>(fixedSeed)
                                   : static_cast<uint32_t>(std::llround(Time::realtimeSinceStartup() * 1000.0));
    int index = PickIndex(seed, gameObject()->GetInstanceID(), static_cast<int>(colorVariants.size()));
    currentColor = colorVariants[static_cast<size_t>(index)];
    // The renderer holds one block for all its materials; materialIndex picks nothing more here.
    targetRenderer->GetPropertyBlock(mpb_);
    mpb_.SetColor(colorProperty, currentColor);
    targetRenderer->SetPropertyBlock(mpb_);
}

}  // namespace kd
