/*
 * Steers agents, known to game code by integer id, across a NavMeshWorld's mesh with a Detour
 * crowd. Each id maps to an entry with settings, goal, heading, a cached route and the index of
 * its crowd slot, which Warp may change while the id stays. Changed settings go into the entry
 * first and ApplyParams copies them to the crowd. Update steps the crowd, then works out arrival
 * and heading from the result, and the getters read the state it left. When the crowd cannot be
 * created no agent is ever added, so lookups by id fail before touching it.
 */
#include "platform/nav/NavCrowd.h"

#include "platform/base/Log.h"
#include "platform/nav/NavMeshWorld.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kd {

namespace {

// Detour takes a point as three floats in a row, so this relies on x, y and z lying next to each
// other in Vector3.
const float* F(const Vector3& v) { return &v.x; }
Vector3 V(const float* p) { return {p[0], p[1], p[2]}; }
bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Sampling effort of velocity planning for the four avoidance qualities.
void SetAvoidance(dtCrowd& crowd) {
    dtObstacleAvoidanceParams p;
    // Slot 0 is copied before the loop overwrites it, so the fields not set below keep the crowd's
    // defaults in all four slots.
    std::memcpy(&p, crowd.getObstacleAvoidanceParams(0), sizeof(p));
    p.velBias = 0.5f;
    const unsigned char settings[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 4; ++i) {
        p.adaptiveDivs = settings[i][0];
        p.adaptiveRings = settings[i][1];
        p.adaptiveDepth = settings[i][2];
        crowd.setObstacleAvoidanceParams(i, &p);
    }
}

// Undefined or out-of-range values from game code fall back to safe ones.
NavAgentParams Sanitized(NavAgentParams p) {
    // Non-finite values take the fallback, finite ones are only raised to the lower bound: a
    // radius of -3 becomes 0.01, while a NaN radius becomes the default one.
    auto sane = [](float v, float lo, float fallback) { return std::isfinite(v) ? Mathf::Max(lo, v) : fallback; };
    const NavAgentParams d;
    p.radius = sane(p.radius, 0.01f, d.radius);
    p.height = sane(p.height, 0.01f, d.height);
    p.speed = sane(p.speed, 0.0f, 0.0f);
    p.acceleration = sane(p.acceleration, 0.0f, d.acceleration);
    p.angularSpeed = sane(p.angularSpeed, 0.0f, d.angularSpeed);
    p.stoppingDistance = sane(p.stoppingDistance, 0.0f, 0.0f);
    // The range check matters because ApplyParams turns this value into an index of an avoidance
    // slot.
    const int avoidance = static_cast<int>(p.obstacleAvoidanceType);
    if (avoidance < 0 || avoidance > static_cast<int>(ObstacleAvoidanceType::HighQualityObstacleAvoidance))
        p.obstacleAvoidanceType = d.obstacleAvoidanceType;
    p.avoidancePriority = Mathf::Clamp(p.avoidancePriority, 0, 99);
    return p;
}

// True from the moment a goal is requested until its plan succeeds or fails. An agent that replans
// while walking also passes through these states, so callers that care check targetReplan as well.
bool Pending(const dtCrowdAgent& ag) {
    return ag.targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
           ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

}  // namespace

NavCrowd::NavCrowd(NavMeshWorld& world) : world_(world) {
    crowd_ = dtAllocCrowd();
    if (!crowd_ || !crowd_->init(kMaxAgents, kMaxAgentRadius, world_.navMesh())) {
        Log::Error("NavMesh: crowd could not be created");
        dtFreeCrowd(crowd_);
        crowd_ = nullptr;
        return;
    }
    SetAvoidance(*crowd_);
    agents_.reserve(kMaxAgents);
    spareAgents_.reserve(kMaxAgents);
    // Entries for the first agents with room for their routes, made now: the city's walkers,
    // officers and stand-ins coming and going then cost the crowd nothing.
    for (int i = 0; i < kSpareAgentsMade; ++i) {
        // The negative keys are placeholders that only serve to create the map nodes. AddAgent
        // gives a node its real id when it takes it from the spares.
        Agent& a = agents_[-1 - i];
        a.route.reserve(kMaxRouteCorners);
        a.routeLeft.reserve(kMaxRouteCorners);
    }
    while (!agents_.empty()) spareAgents_.push_back(agents_.extract(agents_.begin()));
    filterMasks_.fill(0);
    // Slot 0 has to stay the all-areas filter, because FilterFor falls back to it when the slots
    // run out.
    filterMasks_[0] = NavArea::AllAreas;
    RefreshFilters();
}

NavCrowd::~NavCrowd() { dtFreeCrowd(crowd_); }

// Rewrites the filters in place from their masks. Slot numbers do not change, so agents already
// pointing at a slot pick up the new contents without ApplyParams.
void NavCrowd::RefreshFilters() {
    if (!crowd_) return;
    for (int i = 0; i < filterCount_; ++i)
        world_.FillFilter(*crowd_->getEditableFilter(i), filterMasks_[static_cast<std::size_t>(i)]);
}

// Finds or claims the crowd filter slot for an area mask. Agents with equal masks share a slot,
// and a claimed slot is not given back when its agents go, so the limit counts distinct masks over
// the crowd's whole life.
int NavCrowd::FilterFor(int areaMask) {
    // Polygon flags in Detour have 16 bits, so masks with all the low 16 set mean the same:
    // 0xffff, 0x1ffff and -1 all become AllAreas and use one slot.
    const int mask =
        static_cast<int>(static_cast<unsigned int>(areaMask) & 0xffffu) == 0xffff ? NavArea::AllAreas : areaMask;
    for (int i = 0; i < filterCount_; ++i)
        if (filterMasks_[static_cast<std::size_t>(i)] == mask) return i;
    if (filterCount_ >= DT_CROWD_MAX_QUERY_FILTER_TYPE) {
        if (!warnedFilters_)
            Log::Warning("NavMesh: more than {} area masks among agents; extra ones use all areas",
                         DT_CROWD_MAX_QUERY_FILTER_TYPE);
        warnedFilters_ = true;
        return 0;
    }
    const int i = filterCount_++;
    filterMasks_[static_cast<std::size_t>(i)] = mask;
    world_.FillFilter(*crowd_->getEditableFilter(i), mask);
    return i;
}

NavCrowd::Agent* NavCrowd::Find(int id) {
    auto it = agents_.find(id);
    return it == agents_.end() ? nullptr : &it->second;
}

const NavCrowd::Agent* NavCrowd::Find(int id) const {
    auto it = agents_.find(id);
    return it == agents_.end() ? nullptr : &it->second;
}

// Builds the crowd's parameters afresh from the entry, so it must run after any change to params,
// stopped or arrived. It needs a valid a.index.
void NavCrowd::ApplyParams(Agent& a) {
    const NavAgentParams& p = a.params;
    dtCrowdAgentParams cp;
    std::memset(&cp, 0, sizeof(cp));
    cp.radius = p.radius;
    cp.height = p.height;
    cp.maxAcceleration = p.acceleration;
    // Stopping is done through a zero top speed, not by dropping the goal, so the path survives
    // and the agent moves on once neither flag is set.
    cp.maxSpeed = (a.stopped || a.arrived) ? 0.0f : p.speed;
    // Both ranges grow with the agent: a radius of 0.5 looks 6 units around for neighbours and
    // walls, and 15 units ahead for path shortcuts.
    cp.collisionQueryRange = cp.radius * 12.0f;
    cp.pathOptimizationRange = cp.radius * 30.0f;
    // How strongly an agent keeps its distance from its neighbours: the less important it is
    // (higher numbers), the more it steps aside, so important agents keep their line.
    cp.separationWeight = 0.5f + 2.0f * static_cast<float>(Mathf::Clamp(p.avoidancePriority, 0, 99)) / 99.0f;
    cp.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION;
    if (p.obstacleAvoidanceType != ObstacleAvoidanceType::NoObstacleAvoidance) {
        cp.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
        // The qualities start one above NoObstacleAvoidance, so subtracting one gives the slot, 0
        // to 3, that SetAvoidance filled. The enum's order and that table must stay in step.
        cp.obstacleAvoidanceType = static_cast<unsigned char>(static_cast<int>(p.obstacleAvoidanceType) - 1);
    }
    cp.queryFilterType = static_cast<unsigned char>(FilterFor(p.areaMask));
    crowd_->updateAgentParameters(a.index, &cp);
}

// Snaps the position to the mesh areas the agent may use and takes a crowd slot there. Returns -1,
// with the entry untouched, when no mesh is near or the crowd is full.
int NavCrowd::PlaceAgent(Agent& a, Vector3 position) {
    Vector3 nearest;
    const float* ext = crowd_->getQueryHalfExtents();
    if (!world_.FindNearest(position, V(ext), a.params.areaMask, &nearest)) return -1;
    dtCrowdAgentParams cp;
    std::memset(&cp, 0, sizeof(cp));
    cp.radius = 0.5f;
    cp.height = 2.0f;
    cp.collisionQueryRange = 6.0f;
    cp.pathOptimizationRange = 15.0f;
    const int index = crowd_->addAgent(F(nearest), &cp);
    if (index < 0) return -1;
    a.index = index;
    ApplyParams(a);
    return index;
}

// Returns the new id, or 0 when the agent could not be placed. Ids count upwards and are not
// reused, so an old id cannot reach a newer agent, even though map nodes are recycled.
int NavCrowd::AddAgent(Vector3 position, const NavAgentParams& params) {
    if (!crowd_ || !Finite(position)) return 0;
    Agent a;
    a.params = Sanitized(params);
    if (PlaceAgent(a, position) < 0) return 0;
    const int id = nextId_++;
    if (spareAgents_.empty()) {
        agents_.emplace(id, a);
        return id;
    }
    auto node = std::move(spareAgents_.back());
    spareAgents_.pop_back();
    node.key() = id;
    Agent& slot = node.mapped();
    // The route buffers are set aside while the fresh entry overwrites the slot, then put back
    // empty. This keeps their capacity and drops the former agent's route.
    std::vector<Vector3> route = std::move(slot.route);
    std::vector<float> routeLeft = std::move(slot.routeLeft);
    slot = a;
    route.clear();
    routeLeft.clear();
    slot.route = std::move(route);
    slot.routeLeft = std::move(routeLeft);
    agents_.insert(std::move(node));
    return id;
}

bool NavCrowd::RemoveAgent(int id) {
    auto it = agents_.find(id);
    if (it == agents_.end()) return false;
    // The crowd slot is freed first, while the entry still holds its index. Extracting the node
    // then keeps its memory and route buffers for a later AddAgent.
    crowd_->removeAgent(it->second.index);
    if (spareAgents_.size() < static_cast<size_t>(kMaxAgents))
        spareAgents_.push_back(agents_.extract(it));
    else
        agents_.erase(it);
    return true;
}

const NavAgentParams* NavCrowd::GetParams(int id) const {
    const Agent* a = Find(id);
    return a ? &a->params : nullptr;
}

bool NavCrowd::SetParams(int id, const NavAgentParams& params) {
    Agent* a = Find(id);
    if (!a) return false;
    const bool maskChanged = a->params.areaMask != params.areaMask;
    a->params = Sanitized(params);
    // Update only revises arrived for agents with a stopping distance, so without this reset an
    // agent that had braked would keep its zero top speed.
    if (!(a->params.stoppingDistance > 0)) a->arrived = false;
    ApplyParams(*a);
    if (maskChanged && a->hasTarget) SetDestination(id, a->destination);
    return true;
}

// Moves the goal to the nearest mesh point the agent's mask allows, and returns false, keeping the
// old goal, when there is none. A small move tries to reuse the current path; all else becomes a
// new request to the crowd.
bool NavCrowd::SetDestination(int id, Vector3 target) {
    Agent* a = Find(id);
    if (!a || !Finite(target)) return false;
    Vector3 nearest;
    const dtPolyRef ref = world_.FindNearest(target, V(crowd_->getQueryHalfExtents()), a->params.areaMask, &nearest);
    if (!ref) return false;
    dtCrowdAgent* ag = crowd_->getEditableAgent(a->index);
    // Games often set the destination every frame to something that moves a little (a chased
    // player). Planning again each time would keep the agent on quick partial paths forever, so a
    // small move of the goal stretches the current path's end instead.
    if (a->hasTarget && Vector3::Distance(nearest, a->destination) < kRetargetDistance) {
        // The stored destination is left as it was, so further small moves are measured from the
        // planned goal and add up until they pass kRetargetDistance.
        if (Pending(*ag) && !ag->targetReplan) return true;  // the plan in flight still fits
        if (ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
            ag->corridor.moveTargetPosition(F(nearest), world_.query(),
                                            crowd_->getFilter(ag->params.queryFilterType))) {
            const Vector3 end = V(ag->corridor.getTarget());
            // The corridor's end slides along the surface and can be held up by an edge. Only an
            // end within 0.01 of the goal on the ground plane counts; otherwise a full request
            // follows.
            if (Vector2{end.x - nearest.x, end.z - nearest.z}.magnitude() < 0.01f) {
                // The crowd keeps its own copy of the goal for checking and replanning paths, so
                // it has to follow the stretched corridor.
                dtVcopy(ag->targetPos, ag->corridor.getTarget());
                ag->targetRef = ag->corridor.getLastPoly();
                a->destination = nearest;
                return true;
            }
        }
    }
    if (!crowd_->requestMoveTarget(a->index, ref, F(nearest))) return false;
    a->destination = nearest;
    a->hasTarget = true;
    return true;
}

Vector3 NavCrowd::GetDestination(int id) const {
    const Agent* a = Find(id);
    if (!a) return {};
    return a->hasTarget ? a->destination : GetPosition(id);
}

bool NavCrowd::ResetPath(int id) {
    Agent* a = Find(id);
    if (!a) return false;
    crowd_->resetMoveTarget(a->index);
    a->hasTarget = false;
    // An agent that had arrived has a top speed of zero in the crowd, which must be lifted here
    // since Update skips agents without a goal.
    if (a->arrived) {
        a->arrived = false;
        ApplyParams(*a);
    }
    return true;
}

bool NavCrowd::SetStopped(int id, bool stopped) {
    Agent* a = Find(id);
    if (!a) return false;
    if (a->stopped != stopped) {
        a->stopped = stopped;
        ApplyParams(*a);
    }
    return true;
}

bool NavCrowd::IsStopped(int id) const {
    const Agent* a = Find(id);
    return a && a->stopped;
}

// Places the agent anew under the same id and asks again for its goal. The mesh is searched before
// anything is removed, so a position with no mesh nearby leaves the agent where it was.
bool NavCrowd::Warp(int id, Vector3 position) {
    Agent* a = Find(id);
    if (!a || !Finite(position)) return false;
    Vector3 nearest;
    if (!world_.FindNearest(position, V(crowd_->getQueryHalfExtents()), a->params.areaMask, &nearest)) return false;
    // Re-adding is the one way to move a crowd agent far: its corridor, neighbours and
    // boundary all belong to the old place.
    crowd_->removeAgent(a->index);
    Agent moved = *a;
    if (PlaceAgent(moved, nearest) < 0) {
        // The old crowd slot is already gone, so the entry would point at nothing. Erasing it ends
        // the id and makes the pointer a invalid.
        agents_.erase(id);
        Log::Warning("NavMesh: agent lost while warping");
        return false;
    }
    *a = moved;
    if (a->hasTarget) {
        const Vector3 dest = a->destination;
        // The re-added agent has no target in the crowd yet, so the same destination passes the
        // small-move shortcuts and leads to a real request.
        if (!SetDestination(id, dest)) a->hasTarget = false;
    }
    return true;
}

Vector3 NavCrowd::GetPosition(int id) const {
    const Agent* a = Find(id);
    if (!a) return {};
    return V(crowd_->getAgent(a->index)->npos);
}

bool NavCrowd::SetPosition(int id, Vector3 position) {
    Agent* a = Find(id);
    if (!a || !Finite(position)) return false;
    dtCrowdAgent* ag = crowd_->getEditableAgent(a->index);
    const Vector3 current = V(ag->npos);
    const Vector3 d = position - current;
    // Farther than a frame's move of any agent: a teleport.
    const float jump = Mathf::Max(2.0f, Mathf::Max(a->params.radius * 4.0f, a->params.speed * 0.5f));
    // With radius 0.5 and speed 3.5 the limit is 2 units, while speed 10 raises it to 5. A height
    // change beyond the agent's own height also warps, as it may mean another floor.
    if (ag->state != DT_CROWDAGENT_STATE_WALKING || Vector2{d.x, d.z}.magnitude() > jump ||
        Mathf::Abs(d.y) > a->params.height)
        return Warp(id, position);
    // A small correction: slide the corridor's start to the real position, as the crowd itself
    // does at the end of each step.
    ag->corridor.movePosition(F(position), world_.query(), crowd_->getFilter(ag->params.queryFilterType));
    dtVcopy(ag->npos, ag->corridor.getPos());
    // The corridor could not follow (the object went through a wall or a gap): when the object
    // stands on the mesh, re-place the agent there; off the mesh it waits at the nearest point.
    const Vector3 reached = V(ag->npos);
    const float slack = Mathf::Max(0.5f, a->params.radius);
    if (Vector2{reached.x - position.x, reached.z - position.z}.magnitude() > slack) {
        // The box is only as big as the agent, so this finds mesh the object really stands on and
        // not some merely close by.
        const Vector3 ext{a->params.radius, a->params.height * 0.5f, a->params.radius};
        if (world_.FindNearest(position, ext, a->params.areaMask, nullptr)) return Warp(id, position);
    }
    return true;
}

Vector3 NavCrowd::GetVelocity(int id) const {
    const Agent* a = Find(id);
    return a ? V(crowd_->getAgent(a->index)->vel) : Vector3{};
}

Vector3 NavCrowd::GetDesiredVelocity(int id) const {
    const Agent* a = Find(id);
    return a ? V(crowd_->getAgent(a->index)->dvel) : Vector3{};
}

Vector3 NavCrowd::GetSteeringTarget(int id) const {
    const Agent* a = Find(id);
    if (!a) return {};
    const dtCrowdAgent* ag = crowd_->getAgent(a->index);
    if (a->hasTarget && ag->ncorners > 0) return V(ag->cornerVerts);
    return V(ag->npos);
}

// Measures the way left along the path, not the straight line. Infinity stands for a first plan
// still in flight, so that nobody takes it for arrival; no goal or a failed plan gives 0. During a
// replan the old corridor is measured.
float NavCrowd::GetRemainingDistance(int id) const {
    const Agent* a = Find(id);
    if (!a || !a->hasTarget) return 0.0f;
    const dtCrowdAgent* ag = crowd_->getAgent(a->index);
    if (Pending(*ag) && !ag->targetReplan) return Mathf::Infinity;
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID && !ag->targetReplan) return 0.0f;
    // The crowd keeps the next few corners; when the last of them is the end, that is the path.
    float length = 0;
    Vector3 prev = V(ag->npos);
    // From (0,0,0) past corners (3,0,0) and (3,0,4) the length is 3 + 4 = 7, which is the answer
    // if the last corner is the path's end.
    for (int i = 0; i < ag->ncorners; ++i) {
        const Vector3 c = V(&ag->cornerVerts[i * 3]);
        length += Vector3::Distance(prev, c);
        prev = c;
    }
    if (ag->ncorners > 0 && (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) return length;
    if (ag->ncorners == 0 && ag->corridor.getPathCount() <= 1)
        return Vector3::Distance(V(ag->npos), V(ag->corridor.getTarget()));
    // Beyond the corners in view: the rest of the route from the last of them.
    const Vector3 target = V(ag->corridor.getTarget());
    // The route is kept between calls and planned again only when the corridor ends in another
    // polygon or at another point, as a full plan for every query would be costly.
    if (a->route.empty() || a->routeLastPoly != ag->corridor.getLastPoly() || a->routeTarget != target) PlanRoute(*a);
    if (ag->ncorners == 0 || a->route.empty()) return a->route.empty() ? length : a->routeLeft.front();
    const Vector3 last = V(&ag->cornerVerts[(ag->ncorners - 1) * 3]);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The route's corners are the corridor's corners, so the last one in view is among the
        // next few; a corridor the crowd has reshaped since plans the route again.
        constexpr std::size_t kLookAhead = 16;
        const std::size_t end = std::min(a->route.size(), a->routeCursor + kLookAhead);
        // If the last corner in view lies 7 units along and matches a route corner with 12 left,
        // the result is 19. The cursor only moves forward between plans, which keeps the search
        // short; a match may be up to 0.1 off.
        for (std::size_t j = a->routeCursor; j < end; ++j)
            if ((a->route[j] - last).sqrMagnitude() < 0.01f) {
                a->routeCursor = j;
                return length + a->routeLeft[j];
            }
        if (attempt == 0) PlanRoute(*a);
    }
    return length;
}

