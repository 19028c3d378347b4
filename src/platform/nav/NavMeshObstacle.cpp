/*
 * Keeps one obstacle in step with the navigation world, either carved into the mesh or as a
 * motionless crowd agent, never both, since Carve and StandIn begin with Remove. Setters only
 * store values, and those that change the shape or mode raise dirty_; the world is updated when
 * Sync runs. Sync compares the present pose with placed_, where the obstacle was last put, and
 * last_, the pose of the previous call, and chooses what to do. An id of 0 means none, and ids
 * hold only for the world numbered generation_.
 */
#include "platform/nav/NavMeshObstacle.h"

#include "platform/nav/NavCrowd.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshWorld.h"
#include "platform/nav/NavSystem.h"
#include "platform/scene/Transform.h"

#include <cmath>

namespace kd {

void NavMeshObstacle::SetShape(NavMeshObstacleShape s) {
    shape_ = s;
    dirty_ = true;
}
void NavMeshObstacle::SetCenter(Vector3 c) {
    center_ = c;
    dirty_ = true;
}
void NavMeshObstacle::SetSize(Vector3 s) {
    size_ = {Mathf::Abs(s.x), Mathf::Abs(s.y), Mathf::Abs(s.z)};
    dirty_ = true;
}
void NavMeshObstacle::SetRadius(float r) {
    // Zero, negative or non-finite input keeps the old radius.
    radius_ = std::isfinite(r) && r > 0 ? r : radius_;
    dirty_ = true;
}
void NavMeshObstacle::SetHeight(float h) {
    height_ = std::isfinite(h) && h > 0 ? h : height_;
    dirty_ = true;
}
void NavMeshObstacle::SetCarving(bool c) {
    if (carving_ == c) return;
    carving_ = c;
    dirty_ = true;
}
// Does not raise dirty_: Sync reads the value afresh, so nothing has to be placed again.
void NavMeshObstacle::SetCarvingTimeToStationary(float t) {
    carvingTimeToStationary_ = std::isfinite(t) && t >= 0 ? t : carvingTimeToStationary_;
}
void NavMeshObstacle::SetCarvingMoveThreshold(float t) {
    moveThreshold_ = std::isfinite(t) && t >= 0 ? t : moveThreshold_;
}

void NavMeshObstacle::OnEnable() {
    dirty_ = true;
    NavSystem::Ensure().Register(*this);
}

void NavMeshObstacle::OnDisable() {
    Remove();
    if (auto* s = Engine::GetSystem<NavSystem>()) s->Unregister(*this);
}

// Ids are used only while the generation matches; in a newer world the same number may belong to
// something else. They are cleared either way. This raises dirty_, so Carve and StandIn must lower
// it after the call, not before.
void NavMeshObstacle::Remove() {
    NavMeshWorld* w = NavMesh::world();
    if (w && generation_ == NavMesh::generation()) {
        if (obstacleId_) w->RemoveObstacle(obstacleId_);
        if (agentId_) w->crowd().RemoveAgent(agentId_);
    }
    obstacleId_ = 0;
    agentId_ = 0;
    dirty_ = true;
}

NavMeshObstacle::Pose NavMeshObstacle::WorldPose() const {
    const Transform& t = *transform();
    const Vector3 s = t.lossyScale();
    const Vector3 scale{Mathf::Abs(s.x), Mathf::Abs(s.y), Mathf::Abs(s.z)};
    Pose p;
    p.center = t.TransformPoint(center_);
    p.yaw = t.eulerAngles().y;
    p.halfExtents = Vector3::Scale(size_, scale) * 0.5f;
    p.radius = radius_ * Mathf::Max(scale.x, scale.z);
    p.height = height_ * scale.y;
    return p;
}

void NavMeshObstacle::Carve(NavMeshWorld& world, const Pose& pose) {
    Remove();
    dirty_ = false;
    placed_ = pose;
    // A cylinder is placed by its base, a box by its centre: a capsule centred at y = 1 with
    // height 2 starts at y = 0.
    obstacleId_ =
        shape_ == NavMeshObstacleShape::Box
            ? world.AddBoxObstacle(pose.center, pose.halfExtents, pose.yaw)
            : world.AddCylinderObstacle(pose.center - Vector3{0, pose.height * 0.5f, 0}, pose.radius, pose.height);
}

void NavMeshObstacle::StandIn(NavMeshWorld& world, const Pose& pose) {
    Remove();
    dirty_ = false;
    placed_ = pose;
    const bool box = shape_ == NavMeshObstacleShape::Box;
    NavAgentParams p;
    // An agent is round, so a box takes its longer horizontal half: half extents of 1 and 3 give a
    // radius of 3.
    p.radius = box ? Mathf::Max(pose.halfExtents.x, pose.halfExtents.z) : pose.radius;
    p.height = box ? pose.halfExtents.y * 2 : pose.height;
    p.speed = 0;
    p.acceleration = 0;
    p.obstacleAvoidanceType = ObstacleAvoidanceType::NoObstacleAvoidance;
    p.avoidancePriority = 0;
    // Off the mesh there is nothing to stand in; the next frame tries again.
    agentId_ = world.crowd().AddAgent(pose.center, p);
}

// The steps build on each other: drop ids of an old world, measure the pose, update the time spent
// still, then act on the mode.
void NavMeshObstacle::Sync(NavMeshWorld& world, float dt) {
    if (generation_ != NavMesh::generation()) {
        // Ids of an old world mean nothing in this one.
        obstacleId_ = 0;
        agentId_ = 0;
        generation_ = NavMesh::generation();
        dirty_ = true;
    }
    const Pose pose = WorldPose();
    const bool box = shape_ == NavMeshObstacleShape::Box;
    // Turning matters only for a box, as a cylinder looks the same from all sides. DeltaAngle
    // wraps, so 359 to 1 degree counts as 2, not 358.
    auto differs = [&](const Pose& a, const Pose& b, float distance) {
        return Vector3::Distance(a.center, b.center) > distance ||
               (box && Mathf::Abs(Mathf::DeltaAngle(a.yaw, b.yaw)) >= 2.0f);
    };
    // While dirty_ is set, last_ may be unset or out of date, so no movement is read from it.
    const bool movingNow = !dirty_ && differs(pose, last_, 1e-3f);
    last_ = pose;
    stillTime_ = movingNow ? 0.0f : stillTime_ + (dt > 0 ? dt : 0.0f);

    if (!carving_) {
        if (dirty_ || !agentId_)
            StandIn(world, pose);
        else {
            world.crowd().SetPosition(agentId_, pose.center);  // the stand-in follows the object
            placed_ = pose;
        }
        return;
    }
    // A newly switched on or changed obstacle carves at once.
    if (dirty_) {
        // Counts the wait as already served: should Carve leave obstacleId_ at 0, the next call
        // can try again without waiting if the obstacle has not moved.
        stillTime_ = carvingTimeToStationary_;
        Carve(world, pose);
        return;
    }
    if (!carveOnlyStationary_) {
        // placed_ changes only when it is carved, so small moves add up: at 0.04 per call and a
        // threshold of 0.1, the third call (0.12) carves again.
        if (differs(pose, placed_, moveThreshold_)) Carve(world, pose);
        return;
    }
    // Carving only while it stands still: on the move it is a stand-in that agents steer round,
    // so a driving obstacle does not rebuild tiles every frame.
    if (obstacleId_ && differs(pose, placed_, moveThreshold_)) {
        StandIn(world, pose);
    } else if (!obstacleId_ && stillTime_ >= carvingTimeToStationary_) {
        Carve(world, pose);
    } else if (agentId_) {
        world.crowd().SetPosition(agentId_, pose.center);
        placed_ = pose;
    } else if (!obstacleId_) {
        // Neither form is in the world, as when adding the agent failed, so each call tries again
        // until one succeeds.
        StandIn(world, pose);
    }
}

}  // namespace kd
