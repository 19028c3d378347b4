/*
 * Initialize readies a pooled walker and gives it a first target; from then on Update runs its
 * frame in a fixed order: distance check, stop timer, movement, arrival, stuck check, ambient
 * stop. Arrivals and reroutes share the same two methods, one for the city graph and one for the
 * beach round, and both send their target through MoveTo. The stop state gates the walk: while it
 * is set, Update neither moves nor turns the body. NPCNavigator is asked first whether the
 * pedestrian is dead, fleeing or without a ready agent.
 */
#include "city/NPCWaypointNavigator.h"

#include <cmath>

#include "city/NPCNavigator.h"
#include "city/NPCSpawner.h"
#include "city/Waypoint.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/CharacterController.h"
#include "platform/render/MeshRenderer.h"

namespace kd {

namespace {
// Clears the road bit from the mask of all areas, so a target beside a waypoint cannot snap onto
// the carriageway.
int NoRoad() { return NavMesh::AllAreas & ~(1 << NavArea::Road); }
}  // namespace

void NPCWaypointNavigator::Awake() {
    npc_ = GetComponent<NPCNavigator>();
    agent_ = GetComponentInChildren<NavMeshAgent>(true);
    cc_ = GetComponentInChildren<CharacterController>(true);
    for (MeshRenderer* r : GetComponentsInChildren<MeshRenderer>(true)) renderers_.emplace_back(r);
}

// Returns a reference into the spawner's live list when that is the one walked, so the result must
// not be kept beyond the spawner's life.
const std::vector<Ref<Waypoint>>& NPCWaypointNavigator::AllWaypoints() const {
    if (NPCSpawner* s = listOwner_.get()) return s->cityWaypoints;
    return ownList_;
}

Waypoint* NPCWaypointNavigator::RandomWaypoint() const {
    const auto& all = AllWaypoints();
    if (all.empty()) return nullptr;
    return all[static_cast<size_t>(Random::Range(0, static_cast<int>(all.size())))].get();
}

void NPCWaypointNavigator::Initialize(Waypoint* start, Transform* player, const std::vector<Ref<Waypoint>>& all,
                                      float speed, float despawnDistance, float meshOffDistance, bool beachMode) {
    playerTransform = player;
    if (!playerTransform)
        if (GameObject* p = GameObject::FindWithTag("Player")) playerTransform = p->transform();
    NPCSpawner* s = NPCSpawner::Instance.get();
    // Compares addresses, not contents. For the spawner's own list a reference to the spawner is
    // enough, which spares each walker a copy of the whole city; another list is copied because
    // its lifetime is unknown.
    if (s && &s->cityWaypoints == &all) {
        listOwner_ = s;
        ownList_.clear();
    } else {
        listOwner_ = nullptr;
        ownList_ = all;
    }
    if (NavMeshAgent* a = agent_.get()) {
        // The character controller moves the body and HandleSmoothRotation turns it, so the agent
        // must not write the transform as well.
        a->SetUpdatePosition(false);
        a->SetUpdateRotation(false);
        a->SetSpeed(speed);
        a->SetAcceleration(acceleration);
        a->SetStoppingDistance(stopDistance);
        // A lower number means a higher priority, so beach walkers give way to city walkers.
        a->SetAvoidancePriority(beachMode ? 60 : 50);
    }
    if (NPCNavigator* n = npc_.get()) n->SetWalkSpeed(speed);
    baseWalkSpeed = speed;
    // Squared once here so that HandleLOD can compare without a square root: 150 m becomes 22500.
    despawnDistSqr = despawnDistance * despawnDistance;
    disableMeshDistSqr = meshOffDistance * meshOffDistance;
    // Forces a change, as SetMeshes returns early when the state is the same. Without it a reused
    // body could keep renderers that were switched off elsewhere.
    meshesOn_ = false;
    SetMeshes(true);
    ResetAmbientTimer();
    nextStuckCheckT = Time::time() + stuckCheckInterval;
    stuckTimer = 0;
    stop_ = Stop::None;
    isWaiting = false;
    isBeachMode = beachMode;
    if (beachMode) {
        beachPatrolPoints.clear();
        if (NPCSpawner* sp = NPCSpawner::Instance.get())
            if (Transform* parent = sp->beachSpawnPointsParent.get())
                for (Transform* c : parent->children()) beachPatrolPoints.emplace_back(c);
        NextBeachTarget();
    } else {
        Waypoint* first = start ? start : RandomWaypoint();
        currentWaypoint = first;
        previousWaypoint = nullptr;
        MoveToCityWaypoint(first);
    }
    initialized = true;
}

// Sets the time of the next ambient stop rather than adding to it, so a short value can also bring
// the stop forward.
void NPCWaypointNavigator::SuppressAmbientFor(float d) { nextAmbientStopT = Time::time() + d; }

void NPCWaypointNavigator::ResetAmbientTimer() {
    nextAmbientStopT = Time::time() + Random::Range(minWalkTime, maxWalkTime);
}

// Returns false without touching the agent when the body is dead or its agent is not ready. The
// stopped flag is cleared first, because a stopped agent would accept the destination and stay
// where it is.
bool NPCWaypointNavigator::MoveTo(Vector3 p) {
    NPCNavigator* n = npc_.get();
    if (!n || n->IsDead() || !n->AgentReady()) return false;
    agent_->SetIsStopped(false);
    n->SetModeWalk();
    return agent_->SetDestination(p);
}

// Aims beside the waypoint, not at it. Walking along +z gives the side +x, so with an offset of
// 0.8 the target lies 0.8 m along +x; walkers coming the other way get -x and the two streams keep
// apart. If no mesh outside the road lies within 1.5 m, the waypoint itself is the target.
void NPCWaypointNavigator::MoveToCityWaypoint(Waypoint* w) {
    if (!w) return;
    const Vector3 lane = w->GetPosition();
    Vector3 d = lane - transform()->position();
    d.y = 0;
    // On top of the waypoint there is no direction to normalise, so the way the body faces stands
    // in.
    d = d.sqrMagnitude() > 1e-8f ? d.normalized() : transform()->forward();
    Vector3 side = Vector3::Cross(Vector3::up(), d);
    side = side.sqrMagnitude() > 1e-8f ? side.normalized() : Vector3::zero();
    NavMeshHit hit;
    const Vector3 target =
        NavMesh::SamplePosition(lane + side * leftSideOffset, hit, 1.5f, NoRoad()) ? hit.position : lane;
    MoveTo(target);
}

void NPCWaypointNavigator::OnCityDestinationReached() {
    Waypoint* cur = currentWaypoint.get();
    if (!cur) {
        Waypoint* any = RandomWaypoint();
        currentWaypoint = any;
        MoveToCityWaypoint(any);
        return;
    }
    // The successors other than the way back; at a node whose only way on is back, that.
    Waypoint* prev = previousWaypoint.get();
    int options = 0;
    Waypoint* pick = nullptr;
    for (const Ref<Waypoint>& r : cur->nextWaypoints) {
        Waypoint* w = r.get();
        if (!w || w == prev) continue;
        ++options;
        // Draws evenly in one pass without building a list: the k-th candidate replaces the pick
        // with chance 1/k. Of three, the last wins with 1/3 and the second with 1/2 times 2/3,
        // which is also 1/3.
        if (Random::Range(0, options) == 0) pick = w;
    }
    if (!pick && !cur->nextWaypoints.empty()) {
        const auto& list = cur->nextWaypoints;
        pick = list[static_cast<size_t>(Random::Range(0, static_cast<int>(list.size())))].get();
    }
    if (!pick) pick = RandomWaypoint();  // a dead end: anywhere in the city
    previousWaypoint = cur;
    currentWaypoint = pick;
    MoveToCityWaypoint(pick);
}

void NPCWaypointNavigator::NextBeachTarget() {
    if (beachPatrolPoints.empty()) return;
    const int n = static_cast<int>(beachPatrolPoints.size());
    // With no valid index yet, the round starts from the nearest point, and the step below then
    // moves on to the one after it. Of five points with number 4 nearest, the first target is 0.
    if (currentBeachIndex < 0 || currentBeachIndex >= n) {
        float best = 0;
        int bi = 0;
        for (int i = 0; i < n; ++i) {
            Transform* t = beachPatrolPoints[static_cast<size_t>(i)].get();
            if (!t) continue;
            const float s = (t->position() - transform()->position()).sqrMagnitude();
            if (i == 0 || s < best) {
                best = s;
                bi = i;
            }
        }
        currentBeachIndex = bi;
    }
    currentBeachIndex = (currentBeachIndex + 1) % n;
    Transform* t = beachPatrolPoints[static_cast<size_t>(currentBeachIndex)].get();
    if (!t) return;
    // Spreads walkers bound for the same point by up to 1.5 m; the height of the offset is dropped
    // to stay at the point's level.
    const Vector3 o = Random::insideUnitSphere() * 1.5f;
    MoveTo(t->position() + Vector3{o.x, 0, o.z});
}

void NPCWaypointNavigator::SetMeshes(bool on) {
    if (meshesOn_ == on) return;
    meshesOn_ = on;
    for (const Ref<MeshRenderer>& r : renderers_)
        if (r) r->SetEnabled(on);
    // Out of sight, far from the player, a walker steers round the others with the crowd's
    // cheapest avoidance; up close, with its best.
    if (NavMeshAgent* a = agent_.get())
        a->SetObstacleAvoidanceType(on ? ObstacleAvoidanceType::HighQualityObstacleAvoidance
                                       : ObstacleAvoidanceType::LowQualityObstacleAvoidance);
}

// True means the body has gone back to the pool, and the caller must end its frame at once.
// Without a player nothing is hidden or returned.
bool NPCWaypointNavigator::HandleLOD() {
    Transform* p = playerTransform.get();
    if (!p) return false;
    const float s = (transform()->position() - p->position()).sqrMagnitude();
    SetMeshes(s < disableMeshDistSqr);
    if (s > despawnDistSqr) {
        if (NPCSpawner* sp = NPCSpawner::Instance.get()) {
            sp->ReturnNpcToPool(gameObject());
            return true;
        }
    }
    return false;
}

void NPCWaypointNavigator::SyncAgentToCharacterController() {
    CharacterController* c = cc_.get();
    NavMeshAgent* a = agent_.get();
    if (!c || !c->enabled() || !a) return;
    const Vector3 body = transform()->position();
    const Vector3 off = a->nextPosition() - body;
    // Lets the planned position lead by up to the agent's radius, then pulls it in by a tenth per
    // frame. With a radius of 0.5, a lead of 2 m becomes 1.8 m, so a blocked body is not left
    // behind by its agent.
    if (off.magnitude() > a->radius()) a->SetNextPosition(body + off * 0.9f);
    const float dt = Time::deltaTime();
    const Vector3 v = a->velocity();
    // The fall is a steady 9.8 m/s, not an acceleration, which holds the body to the ground on
    // slopes and steps.
    c->Move({v.x * dt, -9.8f * dt, v.z * dt});
}

void NPCWaypointNavigator::HandleSmoothRotation() {
    NavMeshAgent* a = agent_.get();
    Vector3 t = a->steeringTarget() - transform()->position();
    t.y = 0;
    // Closer than about 0.3 m the direction to the steering point swings wildly, so the body keeps
    // its heading.
    if (t.sqrMagnitude() < 0.1f) t = transform()->forward();
    t.y = 0;
    if (t.sqrMagnitude() < 1e-8f) return;
    const Quaternion want = Quaternion::LookRotation(t.normalized(), Vector3::up());
    const Quaternion now = transform()->rotation();
    // Walking slower while facing more than 90 degrees away tightens the turn. At 120 degrees per
    // second a full about-face takes 1.5 s.
    a->SetSpeed(Quaternion::Angle(now, want) > 90 ? baseWalkSpeed * 0.6f : baseWalkSpeed);
    transform()->SetRotation(Quaternion::RotateTowards(now, want, rotationSpeed * Time::deltaTime()));
}

void NPCWaypointNavigator::StuckCheck() {
    const float now = Time::time();
    if (now < nextStuckCheckT) return;
    nextStuckCheckT = now + stuckCheckInterval;
    NavMeshAgent* a = agent_.get();
    // Standing still counts only with a path and outside a stop. With checks every 0.8 s and a
    // limit of 4, the sixth slow check in a row reroutes, at about 4.8 s; one good check starts
    // the count again.
    if (a && a->velocity().magnitude() < minVelocity && a->hasPath() && stop_ == Stop::None) {
        stuckTimer += stuckCheckInterval;
        if (stuckTimer > resetPathTime) {
            stuckTimer = 0;
            ++reroutes;
            // Treats the blocked target as reached, which moves the walker on to another one.
            if (isBeachMode)
                NextBeachTarget();
            else
                OnCityDestinationReached();
        }
    } else {
        stuckTimer = 0;
    }
}

void NPCWaypointNavigator::BeginAmbientStop() {
    NPCNavigator* n = npc_.get();
    if (n && n->IsFleeing()) return;
    stop_ = Stop::Ambient;
    isWaiting = true;
    if (NavMeshAgent* a = agent_.get(); a && n && n->AgentReady()) a->SetIsStopped(true);
    if (n) n->SetModeIdle();
    stopEndT_ = Time::time() + Random::Range(stopDurMin, stopDurMax);
    if (Random::value() < lookChance && n) n->TriggerLooking();
}

void NPCWaypointNavigator::StopShort(float d) {
    NPCNavigator* n = npc_.get();
    if (n && n->IsFleeing()) return;
    // Drops a running stop first, so the forced duration replaces what was left of it.
    CancelStop();
    stop_ = Stop::Forced;
    isWaiting = true;
    if (NavMeshAgent* a = agent_.get(); a && n && n->AgentReady()) a->SetIsStopped(true);
    if (n) n->SetModeIdle();
    stopEndT_ = Time::time() + d;
}

void NPCWaypointNavigator::EndStop() {
    NPCNavigator* n = npc_.get();
    const Stop was = stop_;
    stop_ = Stop::None;
    isWaiting = false;
    // A dead or fleeing body controls its own mode and agent, so only the stop state is cleared.
    if (!n || n->IsDead() || n->IsFleeing()) return;
    n->SetModeWalk();
    if (NavMeshAgent* a = agent_.get(); a && n->AgentReady()) a->SetIsStopped(false);
    // A forced stop keeps the ambient schedule and the current target.
    if (was != Stop::Ambient) return;
    ResetAmbientTimer();
    if (NavMeshAgent* a = agent_.get(); a && a->remainingDistance() < 1) {
        if (isBeachMode)
            NextBeachTarget();
        else
            OnCityDestinationReached();
    }
}

// Releases the agent but leaves the mode alone, since the callers go on to a flight or to another
// stop.
void NPCWaypointNavigator::CancelStop() {
    if (stop_ == Stop::None) return;
    stop_ = Stop::None;
    isWaiting = false;
    NPCNavigator* n = npc_.get();
    if (NavMeshAgent* a = agent_.get(); a && n && n->AgentReady()) a->SetIsStopped(false);
}

void NPCWaypointNavigator::OnDisable() {
    stop_ = Stop::None;
    isWaiting = false;
}

void NPCWaypointNavigator::Update() {
    if (!initialized) return;
    NPCNavigator* n = npc_.get();
    if (!n || n->IsDead()) return;
    if (n->IsFleeing()) {
        // The agent must be released before the flight, or a walker frightened during a stop would
        // stay held.
        CancelStop();
        if (HandleLOD()) return;
        if (n->AgentReady()) SyncAgentToCharacterController();
        return;
    }
    if (HandleLOD()) return;
    if (stop_ != Stop::None) {
        if (Time::time() >= stopEndT_) EndStop();
        return;
    }
    NavMeshAgent* a = agent_.get();
    if (n->AgentReady()) {
        SyncAgentToCharacterController();
        HandleSmoothRotation();
    }
    // The remaining distance means little while a path is still being computed, hence the pending
    // check. With a stopping distance of 0.8 m, arrival counts from 1.3 m.
    if (a && n->AgentReady() && !a->pathPending() && a->remainingDistance() <= a->stoppingDistance() + 0.5f) {
        if (isBeachMode)
            NextBeachTarget();
        else
            OnCityDestinationReached();
    }
    StuckCheck();
    if (enableAmbientStops && Time::time() >= nextAmbientStopT) BeginAmbientStop();
}

}  // namespace kd
