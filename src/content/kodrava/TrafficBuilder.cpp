// The city's traffic: the spawner with its pool of three car looks, the seated drivers, and the
// traffic car itself, which the player can take and drive like a parked car.
#include <memory>
#include <string>

#include "city/CarNavigatorScript.h"
#include "city/CarWaypointNavigator.h"
#include "city/NavCarObstacle.h"
#include "city/TrafficPooledCar.h"
#include "city/TrafficSpawner.h"
#include "content/Build.h"
#include "content/KodravaGame.h"
#include "content/city/CityLayout.h"
#include "content/kodrava/KodravaBuilders.h"
#include "platform/nav/NavMeshObstacle.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/MeshRenderer.h"
#include "vehicles/ColorRandomizer.h"
#include "vehicles/VortenaCarController.h"

namespace kd::content {
namespace {

constexpr float kContactLift = kLaneCarContactLift;

struct Look {
    const char* name;
    Color paint;
};
constexpr Look kLooks[] = {{"TrafficCar_White", {0.88f, 0.88f, 0.86f, 1}},
                           {"TrafficCar_Blue", {0.15f, 0.3f, 0.65f, 1}},
                           {"TrafficCar_Yellow", {0.95f, 0.75f, 0.1f, 1}}};
constexpr int kCarsPerLook = 6;

void Paint(GameObject* car, Color paint) {
    if (Transform* body = car->transform()->Find("Body"))
        if (auto* r = body->GetComponent<MeshRenderer>())
            if (MaterialPtr m = r->material()) m->SetColor("_Color", paint);
}

// Each car of a look gets its own name ("TrafficCar_Blue_3"), so the report tells them apart. Its
// body paint is picked from the city's seed, so the traffic looks the same every run.
Template LookTemplate(const Look& look, int paintSeed) {
    auto made = std::make_shared<int>(0);
    return Template(look.name, [look, made, paintSeed] {
        GameObject* car = BuildTrafficCar();
        if (!car) return car;
        Paint(car, look.paint);
        if (auto* paint = car->GetComponent<ColorRandomizer>()) paint->fixedSeed = paintSeed;
        car->SetName(std::string(look.name) + "_" + std::to_string(++*made));
        return car;
    });
}

}  // namespace

GameObject* BuildLaneCar(const std::string& name) {
    Template parked = Templates::Get("Car");
    if (!parked.valid()) return nullptr;
    GameObject* root = parked.builder()();
    if (!root) return nullptr;
    root->SetName(name);
    Transform* t = root->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        Transform* c = t->GetChild(i);
        c->SetLocalPosition(c->localPosition() + Vector3{0, kContactLift, 0});
    }
    if (auto* box = root->GetComponent<BoxCollider>()) box->SetCenter(box->center() + Vector3{0, kContactLift, 0});
    if (auto* ctl = root->GetComponent<VortenaCarController>()) {
        ctl->bodyMassCenter.y += kContactLift;
        ctl->SetEnabled(false);  // the controller wakes when someone takes the car
    }
    return root;
}

GameObject* BuildTrafficCar() {
    GameObject* root = BuildLaneCar("TrafficCar");
    if (!root) return nullptr;
    Transform* t = root->transform();

    auto* obstacle = root->AddComponent<NavMeshObstacle>();
    obstacle->SetShape(NavMeshObstacleShape::Box);
    obstacle->SetCenter({0, kContactLift, 0});
    obstacle->SetSize({1.8f, 1.4f, 4.2f});
    obstacle->SetCarving(true);
    obstacle->SetCarveOnlyStationary(true);
    root->AddComponent<NavCarObstacle>();

    auto* driver = root->AddComponent<CarNavigatorScript>();
    driver->obstacleMask = (1 << LayerMask::Car) | (1 << LayerMask::Player) | (1 << LayerMask::NPC);
    // The two-way roads are 5 m wide: oncoming cars and people on the footpath are no leaders
    // and no obstacles.
    driver->laneHalfWidth = 1.0f;
    driver->frontSideWidth = 1.0f;
    driver->frontLeftWheel = t->Find("WheelFL_Mesh");
    driver->frontRightWheel = t->Find("WheelFR_Mesh");
    driver->rearLeftWheel = t->Find("WheelRL_Mesh");
    driver->rearRightWheel = t->Find("WheelRR_Mesh");
    root->AddComponent<CarWaypointNavigator>();
    root->AddComponent<TrafficPooledCar>();
    return root;
}

void BuildTraffic(KodravaContext& ctx) {
    GameObject* g = GameObject::Create("TrafficSpawner");
    auto* spawner = g->AddComponent<TrafficSpawner>();
    if (ctx.player) spawner->playerTransform = ctx.player->transform();
    // Beyond 250 m the vehicle culling takes a car at once: spawn inside it.
    spawner->maxSpawnDistance = 240;
    spawner->groundMask = 1 << LayerMask::Ground;
    const int paintSeed = static_cast<int>((ctx.city ? ctx.city->seed : 0) + 1);
    for (const Look& look : kLooks)
        spawner->carPrefabs.push_back({look.name, LookTemplate(look, paintSeed), kCarsPerLook});
    spawner->npcDriverPrefabs.push_back(Template("TrafficDriver", [] {
        GameObject* d = GameObject::Create("TrafficDriver");
        MakeShape(PrimitiveType::Capsule, "Body", {0, 0.35f, 0}, {0.5f, 0.45f, 0.5f}, {0.3f, 0.35f, 0.5f, 1},
                  d->transform());
        MakeShape(PrimitiveType::Sphere, "Head", {0, 0.8f, 0}, {0.26f, 0.28f, 0.26f}, {0.55f, 0.4f, 0.3f, 1},
                  d->transform());
        return d;
    }));
    spawner->ValidateSettings();
}

}  // namespace kd::content
