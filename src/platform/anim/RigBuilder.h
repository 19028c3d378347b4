#pragma once
// Sits beside the animator and lists the rigs that act on its body, in the order they apply.
#include <vector>

#include "platform/anim/Rig.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace kd {

struct RigLayer {
    Ref<Rig> rig;
    bool active = true;
};

class RigBuilder : public Component {
public:
    std::vector<RigLayer> layers;

    // Fills `layers` with every rig below this object (inactive ones included) when it is empty.
    void Awake() override;
    // The layer of that rig, or nullptr.
    RigLayer* FindLayer(const Rig* rig);
};

}  // namespace kd