// Refills the agent's cached route from its corridor, which works on a const agent because the
// cache is not part of its visible state. A failed search leaves the route empty, and
// GetRemainingDistance then falls back to the corners in view.
void NavCrowd::PlanRoute(const Agent& a) const {
    const dtCrowdAgent* ag = crowd_->getAgent(a.index);
    a.route.clear();
    a.routeLeft.clear();
    a.routeCursor = 0;
    a.routeLastPoly = ag->corridor.getLastPoly();
    a.routeTarget = V(ag->corridor.getTarget());
    constexpr int kMax = kMaxRouteCorners;
    if (straight_.size() < kMax * 3) straight_.resize(kMax * 3);
    int n = 0;
    if (dtStatusFailed(world_.query()->findStraightPath(ag->npos, ag->corridor.getTarget(), ag->corridor.getPath(),
                                                        ag->corridor.getPathCount(), straight_.data(), nullptr, nullptr,
                                                        &n, kMax)))
        return;
    a.route.reserve(kMax);
    a.routeLeft.reserve(kMax);
    for (int i = 0; i < n; ++i) a.route.push_back(V(&straight_[static_cast<std::size_t>(i * 3)]));
    a.routeLeft.resize(a.route.size());
    float left = 0;
    // Sums from the end backwards, so each corner gets the distance still to go: corners with gaps
    // of 3 and 4 give 7, 4, 0.
    for (std::size_t i = a.route.size(); i-- > 0;) {
        if (i + 1 < a.route.size()) left += Vector3::Distance(a.route[i], a.route[i + 1]);
        a.routeLeft[i] = left;
    }
}

