/*
 * Moves one passenger through waiting by the road, walking up to a target, sitting, getting out
 * and strolling along a waypoint graph, until death switches its object off. Flags hold the phase:
 * the public calls set them and clear the conflicting ones, and Update lets at most one step
 * method write the velocity and the wanted facing before it moves the character controller and
 * turns the body. Strolling uses up a short queue of points, rebuilt at each node from the
 * waypoints around it. The graph has to be supplied before a road side can be worked out or a
 * stroll begun.
 */
#include "jobs/RickshawNPC.h"

#include "city/Waypoint.h"
#include "platform/anim/Animator.h"
#include "platform/nav/NavMesh.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace kd {
namespace {

Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }
float FlatDistance(Vector3 a, Vector3 b) { return Flat(a - b).magnitude(); }
// Unit vector to the right of a horizontal direction (left-handed, y up).
Vector3 RightOf(Vector3 d) { return Vector3::Cross(Vector3::up(), d).normalized(); }

// Writes hitPoint only on a hit, so callers keep their own fallback position when this returns
// false. Triggers don't count as ground.
bool GroundRay(Vector3 from, float length, Vector3& hitPoint) {
    RaycastHit hit;
    if (!Physics::Raycast(from, Vector3::down(), hit, length, LayerMask::AllLayers, QueryTriggerInteraction::Ignore))
        return false;
    hitPoint = hit.point;
    return true;
}

}  // namespace

void RickshawNPC::Awake() {
    anim_ = GetComponentInChildren<Animator>(true);
    cc_ = GetComponent<CharacterController>();
    for (CapsuleCollider* c : GetComponentsInChildren<CapsuleCollider>(true)) caps_.push_back(c);
    for (Rigidbody* rb : GetComponentsInChildren<Rigidbody>(true)) rbs_.push_back(rb);
    hWalk_ = Animator::StringToHash(P_IsWalking);
    hIdle_ = Animator::StringToHash(P_IsIdle);
    hSit_ = Animator::StringToHash(P_Sit);
    hDie_ = Animator::StringToHash(P_Die);
    // The controller's Move carries the body, so root motion would add a second movement on top of
    // it.
    if (Animator* a = anim_.get()) a->applyRootMotion = false;
    if (CharacterController* cc = cc_.get(); cc && overrideControllerSettings) {
        cc->SetSlopeLimit(Mathf::Clamp(slopeLimit, 0.0f, 89.0f));
        cc->SetStepOffset(Mathf::Max(stepOffset, 0.0f));
        cc->SetSkinWidth(Mathf::Max(controllerSkinWidth, 0.0001f));
        cc->SetMinMoveDistance(Mathf::Max(minMoveDistance, 0.0f));
    }
    // Turns the area's index into a bit mask, so index 3 gives 8. An unknown name gives a negative
    // index, which can't be shifted, and every area is accepted instead.
    int area = NavArea::FromName(footpathAreaName);
    footpathAreaMask = area >= 0 ? 1 << area : NavMesh::AllAreas;
    // Starts at 1 at the least, so that a first hit can still bring the health down to 0 and reach
    // Die.
    currentHealth = Mathf::Max(maxHealth, 1);
    KeepBodiesKinematic();
    PoseIdle();
}

void RickshawNPC::OnEnable() {
    // A passenger on the seat of a rickshaw that was culled by distance comes back still seated.
    const bool seated = isSeated && !isDead;
    // Only the seat outlives being switched off. A passenger who was approaching or strolling
    // comes back standing in Waiting and needs a new call to walk again.
    isDead = isApproaching = isWandering = exitingToFootpath = nodePause = false;
    isSeated = seated;
    velocity = Vector3::zero();
    lastPos_ = transform()->position();
    stuckTimer = 0;
    desiredFacingDir = Vector3::zero();
    facingDirSmoothed = transform()->forward();
    facingVelRef_ = Vector3::zero();
    ClearSegment();
    KeepBodiesKinematic();
    if (seated) {
        if (CharacterController* cc = cc_.get()) cc->SetEnabled(false);
        SetColliders(false);
        PoseSit();
    } else {
        PoseIdle();
    }
}

