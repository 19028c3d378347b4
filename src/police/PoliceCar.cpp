/*
 * Drives a kinematic police car to the player along a smoothed navigation path, then turns it into
 * an ordinary car and has an officer spawned beside it. Enabling resets the car and a later Update
 * puts it on the ground; from then on FixedUpdate plans, follows the path and stops. A completed
 * stop leads through BeginConversion to FinishConversion, which removes this component.
 * currentSpeed and targetRotation carry the motion from step to step, since the body has no
 * velocity of its own while kinematic. A wreck or the player taking the wheel leaves this sequence
 * early.
 */
#include "police/PoliceCar.h"

#include <algorithm>
#include <cmath>

#include "city/NavCarObstacle.h"
#include "platform/audio/AudioSource.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshWorld.h"
#include "platform/nav/NavPathRequests.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "police/PoliceManager.h"
#include "police/PoliceOfficer.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/VehicleDamageSystem.h"
#include "vehicles/VortenaCarController.h"

namespace kd {
namespace {

Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }

// Lengths up to 1e-5 give the zero vector instead of a division by almost nothing.
Vector3 SafeNormal(Vector3 v) {
    const float m = v.magnitude();
    return m > 1e-5f ? v / m : Vector3::zero();
}

}  // namespace

// ---- life ----

void PoliceCar::Awake() {
    rb = GetComponent<Rigidbody>();
    carController = GetComponent<VortenaCarController>();
    carObstacle = GetComponent<NavCarObstacle>();
    damage = GetComponent<VehicleDamageSystem>();
    if (Rigidbody* body = rb.get()) {
        body->SetInterpolation(RigidbodyInterpolation::Interpolate);
        body->SetCollisionDetectionMode(CollisionDetectionMode::ContinuousDynamic);
    }
    if (!bodyCollider)
        for (Collider* c : GetComponentsInChildren<Collider>(true))
            if (!c->isTrigger()) {
                bodyCollider = c;
                break;
            }
    EnsureSirenSource();
    SetupSirenSource();
    // The rest rotations have to be read before the first UpdateWheelVisuals, which overwrites the
    // wheels' local rotations.
    CacheWheelRests();
    // Room for usual paths, so replanning while driving seldom has to grow these vectors.
    rawCorners.reserve(32);
    smoothPath.reserve(512);
    cutA_.reserve(256);
    cutB_.reserve(512);
    navPath_.corners.reserve(64);
}

void PoliceCar::OnEnable() {
    ResetState();
    // FixedUpdate does nothing for an undriven car until FinishPlace sets this, so the car can't
    // move off from a pose that is still to be changed.
    placed = false;
    BeginPlace();
}

void PoliceCar::OnDisable() {
    StopAllSequences();
    converting_ = false;
    // Without clearing both pending flags, a car switched on again would finish a placement or
    // conversion begun before it was switched off.
    convertPending_ = false;
    placePending_ = false;
    if (planTicket_)
        if (NavMeshWorld* w = NavMesh::world()) w->paths().Cancel(planTicket_);
    planTicket_ = 0;
    StopSirenImmediate();
}

void PoliceCar::BeginPlace() {
    if (NavCarObstacle* o = carObstacle.get()) o->ForceEnableObstacle(false);
    if (Rigidbody* body = rb.get()) {
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
    }
    // Finished in the first frame step after this frame's.
    placePending_ = true;
    placeFrame_ = Time::frameCount();
}

void PoliceCar::FinishPlace() {
    placePending_ = false;
    // The car may have been put here since the last physics step: the body takes that pose.
    if (Rigidbody* body = rb.get()) {
        body->SetPosition(transform()->position());
        body->SetRotation(transform()->rotation());
    }
    targetRotation = transform()->rotation();
    // Measured before the snap, which adds pivotToBottom to the ground height.
    UpdatePivotToBottom();
    SnapToGroundImmediate();
    placed = true;
}

void PoliceCar::ResetState() {
    playerDriving = false;
    initiateTravel = false;
    stopLocked = false;
    blockedFor_ = 0;
    currentState = CarState::Travelling;
    nextPlanT = 0;
    currentSpeed = 0;
    deployTimer = 0;
    steer01 = 0;
    wheelRollDeg = 0;
    currentWheelSteer = 0;
    // The distance from infinity to a real destination is infinite, so the first Plan passes the
    // repathMinTargetMove test.
    lastPlannedTarget = {Mathf::Infinity, Mathf::Infinity, Mathf::Infinity};
    targetRotation = transform()->rotation();
    rawCorners.clear();
    smoothPath.clear();
    if (planTicket_)
        if (NavMeshWorld* w = NavMesh::world()) w->paths().Cancel(planTicket_);
    planTicket_ = 0;
    if (VortenaCarController* ctl = carController.get()) {
        ctl->SetPlayerControl(false);
        ctl->SetEnabled(false);
    }
    if (NavCarObstacle* o = carObstacle.get()) o->ForceEnableObstacle(false);
    if (Rigidbody* body = rb.get()) {
        // Velocities are cleared while the body is still dynamic, before the switch to kinematic
        // below.
        if (!body->isKinematic()) {
            body->SetVelocity({});
            body->SetAngularVelocity({});
        }
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
    }
    StopSirenImmediate();
    isPrimarySiren = false;
    UpdatePivotToBottom();
}