bool NavCrowd::IsPathPending(int id) const {
    const Agent* a = Find(id);
    return a && a->hasTarget && Pending(*crowd_->getAgent(a->index));
}

bool NavCrowd::HasPath(int id) const {
    const Agent* a = Find(id);
    if (!a || !a->hasTarget) return false;
    const dtCrowdAgent* ag = crowd_->getAgent(a->index);
    // An agent replanning still follows its old corridor, so it can have a path and a pending one
    // at once.
    return (ag->targetState == DT_CROWDAGENT_TARGET_VALID || ag->targetReplan) && ag->corridor.getPathCount() > 0;
}

NavMeshPathStatus NavCrowd::GetPathStatus(int id) const {
    const Agent* a = Find(id);
    if (!a) return NavMeshPathStatus::PathInvalid;
    if (!a->hasTarget) return NavMeshPathStatus::PathComplete;
    const dtCrowdAgent* ag = crowd_->getAgent(a->index);
    if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) return NavMeshPathStatus::PathInvalid;
    // A plan in flight reports PathComplete, so callers need IsPathPending to tell it from a
    // finished one.
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) return NavMeshPathStatus::PathComplete;
    const Vector3 end = V(ag->corridor.getTarget());
    // Partial is also judged by where the corridor ends: more than 0.1 away on the ground, or half
    // the agent's height up or down, is short of the goal.
    const bool reachesGoal = Vector2{end.x - a->destination.x, end.z - a->destination.z}.magnitude() < 0.1f &&
                             Mathf::Abs(end.y - a->destination.y) < a->params.height * 0.5f;
    return (ag->partial || !reachesGoal) ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
}

