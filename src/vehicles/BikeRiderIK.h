#pragma once
// The rider on a motorbike: while the player rides, it places the targets the rider's rig follows
// (feet on the pegs, stepping down to the ground when the bike is nearly stopped; the head
// turning with the steering buttons; the spine leaning with the bike), and it is the player's
// body for damage: hits go to the player on foot, and at 0 health the rider falls off as a
// ragdoll and the bike is let go.
#include "platform/base/Math.h"
#include "platform/scene/Core.h"
#include "vehicles/BlastReceiver.h"

namespace kd {

class BikeController;
class Collider;
class PlayerMovement;
class Rigidbody;
struct RaycastHit;

class BikeRiderIK : public Component, public BlastReceiver {
public:
    Ref<BikeController> bikeController;
    Ref<Transform> bikeRoot;
    Ref<Transform> leftFootIKTarget, rightFootIKTarget;
    Ref<Transform> leftGroundPoint, rightGroundPoint;
    float groundRaycastUpOffset = 0.2f;
    float groundRaycastDistance = 0.6f;
    int groundLayerMask = LayerMask::AllLayers;
    Vector3 leftGroundPositionOffset{0, 0.02f, 0};
    Vector3 leftGroundRotationOffsetEuler{0, 0, 0};
    Vector3 rightGroundPositionOffset{0, 0.02f, 0};
    Vector3 rightGroundRotationOffsetEuler{0, 0, 0};
    float groundSnapSpeedKmh = 3;
    float groundBlendSpeed = 4;
    float footFollowSpeed = 8;
    float stepSideOffset = 0.02f;
    Ref<Transform> headAimTarget;
    float headMaxOffsetX = 0.15f;
    float headMoveSpeed = 8;
    float headReturnSpeed = 4;
    Ref<Transform> spineLeanTarget;
    float spineMaxSideOffset = 0.08f;
    float spineMaxForwardOffset = 0.04f;
    float spineLeanFollowSpeed = 6;
    float spineLeanIntensity = 1;
    Ref<PlayerMovement> originalPlayerScript;
    Template ragdollPrefab;
    Ref<Transform> hipsRoot;
    bool isDead = false;
    Ref<Rigidbody> bikeRb;
    float footGroundBlend = 0;
    Vector3 leftFootDefaultLocalPos, rightFootDefaultLocalPos;
    Quaternion leftFootDefaultLocalRot, rightFootDefaultLocalRot;
    Vector3 headDefaultLocalPos, spineDefaultLocalPos;
    Ref<Collider> bodyCollider;

    // The ragdoll made on death (empty before, and once it is gone).
    Ref<GameObject> spawnedRagdoll;

    void Awake() override;
    void Update() override;

    void TakeDamage(float damage);
    // An exploding vehicle nearby hurts the rider like any other hit.
    Kind BlastKind() const override { return Kind::BikeRider; }
    void TakeBlastDamage(float damage) override { TakeDamage(damage); }
    void Die();

    void UpdateFootBlend(float bikeSpeedKmh, float dt);
    // The pose a foot takes on the ground below its ground point.
    void GetLeftGroundPose(Vector3& position, Quaternion& rotation) const;
    void GetRightGroundPose(Vector3& position, Quaternion& rotation) const;

private:
    void SetupCollider();
    void UpdateFeet(float dt);
    void UpdateFeetIdle(float dt);
    void UpdateHeadTarget(float dt);
    void UpdateSpineLean(float dt);
    void GroundPose(bool left, Vector3& position, Quaternion& rotation) const;
    bool GetGroundHit(Transform* groundPoint, RaycastHit& hit) const;
    void SpawnRagdoll();
    static void MatchRagdollPose(Transform* source, Transform* ragdoll);
};

}  // namespace kd
