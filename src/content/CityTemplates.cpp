// Templates of the city's people and things: bodies with the named children later parts hang
// their behaviour on. Simple shapes; the parts that own them add controllers, animators and sounds.
//
// "TrafficCar": the parked "Car" made drivable by the traffic AI (kodrava/TrafficBuilder.cpp).
// "PoliceCar" (with "SirenSource"): root on layer Car with a rigid body, "Body"
//     (box collider), "DriverSeat", "ExitPoint", "ExitPointLeft", "ExitPointRight", "ExitPointRear",
//     and wheels "WheelFL", "WheelFR", "WheelRL", "WheelRR".
// "Officer": layer NPC, a capsule collider, "Body",
//     "Head"; the officer also has "GunPoint".
// "MoneyNote": a small trigger with "Visual". "Ragdoll": "Hips", "Spine", "Head", arms and legs,
//     each a box with a rigid body. "Marker": a trigger with a "Beam". "Arrow": "Visual" pointing +z.
#include "content/Build.h"
#include "content/KodravaGame.h"
#include "content/kodrava/KodravaBuilders.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace kd::content {
namespace {

GameObject* Child(GameObject* parent, const char* name, Vector3 local) {
    GameObject* g = GameObject::Create(name, parent->transform());
    g->transform()->SetLocalPosition(local);
    return g;
}

GameObject* Car(const char* name, Color paint, bool police) {
    GameObject* root = GameObject::Create(name);
    root->SetLayer(LayerMask::Car);
    // Tagged "Car" like every vehicle, so water volumes tell it it is in water.
    root->SetTag("Car");
    auto* rb = root->AddComponent<Rigidbody>();
    rb->SetMass(1200);
    GameObject* body =
        MakeShape(PrimitiveType::Box, "Body", {0, 0.75f, 0}, {1.8f, 0.9f, 4.2f}, paint, root->transform());
    body->SetLayer(LayerMask::Car);
    body->AddComponent<BoxCollider>();
    MakeShape(PrimitiveType::Box, "Cabin", {0, 1.45f, -0.2f}, {1.6f, 0.55f, 2.2f}, {0.2f, 0.25f, 0.3f, 1},
              root->transform());
    Child(root, "DriverSeat", {0.4f, 0.9f, 0.1f});  // traffic keeps left, so the wheel is on the right
    Child(root, "ExitPoint", {-1.6f, 0.1f, 0.1f});
    Child(root, "ExitPointLeft", {-1.6f, 0.1f, 0.1f});
    Child(root, "ExitPointRight", {1.6f, 0.1f, 0.1f});
    Child(root, "ExitPointRear", {0, 0.1f, -3.0f});
    const Vector3 wheels[] = {
        {-0.8f, 0.35f, 1.35f}, {0.8f, 0.35f, 1.35f}, {-0.8f, 0.35f, -1.35f}, {0.8f, 0.35f, -1.35f}};
    const char* names[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    for (int i = 0; i < 4; ++i) {
        GameObject* w = MakeShape(PrimitiveType::Cylinder, names[i], wheels[i], {0.7f, 0.12f, 0.7f},
                                  {0.1f, 0.1f, 0.1f, 1}, root->transform());
        w->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 90));
    }
    if (police) {
        GameObject* siren = Child(root, "SirenSource", {0, 1.8f, -0.2f});
        MakeShape(PrimitiveType::Box, "SirenLight", {0, 0, 0}, {1.0f, 0.15f, 0.3f}, {0.2f, 0.3f, 1, 1},
                  siren->transform());
    }
    AddVehicleEndings(root, "Body");
    return root;
}