void RickshawNPC::SetPose(bool walk, bool idle, bool sit) {
    if (Animator* a = anim_.get(); a && a->runtimeAnimatorController) {
        a->SetBool(hWalk_, walk);
        a->SetBool(hIdle_, idle);
        a->SetBool(hSit_, sit);
    }
    // A pose without walking also stops the horizontal motion. The vertical speed is left alone,
    // so someone in the air goes on falling.
    if (!walk) velocity.x = velocity.z = 0;
}

// The controller or the seat decides where the passenger is, so the bodies must not be pushed by
// forces or carry speed over from an earlier phase.
void RickshawNPC::KeepBodiesKinematic() {
    for (const Ref<Rigidbody>& r : rbs_)
        if (Rigidbody* rb = r.get()) {
            rb->SetIsKinematic(true);
            rb->SetVelocity(Vector3::zero());
            rb->SetAngularVelocity(Vector3::zero());
        }
}

void RickshawNPC::SetColliders(bool on) {
    for (const Ref<CapsuleCollider>& c : caps_)
        if (CapsuleCollider* cap = c.get()) cap->SetEnabled(on);
}

// Only prepares the passenger, who stands idle until BeginApproach. The stop distance is held at
// 0.6 m or more, so a setting of 0 can't demand an exact arrival at the target.
void RickshawNPC::ArmPickupWait(Transform* autoTarget, float stopDist, const std::vector<Ref<Waypoint>>* sidewalkGraph,
                                Vector3 spawnHint) {
    approachTarget = autoTarget;
    isApproaching = isWandering = exitingToFootpath = nodePause = false;
    approachStopDistance = Mathf::Max(stopDist, 0.6f);
    // The graph comes first, because the next call looks for the nearest waypoint in it to choose
    // the side.
    SupplyWaypointGraph(sidewalkGraph);
    DetermineSidewalkSide(spawnHint);
    desiredFacingDir = Vector3::zero();
    PoseIdle();
}

// Relies on the target given to ArmPickupWait: with none, Update takes no approach step. The dead
// and the seated are left as they are.
void RickshawNPC::BeginApproach() {
    if (isDead || isSeated) return;
    exitingToFootpath = isWandering = nodePause = false;
    isApproaching = true;
    PoseWalk();
}

// Switches off what could collide with the vehicle and makes Update return before any movement.
// The position isn't touched here, so placing the passenger on the seat is left to the caller.
void RickshawNPC::EnterVehiclePoseLock() {
    isSeated = true;
    isApproaching = isWandering = exitingToFootpath = nodePause = false;
    velocity = Vector3::zero();
    desiredFacingDir = Vector3::zero();
    PoseSit();
    if (CharacterController* cc = cc_.get()) cc->SetEnabled(false);
    SetColliders(false);
    KeepBodiesKinematic();
}