void PoliceCar::UpdatePivotToBottom() {
    if (const Collider* c = bodyCollider.get()) {
        // Height of the pivot above the ground when the car stands on it. With the pivot at 1.0,
        // the collider's lowest point at 0.6 and a wheelRadius of 0.35 it is 0.4 + 0.175 = 0.575.
        // The floor of 0.1 keeps a low pivot from sinking the car into the road.
        const float h = transform()->position().y - c->bounds().min().y + wheelRadius * 0.5f;
        pivotToBottom = std::max(h, 0.1f);
    } else {
        pivotToBottom = 0.5f;
    }
}

// ---- the physics step ----

void PoliceCar::FixedUpdate() {
    const float dt = Time::deltaTime();
    if (playerDriving) {
        UpdateWheelVisuals(0, 0);
        return;
    }
    if (!placed) return;
    // An answered search is taken in before Plan runs, which frees the ticket for a new request in
    // the same step.
    if (planTicket_) FinishPath();
    if (player && initiateTravel && (currentState == CarState::Travelling || currentState == CarState::Stopping)) {
        if (IsWrecked()) {
            Wreck();
            return;
        }
        Plan();
        const Vector3 pos = rb ? rb->position() : transform()->position();
        const float toPlayer = (player->position() - pos).magnitude();
        // A car stuck behind something for blockedWait seconds may let its officer out here,
        // provided the player is within blockedStopRange. Farther away it keeps waiting for the
        // way to clear.
        const bool heldUp = blockedFor_ >= blockedWait && toPlayer <= blockedStopRange;
        // Once stopLocked is set, a player who walks out of stopRange no longer restarts the car.
        if (!stopLocked && toPlayer > stopRange && !heldUp) {
            currentState = CarState::Travelling;
            FollowPathMotion(dt);
        } else {
            currentState = CarState::Stopping;
            StopAndConvert(dt);
        }
        return;
    }
    UpdateWheelVisuals(0, 0);
}

void PoliceCar::Plan() {
    const float now = Time::time();
    if (stopLocked || now < nextPlanT) return;
    const Vector3 dest = ComputeInterceptDestination();
    // A destination that has hardly moved keeps the present path, but an empty path is tried again
    // at each planning time even for an unmoved one.
    if ((dest - lastPlannedTarget).magnitude() >= repathMinTargetMove || smoothPath.empty()) {
        BuildPath(dest);
        lastPlannedTarget = dest;
    }
    nextPlanT = now + std::max(repathInterval, 0.05f);
}

void PoliceCar::FollowPathMotion(float dt) {
    Rigidbody* body = rb.get();
    const Vector3 pos = body ? body->position() : transform()->position();
    if (smoothPath.size() < 2) {
        // With no path the car stays where it is and follows only the ground's height, while the
        // speed figure runs down at twice accel.
        currentSpeed = Mathf::MoveTowards(currentSpeed, 0, 2 * accel * dt);
        GroundFollowAndTilt(dt);
        UpdateWheelVisuals(0, currentSpeed);
        return;
    }
    const Vector3 forward = transform()->forward();
    Vector3 dir = Flat(GetLookAheadPoint() - pos);
    // With the look-ahead point on top of the car there is no direction to take, so it holds its
    // heading.
    if (dir.sqrMagnitude() < 1e-4f) dir = forward;
    dir = SafeNormal(dir);
    const float angle = Vector3::SignedAngle(forward, dir, Vector3::up());
    // Full steering is reached at 45 degrees off the path, so 22.5 degrees asks for 0.5. The
    // change is limited to 3.5 a second, which makes centre to full lock take about 0.29 s.
    steer01 = Mathf::MoveTowards(steer01, std::clamp(angle / 45.0f, -1.0f, 1.0f), 3.5f * dt);
    // The sharper the turn, the slower: 55 degrees off is half of 110 and allows 0.725 of
    // maxSpeed, 110 degrees allows 0.45.
    const float turnSpeedLimit = Mathf::Lerp(maxSpeed, 0.45f * maxSpeed, std::fabs(angle) / 110.0f);
    const float gap = ObstacleGapAhead();
    float targetSpeed = std::min(turnSpeedLimit, SpeedForGap(gap));
    if (const Transform* p = player.get()) {
        // The highest speed from which three quarters of brakeDecel still brings the car down to
        // arriveSpeed at stopRange. With arriveSpeed 2, brakeDecel 8 and 10 m of room it is sqrt(4
        // + 120), about 11.1; with no room left it is arriveSpeed itself.
        const float room = std::max(0.0f, Flat(p->position() - pos).magnitude() - stopRange);
        targetSpeed = std::min(targetSpeed, std::sqrt(arriveSpeed * arriveSpeed + 2 * 0.75f * brakeDecel * room));
    }
    // The extra half metre counts a car that has crept almost up to hardStopDistance, where
    // SpeedForGap allows it next to nothing. One step with the way clear or the car moving starts
    // the count again.
    if (gap <= hardStopDistance + 0.5f && currentSpeed <= stopThreshold)
        blockedFor_ += dt;
    else
        blockedFor_ = 0;
    const float obstacleBrake = std::max(brakeDecel, accel);
    currentSpeed =
        Mathf::MoveTowards(currentSpeed, targetSpeed, (targetSpeed < currentSpeed ? obstacleBrake : accel) * dt);
    // The turn doesn't depend on speed, so a car standing at a drop can still swing round to its
    // path.
    targetRotation = Quaternion::AngleAxis(turnSpeed * steer01 * dt, Vector3::up()) * targetRotation;
    Vector3 next = pos + (targetRotation * Vector3::forward()) * (currentSpeed * dt);
    bool edge = false;
    // This also tilts targetRotation to the slope, so it has to come before the rotation is handed
    // to the body.
    next = GroundFollowAndTilt(next, dt, &edge);
    if (edge) {
        // Over the side: it stands and turns towards its path until the ground ahead holds it.
        next = pos;
        currentSpeed = 0;
    }
    if (body) {
        body->MovePosition(next);
        body->MoveRotation(targetRotation);
    } else {
        transform()->SetPositionAndRotation(next, targetRotation);
    }
    const Vector3 toWheel = Flat(GetWheelSteerPoint() - pos);
    // The front wheels point at their own spot on the path, wheelSteerLookAhead away. This is for
    // show and has no effect on where the car goes.
    if (toWheel.sqrMagnitude() > 1e-4f)
        currentWheelSteer =
            Mathf::MoveTowards(currentWheelSteer, Vector3::SignedAngle(forward, toWheel, Vector3::up()), 180 * dt);
    UpdateWheelVisuals(std::clamp(currentWheelSteer, -maxSteerAngle, maxSteerAngle), currentSpeed);
}

