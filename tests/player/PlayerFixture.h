#pragma once
// A player on foot in a small physics scene: ground at y = 0, a main camera looking along +z,
// the input layer, and the player's body, animator, movement and manager as the city builds them.
#include "content/PlayerAnimatorController.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "player/AnimatorManager.h"
#include "player/InputManager.h"
#include "player/PlayerManager.h"
#include "player/PlayerMovement.h"
#include "player/ResetBool.h"
#include "player/ResetisJumping.h"
#include "support/TestWorld.h"

namespace kd::test {

// The body's capsule reaches this far below the origin (as in the city).
inline constexpr float kFootGap = 0.2f;

struct PlayerRig {
    GameObject* object = nullptr;
    Rigidbody* body = nullptr;
    CapsuleCollider* capsule = nullptr;
    PlayerMovement* movement = nullptr;
    PlayerManager* manager = nullptr;
    InputManager* input = nullptr;
};

inline GameObject* MakeBox(const std::string& name, Vector3 center, Vector3 size, int layer = LayerMask::Ground) {
    GameObject* g = GameObject::Create(name);
    g->SetLayer(layer);
    g->transform()->SetPosition(center);
    g->AddComponent<BoxCollider>()->SetSize(size);
    return g;
}

inline GameObject* MakeMainCamera(Vector3 position = {0, 2, -5}, Quaternion rotation = {}) {
    GameObject* cam = GameObject::Create("Main Camera");
    cam->SetTag("MainCamera");
    cam->transform()->SetPositionAndRotation(position, rotation);
    cam->AddComponent<Camera>();
    return cam;
}

// The player standing at feet (the floor under it), and the input layer on its own object.
inline PlayerRig MakePlayer(Vector3 feet = {}) {
    PlayerRig r;
    r.object = GameObject::Create("Player");
    r.object->SetActive(false);
    r.object->SetTag("Player");
    r.object->SetLayer(LayerMask::Player);
    r.object->transform()->SetPosition(feet + Vector3::up() * kFootGap);
    r.body = r.object->AddComponent<Rigidbody>();
    r.body->SetMass(70);
    r.body->SetConstraints(kFreezeRotation);
    r.body->SetCollisionDetectionMode(CollisionDetectionMode::Continuous);
    r.capsule = r.object->AddComponent<CapsuleCollider>();
    r.capsule->SetRadius(0.3f);
    r.capsule->SetHeight(1.8f);
    r.capsule->SetCenter({0, 0.9f - kFootGap, 0});
    content::PlayerAnimatorBehaviours b;
    b.resetBool = [](const std::string& n, bool s) { return std::make_unique<ResetBool>(n, s); };
    b.resetIsJumping = [] { return std::make_unique<ResetisJumping>(); };
    r.object->AddComponent<Animator>()->runtimeAnimatorController = content::MakePlayerAnimatorController(b);
    r.object->AddComponent<AnimatorManager>();
    r.movement = r.object->AddComponent<PlayerMovement>();
    r.manager = r.object->AddComponent<PlayerManager>();
    r.input = GameObject::Create("InputManager")->AddComponent<InputManager>();
    r.input->playerMovement = r.movement;
    r.object->SetActive(true);
    return r;
}

}  // namespace kd::test
