// Templates of the city's people and things: bodies with the named children later parts hang
// their behaviour on. Simple shapes; the parts that own them add controllers, animators and sounds.
//
// "TrafficCar": the parked "Car" made drivable by the traffic AI (kodrava/TrafficBuilder.cpp).
// "PoliceCar" and "Officer": the police's own (kodrava/PoliceBuilder.cpp).
// "MoneyNote": a small trigger with "Visual". "Ragdoll": "Hips", "Spine", "Head", arms and legs,
//     each a box with a rigid body, jointed to the spine or the hips. "Marker": a trigger with a
//     "Beam". "Arrow": "Visual" pointing +z.
#include "content/Build.h"
#include "content/KodravaGame.h"
#include "content/kodrava/KodravaBuilders.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace kd::content {
namespace {

void Register() {
    Templates::Register("TrafficCar", [] { return BuildTrafficCar(); });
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
        // Each part but the hips hangs from its parent part at the joint a body has there (the
        // anchor in the part's own box, which is one unit a side), twisting about its length.
        struct Part {
            const char* name;
            Vector3 pos, size;
            int parent;  // index of the part it hangs from, -1 for the hips
            Vector3 anchor;
            float lowTwist, highTwist, swing1, swing2;
        };
        const Part parts[] = {{"Hips", {0, 0.95f, 0}, {0.35f, 0.2f, 0.2f}, -1, {}, 0, 0, 0, 0},
                              {"Spine", {0, 1.25f, 0}, {0.38f, 0.4f, 0.22f}, 0, {0, -0.5f, 0}, -30, 30, 30, 20},
                              {"Head", {0, 1.62f, 0}, {0.24f, 0.26f, 0.24f}, 1, {0, -0.5f, 0}, -45, 45, 40, 30},
                              {"LeftArm", {-0.3f, 1.25f, 0}, {0.12f, 0.55f, 0.12f}, 1, {0, 0.4f, 0}, -45, 45, 80, 80},
                              {"RightArm", {0.3f, 1.25f, 0}, {0.12f, 0.55f, 0.12f}, 1, {0, 0.4f, 0}, -45, 45, 80, 80},
                              {"LeftLeg", {-0.1f, 0.45f, 0}, {0.15f, 0.85f, 0.15f}, 0, {0, 0.5f, 0}, -30, 30, 70, 40},
                              {"RightLeg", {0.1f, 0.45f, 0}, {0.15f, 0.85f, 0.15f}, 0, {0, 0.5f, 0}, -30, 30, 70, 40}};
        Rigidbody* bodies[std::size(parts)] = {};
        for (size_t i = 0; i < std::size(parts); ++i) {
            const Part& p = parts[i];
            GameObject* b = MakeShape(PrimitiveType::Box, p.name, p.pos, p.size, {0.4f, 0.4f, 0.6f, 1}, g->transform());
            b->SetLayer(LayerMask::NPC);
            b->AddComponent<BoxCollider>();
            bodies[i] = b->AddComponent<Rigidbody>();
            bodies[i]->SetMass(8);
            if (p.parent < 0) continue;
            CharacterJoint::AddLimb(b, bodies[p.parent], p.anchor, p.lowTwist, p.highTwist, p.swing1, p.swing2);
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