bool PoliceCar::IsHardStopAhead() const { return ObstacleGapAhead() <= hardStopDistance; }

// The speed from which the car can stop hardStopDistance short of the obstacle, from v = sqrt(2 *
// a * d) with a quarter of the braking held in reserve. With brakeDecel 8, hardStopDistance 3 and
// a gap of 12 that is sqrt(2 * 6 * 9), about 10.4. An infinite gap sets no limit, and a gap of
// hardStopDistance or less gives 0.
float PoliceCar::SpeedForGap(float gap) const {
    if (!std::isfinite(gap)) return Mathf::Infinity;
    const float room = gap - hardStopDistance;
    if (room <= 0) return 0;
    return std::sqrt(2 * 0.75f * std::max(brakeDecel, 0.1f) * room);
}

float PoliceCar::ObstacleGapAhead() const {
    if (forwardProbe <= 0 || obstacleMask == 0) return Mathf::Infinity;
    // Flattened so that the tilt of a slope doesn't aim the probe into the road or over the
    // obstacle.
    const Vector3 heading = Flat(targetRotation * Vector3::forward());
    if (heading.sqrMagnitude() < 0.001f) return Mathf::Infinity;
    // Far enough to stop from this speed at the planned braking, and a car's length more.
    const float stopping = currentSpeed * currentSpeed / (2 * 0.75f * std::max(brakeDecel, 0.1f));
    // At speed 20 with brakeDecel 8 the stopping distance is 400 / 12, about 33.3, so a
    // hardStopDistance of 3 makes the probe reach at least 40.3.
    const float reach = std::max(forwardProbe, hardStopDistance + stopping + 4);
    const Vector3 from = (rb ? rb->position() : transform()->position()) + Vector3::up() * 0.8f;
    RaycastHit hit;
    if (!Physics::SphereCast(from, probeRadius, heading.normalized(), hit, reach, obstacleMask,
                             QueryTriggerInteraction::Ignore))
        return Mathf::Infinity;
    return hit.distance;
}

// Contacts don't slow a kinematic body, so a hit against a dynamic one is made to cost the car its
// speed here. It then picks up again at accel from zero.
void PoliceCar::OnCollisionEnter(const Collision& c) {
    const Rigidbody* body = rb.get();
    const Rigidbody* other = c.rigidbody();
    if (!body || !body->isKinematic() || playerDriving || !other || other->isKinematic()) return;
    if (currentState != CarState::Travelling && currentState != CarState::Stopping) return;
    currentSpeed = 0;
}

// ---- wrecked ----

bool PoliceCar::IsWrecked() const {
    const VehicleDamageSystem* d = damage.get();
    return d && d->IsDead();
}

