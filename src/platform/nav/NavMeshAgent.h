#pragma once
// An object that walks the navigation mesh as a member of the scene's crowd. With updatePosition
// (the default) the crowd moves the object; without it the game moves the object itself: it reads
// nextPosition and velocity, moves its controller, and sets nextPosition to where the object
// really is each frame, which corrects the agent's corridor in place (a jump of more than a
// frame's move, or through a wall, is taken as a teleport and re-places the agent).
#include "platform/nav/NavCrowd.h"
#include "platform/nav/NavMeshTypes.h"
#include "platform/scene/Component.h"

namespace kd {

class NavMeshWorld;

class NavMeshAgent final : public Component {
public:
    // Plans a path to the point of the mesh nearest target. False when the agent is not on the
    // mesh or no mesh is near target.
    bool SetDestination(Vector3 target);
    // The destination on the mesh; the agent's position when it has none.
    Vector3 destination() const;

    float speed() const { return params_.speed; }
    void SetSpeed(float v);
    float acceleration() const { return params_.acceleration; }
    void SetAcceleration(float v);
    float angularSpeed() const { return params_.angularSpeed; }
    void SetAngularSpeed(float v);
    float stoppingDistance() const { return params_.stoppingDistance; }
    void SetStoppingDistance(float v);
    float radius() const { return params_.radius; }
    void SetRadius(float v);
    float height() const { return params_.height; }
    void SetHeight(float v);
    ObstacleAvoidanceType obstacleAvoidanceType() const { return params_.obstacleAvoidanceType; }
    void SetObstacleAvoidanceType(ObstacleAvoidanceType t);
    // 0 (most important) .. 99; the default is 50.
    int avoidancePriority() const { return params_.avoidancePriority; }
    void SetAvoidancePriority(int p);
    int areaMask() const { return params_.areaMask; }
    void SetAreaMask(int mask);

    bool isStopped() const { return stopped_; }
    void SetIsStopped(bool stopped);
    void ResetPath();
    // Moves the agent (and, with updatePosition, its object) to the mesh near position. Switched
    // off, it moves only the object, and the agent is placed there when it is switched on.
    bool Warp(Vector3 position);

    Vector3 velocity() const;
    Vector3 desiredVelocity() const;
    Vector3 steeringTarget() const;
    float remainingDistance() const;
    NavMeshPathStatus pathStatus() const;
    bool hasPath() const;
    bool pathPending() const;
    bool isOnNavMesh() const;

    bool updatePosition() const { return updatePosition_; }
    void SetUpdatePosition(bool v);
    bool updateRotation() const { return updateRotation_; }
    void SetUpdateRotation(bool v) { updateRotation_ = v; }
    // The simulated position; setting it moves the agent there along the mesh (see above).
    Vector3 nextPosition() const;
    void SetNextPosition(Vector3 position);

    // A path from the agent to target with the agent's area mask.
    bool CalculatePath(Vector3 target, NavMeshPath& path) const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class NavSystem;
    // The crowd holding this agent, or null when it is not placed in the current world.
    NavCrowd* Crowd() const;
    bool Place(NavMeshWorld& world, bool quiet);
    void PushParams();
    void BeforeStep(NavMeshWorld& world);
    void AfterStep(NavMeshWorld& world);

    NavAgentParams params_;
    bool stopped_ = false;
    bool updatePosition_ = true;
    bool updateRotation_ = true;
    bool hasDestination_ = false;
    Vector3 destination_;
    int id_ = 0;
    int generation_ = -1;
    Vector3 written_;  // where this agent last put its object
    Quaternion writtenRotation_;
    bool warned_ = false;
    bool warnedDestination_ = false;
};

}  // namespace kd
