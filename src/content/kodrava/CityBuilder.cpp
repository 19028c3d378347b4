// The city of Kodrava: the sun and the fog, then the generated city (content/city).
#include "content/KodravaGame.h"
#include "content/city/CityScene.h"
#include "content/kodrava/KodravaBuilders.h"
#include "platform/app/Report.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"
#include "platform/scene/Core.h"

namespace kd::content {

// Fog is global state, not part of any object made here. The context goes on to CityScene::Build,
// and later builders read the city's results from it, so this has to run before them.
void BuildCity(KodravaContext& ctx) {
    RenderSettings::fog = true;
    RenderSettings::fogColor = {0.75f, 0.8f, 0.85f, 1};
    RenderSettings::fogStartDistance = 120;
    RenderSettings::fogEndDistance = 600;

    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetRotation(Quaternion::Euler(50, -30, 0));
    sun->AddComponent<Light>();

    CityScene::Build(ctx, CityScene::options());
}

void RegisterCityReport() {
    // The stats are read when the contributor is called, not when it is registered, so registering
    // before the city is built still reports the figures current at that time.
    Report::AddContributor("city", [](Report::Json& j) {
        const CityStats& s = CityScene::stats();
        j["city"] = {{"waypoints", s.waypoints},     {"buildings", s.buildings},   {"navTriangles", s.navTriangles},
                     {"loadSeconds", s.loadSeconds}, {"navSeconds", s.navSeconds}, {"navFromCache", s.navFromCache}};
    });
}

}  // namespace kd::content