// The state test lets this run just once and only for a car still on its way. The manager is told
// after the body is dynamic again, and only the component is destroyed: the wreck stays in the
// street.
void PoliceCar::Wreck() {
    if (currentState != CarState::Travelling && currentState != CarState::Stopping) return;
    initiateTravel = false;
    currentState = CarState::Disabled;
    currentSpeed = 0;
    stopLocked = false;
    if (planTicket_)
        if (NavMeshWorld* w = NavMesh::world()) w->paths().Cancel(planTicket_);
    planTicket_ = 0;
    // A wreck on the ground like any other car.
    BecomeOrdinaryCar();
    if (PoliceManager* m = manager.get()) m->NotifyPoliceCarWrecked(this);
    StopSirenImmediate();
    Destroy(this);
}

void PoliceCar::StopAndConvert(float dt) {
    // The factor has to stay above 1. Below its target speed FollowPathMotion gives back up to
    // accel * dt in the same step, which leaves a net loss of 2.5 * accel * dt; at a factor of 1
    // the car could roll on without stopping.
    currentSpeed = Mathf::MoveTowards(currentSpeed, 0, 3.5f * accel * dt);
    if (currentSpeed > stopThreshold) {
        FollowPathMotion(dt);
        deployTimer = 0;
        stopLocked = false;
        return;
    }
    stopLocked = true;
    deployTimer += dt;
    GroundFollowAndTilt(dt);
    UpdateWheelVisuals(0, 0);
    // The car must stand for 0.45 s in total before it converts; dropping back into the moving
    // branch sets the timer to zero again.
    if (deployTimer >= 0.45f) BeginConversion();
}

// ---- the ground ----

bool PoliceCar::GetGroundHit(Vector3 position, float maxAbove, float minDrop, RaycastHit& out) const {
    // The ray starts 1 m above the position, so ground slightly higher than the pivot is found
    // too. All hits are compared and the highest one in the allowed window wins: at height 1.0
    // with maxAbove 0.5, hits at 1.8, 0.5 and 0 give 0.5, since 1.8 lies above the limit of 1.5.
    const int n = Physics::RaycastNonAlloc(position + Vector3::up(), Vector3::down(), hits_, groundRayDist, groundMask,
                                           QueryTriggerInteraction::Ignore);
    bool found = false;
    float best = Mathf::Infinity;
    for (int i = 0; i < n; ++i) {
        const RaycastHit& h = hits_[static_cast<size_t>(i)];
        const float drop = position.y - h.point.y;
        if (h.point.y > position.y + maxAbove || drop < minDrop || drop >= best) continue;
        best = drop;
        out = h;
        found = true;
    }
    return found;
}

Vector3 PoliceCar::GroundFollowAndTilt(Vector3 position, float dt, bool* edge) {
    RaycastHit hit;
    if (!GetGroundHit(position, 0.5f, -0.5f, hit)) return position;
    // Compares the level the wheels stand at with the ground below the new position. At height 1.5
    // with pivotToBottom 0.5 and ground at 0.2 the step is 0.8, an edge if maxStepDown is 0.6.
    // Callers that pass no edge pointer skip the test.
    if (edge && position.y - pivotToBottom - hit.point.y > maxStepDown) {
        *edge = true;
        return position;
    }
    // Closes part of the height difference each step, 0.3 of it at a dt of 0.02, so kerbs don't
    // jolt the car. The clamp keeps a long step from overshooting the ground.
    position.y += (hit.point.y + pivotToBottom - position.y) * std::clamp(15 * dt, 0.0f, 1.0f);
    Vector3 heading = Flat(targetRotation * Vector3::forward());
    if (heading.sqrMagnitude() > 0.01f) {
        heading = heading.normalized();
        const Vector3 along = Vector3::ProjectOnPlane(heading, hit.normal).normalized();
        if (along.sqrMagnitude() > 0.01f) {
            const Quaternion look = Quaternion::LookRotation(along, hit.normal);
            // The angle is taken from the car's present rotation, and a surface that would turn it
            // by maxTiltAngle or more is ignored, such as the steep side of a kerb.
            if (Quaternion::Angle(look, targetRotation) < maxTiltAngle)
                targetRotation = Quaternion::Slerp(targetRotation, look, tiltSmoothSpeed * dt);
        }
    }
    return position;
}

void PoliceCar::GroundFollowAndTilt(float dt) {
    Rigidbody* body = rb.get();
    const Vector3 pos = body ? body->position() : transform()->position();
    const Vector3 next = GroundFollowAndTilt(pos, dt);
    if (body)
        body->MovePosition(next);
    else
        transform()->SetPosition(next);
}

// Puts the car on the ground in one go, without the easing used while driving. Transform and body
// both get the pose, so code that reads either one right afterwards sees the same place.
void PoliceCar::SnapToGroundImmediate() {
    Rigidbody* body = rb.get();
    Vector3 pos = body ? body->position() : transform()->position();
    RaycastHit hit;
    if (GetGroundHit(pos, 0.5f, -1.0f, hit)) {
        pos.y = hit.point.y + pivotToBottom;
        const Vector3 fwd = Vector3::ProjectOnPlane(transform()->forward(), hit.normal).normalized();
        if (fwd.sqrMagnitude() > 0.01f) targetRotation = Quaternion::LookRotation(fwd, hit.normal);
    }
    transform()->SetPositionAndRotation(pos, targetRotation);
    if (body) {
        body->SetPosition(pos);
        body->SetRotation(targetRotation);
    }
}