void RickshawNPC::ExitVehicleResume(Vector3 startPos, const std::vector<Collider*>& ignoreColliders, float ignoreTime) {
    Vector3 p = startPos + Vector3::up() * Mathf::Max(exitUpBias, 0.0f);
    Vector3 ground;
    // The ray starts half a metre above the raised point and its length counts from there: a
    // length of 2 finds ground down to 1.5 m below that point. Without a hit the raised point
    // itself is used.
    if (GroundRay(p + Vector3::up() * 0.5f, Mathf::Max(exitGroundRay, 0.2f), ground)) p = ground + Vector3{0, 0.02f, 0};
    // Placed before the controller and colliders are switched on, so they come back at the exit
    // point and not at the seat.
    transform()->SetPosition(p);
    isSeated = false;
    CharacterController* cc = cc_.get();
    if (cc) cc->SetEnabled(true);
    SetColliders(true);
    KeepBodiesKinematic();
    if (!ignoreColliders.empty() && cc) {
        // Pairs still ignored from an earlier exit are restored before the list is cleared. Once
        // off the list, nothing here would ever switch their collisions on again.
        for (const Ref<Collider>& c : ignored_)
            if (c) Physics::IgnoreCollision(cc, c.get(), false);
        ignored_.clear();
        for (Collider* c : ignoreColliders)
            if (c) {
                Physics::IgnoreCollision(cc, c, true);
                ignored_.push_back(c);
            }
        // Update counts this down and then restores the pairs.
        ignoreLeft_ = ignoreTime;
    }
    velocity = Vector3::zero();
    desiredFacingDir = Vector3::zero();
    lastPos_ = p;
    DetermineSidewalkSide(p);
    if (walkToFootpathAfterExit) {
        Vector3 target = FindClosestFootpathTarget(p);
        target.y = p.y;
        // A passenger already within the stop distance of the footpath skips this walk and starts
        // strolling at once.
        if (FlatDistance(target, p) > exitToFootpathStopDistance) {
            exitFootpathTarget = target;
            exitingToFootpath = true;
            isApproaching = isWandering = nodePause = false;
            // StepFootpath measures its time limit from here, so a blocked passenger doesn't push
            // towards the footpath forever.
            exitWalkStartT = Time::time();
            PoseWalk();
            return;
        }
    }
    BeginWanderFromNearest();
}

// A null list empties the graph, after which BeginWanderFromNearest can only leave the passenger
// standing idle.
void RickshawNPC::SupplyWaypointGraph(const std::vector<Ref<Waypoint>>* waypoints) {
    if (waypoints)
        graph = *waypoints;
    else
        graph.clear();
}

void RickshawNPC::WalkAwayUnboarded() {
    if (isDead || isSeated) return;
    isApproaching = false;
    // Forgetting the target keeps a later BeginApproach from walking back to the old vehicle
    // before a new ArmPickupWait.
    approachTarget = nullptr;
    velocity = Vector3::zero();
    desiredFacingDir = Vector3::zero();
    BeginWanderFromNearest();
}

// ---- damage ----

void RickshawNPC::TakeDamage(int dmg) {
    if (isDead) return;
    // The sign is ignored, so a negative amount hurts too and can't heal: 30 health and a damage
    // of -40 end at 0, not 70.
    currentHealth = Mathf::Max(0, currentHealth - Mathf::Abs(dmg));
    if (currentHealth == 0) Die();
}

void RickshawNPC::Die() {
    isDead = true;
    isApproaching = isWandering = exitingToFootpath = nodePause = false;
    velocity = Vector3::zero();
    desiredFacingDir = Vector3::zero();
    if (CharacterController* cc = cc_.get()) cc->SetEnabled(false);
    SetColliders(false);
    KeepBodiesKinematic();
    // The death parameter may be a trigger or a bool, so its type is looked up before it is set. A
    // controller without it keeps its current pose.
    if (Animator* a = anim_.get())
        for (const AnimatorControllerParameter& p : a->parameters())
            if (p.nameHash() == hDie_) {
                if (p.type == AnimatorControllerParameterType::Trigger)
                    a->SetTrigger(hDie_);
                else if (p.type == AnimatorControllerParameterType::Bool)
                    a->SetBool(hDie_, true);
                break;
            }
    // Must start above 0, since Update counts down and switches the object off only while time is
    // left. A setting of 0 would otherwise leave the body standing for good.
    despawnLeft_ = Mathf::Max(despawnAfterDeath, 0.2f);
}

// The order matters: Die leaves isSeated as it was, so Dead has to be tested before Seated.
RickshawNPC::Phase RickshawNPC::phase() const {
    if (isDead) return Phase::Dead;
    if (isSeated) return Phase::Seated;
    if (exitingToFootpath) return Phase::WalkingToFootpath;
    if (isApproaching) return Phase::Approaching;
    if (isWandering) return Phase::Wandering;
    if (nodePause) return Phase::NodePause;
    return Phase::Waiting;
}