GameObject* Person(const char* name, Color clothes, const char* tag) {
    GameObject* root = GameObject::Create(name);
    root->SetLayer(LayerMask::NPC);
    root->SetTag(tag);
    auto* c = root->AddComponent<CapsuleCollider>();
    c->SetRadius(0.3f);
    c->SetHeight(1.8f);
    c->SetCenter({0, 0.9f, 0});
    MakeShape(PrimitiveType::Capsule, "Body", {0, 0.8f, 0}, {0.5f, 0.65f, 0.4f}, clothes, root->transform());
    MakeShape(PrimitiveType::Sphere, "Head", {0, 1.62f, 0}, {0.26f, 0.28f, 0.26f}, {0.55f, 0.4f, 0.3f, 1},
              root->transform());
    return root;
}

void Register() {
    Templates::Register("TrafficCar", [] { return BuildTrafficCar(); });
    Templates::Register("PoliceCar", [] { return Car("PoliceCar", {0.95f, 0.95f, 0.95f, 1}, true); });
    Templates::Register("Officer", [] {
        GameObject* g = Person("Officer", {0.55f, 0.45f, 0.25f, 1}, "Police");
        Child(g, "GunPoint", {0.25f, 1.3f, 0.5f});
        return g;
    });
    Templates::Register("MoneyNote", [] {
        GameObject* g = GameObject::Create("MoneyNote");
        auto* s = g->AddComponent<SphereCollider>();
        s->SetRadius(0.6f);
        s->SetIsTrigger(true);
        MakeShape(PrimitiveType::Box, "Visual", {0, 0.05f, 0}, {0.3f, 0.02f, 0.15f}, {0.3f, 0.7f, 0.35f, 1},
                  g->transform());
        return g;
    });
    Templates::Register("Ragdoll", [] {
        GameObject* g = GameObject::Create("Ragdoll");
        g->SetLayer(LayerMask::NPC);
        struct Part {
            const char* name;
            Vector3 pos, size;
        };
        const Part parts[] = {{"Hips", {0, 0.95f, 0}, {0.35f, 0.2f, 0.2f}},
                              {"Spine", {0, 1.25f, 0}, {0.38f, 0.4f, 0.22f}},
                              {"Head", {0, 1.62f, 0}, {0.24f, 0.26f, 0.24f}},
                              {"LeftArm", {-0.3f, 1.25f, 0}, {0.12f, 0.55f, 0.12f}},
                              {"RightArm", {0.3f, 1.25f, 0}, {0.12f, 0.55f, 0.12f}},
                              {"LeftLeg", {-0.1f, 0.45f, 0}, {0.15f, 0.85f, 0.15f}},
                              {"RightLeg", {0.1f, 0.45f, 0}, {0.15f, 0.85f, 0.15f}}};
        for (const Part& p : parts) {
            GameObject* b = MakeShape(PrimitiveType::Box, p.name, p.pos, p.size, {0.4f, 0.4f, 0.6f, 1}, g->transform());
            b->SetLayer(LayerMask::NPC);
            b->AddComponent<BoxCollider>();
            b->AddComponent<Rigidbody>()->SetMass(8);
        }
        return g;
    });
    Templates::Register("Marker", [] {
        GameObject* g = GameObject::Create("Marker");
        g->SetLayer(LayerMask::IgnoreRaycast);
        auto* s = g->AddComponent<SphereCollider>();
        s->SetRadius(3.0f);
        s->SetIsTrigger(true);
        MakeShape(PrimitiveType::Cylinder, "Beam", {0, 5, 0}, {2.5f, 5, 2.5f}, {1, 0.85f, 0.2f, 0.35f}, g->transform());
        return g;
    });
    Templates::Register("Arrow", [] {
        GameObject* g = GameObject::Create("Arrow");
        GameObject* v = MakeShape(PrimitiveType::Box, "Visual", {0, 0, 0.3f}, {0.25f, 0.25f, 1.2f}, {1, 0.8f, 0.1f, 1},
                                  g->transform());
        MakeShape(PrimitiveType::Box, "Head", {0, 0, 0.6f}, {2.2f, 0.8f, 0.4f}, {1, 0.8f, 0.1f, 1}, v->transform());
        return g;
    });
}

}  // namespace

void RegisterCityTemplates() { Register(); }
}  // namespace kd::content