// ---- conversion ----

// Off its rails: a body under gravity, at rest, held on its wheels by the controller (not the
// player's yet), and a hole in the navigation mesh for the others to plan around.
void PoliceCar::BecomeOrdinaryCar() {
    if (Rigidbody* body = rb.get()) {
        // Dynamic first: a kinematic body doesn't take the velocities set below.
        body->SetIsKinematic(false);
        body->SetUseGravity(true);
        body->SetVelocity({});
        body->SetAngularVelocity({});
    }
    if (VortenaCarController* ctl = carController.get()) {
        ctl->SetEnabled(true);
        ctl->SetPlayerControl(false);
    }
    if (NavCarObstacle* o = carObstacle.get()) o->ForceEnableObstacle(true);
}

void PoliceCar::BeginConversion() {
    if (converting_) return;
    converting_ = true;
    if (currentState != CarState::ConvertingToNormal) {
        currentState = CarState::ConvertingToNormal;
        // With this cleared and the state changed, FixedUpdate no longer drives the car during the
        // wait for the officer.
        initiateTravel = false;
        RequestSirenFadeOut(sirenFadeOutTime);
        // Snapped while still kinematic, so that gravity takes over a car already resting at its
        // proper height.
        SnapToGroundImmediate();
        BecomeOrdinaryCar();
        if (PoliceManager* m = manager.get()) m->NotifyPoliceCarConverted(this);
    }
    // The officer gets out 2 s of scaled time later (counted in the frame step, so nothing is made).
    convertPending_ = true;
    convertAt_ = Time::time() + 2;
}

void PoliceCar::FinishConversion() {
    convertPending_ = false;
    Vector3 at;
    Quaternion facing;
    if (Transform* e = exitPoint.get()) {
        at = e->position();
        facing = e->rotation();
    } else {
        // Without an exit point the officer appears 1.5 m to the left of the car's pivot.
        at = transform()->position() - transform()->right() * 1.5f;
        facing = transform()->rotation();
    }
    RaycastHit hit;
    // Searches from 2 m above the exit spot to 3 m below it; with no ground there the spot is used
    // as it is.
    if (Physics::Raycast(at + Vector3::up() * 2, Vector3::down(), hit, 5, groundMask, QueryTriggerInteraction::Ignore))
        at = hit.point;
    // The pose has to be set before the manager is asked for the officer on the next line.
    PoliceOfficer::PendingSpawn::Set(at, facing);
    if (PoliceManager* m = manager.get()) m->SpawnOfficerFromCar(this);
    onStopAndReady.Invoke(this);
    Destroy(this);
}

// ---- the player ----

void PoliceCar::Update() {
    CarInteraction* ci = CarInteraction::Instance.get();
    if (ci && ci->currentCar.get() == gameObject()) {
        // The car is compared with the player's current one each frame, and playerDriving makes
        // each mode change run once, on the frame the answer changes.
        if (!playerDriving) EnterPlayerMode();
    } else if (playerDriving) {
        ExitPlayerModeBackToAI();
    }
    TickSiren();
    // After the frame's own work, as a frame's waits end after its updates.
    if (placePending_ && Time::frameCount() > placeFrame_) FinishPlace();
    if (convertPending_ && Time::time() >= convertAt_) FinishConversion();
}

void PoliceCar::EnterPlayerMode() {
    initiateTravel = false;
    playerDriving = true;
    currentState = CarState::Disabled;
    if (Rigidbody* body = rb.get()) {
        body->SetIsKinematic(false);
        body->SetUseGravity(true);
    }
    if (VortenaCarController* ctl = carController.get()) {
        ctl->SetEnabled(true);
        ctl->SetPlayerControl(true);
    }
    // A driven car moves, so it must not keep a hole in the navigation mesh.
    if (NavCarObstacle* o = carObstacle.get()) o->ForceEnableObstacle(false);
    RequestSirenFadeOut(sirenFadeOutTime);
}

void PoliceCar::ExitPlayerModeBackToAI() {
    playerDriving = false;
    ResetState();
    placed = false;
    // An inactive car is left unplaced, and OnEnable starts the placing when it is switched on.
    if (gameObject()->activeInHierarchy()) BeginPlace();
}

void PoliceCar::BackToAI(bool rearm, Transform* newPlayer) {
    ExitPlayerModeBackToAI();
    // Arming comes after the reset, which clears initiateTravel. Without rearm the car stands idle
    // under this component.
    if (rearm) {
        player = newPlayer;
        initiateTravel = true;
    }
}

void PoliceCar::DisableCar() {
    initiateTravel = false;
    currentState = CarState::Disabled;
    if (Rigidbody* body = rb.get(); body && !body->isKinematic()) {
        body->SetVelocity({});
        body->SetAngularVelocity({});
    }
    RequestSirenFadeOut(sirenFadeOutTime);
}