const char* RickshawNPC::PhaseName(Phase p) {
    switch (p) {
        case Phase::Waiting:
            return "Waiting";
        case Phase::Approaching:
            return "Approaching";
        case Phase::Seated:
            return "Seated";
        case Phase::WalkingToFootpath:
            return "WalkingToFootpath";
        case Phase::Wandering:
            return "Wandering";
        case Phase::NodePause:
            return "NodePause";
        case Phase::Dead:
            return "Dead";
    }
    return "Waiting";
}

// ---- the frame ----

void RickshawNPC::Update() {
    const float dt = Time::deltaTime();
    // Runs ahead of the dead and seated returns, so ignored collisions are restored on time in
    // those phases too.
    if (ignoreLeft_ > 0) {
        ignoreLeft_ -= dt;
        if (ignoreLeft_ <= 0) {
            if (CharacterController* cc = cc_.get())
                for (const Ref<Collider>& c : ignored_)
                    if (c) Physics::IgnoreCollision(cc, c.get(), false);
            ignored_.clear();
        }
    }
    if (isDead) {
        if (despawnLeft_ > 0) {
            despawnLeft_ -= dt;
            if (despawnLeft_ <= 0) gameObject()->SetActive(false);
        }
        return;
    }
    // While the pause lasts no step method runs, though gravity and turning go on. When it ends
    // there is no return, so the first stroll step falls in the same frame.
    if (nodePause) {
        pauseLeft_ -= dt;
        if (pauseLeft_ <= 0) {
            nodePause = false;
            AdvanceWaypoint();
            RebuildSegment(false);
            isWandering = true;
            PoseWalk();
        }
    }
    if (isSeated) return;
    CharacterController* cc = cc_.get();
    const bool ccOn = cc && cc->enabled() && cc->isActiveAndEnabled();
    const bool grounded = ccOn && cc->isGrounded();
    // On the ground the fall speed is reset to a fixed value each frame. Otherwise gravity would
    // add up while walking, and stepping off an edge would start at a great speed.
    if (grounded && velocity.y < 0) velocity.y = groundedStickY;
    velocity.y += gravity * dt;

    // At most one step runs, in this order of preference. Each works on the horizontal velocity
    // and facing, leaving the vertical speed to gravity and StepAid.
    if (exitingToFootpath)
        StepFootpath();
    else if (isApproaching && approachTarget)
        StepApproach();
    else if (isWandering)
        StepWander();

    // Has to sit between the step and the move: it reads the facing the step has just chosen, and
    // the lift it gives must be in the velocity that Move receives.
    if (stepAssist && ccOn && Moving()) StepAid();
    // A passenger standing on the ground has nowhere to go: no sweep this frame.
    const bool still = grounded && !Moving() && velocity.x == 0 && velocity.z == 0;
    if (ccOn && !still) cc->Move(velocity * dt);
    // Nothing was moved, so the gravity added above is taken back.
    if (still) velocity.y = groundedStickY;
    Turn(dt);

    Vector3 now = transform()->position();
    if (Moving() && (now - lastPos_).sqrMagnitude() < 0.0025f) {
        stuckTimer += dt;
        if (stuckTimer >= stuckRepathTime) {
            if (isWandering) RebuildSegment(true);
            stuckTimer = 0;
        }
    } else {
        stuckTimer = 0;
    }
    lastPos_ = now;
}

// Expects a flat direction of length 1, or the speed would differ from walkSpeed. The direction is
// kept so that callers have one to use when they stand right on their target.
void RickshawNPC::Walk(Vector3 dir) {
    velocity.x = dir.x * walkSpeed;
    velocity.z = dir.z * walkSpeed;
    desiredFacingDir = dir;
    lastMoveDir = dir;
    PoseWalk();
}

void RickshawNPC::StepApproach() {
    Vector3 to = Flat(approachTarget->position() - transform()->position());
    float d = to.magnitude();
    // The approaching flag stays set on arrival, so the passenger sets off again if the target
    // rolls away. With a stop distance of 0.6 they stand at 0.5 m and walk at 0.7 m.
    if (d <= approachStopDistance) {
        velocity.x = velocity.z = 0;
        desiredFacingDir = Vector3::zero();
        PoseIdle();
        return;
    }
    Walk(d > 1e-4f ? to / d : lastMoveDir);
}

