#pragma once
// The body of a walking pedestrian. It owns the pedestrian's navigation agent, character
// controller, animator, colliders and renderers and switches between idle, walking and running.
// A shot that does not kill makes it flee from the player (and everyone within 25 m with it); it
// dies by damage with a death animation or becomes a ragdoll when something hits it hard, drops
// cash and reports every death. Its route walking is the walker's job (NPCWaypointNavigator),
// which steers through the same agent.
#include <array>
#include <string>
#include <vector>

#include "platform/nav/NavMeshTypes.h"
#include "platform/scene/Core.h"
#include "vehicles/BlastReceiver.h"
#include "weapons/GunHitReceiver.h"

namespace kd {

class Animator;
class CharacterController;
class Collider;
class MeshRenderer;
class NavMeshAgent;
class NPCAudio;
class NPCWaypointNavigator;

class NPCNavigator : public Component, public GunHitReceiver, public BlastReceiver {
public:
    enum class Mode { Idle = 0, Walk = 1, Run = 2 };

    std::string idleStateName = "Idle", walkStateName = "Walking", runStateName = "Running", dieStateName = "Dying";
    float walkMoveSpeed = 2, runMoveSpeed = 7;
    float panicAcceleration = 60;
    bool enableRunOnHit = true;
    float safeDistance = 30;
    float repathEvery = 0.4f;
    float panicDuration = 8;
    float calmWalkDuration = 4;
    float fleeMinContinue = 1.5f;
    float panicBroadcastRadius = 25;
    float chaosAngleSpread = 70;
    int maxHealth = 100, currentHealth = 100;
    bool disableColliderOnDeath = true;
    float despawnDelay = 10;
    Template money10Prefab, money100Prefab;
    float money100DropChance = 15;
    float moneyLifetime = 20;
    bool dropMoneyOnRagdoll = true;
    Template ragdollPrefab;
    float ragdollVelocityThreshold = 5;
    float ragdollImpulseThreshold = 100;
    float ragdollLifetime = 20;
    bool copySkinnedMaterials = true, copyPoseToRagdoll = true;
    bool ignorePlayerForRagdoll = true;

    // Working state.
    bool isDead = false;
    bool isRunningFromPlayer = false;
    float nextRepathTime = 0, runStopDeadline = 0;
    Mode mode = Mode::Idle;
    bool LockYaw = false;
    float LockedYaw = 0;

    // Counters of the run, for the report.
    static int deathsSinceLoad, ragdollsSinceLoad;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnCollisionEnter(const Collision& c) override;
    void OnControllerColliderHit(const ControllerColliderHit& hit) override;

    void TakeDamage(int damage);
    bool IsDead() const { return isDead; }
    bool IsFleeing() const { return isRunningFromPlayer; }
    bool AgentReady() const;
    void SetWalkSpeed(float v);
    void SetRunSpeed(float v);
    void SetModeWalk() { SetMode(Mode::Walk); }
    void SetModeIdle() { SetMode(Mode::Idle); }
    void TriggerLooking() {}
    void StopShort(float seconds);
    void ForceWalk() {
        if (!isDead) SetMode(Mode::Walk);
    }
    void ForceIdle() {
        if (!isDead) SetMode(Mode::Idle);
    }
    void BeginPanicFromShot();
    void BeginRunFromPlayerInternal(float runSeconds, float calmSeconds);
    void RepathAwayFromPlayer();
    void SpawnRagdoll(Vector3 hitVelocity);
    // The cash a death leaves; null when no note template is set.
    GameObject* SpawnGroundedMoneyAt(Vector3 p);

    NavMeshAgent* agent() const;
    CharacterController* controller() const;
    Transform* player() const { return player_.get(); }
    void SetPlayer(Transform* p) { player_ = p; }
    // What the body would look up when it wakes, handed to it by its spawner beforehand (a pooled
    // body wakes on its first spawn, when a scene-wide look-up would cost the frame a scan).
    void Prepare(Transform* player, Component* killReporter) {
        player_ = player;
        wanted_ = killReporter;
    }
    const std::vector<Ref<MeshRenderer>>& renderers() const { return renderers_; }

    GunHitReceiver::Kind GunHitKind() const override { return GunHitReceiver::Kind::Pedestrian; }
    void TakeGunDamage(int damage) override { TakeDamage(damage); }
    BlastReceiver::Kind BlastKind() const override { return BlastReceiver::Kind::Pedestrian; }
    void TakeBlastDamage(float damage) override { TakeDamage(static_cast<int>(damage)); }

private:
    void SetMode(Mode m);
    void DieByGun();
    void ReportKill();
    void StopAgentForGood();
    void ScheduleTakeAway(float delay);
    bool IsPlayerCollider(const Collider* c) const;
    float CurrentYaw() const;

    Ref<NavMeshAgent> agent_;
    Ref<CharacterController> cc_;
    Ref<Animator> animator_;
    Ref<Collider> mainCollider_;
    std::vector<Ref<MeshRenderer>> renderers_;
    Ref<Transform> player_;
    Ref<NPCWaypointNavigator> waypointNav_;
    Ref<Component> wanted_;  // the KillReporter
    Ref<NPCAudio> npcAudio_;
    // The flight's trial path, kept (its corners reserved when the body wakes).
    NavMeshPath fleePath_;
    bool modeSet_ = false;
    int hIsWalking_ = 0, hIsRunning_ = 0, hIsIdle_ = 0, hDie_ = 0;
    int hIdle_ = 0, hWalk_ = 0, hRun_ = 0, hDieState_ = 0;
    // The panic broadcast's overlap, reused.
    static std::array<Collider*, 64> overlap_;
};

}  // namespace kd