bool NavCrowd::IsOnNavMesh(int id) const {
    const Agent* a = Find(id);
    return a && crowd_->getAgent(a->index)->state == DT_CROWDAGENT_STATE_WALKING;
}

Quaternion NavCrowd::GetRotation(int id) const {
    const Agent* a = Find(id);
    return a ? Quaternion::Euler(0, a->yaw, 0) : Quaternion::identity();
}

void NavCrowd::SetRotation(int id, const Quaternion& rotation) {
    Agent* a = Find(id);
    if (!a) return;
    const Vector3 f = rotation * Vector3::forward();
    // Only the heading is kept. A forward vector pointing straight up or down has none, so the
    // former yaw stays; (1,0,0) gives 90 degrees.
    if (f.x * f.x + f.z * f.z > 1e-8f) a->yaw = std::atan2(f.x, f.z) * Mathf::Rad2Deg;
}

// Estimates the search iterations the next Update may need for planning. First slices are charged
// per asking agent up to kFirstSliceAgents, while the queue and the shortcuts are charged once
// however many agents use them.
int NavCrowd::PlanningReserve() const {
    if (!crowd_) return 0;
    int asking = 0;
    bool queued = false, walking = false;
    for (const auto& [id, a] : agents_) {
        const dtCrowdAgent* ag = crowd_->getAgent(a.index);
        if (ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING) ++asking;
        if (ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
            ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH)
            queued = true;
        if (ag->targetState == DT_CROWDAGENT_TARGET_VALID) walking = true;
    }
    // A request this frame may reach the queue in the same update.
    if (asking > 0) queued = true;
    return kFirstSliceIterations * std::min(asking, kFirstSliceAgents) + (queued ? kQueueIterations : 0) +
           (walking ? kShortcutIterations : 0);
}