void RickshawNPC::StepFootpath() {
    Vector3 pos = transform()->position();
    bool timeUp = Time::time() - exitWalkStartT >= Mathf::Max(exitToFootpathHardTimeout, 0.2f);
    bool arrived = FlatDistance(exitFootpathTarget, pos) <= exitToFootpathStopDistance;
    if (timeUp || arrived) {
        // Only an arrival halts the passenger. On a timeout the speed is kept, so the walk runs
        // straight on into the stroll.
        if (arrived) {
            velocity.x = velocity.z = 0;
            desiredFacingDir = Vector3::zero();
        }
        exitingToFootpath = false;
        BeginWanderFromNearest();
        return;
    }
    Vector3 to = Flat(exitFootpathTarget - pos);
    float d = to.magnitude();
    Walk(d > 1e-4f ? to / d : lastMoveDir);
}

void RickshawNPC::StepWander() {
    if (segmentCount() == 0) {
        AdvanceWaypoint();
        RebuildSegment(false);
    }
    Vector3 pos = transform()->position();
    // One frame may drop several points, as those around a tight corner can all lie within reach.
    // Using up the last one means the node is reached, and the pause begins before any further
    // step.
    while (segmentCount() > 0 && FlatDistance(segmentPoint(0), pos) <= waypointReachDist) {
        ++segHead_;
        if (segmentCount() == 0) {
            StartNodePause();
            return;
        }
    }
    if (segmentCount() == 0) return;
    Vector3 target = segmentPoint(0);
    Vector3 off = Flat(target - pos);
    Vector3 dir = off.sqrMagnitude() > 1e-6f ? off.normalized() : lastMoveDir;
    Vector3 aim = Flat(target + dir * Mathf::Clamp(lookAhead, 0.0f, 4.0f) - pos);
    if (aim.sqrMagnitude() > 1e-6f) dir = aim.normalized();
    Walk(dir);
}

void RickshawNPC::StartNodePause() {
    isWandering = false;
    nodePause = true;
    velocity.x = velocity.z = 0;
    desiredFacingDir = Vector3::zero();
    PoseIdle();
    // The two limits may be set in either order. Update counts the pause down and then moves on to
    // the next waypoint.
    float lo = Mathf::Min(idleAtNodeMin, idleAtNodeMax), hi = Mathf::Max(idleAtNodeMin, idleAtNodeMax);
    pauseLeft_ = Random::Range(lo, hi);
}

// Helps over low obstacles with two sphere probes: if the lower one is blocked and the upper one
// is free, the passenger is lifted. It uses the controller unchecked, so call it only with one
// present, as Update does.
void RickshawNPC::StepAid() {
    CharacterController* cc = cc_.get();
    Vector3 dir = Flat(desiredFacingDir);
    if (!cc->isGrounded() || dir.magnitude() < 0.01f) return;
    dir = dir.normalized();
    float r = Mathf::Max(0.95f * cc->radius(), 0.05f);
    float reach = Mathf::Max(stepForwardCheck, 0.05f);
    Vector3 pos = transform()->position();
    // The lower probe looks a metre past its reach. While the passenger walks on along the same
    // line inside the stretch found clear, a probe from here would find nothing either; it looks
    // again at the latest a quarter of a second later, for whatever has moved into the way.
    constexpr float kLookPast = 1.0f, kLookAgain = 0.25f;
    const float now = Time::time();
    // The stretch found clear counts only for nearly the same heading, within about 1.8 degrees,
    // and, in the test below, for positions at most 2 cm off its line.
    if (aidClearLen_ >= 0 && now - aidClearT_ < kLookAgain && Vector3::Dot(dir, aidClearDir_) >= 0.9995f) {
        Vector3 moved = pos - aidClearFrom_;
        float along = Vector3::Dot(moved, aidClearDir_);
        if (along >= -0.001f && along <= aidClearLen_ && (moved - aidClearDir_ * along).sqrMagnitude() <= 0.0004f)
            return;
    }
    // The old stretch is dropped before probing. If the way proves blocked it stays dropped, so
    // the probe is repeated each frame until the obstacle is passed.
    aidClearLen_ = -1;
    RaycastHit hit;
    const bool near = Physics::SphereCast(pos + Vector3::up() * r, r, dir, hit, reach + kLookPast, stepMask,
                                          QueryTriggerInteraction::Ignore);
    if (!near || hit.distance > reach) {
        aidClearFrom_ = pos;
        aidClearDir_ = dir;
        // The stretch is how far the passenger can walk before the obstacle comes within reach.
        // With a reach of 0.5, a hit at 1.2 m leaves 0.7 m, and no hit leaves the full metre.
        aidClearLen_ = near ? hit.distance - reach : kLookPast;
        aidClearT_ = now;
        return;
    }
    // The upper probe is never lower than the step the controller climbs by itself. If it hits as
    // well, the obstacle is too tall to step on and there is no lift.
    float upper = Mathf::Max(stepHeight, cc->stepOffset());
    if (Physics::SphereCast(pos + Vector3::up() * upper, r, dir, hit, reach, stepMask, QueryTriggerInteraction::Ignore))
        return;
    // Taking the larger value means a faster rise already under way isn't slowed.
    velocity.y = Mathf::Max(velocity.y, stepUpSpeed);
}

