#pragma once
// Drives one dispatched police car to the player: a kinematic body moved every physics step
// along a path planned on the navigation mesh to where the player will be 2 s ahead, following
// the ground, slowing in turns and before obstacles. Within stopRange it brakes to a stop and,
// 0.45 s after standing, turns into an ordinary car (a dynamic body under the four-wheel
// controller, an obstacle on the navigation mesh); 2 s later its officer gets out and this
// behaviour removes itself. Only the primary car sounds its looping siren. While the player
// drives a car that still carries this behaviour it steps aside, and takes over again after.
//
// It drives like a careful pursuer, not a battering ram: it slows on the way in so that it reaches
// the stop range at arriveSpeed, brakes for a car or a person in its way in time to stand short
// of them, and stops dead when it touches another car. Held up by something in its way for
// blockedWait seconds within blockedStopRange of the player, it stops there as if it had arrived
// and its officer goes on on foot. It never drives off an edge (a bridge's side, a drop of more
// than maxStepDown): it turns where it stands until the way ahead is ground it can drive on. A car that
// catches fire or explodes is out of the chase: it stops where it is, drops to the ground as a
// wreck, leaves the dispatcher's pursuers and loses this behaviour; its officer never gets out
// (the fire's end kills whoever sits in a car).
#include <array>
#include <memory>
#include <vector>

#include "platform/nav/NavMeshTypes.h"
#include "platform/physics/Collision.h"
#include "platform/scene/Core.h"
#include "vehicles/PoliceCarControl.h"

namespace kd {

class AudioSource;
class Collider;
class NavCarObstacle;
class PoliceManager;
class Rigidbody;
class VehicleDamageSystem;
class VortenaCarController;
using AudioClipPtr = std::shared_ptr<class AudioClip>;

class PoliceCar : public Component, public PoliceCarControl {
public:
    enum class CarState { Travelling = 0, Stopping = 1, ConvertingToNormal = 2, Disabled = 3 };

    Event<PoliceCar*> onStopAndReady;
    // Dispatch's own subscription to onStopAndReady (0 when none).
    EventToken dispatchSubscription = 0;
    Ref<PoliceManager> manager;
    Ref<Transform> player;
    Ref<Transform> exitPoint;
    Template assignedOfficerPrefab;
    Ref<Collider> bodyCollider;
    Ref<Transform> frontLeftWheel, frontRightWheel, rearLeftWheel, rearRightWheel;
    float wheelRadius = 0.35f;
    float maxSteerAngle = 35;
    float maxSpeed = 25;
    float accel = 10;
    float turnSpeed = 120;
    float stopRange = 10;
    float stopThreshold = 0.2f;
    float interceptAheadTime = 2;
    float repathInterval = 0.25f;
    float repathMinTargetMove = 2;
    float edgeOffset = 1.2f;
    float smoothness = 2;
    float pathPointSpacing = 1;
    int groundMask = -1;
    float groundRayDist = 25;
    float tiltSmoothSpeed = 8;
    float maxTiltAngle = 35;
    float wheelSteerLookAhead = 3;
    int obstacleMask = 0;
    float forwardProbe = 6;
    float probeRadius = 1.2f;
    float hardStopDistance = 2.2f;
    // How hard it brakes for what stands in its way (m/s²); it plans to stop at three quarters
    // of it, so it always has braking in hand.
    float brakeDecel = 12;
    float arriveSpeed = 6;
    float blockedWait = 1;
    float blockedStopRange = 25;
    float maxStepDown = 1;
    Ref<AudioSource> sirenSource;
    AudioClipPtr sirenClip;
    float sirenBaseVolume = 1;
    float sirenCutoffDistance = 120;
    float sirenFadeInTime = 0.35f;
    float sirenFadeOutTime = 0.8f;
    bool initiateTravel = false;
    CarState currentState = CarState::Travelling;
    Ref<Rigidbody> rb;
    Ref<VortenaCarController> carController;
    Ref<NavCarObstacle> carObstacle;
    Ref<VehicleDamageSystem> damage;
    float currentSpeed = 0;
    float deployTimer = 0;
    bool stopLocked = false;
    float nextPlanT = 0;
    Vector3 lastPlannedTarget{Mathf::Infinity, Mathf::Infinity, Mathf::Infinity};
    bool playerDriving = false;
    bool placed = false;
    bool isPrimarySiren = false;
    float pivotToBottom = 0.5f;
    float steer01 = 0;
    float wheelRollDeg = 0;
    float currentWheelSteer = 0;
    Quaternion targetRotation;
    Quaternion flRest, frRest, rlRest, rrRest;
    std::vector<Vector3> rawCorners;
    std::vector<Vector3> smoothPath;