// ---- the siren ----

void PoliceCar::EnsureSirenSource() {
    // A source that is already set, or one on a child of this name, is used before a new one is
    // made.
    if (sirenSource) return;
    Transform* holder = transform()->Find("SirenSource");
    if (!holder) {
        GameObject* g = GameObject::Create("SirenSource", transform());
        holder = g->transform();
        holder->SetLocalPosition({});
    }
    AudioSource* s = holder->GetComponent<AudioSource>();
    if (!s) s = holder->gameObject()->AddComponent<AudioSource>();
    sirenSource = s;
}

void PoliceCar::SetupSirenSource() {
    AudioSource* s = sirenSource.get();
    if (!s) return;
    s->playOnAwake = false;
    s->loop = true;
    s->spatialBlend = 1;
    s->rolloffMode = AudioRolloffMode::Linear;
    s->minDistance = 35;
    // At least 40, so the linear falloff has some length beyond the minimum distance of 35.
    s->maxDistance = std::max(sirenCutoffDistance, 40.0f);
    s->dopplerLevel = 0;
    if (sirenClip) s->clip = sirenClip;
    // Silent at first; TickSiren raises the volume.
    s->volume = 0;
}

bool PoliceCar::SirenPlaying() const {
    const AudioSource* s = sirenSource.get();
    return s && s->isPlaying();
}

void PoliceCar::TickSiren() {
    AudioSource* s = sirenSource.get();
    if (!s) return;
    if (!s->clip && sirenClip) s->clip = sirenClip;
    const float dt = Time::deltaTime();
    if (fadeActive_) {
        // The fade-out: from the volume it started at to silence over fadeTime of frame time.
        if (fadeTime_ <= 0.001f) {
            // A fade of no length ends in this same frame, so the division further down doesn't
            // meet a zero fadeTime_.
            fadeT_ = fadeTime_;
        } else {
            fadeT_ += dt;
        }
        if (fadeT_ >= fadeTime_) {
            s->volume = 0;
            s->Stop();
            fadeActive_ = false;
        } else {
            s->volume = fadeFrom_ * (1 - std::clamp(fadeT_ / fadeTime_, 0.0f, 1.0f));
        }
    }
    PoliceManager* m = manager.get();
    const bool should = m && m->IsWantedActive() && isPrimarySiren && initiateTravel &&
                        currentState != CarState::Disabled && !playerDriving && s->clip;
    // A running fade-out finishes before the siren may start again, and it then rises from
    // silence.
    if (should && !fadeActive_) {
        if (!s->isPlaying()) s->Play();
        // A base volume of 0.6 and a fade-in time of 1.5 s raise the volume by 0.4 a second.
        const float rate = sirenBaseVolume / std::max(sirenFadeInTime, 0.05f);
        // No new fade is asked for while one is running, as each request starts the clock again
        // and the siren would not reach silence.
        s->volume = Mathf::MoveTowards(s->volume, sirenBaseVolume, rate * dt);
    } else if (!should && s->isPlaying() && !fadeActive_) {
        RequestSirenFadeOut(sirenFadeOutTime);
    }
}

void PoliceCar::RequestSirenFadeOut(float fadeTime) {
    AudioSource* s = sirenSource.get();
    if (!s) return;
    fadeActive_ = true;
    fadeTime_ = fadeTime;
    fadeT_ = 0;
    // Starting from the present volume avoids a jump: a siren halfway down from 0.8 goes on from
    // 0.4, but takes the full fadeTime again.
    fadeFrom_ = s->volume;
}

void PoliceCar::StopSirenImmediate() {
    fadeActive_ = false;
    if (AudioSource* s = sirenSource.get()) {
        s->volume = 0;
        s->Stop();
    }
}

void PoliceCar::SetPrimarySiren(bool on) {
    isPrimarySiren = on;
    if (!on) RequestSirenFadeOut(sirenFadeOutTime);
}

// ---- wheel models ----

void PoliceCar::CacheWheelRests() {
    if (Transform* w = frontLeftWheel.get()) flRest = w->localRotation();
    if (Transform* w = frontRightWheel.get()) frRest = w->localRotation();
    if (Transform* w = rearLeftWheel.get()) rlRest = w->localRotation();
    if (Transform* w = rearRightWheel.get()) rrRest = w->localRotation();
}

void PoliceCar::UpdateWheelVisuals(float steer, float speed) {
    // Distance covered over the wheel's circumference, in degrees. At 10 m/s with a step of 0.02 s
    // and a radius of 0.35 that is 0.2 / 2.2 of a turn, about 33 degrees. Speed 0 keeps the roll
    // where it was.
    wheelRollDeg += Time::fixedDeltaTime() * speed / (std::max(wheelRadius, 0.01f) * 2 * Mathf::PI) * 360;
    const Quaternion front = Quaternion::Euler(wheelRollDeg, steer, 0);
    const Quaternion rear = Quaternion::Euler(wheelRollDeg, 0, 0);
    if (Transform* w = frontLeftWheel.get()) w->SetLocalRotation(flRest * front);
    if (Transform* w = frontRightWheel.get()) w->SetLocalRotation(frRest * front);
    if (Transform* w = rearLeftWheel.get()) w->SetLocalRotation(rlRest * rear);
    if (Transform* w = rearRightWheel.get()) w->SetLocalRotation(rrRest * rear);
}

