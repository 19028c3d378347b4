#pragma once
// Marks a place where police dispatch may put a car (any direct child of the dispatcher's
// spawn-point parent is one; this marker only holds how the point is drawn while the city is
// edited).
#include "platform/scene/Core.h"

namespace kd {

class SpawnPoint : public Component {
public:
    Color gizmoColor{0.2f, 0.8f, 1, 0.6f};
    float gizmoRadius = 0.6f;
    bool drawForward = true;
    float forwardLen = 2;
};

}  // namespace kd