// Turns in two stages: the wanted direction is smoothed, then the body follows at a limited rate.
// At a turnSpeed of 360 and a frame of 0.02 s it turns 7.2 degrees at most. With no wanted
// direction it finishes turning to the last one.
void RickshawNPC::Turn(float dt) {
    Vector3 goal = Flat(desiredFacingDir);
    if (goal.magnitude() >= 0.01f)
        facingDirSmoothed = Vector3::SmoothDamp(facingDirSmoothed, goal.normalized(), facingVelRef_,
                                                Mathf::Max(facingSmoothTime, 0.01f), dt);
    Vector3 f = Flat(facingDirSmoothed);
    // Smoothing between opposite directions can pass close to zero, which gives no heading, so the
    // rotation is kept for that frame.
    if (f.magnitude() < 0.01f) return;
    Quaternion want = Quaternion::LookRotation(f.normalized(), Vector3::up());
    transform()->SetRotation(Quaternion::RotateTowards(transform()->rotation(), want, turnSpeed * dt));
}

// ---- the road graph ----

Waypoint* RickshawNPC::NearestWaypoint(Vector3 p) const {
    // Compares squared distances, height included, and skips waypoints that are gone. The result
    // is null when none is left, and callers have to handle that.
    Waypoint* best = nullptr;
    float bestD = Mathf::Infinity;
    for (const Ref<Waypoint>& r : graph) {
        Waypoint* w = r.get();
        if (!w) continue;
        float d = (w->transform()->position() - p).sqrMagnitude();
        if (d < bestD) {
            bestD = d;
            best = w;
        }
    }
    return best;
}

// Compares the point with the two kerb positions beside the nearest waypoint. With the road along
// +z and an offset of 3, a point 2 m to the right is 1 m from the right one and 5 m from the left,
// giving 1. A tie goes right, and without a waypoint the side stays as it was.
void RickshawNPC::DetermineSidewalkSide(Vector3 point) {
    Waypoint* w = NearestWaypoint(point);
    if (!w) return;
    Vector3 wp = w->transform()->position();
    Vector3 dir = w->transform()->forward();
    for (const Ref<Waypoint>& n : w->nextWaypoints)
        if (n) {
            Vector3 d = n->transform()->position() - wp;
            if (Flat(d).sqrMagnitude() > 1e-4f) dir = d;
            break;
        }
    dir = Flat(dir);
    if (dir.sqrMagnitude() < 1e-8f) dir = Vector3::forward();
    Vector3 right = RightOf(dir.normalized());
    float dr = (point - (wp + right * sidewalkOffset)).sqrMagnitude();
    float dl = (point - (wp - right * sidewalkOffset)).sqrMagnitude();
    sidewalkSide = dr <= dl ? 1 : -1;
}