// ---- planning ----

Vector3 PoliceCar::ComputeInterceptDestination() const {
    const Transform* p = player.get();
    if (!p) return transform()->position();
    Vector3 velocity;
    if (const Rigidbody* body = p->GetComponent<Rigidbody>()) velocity = body->velocity();
    // Aims at where the player will be: at 10 m/s and an interceptAheadTime of 1.5 that is 15 m
    // ahead. If no mesh lies within 10 m of that point, the player's own position is tried.
    const Vector3 ahead = p->position() + velocity * interceptAheadTime;
    NavMeshHit hit;
    if (NavMesh::SamplePosition(ahead, hit, 10, NavMesh::AllAreas)) return hit.position;
    if (NavMesh::SamplePosition(p->position(), hit, 10, NavMesh::AllAreas)) return hit.position;
    return p->position();
}

void PoliceCar::BuildPath(Vector3 target) {
    const Vector3 pos = rb ? rb->position() : transform()->position();
    NavMeshHit from, to;
    const bool ends = NavMesh::SamplePosition(pos, from, 8, NavMesh::AllAreas) &&
                      NavMesh::SamplePosition(target, to, 10, NavMesh::AllAreas);
    // Planned in one go here: navPath_ is filled at once and FinishPath only has to shape it.
    if (!slicedPlanning || !NavMesh::world()) {
        rawCorners.clear();
        smoothPath.clear();
        if (!ends || !NavMesh::CalculatePath(from.position, to.position, NavMesh::AllAreas, navPath_) ||
            navPath_.corners.size() < 2)
            return;
        FinishPath();
        return;
    }
    if (!ends) {
        // With either end off the mesh the old path is dropped, and FollowPathMotion holds the car
        // in place.
        rawCorners.clear();
        smoothPath.clear();
        return;
    }
    // One search at a time; the old path is followed until it answers.
    if (planTicket_) return;
    planTicket_ = NavMesh::world()->paths().Request(from.position, to.position, NavMesh::AllAreas);
}

// Turns navPath_ into the path the car follows. With a ticket it first waits for the search,
// returning without touching the old path while that is pending; without one navPath_ must already
// hold a valid result.
void PoliceCar::FinishPath() {
    if (planTicket_) {
        NavMeshWorld* w = NavMesh::world();
        if (!w) {
            planTicket_ = 0;
            return;
        }
        const auto state = w->paths().state(planTicket_);
        if (state == NavPathRequests::State::Pending) return;
        // The state is read before Take, and Take stands first in the condition so that it is
        // called for a failed search too.
        const bool ok = w->paths().Take(planTicket_, navPath_) && state == NavPathRequests::State::Ready;
        planTicket_ = 0;
        rawCorners.clear();
        smoothPath.clear();
        if (!ok || navPath_.status == NavMeshPathStatus::PathInvalid || navPath_.corners.size() < 2) return;
    }
    rawCorners.clear();
    smoothPath.clear();
    // Each corner is moved off the mesh edge first and dropped to the ground after, since the move
    // can change its height.
    for (const Vector3& c : navPath_.corners)
        rawCorners.push_back(SnapToPhysicalGroundDownwardOnly(ApplyEdgeOffset(c)));
    cutA_.assign(rawCorners.begin(), rawCorners.end());
    const int passes = SmoothPasses(smoothness);
    // A pass doubles the number of points of a path with three or more: 5 corners become 10, 20
    // and then 40. The swap hands each result to the next pass without copying.
    for (int i = 0; i < passes; ++i) {
        Chaikin(cutA_, cutB_);
        cutA_.swap(cutB_);
    }
    Resample(cutA_, smoothPath, std::max(pathPointSpacing, 0.25f));
}

int PoliceCar::SmoothPasses(float s) { return std::clamp(Mathf::RoundToInt(s), 0, 3); }

Vector3 PoliceCar::ApplyEdgeOffset(Vector3 p) const {
    if (edgeOffset <= 0.001f) return p;
    NavMeshHit edge;
    if (!NavMesh::FindClosestEdge(p, edge, NavMesh::AllAreas) || !edge.hit) return p;
    NavMeshHit moved;
    // The moved corner must still lie near the mesh; if nothing is found within 1.5 m, the
    // original corner is kept.
    if (!NavMesh::SamplePosition(p + edge.normal * edgeOffset, moved, 1.5f, NavMesh::AllAreas)) return p;
    return moved.position;
}

