#pragma once
// A flat ground with a navigation mesh over it, a player, and the police pieces the police tests
// build their scenes from: a small police car template, an officer template and a dispatcher.
#include <string>

#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "police/AICombat.h"
#include "police/PoliceAudio.h"
#include "police/PoliceCar.h"
#include "police/PoliceManager.h"
#include "police/PoliceOfficer.h"
#include "police/WantedLevel.h"
#include "support/TestWorld.h"

namespace kd::test {

// The ground: a box on the ground layer, half extent `half` metres, and (when asked) the
// navigation mesh over it.
inline GameObject* MakeGround(TestWorld& tw, float half = 60, bool nav = true) {
    GameObject* g = tw.Make("Ground");
    g->SetLayer(LayerMask::Ground);
    g->transform()->SetPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->SetSize({half * 2, 1, half * 2});
    if (nav) {
        NavMeshBuildInput in;
        in.settings.tileSize = 64;
        in.AddQuad({-half, -half}, {half, half}, 0);
        std::string error;
        EXPECT_TRUE(NavMesh::Build(in, &error)) << error;
    }
    return g;
}

inline GameObject* MakePlayer(TestWorld& tw, Vector3 at) {
    GameObject* p = tw.Make("Player");
    p->SetTag("Player");
    p->SetLayer(LayerMask::Player);
    p->transform()->SetPosition(at);
    auto* c = p->AddComponent<CapsuleCollider>();
    c->SetRadius(0.3f);
    c->SetHeight(1.8f);
    c->SetCenter({0, 0.9f, 0});
    return p;
}

// A 1.8 x 1 x 4 m police car: origin at the bottom, body on the car layer, an exit point to its
// left and the PoliceCar behaviour (planning at once).
inline GameObject* MakePoliceCar() {
    GameObject* root = GameObject::Create("TestPoliceCar");
    root->SetLayer(LayerMask::Car);
    auto* box = root->AddComponent<BoxCollider>();
    box->SetSize({1.8f, 1.0f, 4.0f});
    box->SetCenter({0, 0.6f, 0});
    root->AddComponent<Rigidbody>()->SetMass(1000);
    GameObject* exit = GameObject::Create("ExitPoint", root->transform());
    exit->transform()->SetLocalPosition({-1.6f, 0, 0});
    auto* car = root->AddComponent<PoliceCar>();
    car->exitPoint = exit->transform();
    car->groundMask = 1 << LayerMask::Ground;
    car->slicedPlanning = false;
    return root;
}

inline Template PoliceCarTemplate(Template officer = {}) {
    return Template("TestPoliceCar", [officer] {
        GameObject* car = MakePoliceCar();
        car->GetComponent<PoliceCar>()->assignedOfficerPrefab = officer;
        return car;
    });
}

// An officer: capsule body on the NPC layer, agent, controller, a gun at "GunPoint" shooting the
// player and NPC layers, and a voice.
inline GameObject* MakeOfficer() {
    GameObject* root = GameObject::Create("TestOfficer");
    root->SetLayer(LayerMask::NPC);
    root->SetTag("Police");
    auto* body = root->AddComponent<CapsuleCollider>();
    body->SetRadius(0.3f);
    body->SetHeight(1.8f);
    body->SetCenter({0, 0.9f, 0});
    auto* cc = root->AddComponent<CharacterController>();
    cc->SetCenter({0, 0.9f, 0});
    cc->SetRadius(0.3f);
    cc->SetHeight(1.8f);
    root->AddComponent<NavMeshAgent>();
    GameObject* gunPoint = GameObject::Create("GunPoint", root->transform());
    gunPoint->transform()->SetLocalPosition({0.25f, 1.3f, 0.5f});
    auto* gun = gunPoint->AddComponent<AICombat>();
    gun->muzzle = gunPoint->transform();
    gun->shootMask =
        (1 << LayerMask::Player) | (1 << LayerMask::NPC) | (1 << LayerMask::Car) | (1 << LayerMask::Ground);
    auto* officer = root->AddComponent<PoliceOfficer>();
    officer->characterCollider = body;
    root->AddComponent<PoliceAudio>();
    return root;
}

inline Template OfficerTemplate() {
    return Template("TestOfficer", [] { return MakeOfficer(); });
}

// A wanted level and a dispatcher on their own objects.
struct PoliceDesk {
    WantedLevel* wanted = nullptr;
    PoliceManager* manager = nullptr;
    Transform* spawnParent = nullptr;
};

inline PoliceDesk MakeDesk(TestWorld& tw, GameObject* player) {
    PoliceDesk d;
    d.wanted = tw.Make("WantedLevel")->AddComponent<WantedLevel>();
    GameObject* m = tw.Make("PoliceManager");
    d.spawnParent = tw.Make("SpawnPoints")->transform();
    d.manager = m->AddComponent<PoliceManager>();
    d.manager->player = player->transform();
    d.manager->wantedLevelScript = d.wanted;
    d.manager->spawnPointsParent = d.spawnParent;
    d.wanted->policeManager = d.manager;
    return d;
}

inline Transform* AddSpawnPoint(PoliceDesk& d, Vector3 at, float yaw = 0) {
    GameObject* g = GameObject::Create("SpawnPoint", d.spawnParent);
    g->transform()->SetPositionAndRotation(at, Quaternion::Euler(0, yaw, 0));
    return g->transform();
}

}  // namespace kd::test
