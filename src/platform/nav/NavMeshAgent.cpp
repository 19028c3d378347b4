/*
 * Ties a scene object to an agent in the crowd of the current navigation world. The component
 * keeps the wanted state itself (parameters, stopped flag, destination), so it can be set while no
 * agent exists, and Place replays it into whichever crowd the agent joins. Around a crowd step,
 * BeforeStep passes on moves the game made to the object and AfterStep writes the simulated result
 * back. The last written position and rotation are remembered to tell the game's changes from the
 * component's own.
 */
#include "platform/nav/NavMeshAgent.h"

#include "platform/base/Log.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshWorld.h"
#include "platform/nav/NavSystem.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"

#include <cmath>

namespace kd {

namespace {
// Negative, NaN and infinite values become 0, which for a speed means standing still.
float NonNegative(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }
// Radius and height cannot be 0, so an unusable value leaves the present one: SetRadius(0) on an
// agent of 0.5 keeps 0.5.
float Positive(float v, float fallback) { return std::isfinite(v) && v > 0 ? v : fallback; }
}  // namespace

NavCrowd* NavMeshAgent::Crowd() const {
    NavMeshWorld* w = NavMesh::world();
    // Id 0 means not placed. The generation is compared as well because each crowd numbers its
    // agents from 1, so an id from an old world could name a different agent in the new one.
    if (!w || !id_ || generation_ != NavMesh::generation()) return nullptr;
    return w->crowd().Contains(id_) ? &w->crowd() : nullptr;
}

bool NavMeshAgent::Place(NavMeshWorld& world, bool quiet) {
    NavCrowd& crowd = world.crowd();
    id_ = crowd.AddAgent(transform()->position(), params_);
    // Recorded even when placing failed, so that BeforeStep can tell a repeated try in this world
    // from the first one in a new world.
    generation_ = NavMesh::generation();
    if (!id_) {
        if (!quiet && !warned_)
            Log::Warning("NavMeshAgent '{}': not close enough to the navigation mesh to be placed",
                         gameObject()->name());
        // Set after a quiet failure too, since BeforeStep reads it to space out its retries.
        warned_ = true;
        return false;
    }
    // The crowd starts turning from the heading the object has now.
    writtenRotation_ = transform()->rotation();
    crowd.SetRotation(id_, writtenRotation_);
    crowd.SetStopped(id_, stopped_);
    // If the new world has no mesh near the old destination, it is given up and the agent stands
    // without a goal.
    if (hasDestination_ && !crowd.SetDestination(id_, destination_)) hasDestination_ = false;
    // The object's own position, not the agent's: the agent may have been put on the mesh a little
    // way off, and BeforeStep must not take that gap for a move by the game.
    written_ = transform()->position();
    return true;
}

void NavMeshAgent::OnEnable() {
    NavSystem::Ensure().Register(*this);
    id_ = 0;
    if (NavMeshWorld* w = NavMesh::world()) Place(*w, false);
}

void NavMeshAgent::OnDisable() {
    // Only the crowd agent goes. The destination and stopped flag stay in the component, so
    // switching it on again resumes the walk from wherever the object then stands.
    if (NavCrowd* c = Crowd()) c->RemoveAgent(id_);
    id_ = 0;
    // Looks the system up without Ensure, so switching off does not create one merely to
    // unregister from it.
    if (auto* s = Engine::GetSystem<NavSystem>()) s->Unregister(*this);
}

void NavMeshAgent::PushParams() {
    // Without a crowd agent nothing is lost: Place passes params_ to AddAgent.
    if (NavCrowd* c = Crowd()) c->SetParams(id_, params_);
}

void NavMeshAgent::SetSpeed(float v) {
    params_.speed = NonNegative(v);
    PushParams();
}
void NavMeshAgent::SetAcceleration(float v) {
    params_.acceleration = NonNegative(v);
    PushParams();
}
void NavMeshAgent::SetAngularSpeed(float v) {
    params_.angularSpeed = NonNegative(v);
    PushParams();
}
void NavMeshAgent::SetStoppingDistance(float v) {
    params_.stoppingDistance = NonNegative(v);
    PushParams();
}
void NavMeshAgent::SetRadius(float v) {
    params_.radius = Positive(v, params_.radius);
    PushParams();
}
void NavMeshAgent::SetHeight(float v) {
    params_.height = Positive(v, params_.height);
    PushParams();
}
void NavMeshAgent::SetObstacleAvoidanceType(ObstacleAvoidanceType t) {
    params_.obstacleAvoidanceType = t;
    PushParams();
}
void NavMeshAgent::SetAvoidancePriority(int p) {
    params_.avoidancePriority = Mathf::Clamp(p, 0, 99);
    PushParams();
}
void NavMeshAgent::SetAreaMask(int mask) {
    params_.areaMask = mask;
    PushParams();
}

bool NavMeshAgent::SetDestination(Vector3 target) {
    NavCrowd* c = Crowd();
    if (!c) {
        if (!warnedDestination_)
            Log::Warning("NavMeshAgent '{}': SetDestination needs an active agent on the navigation mesh",
                         gameObject() ? gameObject()->name() : std::string());
        warnedDestination_ = true;
        return false;
    }
    // On failure the destination remembered here stays as it was.
    if (!c->SetDestination(id_, target)) return false;
    hasDestination_ = true;
    // Reads back the point on the mesh, which can differ from target; this is what destination()
    // reports and what Place plans to again.
    destination_ = c->GetDestination(id_);
    return true;
}

Vector3 NavMeshAgent::destination() const {
    if (hasDestination_) return destination_;
    return nextPosition();
}

void NavMeshAgent::SetIsStopped(bool stopped) {
    stopped_ = stopped;
    if (NavCrowd* c = Crowd()) c->SetStopped(id_, stopped);
}

void NavMeshAgent::ResetPath() {
    // Cleared even when the agent is not placed, or the next Place would set off for the old
    // destination.
    hasDestination_ = false;
    if (NavCrowd* c = Crowd()) c->ResetPath(id_);
}

bool NavMeshAgent::Warp(Vector3 position) {
    // Switched off (a pooled body): only the object moves; it is placed there when switched on.
    // Placing it now would leave a crowd agent behind that nobody removes.
    if (!isActiveAndEnabled()) {
        transform()->SetPosition(position);
        return true;
    }
    NavCrowd* c = Crowd();
    if (!c) {
        // Not placed yet (or placed in an old world): try to place it at the new spot.
        NavMeshWorld* w = NavMesh::world();
        if (!w) return false;
        // Must come before Place, which takes the position from the transform. The object stays
        // here even if placing fails, and BeforeStep tries again from this spot.
        transform()->SetPosition(position);
        return Place(*w, true);
    }
    if (!c->Warp(id_, position)) return false;
    if (updatePosition_) {
        // Recorded together with the transform, so the next BeforeStep sees no difference and does
        // not report the warp a second time.
        written_ = c->GetPosition(id_);
        transform()->SetPosition(written_);
    }
    return true;
}

Vector3 NavMeshAgent::velocity() const {
    const NavCrowd* c = Crowd();
    return c ? c->GetVelocity(id_) : Vector3{};
}
Vector3 NavMeshAgent::desiredVelocity() const {
    const NavCrowd* c = Crowd();
    return c ? c->GetDesiredVelocity(id_) : Vector3{};
}
Vector3 NavMeshAgent::steeringTarget() const {
    const NavCrowd* c = Crowd();
    return c ? c->GetSteeringTarget(id_) : nextPosition();
}
float NavMeshAgent::remainingDistance() const {
    const NavCrowd* c = Crowd();
    // 0 is also the answer for an agent that is not placed or has no path, so it does not by
    // itself mean arrival.
    return c ? c->GetRemainingDistance(id_) : 0.0f;
}
NavMeshPathStatus NavMeshAgent::pathStatus() const {
    const NavCrowd* c = Crowd();
    return c ? c->GetPathStatus(id_) : NavMeshPathStatus::PathInvalid;
}
bool NavMeshAgent::hasPath() const {
    const NavCrowd* c = Crowd();
    return c && c->HasPath(id_);
}
bool NavMeshAgent::pathPending() const {
    const NavCrowd* c = Crowd();
    return c && c->IsPathPending(id_);
}
bool NavMeshAgent::isOnNavMesh() const {
    const NavCrowd* c = Crowd();
    return c && c->IsOnNavMesh(id_);
}

void NavMeshAgent::SetUpdatePosition(bool v) {
    if (v && !updatePosition_) {
        // Taking the object back: it jumps to the simulated position, as the next step would.
        if (NavCrowd* c = Crowd()) {
            // While updatePosition was off, AfterStep did not refresh written_. It has to be
            // renewed here, or BeforeStep would compare the object with a place it left long ago.
            written_ = c->GetPosition(id_);
            transform()->SetPosition(written_);
        }
    }
    updatePosition_ = v;
}

Vector3 NavMeshAgent::nextPosition() const {
    const NavCrowd* c = Crowd();
    // The simulated position can differ from the object's while updatePosition is off; the
    // object's own is used only when there is no agent.
    if (c) return c->GetPosition(id_);
    return transform() ? transform()->position() : Vector3{};
}

void NavMeshAgent::SetNextPosition(Vector3 position) {
    NavCrowd* c = Crowd();
    if (!c) return;
    c->SetPosition(id_, position);
    if (updatePosition_) {
        // The crowd may settle the agent somewhere other than the requested point, so the object
        // takes the position read back from it.
        written_ = c->GetPosition(id_);
        transform()->SetPosition(written_);
    }
}

bool NavMeshAgent::CalculatePath(Vector3 target, NavMeshPath& path) const {
    path.ClearCorners();
    NavMeshWorld* w = NavMesh::world();
    // Works without a placed agent too, starting from the object's position, and leaves the path
    // the agent is walking alone.
    return w && w->CalculatePath(nextPosition(), target, params_.areaMask, path);
}

void NavMeshAgent::BeforeStep(NavMeshWorld& world) {
    // A new generation, or an agent with no failed try yet, is placed at once. After a failure the
    // tries wait for a frame number divisible by 10: one that failed in frame 31 is repeated in
    // frame 40.
    if (generation_ != NavMesh::generation() || !id_) {
        // A new world, or not placed yet: try (quietly) to place it where its object stands.
        if (generation_ != NavMesh::generation() || !warned_ || Time::frameCount() % 10 == 0) Place(world, true);
        return;
    }
    NavCrowd& crowd = world.crowd();
    if (!crowd.Contains(id_)) {
        // The crowd no longer knows the agent; with id 0 the next BeforeStep places it afresh.
        id_ = 0;
        return;
    }
    // The game moved an object that the crowd moves (a teleport or a push): follow it.
    if (updatePosition_) {
        const Vector3 p = transform()->position();
        // The distance is squared, so 1e-6 stands for 0.001: smaller differences do not count as a
        // move by the game.
        if ((p - written_).sqrMagnitude() > 1e-6f) crowd.SetPosition(id_, p);
    }
    // After updateRotation was off, the object's heading usually differs from the last written
    // one, so the crowd takes over the heading the game left.
    if (updateRotation_ && transform()->rotation() != writtenRotation_) crowd.SetRotation(id_, transform()->rotation());
}

void NavMeshAgent::AfterStep(NavMeshWorld& world) {
    // Placing may have failed in BeforeStep, so the agent is checked again before anything is
    // written to the object.
    if (!id_ || generation_ != NavMesh::generation()) return;
    NavCrowd& crowd = world.crowd();
    if (!crowd.Contains(id_)) return;
    if (updatePosition_) {
        written_ = crowd.GetPosition(id_);
        transform()->SetPosition(written_);
    }
    if (updateRotation_) {
        writtenRotation_ = crowd.GetRotation(id_);
        transform()->SetRotation(writtenRotation_);
    }
}

}  // namespace kd
