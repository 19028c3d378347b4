#pragma once
// Scene-wide lighting and fog. They belong to the active scene: they return to their defaults
// when it is unloaded, and its builder sets its own.
#include "platform/base/Vector.h"

namespace kd {

class RenderSettings {
public:
    static bool fog;
    static Color fogColor;
    static float fogStartDistance;
    static float fogEndDistance;
    static Color ambientLight;
    // The sky behind everything for cameras that clear to the skybox (drawn in the fog colour
    // when fog is on).
    static Color skyColor;

    static void Reset();
};

}  // namespace kd