Waypoint* RickshawNPC::PickNextFrom(Waypoint* cur, Waypoint* prev) const {
    if (!cur) return nullptr;
    const auto& next = cur->nextWaypoints;
    // A dead end names itself as its successor, so AdvanceWaypoint stays at that node.
    if (next.empty()) return cur;
    // A sole successor is taken even if it leads back to where the passenger came from.
    if (next.size() == 1) return next[0].get();
    // The candidates: the successors other than the node we came from (all of them when that
    // leaves none). Small and fixed: a fork has a handful of roads.
    std::array<Waypoint*, 8> cand{};
    size_t n = 0;
    for (const Ref<Waypoint>& r : next)
        if (r && r.get() != prev && n < cand.size()) cand[n++] = r.get();
    if (n == 0)
        for (const Ref<Waypoint>& r : next)
            if (r && n < cand.size()) cand[n++] = r.get();
    if (n == 0) return nullptr;
    if (!preferForwardNext) return cand[static_cast<size_t>(Random::Range(0, static_cast<int>(n)))];
    // Prefers the road that bends least from the waypoint's own forward: of two at 10 and 80
    // degrees the first wins.
    Vector3 ref = Flat(cur->transform()->forward());
    if (ref.sqrMagnitude() < 1e-6f) ref = Flat(transform()->forward());
    ref = ref.normalized();
    Waypoint* best = nullptr;
    float bestAngle = Mathf::Infinity;
    const Vector3 at = cur->transform()->position();
    for (size_t i = 0; i < n; ++i) {
        Vector3 d = Flat(cand[i]->transform()->position() - at);
        if (d.sqrMagnitude() < 1e-6f) continue;
        float a = Vector3::Angle(ref, d);
        if (a < bestAngle) {
            bestAngle = a;
            best = cand[i];
        }
    }
    // Candidates lying on the waypoint itself have no angle and were skipped. If that was all of
    // them, the first one is used.
    return best ? best : cand[0];
}

Vector3 RickshawNPC::GetOffsetPosAtWaypoint(Waypoint* wp, Waypoint* prev, Waypoint* next) const {
    const Vector3 p = wp->transform()->position();
    if (!useSidewalkOffset || sidewalkOffset <= 0) return p;
    Vector3 in = prev ? Flat(p - prev->transform()->position()) : Vector3::zero();
    Vector3 out = next ? Flat(next->transform()->position() - p) : Vector3::zero();
    // Each leg is scaled to length 1 before they are added, so a long road doesn't outweigh a
    // short one. Coming in along +z and leaving along +x gives the diagonal, and an offset of 3 on
    // side 1 lands about 2.1 m towards +x and 2.1 m towards -z.
    const bool inOk = in.sqrMagnitude() >= 1e-4f, outOk = out.sqrMagnitude() >= 1e-4f;
    Vector3 travel;
    if (inOk && outOk)
        travel = in.normalized() + out.normalized();
    else if (inOk)
        travel = in;
    else if (outOk)
        travel = out;
    else
        travel = Flat(wp->transform()->forward());
    // Turning straight back makes the two legs cancel out. A fixed direction then stands in,
    // because a zero vector has no right side.
    if (travel.sqrMagnitude() < 1e-4f) travel = Vector3::forward();
    return p + RightOf(travel.normalized()) * (sidewalkOffset * (sidewalkSide >= 0 ? 1.0f : -1.0f));
}

// Tries the footpath area, then any walkable area, then a ray to the ground, and last returns the
// point unchanged. The ray starts 1 m up, so a length of 4 reaches 3 m below the point. Whatever
// is found is raised by 2 cm.
Vector3 RickshawNPC::FootpathOrGroundNear(Vector3 p, float radius, float groundRayLength) const {
    NavMeshHit hit;
    if (NavMesh::SamplePosition(p, hit, radius, footpathAreaMask) ||
        NavMesh::SamplePosition(p, hit, radius, NavMesh::AllAreas))
        return hit.position + Vector3{0, 0.02f, 0};
    Vector3 g;
    if (GroundRay(p + Vector3::up(), groundRayLength, g)) return g + Vector3{0, 0.02f, 0};
    return p;
}

