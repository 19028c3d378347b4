#pragma once
// A standing bystander placed in the scene. It takes damage (hit and death sounds), dies into a
// ragdoll, drops cash and reports the kill; a hard knock only topples it. Dead or toppled it stays
// in the scene, invisible and without collision, until the bystander culling switches it off and
// on again, which brings it back alive and whole.
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/scene/Core.h"
#include "vehicles/BlastReceiver.h"
#include "weapons/GunHitReceiver.h"

namespace kd {

class Animator;
class AudioSource;
class Collider;
class MeshRenderer;

class NPCStable : public Component, public GunHitReceiver, public BlastReceiver {
public:
    Ref<Animator> animator;
    std::string startStateName = "Idle";
    int maxHealth = 100;
    int currentHealth = 100;
    Template ragdollPrefab;
    bool copyPoseToRagdoll = true;
    bool copySkinnedMaterials = true;
    float ragdollLifetime = 30;
    float ragdollImpulseMultiplier = 1.2f;
    float ragdollVelocityThreshold = 5;
    Template money10Prefab, money100Prefab;
    float money100DropChance = 15;  // percent
    bool dropMoneyOnDeath = true;
    Ref<AudioSource> audioSource;
    std::vector<AudioClipPtr> hitClips, deathClips;

    // Counters of the run, for the report.
    static int deathsSinceLoad;

    void Awake() override;
    void OnEnable() override;
    void OnCollisionEnter(const Collision& c) override;

    void TakeDamage(int damage);
    void SpawnRagdoll(Vector3 velocity);
    bool IsDead() const { return isDead; }
    bool IsToppled() const { return toppled_; }

    GunHitReceiver::Kind GunHitKind() const override { return GunHitReceiver::Kind::StandingBystander; }
    void TakeGunDamage(int damage) override { TakeDamage(damage); }
    BlastReceiver::Kind BlastKind() const override { return BlastReceiver::Kind::StandingBystander; }
    void TakeBlastDamage(float damage) override { TakeDamage(static_cast<int>(damage)); }

    bool isDead = false;

private:
    void Die();
    void PlayRandom(const std::vector<AudioClipPtr>& clips);
    void ReportKill();
    Ref<Collider> mainCollider_;
    std::vector<Ref<MeshRenderer>> renderers_;
    Ref<Component> wanted_;  // the KillReporter
    bool toppled_ = false;
};

}  // namespace kd
