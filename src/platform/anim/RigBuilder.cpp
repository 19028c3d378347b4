#include "platform/anim/RigBuilder.h"

#include "platform/scene/GameObject.h"

namespace kd {

void RigBuilder::Awake() {
    // A list filled beforehand keeps its order and active flags.
    if (!layers.empty()) return;
    for (Rig* r : GetComponentsInChildren<Rig>(true)) layers.push_back({Ref<Rig>(r), true});
}

// The pointer leads into `layers`, so adding or removing layers can leave it dangling.
RigLayer* RigBuilder::FindLayer(const Rig* rig) {
    for (auto& l : layers)
        if (l.rig.get() == rig) return &l;
    return nullptr;
}

}  // namespace kd