Vector3 RickshawNPC::SampleFootpathOrGround(Vector3 p) const {
    return FootpathOrGroundNear(p, Mathf::Max(navSampleRadius, 0.1f), 4);
}

Vector3 RickshawNPC::FindClosestFootpathTarget(Vector3 p) const {
    return FootpathOrGroundNear(p, Mathf::Max(exitFootpathSearchRadius, 0.2f), 6);
}

void RickshawNPC::BeginWanderFromNearest() {
    nodePause = false;
    Waypoint* nearest = NearestWaypoint(transform()->position());
    // With no waypoint to follow, all walking ends and the passenger stands idle.
    if (!nearest) {
        isWandering = isApproaching = exitingToFootpath = false;
        PoseIdle();
        return;
    }
    currentWp = nearest;
    // There is no previous node at the start of a stroll, so no road out is ruled out as the way
    // back.
    prevWp = nullptr;
    nextWp = PickNextFrom(nearest, nullptr);
    RebuildSegment(false);
    isWandering = true;
    isApproaching = exitingToFootpath = false;
    PoseWalk();
}

void RickshawNPC::AdvanceWaypoint() {
    // Shifted before picking, because the choice needs the new current node and the one just left.
    // A null current node gives a null next, which RebuildSegment handles.
    prevWp = currentWp;
    currentWp = nextWp;
    nextWp = PickNextFrom(currentWp.get(), prevWp.get());
}

void RickshawNPC::RebuildSegment(bool fromHere) {
    ClearSegment();
    Waypoint* cur = currentWp.get();
    Waypoint* nxt = nextWp.get();
    // Without a pair of nodes a single point 2 m ahead is queued, so the stroll still has
    // somewhere to go.
    if (!cur || !nxt) {
        Vector3 dir = Flat(lastMoveDir);
        if (dir.sqrMagnitude() < 1e-6f) dir = Flat(transform()->forward());
        dir = dir.sqrMagnitude() > 1e-6f ? dir.normalized() : Vector3::forward();
        Queue(SampleFootpathOrGround(transform()->position() + dir * 2.0f));
        return;
    }
    Waypoint* after = PickNextFrom(nxt, cur);
    // A fresh segment starts at the node's kerb position. With fromHere it starts at the
    // passenger, who then isn't sent back to the node.
    Vector3 a =
        fromHere ? transform()->position() : SampleFootpathOrGround(GetOffsetPosAtWaypoint(cur, prevWp.get(), nxt));
    Vector3 b = SampleFootpathOrGround(GetOffsetPosAtWaypoint(nxt, cur, after ? after : cur));
    Vector3 in = Flat(b - a);
    // Both ends can coincide, as at a dead end, and the waypoint's own forward then gives the
    // direction.
    if (in.magnitude() < 0.01f) in = Flat(cur->transform()->forward());
    in = in.sqrMagnitude() > 1e-8f ? in.normalized() : Vector3::forward();
    Vector3 out;
    if (after) {
        // The node after next is looked up only to put the far point on its kerb as well, so that
        // out runs from kerb to kerb.
        Waypoint* afterNext = PickNextFrom(after, nxt);
        out = Flat(GetOffsetPosAtWaypoint(after, nxt, afterNext) - b);
    } else {
        out = Flat(nxt->transform()->forward());
    }
    out = out.sqrMagnitude() > 1e-6f ? out.normalized() : in;
    // Capped at 45% of the length so that the two corner points can't pass each other on a
    // straight: over 10 m a radius of 6 becomes 4.5, putting them at 4.5 and 5.5 m.
    float c = Mathf::Clamp(cornerRadius, 0.0f, 0.45f * (a - b).magnitude());
    Queue(SampleFootpathOrGround(a + in * c));
    // Set back along the outgoing direction, so the last stretch to b already points down the next
    // road.
    Queue(SampleFootpathOrGround(b - out * c));
    Queue(b);
}

}  // namespace kd
