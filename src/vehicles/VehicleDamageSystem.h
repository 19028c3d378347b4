#pragma once
// A vehicle's health and how it ends: crashes and bullets cost health, low health smokes, zero
// health sets the engine on fire and a few seconds later the vehicle explodes, hurting everything
// around it, killing a player at its seat and throwing the player out; it then turns dark and is
// removed. Hard crashes also dent the body mesh.
#include <array>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/base/Math.h"
#include "platform/render/Mesh.h"
#include "platform/scene/Core.h"
#include "platform/scene/Event.h"
#include "weapons/GunHitReceiver.h"

namespace kd {

class AudioSource;
class Collider;
class MeshFilter;
class MeshRenderer;
class ParticleSystem;

class VehicleDamageSystem : public Component, public GunHitReceiver {
public:
    enum class State { Alive = 0, OnFireWaiting = 1, Exploded = 2 };

    float maxHealth = 100;
    float currentHealth = 100;
    float smokeAtHealth01 = 0.2f;
    bool collisionDamage = true;
    float collisionMinSpeed = 6, collisionMaxSpeed = 28, collisionDamageAtMax = 55;
    Ref<ParticleSystem> engineSmoke, engineFire, explosion;
    float fireDelaySeconds = 7;
    float burnAfterSeconds = 1.25f;
    float destroyAfterSeconds = 10;
    float explosionScaleMultiplier = 0.45f;
    float explosionRadius = 8;
    float explosionMaxDamage = 80, explosionMinDamage = 15;
    int explosionTargetMask = -1;
    Ref<AudioSource> fireLoopSource;
    AudioClipPtr fireLoopClip;
    float fireLoopVolume = 1;
    Ref<AudioSource> blastSource;
    AudioClipPtr blastClip;
    float blastVolume = 1;
    float burnToBlack01 = 0.95f;
    Ref<Transform> meshRoot;
    bool enableDeformation = true;
    Ref<MeshFilter> deformMeshFilter;
    float deformMinSpeed = 6, deformMaxSpeed = 30;
    float deformRadius = 0.22f;
    float deformStrength = 0.08f;
    float deformMaxOffset = 0.12f;
    float deformFalloffPow = 2.2f;
    float deformCooldown = 0.15f;
    float deformFadePerSecond = 0.12f;
    float deformVelocityAngleInfluence = 0.45f;
    float normalsRecalcInterval = 0.35f;
    Ref<Transform> playerSeatCheck;
    float playerCheckRadius = 2;

    Event<VehicleDamageSystem*> OnDeath;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnCollisionEnter(const Collision& c) override;

    // GunHitReceiver: a bullet costs health like a crash.
    Kind GunHitKind() const override { return Kind::Vehicle; }
    void TakeGunDamage(int damage) override { ApplyGunDamage(static_cast<float>(damage)); }

    void ApplyGunDamage(float amount) { ApplyDamage(amount); }
    void ApplyDamage(float amount);
    // Crash damage and a dent from one contact, as the physics reports it.
    void OnCrash(float speed, Vector3 relativeVelocity, bool hasContact, Vector3 point, Vector3 normal);
    void TryDeformFromCollision(float speed, Vector3 relativeVelocity, bool hasContact, Vector3 point, Vector3 normal);
    void StartFireStage();
    void ExplodeNow();

    float Health() const { return currentHealth; }
    float Health01() const;
    bool IsDead() const { return state_ != State::Alive; }
    State state() const { return state_; }
    bool burnt() const { return burnApplied_; }
    bool deformReady() const { return deformReady_; }
    // The dented mesh's working and base vertices (empty before it is prepared).
    const std::vector<Vector3>& workingVertices() const { return working_; }
    const std::vector<Vector3>& baseVertices() const { return base_; }
    // Fires and explosions in the scene since it was loaded, for the report.
    static int firesSinceLoad, explosionsSinceLoad;

private:
    void PrepareDeformMesh();
    void RefreshSmoke();
    void RadiusDamage();
    void ApplyBurntLook();
    void DamageBlastTarget(Collider* c, float damage);
    void RelaxAndRecalc();
    void PushMesh();
    static void StopFx(ParticleSystem* p);

    State state_ = State::Alive;
    float fireRemaining_ = 0;
    // After the explosion: seconds left to the burnt look and to removal (scaled time, counted
    // only while the vehicle is switched on, so a culled wreck finishes its wait once back).
    float burnRemaining_ = -1, destroyRemaining_ = -1;
    bool burnApplied_ = false;
    std::vector<Ref<MeshRenderer>> renderers_;
    Bounds bounds_;
    bool boundsReady_ = false;
    Ref<Transform> player_;
    MeshPtr mesh_;
    std::vector<Vector3> base_, working_, scratch_;
    bool vertsDirty_ = false;
    float nextDeformT_ = 0, nextNormalsT_ = 0;
    bool deformReady_ = false;
    std::array<Collider*, 64> overlap_{};
};

}  // namespace kd
