#pragma once
// A light. The renderer draws one sun: the first enabled directional light, shining along its
// object's forward axis. Other kinds keep their settings but are not drawn.
#include <vector>

#include "platform/base/Math.h"
#include "platform/scene/Component.h"

namespace kd {

enum class LightType { Directional, Point, Spot };
enum class LightShadows { None, Hard, Soft };

class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color{1.0f, 0.96f, 0.88f, 1.0f};
    float intensity = 1.0f;
    LightShadows shadows = LightShadows::Soft;
    float range = 10.0f;
    float spotAngle = 30.0f;

    // The light that lights the scene: the first enabled directional light, or null.
    static Light* Sun();
    static const std::vector<Light*>& All();

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace kd
