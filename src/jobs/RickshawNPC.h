#pragma once
// The passenger of a rickshaw job: a person moved by a character controller. It waits at the
// pickup, walks straight up to the rickshaw when its job says so, sits locked in the seat for the
// ride, and after getting out walks to the nearest footpath point and then wanders along the road
// waypoints a fixed distance to one side of the road, pausing at each node, until its job removes
// it. Guns and blasts hurt it; at zero health it plays its death and is hidden a while later.
#include <array>
#include <string>
#include <vector>

#include "platform/scene/Core.h"
#include "vehicles/BlastReceiver.h"
#include "weapons/GunHitReceiver.h"

namespace kd {

class Animator;
class CapsuleCollider;
class CharacterController;
class Collider;
class Rigidbody;
class Waypoint;

class RickshawNPC : public Component, public GunHitReceiver, public BlastReceiver {
public:
    // What the passenger does now (for the report and the tests).
    enum class Phase { Waiting, Approaching, Seated, WalkingToFootpath, Wandering, NodePause, Dead };

    std::string P_IsWalking = "IsWalking", P_IsIdle = "IsIdle", P_Sit = "Sit", P_Die = "Die";
    float walkSpeed = 1.9f;
    float turnSpeed = 560;
    float gravity = -22;
    float groundedStickY = -2;
    float approachStopDistance = 2.2f;
    float waypointReachDist = 1.6f;
    float stuckRepathTime = 2;
    bool overrideControllerSettings = true;
    float slopeLimit = 60, stepOffset = 0.35f, controllerSkinWidth = 0.06f, minMoveDistance = 0;
    bool stepAssist = true;
    float stepHeight = 0.45f, stepForwardCheck = 0.35f, stepUpSpeed = 3.5f;
    int stepMask = LayerMask::AllLayers;
    float exitUpBias = 0.15f, exitGroundRay = 2;
    bool walkToFootpathAfterExit = true;
    float exitFootpathSearchRadius = 25, exitToFootpathStopDistance = 0.6f, exitToFootpathHardTimeout = 12;
    bool useSidewalkOffset = true;
    float sidewalkOffset = 5.5f;
    int sidewalkSide = 1;
    std::string footpathAreaName = "Footpath";
    float navSampleRadius = 2.5f;
    bool preferForwardNext = true;
    float cornerRadius = 1.2f, lookAhead = 2.2f, facingSmoothTime = 0.08f;
    float idleAtNodeMin = 0.5f, idleAtNodeMax = 1.5f;
    int maxHealth = 100;
    float despawnAfterDeath = 10;

    // Run-time state.
    int currentHealth = 100;
    bool isDead = false, isSeated = false, isApproaching = false, isWandering = false;
    bool exitingToFootpath = false;
    bool nodePause = false;
    Ref<Transform> approachTarget;
    std::vector<Ref<Waypoint>> graph;
    Ref<Waypoint> prevWp, currentWp, nextWp;
    Vector3 velocity;
    Vector3 lastMoveDir = Vector3::forward();
    Vector3 desiredFacingDir;
    Vector3 facingDirSmoothed = Vector3::forward();
    float stuckTimer = 0;
    int footpathAreaMask = -1;
    Vector3 exitFootpathTarget;
    float exitWalkStartT = 0;

    void Awake() override;
    void OnEnable() override;
    void Update() override;

    // The job's calls.
    void ArmPickupWait(Transform* autoTarget, float stopDist, const std::vector<Ref<Waypoint>>* sidewalkGraph,
                       Vector3 spawnHint);
    void BeginApproach();
    void EnterVehiclePoseLock();
    void ExitVehicleResume(Vector3 startPos, const std::vector<Collider*>& ignoreColliders, float ignoreTime);
    void SupplyWaypointGraph(const std::vector<Ref<Waypoint>>* waypoints);
    // Left by a job that ended before it boarded: stops walking up and wanders off from here.
    void WalkAwayUnboarded();

    // Damage (guns, blasts and the damage entry point). Negative amounts hurt as much.
    void TakeDamage(int dmg);
    GunHitReceiver::Kind GunHitKind() const override { return GunHitReceiver::Kind::Passenger; }
    void TakeGunDamage(int damage) override { TakeDamage(damage); }
    BlastReceiver::Kind BlastKind() const override { return BlastReceiver::Kind::Passenger; }
    void TakeBlastDamage(float damage) override { TakeDamage(Mathf::RoundToInt(damage)); }

    Phase phase() const;
    static const char* PhaseName(Phase p);

    // Helpers of the wander, public for the tests.
    Waypoint* PickNextFrom(Waypoint* cur, Waypoint* prev) const;
    Vector3 GetOffsetPosAtWaypoint(Waypoint* wp, Waypoint* prev, Waypoint* next) const;
    void DetermineSidewalkSide(Vector3 point);
    void RebuildSegment(bool fromHere);
    void BeginWanderFromNearest();
    // The points of the current leg still to walk.
    int segmentCount() const { return segCount_ - segHead_; }
    Vector3 segmentPoint(int i) const { return seg_[static_cast<size_t>(segHead_ + i)]; }

private:
    void SetPose(bool walk, bool idle, bool sit);
    void PoseIdle() { SetPose(false, true, false); }
    void PoseWalk() { SetPose(true, false, false); }
    void PoseSit() { SetPose(false, false, true); }
    void KeepBodiesKinematic();
    void SetColliders(bool on);
    void Die();
    void StepApproach();
    void StepFootpath();
    void StepWander();
    void StepAid();
    void Turn(float dt);
    void Walk(Vector3 dir);
    void AdvanceWaypoint();
    void StartNodePause();
    Waypoint* NearestWaypoint(Vector3 p) const;
    // The nearest footpath point within `radius` (any walkable point if none), else the ground below
    // within `groundRayLength`, else `p` itself.
    Vector3 FootpathOrGroundNear(Vector3 p, float radius, float groundRayLength) const;
    Vector3 SampleFootpathOrGround(Vector3 p) const;
    Vector3 FindClosestFootpathTarget(Vector3 p) const;
    bool Moving() const { return isApproaching || isWandering || exitingToFootpath; }
    void ClearSegment() { segHead_ = segCount_ = 0; }
    void Queue(Vector3 p) {
        if (segCount_ < static_cast<int>(seg_.size())) seg_[static_cast<size_t>(segCount_++)] = p;
    }

    Ref<Animator> anim_;
    Ref<CharacterController> cc_;
    std::vector<Ref<CapsuleCollider>> caps_;
    std::vector<Ref<Rigidbody>> rbs_;
    int hWalk_ = 0, hIdle_ = 0, hSit_ = 0, hDie_ = 0;
    Vector3 facingVelRef_;
    Vector3 lastPos_;
    std::array<Vector3, 3> seg_{};
    int segHead_ = 0, segCount_ = 0;
    float pauseLeft_ = 0;
    float despawnLeft_ = -1;
    // The step aid's last lower probe that found no step: from where and along which way, how far
    // past its reach the way was clear, and when it looked.
    Vector3 aidClearFrom_, aidClearDir_;
    float aidClearLen_ = -1;
    float aidClearT_ = 0;
    // The rickshaw's colliders ignored for a while after getting out.
    std::vector<Ref<Collider>> ignored_;
    float ignoreLeft_ = 0;
};

}  // namespace kd
