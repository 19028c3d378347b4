#pragma once
// An officer's gun: while switched on and the player is on foot it fires at its aim target at a
// fixed rate with a small spread. Each shot stops at scenery on occluderMask, else walks every
// collider along the line nearest first, passes through its own officer and every police body,
// and hurts the first receiver it meets: the player, a bystander, a pedestrian, a passenger or a
// vehicle. A muzzle flash, an impact from a small pool and a positional gunshot go with it; the
// shared limiter spaces the gunshots of all officers (a refused one is fired silently).
#include <array>
#include <memory>
#include <vector>

#include "platform/physics/Collision.h"
#include "platform/scene/Core.h"

namespace kd {

class AudioSource;
class ParticleSystem;
using AudioClipPtr = std::shared_ptr<class AudioClip>;
enum class AudioRolloffMode;

class AICombat : public Component {
public:
    Ref<Transform> muzzle;
    Ref<ParticleSystem> muzzleFlash;
    AudioClipPtr fireClip;
    float fireVolumeMul = 1;
    Template bloodImpactFX;
    Template worldImpactFX;
    float rpm = 480;
    float range = 60;
    int damage = 8;
    float accuracyMultiplier = 0.85f;
    float maxSpreadDegrees = 7.5f;
    int shootMask = 0;
    int occluderMask = 0;
    Ref<Transform> aimTarget;
    float aimYOffset = 1.2f;
    bool debugDraw = true;
    Color debugRayColor{1, 235.0f / 255.0f, 4.0f / 255.0f, 1};
    float debugRayTime = 0.2f;
    bool WeaponFireEnable = false;
    Ref<AudioSource> gunSource;
    float gunMinDistance = 2;
    float gunMaxDistance = 55;
    int gunRolloff = 1;  // AudioRolloffMode::Linear
    float nextShotT = 0;
    Ref<Transform> shooterRoot;
    int shooterId = 0;  // the shooter root's instance id

    // What this gun did (the report's figures are summed by dispatch).
    enum class ShotResult { None, Occluded, Player, Npc, Vehicle, World };
    ShotResult lastResult = ShotResult::None;
    int shotsFired = 0;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    void ShootOnce();
    // Makes the impacts of both pools now, switched off, so the first shots make none.
    void PrepareImpacts();
    Vector3 ComputeAimDirection(Vector3 origin) const;
    Vector3 ApplySpread(Vector3 direction) const;
    // The impacts made so far stay alive and are reused (at most kImpactPool of each kind).
    static constexpr int kImpactPool = 4;

private:
    bool TryPlayGunshot3D();
    bool IsSelfOrPolice(const Collider* c) const;
    static bool IsPlayerCollider(const Collider* c);
    static bool IsNPCCollider(const Collider* c);
    static bool IsVehicleCollider(const Collider* c);
    void ApplyDamageToPlayer(const Collider* c);
    void ApplyDamageToNPC(const Collider* c);
    void ApplyDamageToVehicle(const Collider* c);
    void SpawnImpact(const RaycastHit& hit, bool human);
    void EnsureGunSource();
    void ApplyGun3D();
    void StopMuzzleFXIfAny();
    void Count(ShotResult r, bool silent);

    std::array<RaycastHit, 32> hits_{};
    struct Impact {
        std::array<Ref<GameObject>, kImpactPool> pool;
        std::array<float, kImpactPool> until{};
        int next = 0;
    };
    Impact blood_, world_;
};

}  // namespace kd
