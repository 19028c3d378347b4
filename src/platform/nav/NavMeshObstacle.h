#pragma once
// Something agents must walk round. With carving it is cut out of the navigation mesh (through
// the tile cache, on the next frame after it is switched on, moved or resized) so that paths go
// round it or end before it; without carving it stands in the crowd as an agent that never
// moves by itself, so agents steer round it without changing their paths. Disabling the
// component or its object removes it.
#include "platform/base/Math.h"
#include "platform/scene/Component.h"

namespace kd {

class NavMeshWorld;

enum class NavMeshObstacleShape { Capsule, Box };

class NavMeshObstacle final : public Component {
public:
    NavMeshObstacleShape shape() const { return shape_; }
    void SetShape(NavMeshObstacleShape s);
    // In the object's local space.
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c);
    // Box size, local.
    Vector3 size() const { return size_; }
    void SetSize(Vector3 s);
    // Capsule radius and height, local.
    float radius() const { return radius_; }
    void SetRadius(float r);
    float height() const { return height_; }
    void SetHeight(float h);
    bool carving() const { return carving_; }
    void SetCarving(bool c);
    // A carved obstacle counts as moved once it is this far (metres) from where it was carved.
    float carvingMoveThreshold() const { return moveThreshold_; }
    void SetCarvingMoveThreshold(float t);
    // With carveOnlyStationary (the default) a carved obstacle that moves stops carving and is
    // steered round like a non-carving one, and carves again once it has stood still for
    // carvingTimeToStationary seconds; without it, it is carved again at every move.
    bool carveOnlyStationary() const { return carveOnlyStationary_; }
    void SetCarveOnlyStationary(bool v) { carveOnlyStationary_ = v; }
    float carvingTimeToStationary() const { return carvingTimeToStationary_; }
    void SetCarvingTimeToStationary(float t);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class NavSystem;
    struct Pose {
        Vector3 center;       // world
        Vector3 halfExtents;  // box, world
        float radius = 0;     // capsule, world
        float height = 0;
        float yaw = 0;
    };
    Pose WorldPose() const;
    void Sync(NavMeshWorld& world, float dt);
    void Carve(NavMeshWorld& world, const Pose& pose);
    void StandIn(NavMeshWorld& world, const Pose& pose);
    void Remove();

    NavMeshObstacleShape shape_ = NavMeshObstacleShape::Capsule;
    Vector3 center_;
    Vector3 size_{1, 1, 1};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    bool carving_ = false;
    float moveThreshold_ = 0.1f;
    bool carveOnlyStationary_ = true;
    float carvingTimeToStationary_ = 0.5f;

    bool dirty_ = true;
    int obstacleId_ = 0;  // carved obstacle in the world
    int agentId_ = 0;     // or the stand-in agent of a non-carving obstacle
    int generation_ = -1;
    Pose placed_;  // where it was carved or stood in
    Pose last_;    // where it was last frame
    float stillTime_ = 0;
};

}  // namespace kd