Vector3 PoliceCar::SnapToPhysicalGroundDownwardOnly(Vector3 p) const {
    const int n = Physics::RaycastNonAlloc(p + Vector3::up() * 0.5f, Vector3::down(), hits_, groundRayDist, groundMask,
                                           QueryTriggerInteraction::Ignore);
    bool found = false;
    float bestY = -Mathf::Infinity;
    for (int i = 0; i < n; ++i) {
        const float y = hits_[static_cast<size_t>(i)].point.y;
        // Takes the highest ground that isn't above the corner: for a corner at 3 with hits at
        // 3.2, 2.8 and 0 it is 2.8. Ground 5 m or more below is left alone further down, so a
        // corner isn't dropped off a bridge.
        if (y <= p.y && y > bestY) {
            bestY = y;
            found = true;
        }
    }
    if (found && p.y - bestY < 5) p.y = bestY;
    return p;
}

// Cuts each corner by replacing it with points a quarter and three quarters along its segments,
// keeping both ends. (0,0), (4,0), (4,4) becomes (0,0), (1,0), (3,0), (4,1), (4,3), (4,4). src and
// dst must be different vectors, as dst is cleared first.
void PoliceCar::Chaikin(const std::vector<Vector3>& src, std::vector<Vector3>& dst) {
    dst.clear();
    if (src.size() < 3) {
        dst.assign(src.begin(), src.end());
        return;
    }
    dst.push_back(src.front());
    for (size_t i = 0; i + 1 < src.size(); ++i) {
        const Vector3 a = src[i], b = src[i + 1];
        dst.push_back(a + (b - a) * 0.25f);
        dst.push_back(a + (b - a) * 0.75f);
    }
    dst.push_back(src.back());
}

void PoliceCar::Resample(const std::vector<Vector3>& src, std::vector<Vector3>& dst, float step) {
    dst.clear();
    if (src.empty()) return;
    dst.push_back(src.front());
    for (size_t i = 1; i < src.size(); ++i) {
        const Vector3 q = src[i];
        // Measured from the last point written, not the last source point, so leftovers carry
        // over. With step 1 the source 0, 2.5, 5.4 gives 0, 1, 2, then 3, 4, 5, and the end 5.4 is
        // added below. Source corners themselves may be skipped.
        const Vector3 p = dst.back();
        const float d = (q - p).magnitude();
        if (d <= 1e-4f) continue;
        for (int k = 1; static_cast<float>(k) * step <= d; ++k)
            dst.push_back(p + (q - p) * (static_cast<float>(k) * step / d));
    }
    if ((dst.back() - src.back()).magnitude() > 0.01f) dst.push_back(src.back());
}

Vector3 PoliceCar::ClosestPointOnSegment(Vector3 p, Vector3 a, Vector3 b, float& t) {
    const Vector3 ab = b - a;
    const float len2 = ab.sqrMagnitude();
    if (len2 <= 1e-6f) {
        t = 0;
        return a;
    }
    // Clamped, so a point beyond either end gets that end and not a spot on the endless line.
    t = std::clamp(Vector3::Dot(p - a, ab) / len2, 0.0f, 1.0f);
    return a + ab * t;
}

Vector3 PoliceCar::GetPointAlongPath(float distance) const {
    const Vector3 pos = rb ? rb->position() : transform()->position();
    if (smoothPath.size() < 2) return pos + transform()->forward() * distance;
    size_t seg = 0;
    Vector3 nearest = smoothPath[0];
    float best = Mathf::Infinity;
    // The nearest spot is searched afresh on the whole path each time, so no progress has to be
    // kept or reset when a new path arrives.
    for (size_t i = 0; i + 1 < smoothPath.size(); ++i) {
        float t = 0;
        const Vector3 c = ClosestPointOnSegment(pos, smoothPath[i], smoothPath[i + 1], t);
        const float d = (c - pos).sqrMagnitude();
        if (d < best) {
            best = d;
            seg = i;
            nearest = c;
        }
    }
    float left = distance;
    Vector3 at = nearest;
    for (size_t i = seg; i + 1 < smoothPath.size(); ++i) {
        const Vector3 end = smoothPath[i + 1];
        const float len = (end - at).magnitude();
        // With 6 m to go and 2 m left in this segment, 4 m pass to the next; if that is 10 m long,
        // the point lies 0.4 along it. Beyond the path's end the last point is returned.
        if (left <= len) return len > 1e-6f ? at + (end - at) * (left / len) : end;
        left -= len;
        at = end;
    }
    return smoothPath.back();
}

Vector3 PoliceCar::GetLookAheadPoint() const {
    // The point moves from 4 m ahead at rest to 10 m at maxSpeed, 7 m at half of it, which
    // steadies the steering at speed and keeps slow turns tight.
    const float f = std::clamp(currentSpeed / std::max(maxSpeed, 0.01f), 0.0f, 1.0f);
    return GetPointAlongPath(4 + 6 * f);
}

Vector3 PoliceCar::GetWheelSteerPoint() const { return GetPointAlongPath(wheelSteerLookAhead); }

}  // namespace kd