    // The body that can be found at start (when not set).
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void FixedUpdate() override;
    // Touching another car while driving itself: it stops dead instead of shoving it along.
    void OnCollisionEnter(const Collision& c) override;

    void ResetState();
    void EnterPlayerMode() override;
    void ExitPlayerModeBackToAI();
    void BackToAI(bool rearm, Transform* player) override;
    void DisableCar();
    void RequestSirenFadeOut(float fadeTime);
    void SetPrimarySiren(bool on);
    void StopSirenImmediate();
    bool SirenFading() const { return fadeActive_; }
    bool SirenPlaying() const;

    // Path planning.
    Vector3 ComputeInterceptDestination() const;
    // Fills rawCorners and smoothPath to target (both empty when no path is found). With sliced
    // planning on, the path search is asked of the navigation's request queue and the lists are
    // filled when it answers (the old path is followed until then).
    void BuildPath(Vector3 target);
    Vector3 ApplyEdgeOffset(Vector3 p) const;
    Vector3 SnapToPhysicalGroundDownwardOnly(Vector3 p) const;
    // One corner-cutting pass from src into dst (dst is emptied first).
    static void Chaikin(const std::vector<Vector3>& src, std::vector<Vector3>& dst);
    static void Resample(const std::vector<Vector3>& src, std::vector<Vector3>& dst, float step);
    static Vector3 ClosestPointOnSegment(Vector3 p, Vector3 a, Vector3 b, float& t);
    // The number of corner-cutting passes smoothness asks for (0..3).
    static int SmoothPasses(float smoothness);
    Vector3 GetPointAlongPath(float distance) const;
    Vector3 GetLookAheadPoint() const;
    Vector3 GetWheelSteerPoint() const;
    bool IsHardStopAhead() const;
    // The distance to the first car or person in the way ahead, within what the car needs to
    // stop from its speed (and at least forwardProbe); infinity when the way is clear.
    float ObstacleGapAhead() const;
    // The fastest the car may go with `gap` metres to what stands in its way.
    float SpeedForGap(float gap) const;
    // Seconds it has stood held up by something in its way.
    float blockedFor() const { return blockedFor_; }
    // On fire or exploded.
    bool IsWrecked() const;
    // Out of the chase for good (see above); nothing when it is not pursuing.
    void Wreck();
    // Plans through the navigation's sliced requests (the game); tests may plan at once.
    bool slicedPlanning = true;
    bool planPending() const { return planTicket_ != 0; }

private:
    void FollowPathMotion(float dt);
    void StopAndConvert(float dt);
    void UpdatePivotToBottom();
    void SnapToGroundImmediate();
    // The position on the ground under it, tilting the car with the ground; unchanged, and
    // *edge set, where the ground there lies more than maxStepDown below the car's wheels.
    Vector3 GroundFollowAndTilt(Vector3 position, float dt, bool* edge = nullptr);
    void GroundFollowAndTilt(float dt);
    bool GetGroundHit(Vector3 position, float maxAbove, float minDrop, RaycastHit& out) const;
    void CacheWheelRests();
    void UpdateWheelVisuals(float steer, float speed);
    void EnsureSirenSource();
    void SetupSirenSource();
    void TickSiren();
    void FinishPath();
    void Plan();
    // Placing (kinematic now, snapped to the ground a frame later) and the conversion (the
    // officer let out 2 s after it) are plain state finished in Update: nothing is made.
    void BeginPlace();
    void FinishPlace();
    void BeginConversion();
    void BecomeOrdinaryCar();
    void FinishConversion();
    float blockedFor_ = 0;
    bool placePending_ = false;
    int placeFrame_ = 0;
    bool convertPending_ = false;
    float convertAt_ = 0;

    // The siren fade-out (a plain state stepped every frame).
    bool fadeActive_ = false;
    float fadeTime_ = 0, fadeT_ = 0, fadeFrom_ = 0;
    bool converting_ = false;
    int planTicket_ = 0;
    NavMeshPath navPath_;
    std::vector<Vector3> cutA_, cutB_;
    mutable std::array<RaycastHit, 16> hits_{};
};

}  // namespace kd
