#pragma once
// Follows a target's position on the chosen axes, every physics step.
#include "platform/scene/Core.h"

namespace kd {

class StickToObject : public Component {
public:
    Ref<Transform> target;
    bool x = true, y = true, z = true;
    void FixedUpdate() override {
        Transform* t = target.get();
        if (!t) return;
        Vector3 p = transform()->position(), q = t->position();
        transform()->SetPosition({x ? q.x : p.x, y ? q.y : p.y, z ? q.z : p.z});
    }
};

}  // namespace kd
