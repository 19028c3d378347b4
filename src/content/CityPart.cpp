// The city of Kodrava. For now: the ground, the sun and the fog.
#include "content/Build.h"
#include "content/KodravaParts.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"

namespace kd::content {

void BuildCityPart(KodravaContext& ctx) {
    RenderSettings::fog = true;
    RenderSettings::fogColor = {0.75f, 0.8f, 0.85f, 1};
    RenderSettings::fogStartDistance = 120;
    RenderSettings::fogEndDistance = 600;

    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetRotation(Quaternion::Euler(50, -30, 0));
    sun->AddComponent<Light>();

    // The unit box scaled to 1000 x 1 x 1000 and centred at y -0.5 has its top at y 0 and reaches
    // 500 from the origin each way.
    GameObject* ground = MakeShape(PrimitiveType::Box, "Ground", {0, -0.5f, 0}, {1000, 1, 1000}, {0.42f, 0.5f, 0.33f, 1});
    ground->SetLayer(LayerMask::Ground);
    // MakeShape adds no collider, so the ground needs its own.
    ground->AddComponent<BoxCollider>();
    // Slightly above the ground's top at y 0.
    ctx.playerStart = {0, 0.06f, 0};
}

}  // namespace kd::content
