#pragma once
// An officer on foot, let out by a converted police car: placed at the car's exit point, it hunts
// the player on the navigation mesh (its agent's motion applied through a character controller),
// runs at the player it sees, stops and shoots within range, and while the player sits in a
// vehicle walks to a point beside it and aims without firing. It takes damage from the player's
// gun and from blasts, dies by damage (the death animation) or by a hard impact (a ragdoll), and
// is removed a few seconds later. An officer's death is never a kill for the wanted level.
#include <vector>

#include "platform/scene/Core.h"
#include "vehicles/BlastReceiver.h"
#include "weapons/GunHitReceiver.h"

namespace kd {

class AICombat;
class Animator;
class CharacterController;
class Collider;
class MeshRenderer;
class NavMeshAgent;
class PoliceManager;
class Rigidbody;

class PoliceOfficer : public Component, public GunHitReceiver, public BlastReceiver {
public:
    enum class OfficerState { Idle = 0, Walking = 1, Running = 2, Shooting = 3 };

    // The exit pose handed from the converting car to the next officer made.
    struct PendingSpawn {
        static bool hasPending;
        static Vector3 position;
        static Quaternion rotation;
        static void Set(Vector3 p, Quaternion r) {
            position = p;
            rotation = r;
            hasPending = true;
        }
        static void Clear() { hasPending = false; }
    };

    Ref<PoliceManager> manager;
    Ref<Transform> target;
    float walkSpeed = 2;
    float runSpeed = 6.5f;
    float rotationSpeed = 360;
    float acceleration = 12;
    float movementThreshold = 0.3f;
    float visionRadius = 55;
    float shootingRadius = 18;
    float gunAimOffsetAngle = 42;
    int losMask = 0;
    float orbitRadius = 10;
    float orbitRefresh = 0.8f;
    float orbitReachDistance = 2.5f;
    float shootToWalkCooldown = 1.2f;
    float walkToRunCooldown = 0.5f;
    float runToWalkCooldown = 0.8f;
    float idleToMoveCooldown = 0.3f;
    bool initiateCombat = false;
    Ref<AICombat> combat;
    Ref<Animator> animator;
    Ref<Collider> characterCollider;
    int maxHealth = 100;
    bool disableColliderOnDeath = true;
    float despawnDelay = 6;
    Template ragdollPrefab;
    float ragdollVelocityThreshold = 5;
    float ragdollImpulseThreshold = 100;
    float ragdollLifetime = 20;
    bool copySkinnedMaterials = true;
    bool copyPoseToRagdoll = true;
    bool ignorePlayerForRagdoll = true;
    bool enableRagdollOnExit = true;
    Ref<NavMeshAgent> agent;
    Ref<CharacterController> cc;
    std::vector<Ref<MeshRenderer>> renderers;
    bool dead = false;
    int currentHealth = 100;
    float nextOrbitT = 0;
    Vector3 lastOrbit;
    Vector3 lastKnownCarPos;
    OfficerState currentState = OfficerState::Idle;
    float stateChangeTime = 0;
    bool playerWasInCarLastFrame = false;
    bool justExitedCar = false;
    float exitRagdollProtectionTime = 0;
    float ragdollProtectionDuration = 2;
    bool isChasingPlayer = false;
    int H_WALK = 0, H_RUN = 0, H_SHOOT = 0, H_DIE = 0;
    // How the officer went: 0 alive, 1 by damage, 2 as a ragdoll.
    int deathKind = 0;

    void characterHitDamage(float dmg);
    void ResetState();
    bool CanTransitionTo(OfficerState state) const;
    void SetState(OfficerState state);

    // GunHitReceiver / BlastReceiver.
    GunHitReceiver::Kind GunHitKind() const override { return GunHitReceiver::Kind::Officer; }
    void TakeGunDamage(int damage) override { characterHitDamage(static_cast<float>(damage)); }
    BlastReceiver::Kind BlastKind() const override { return BlastReceiver::Kind::Officer; }
    void TakeBlastDamage(float damage) override { characterHitDamage(damage); }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnCollisionEnter(const Collision& c) override;
    void OnControllerColliderHit(const ControllerColliderHit& hit) override;

    // A hard impact: a ragdoll (or death by damage without a ragdoll template).
    void SpawnRagdoll(Vector3 hitVelocity);
    void DieByGun();

private:
    void HandleCarMode(GameObject* car);
    void HandleOnFootMode(float d, bool seen, bool losClear);
    void RotateTowardsTargetWithGunOffset(Vector3 point);
    void RotateTowardsTarget(Vector3 point);
    void RotateTowardsMovement();
    void RotateTo(const Quaternion& goal);
    void OrbitVehicleSimple(GameObject* car);
    void SyncAgentToCharacterController();
    void SetVisuals(bool on);
    bool IsPlayerCollision(const Collider* other) const;
    bool ImpactIgnored(const Collider* other) const;
    void GunOff();
    void StopAgent(bool off);
    // The frame's chase and combat (what Update runs before the waits).
    void Act();
    // The spawn (body and agent off now, on again a frame later) and the despawn's delay are
    // plain state finished in Update, so an officer's coming and going makes nothing.
    void BeginSpawnSetup();
    void FinishSpawnSetup();
    void DespawnAfter(float delay);
    bool setupPending_ = false;
    int setupFrame_ = 0;
    bool despawnPending_ = false;
    float despawnAt_ = 0;
    void ReturnToPoolDelayed();
    static Transform* FindDeepChild(Transform* parent, const std::string& name);
    void CopyPoseHierarchy(Transform* from, GameObject* ragdoll);
    // The ragdoll's renderers and bodies, refilled at each fall (the lists keep their storage).
    std::vector<MeshRenderer*> dollRenderers_;
    std::vector<Rigidbody*> dollBodies_;
};

}  // namespace kd
