#pragma once
// Lighting and fog of what is on screen. A new scene is built before the old one goes, so these
// are not reset by a load: a scene builder calls Reset() and then sets what it wants. The render
// system resets them when it starts.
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