void NavCrowd::Update(float dt) {
    // The negated comparison also turns away NaN, which a plain dt <= 0 test would let through.
    if (!crowd_ || !(dt > 0.0f) || !std::isfinite(dt)) return;
    crowd_->update(dt, nullptr);
    for (auto& [id, a] : agents_) {
        const dtCrowdAgent* ag = crowd_->getAgent(a.index);
        // Brake inside the stopping distance; move again when pushed out of it or given a new goal.
        if (a.params.stoppingDistance > 0 && a.hasTarget && ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
            const float remaining = GetRemainingDistance(id);
            // The extra 0.25 stops the agent from flickering at the border: with a stopping
            // distance of 2 it brakes at 2 and starts again only beyond 2.25.
            const bool arrived =
                a.arrived ? remaining <= a.params.stoppingDistance + 0.25f : remaining <= a.params.stoppingDistance;
            if (arrived != a.arrived) {
                a.arrived = arrived;
                ApplyParams(a);
            }
        }
        const float vx = ag->vel[0], vz = ag->vel[2];
        // Below 0.1 units per second the direction is mostly jitter, so the heading holds. Above
        // it, an angular speed of 120 turns the agent at most 2.4 degrees in a step of 0.02
        // seconds.
        if (vx * vx + vz * vz > 0.01f)
            a.yaw = Mathf::MoveTowardsAngle(a.yaw, std::atan2(vx, vz) * Mathf::Rad2Deg, a.params.angularSpeed * dt);
    }
}

}  // namespace kd
