/*
 * Scales a constraint's own weight by its rig's, after checks that can force the result to 0.
 */
#include "platform/anim/RigConstraint.h"

#include <cmath>

#include "platform/anim/Rig.h"
#include "platform/anim/RigBuilder.h"
#include "platform/base/Mathf.h"
#include "platform/scene/GameObject.h"

namespace kd {

Rig* RigConstraint::rig() const { return GetComponentInParent<Rig>(true); }

float RigConstraint::EffectiveWeight() const {
    float w = std::isfinite(weight) ? Mathf::Clamp01(weight) : 0.0f;
    Rig* r = rig();
    if (!r) return w;
    if (!r->enabled()) return 0;
    // A rig the builder does not list still counts; only a listed, inactive layer silences it.
    if (RigBuilder* b = r->GetComponentInParent<RigBuilder>(true))
        if (RigLayer* layer = b->FindLayer(r); layer && !layer->active) return 0;
    // A weight of 0.5 under a rig at 0.5 gives 0.25.
    return w * r->clampedWeight();
}

}  // namespace kd
