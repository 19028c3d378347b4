#pragma once
// A ragdoll struck by a car: a ground, a 1,200 kg box of a car driven into the doll at
// 25 m/s, and how far apart the doll's parts lie afterwards.
#include <algorithm>
#include <vector>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Core.h"
#include "support/TestWorld.h"

namespace kd::test {

inline void AddStrikeGround(TestWorld& tw) {
    GameObject* ground = tw.Make("Ground");
    ground->SetLayer(LayerMask::Ground);
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({400, 1, 400});
}

// The car starts 6 m short of `at` along -x and drives at it along +x.
inline Rigidbody* DriveCarInto(TestWorld& tw, Vector3 at) {
    GameObject* car = tw.Make("Car");
    car->SetLayer(LayerMask::Car);
    car->transform()->SetPosition({at.x - 6, 0.8f, at.z});
    car->AddComponent<BoxCollider>()->SetSize({4.0f, 1.2f, 1.8f});
    auto* body = car->AddComponent<Rigidbody>();
    body->SetMass(1200);
    body->SetVelocity({25, 0, 0});
    return body;
}

// The largest distance between two of the doll's bodies.
inline float PartSpread(GameObject* doll) {
    std::vector<Rigidbody*> parts = doll->GetComponentsInChildren<Rigidbody>();
    float worst = 0;
    for (size_t i = 0; i < parts.size(); ++i)
        for (size_t j = i + 1; j < parts.size(); ++j)
            worst = std::max(worst,
                             Vector3::Distance(parts[i]->transform()->position(), parts[j]->transform()->position()));
    return worst;
}

}  // namespace kd::test
