#pragma once
// The agents of one navigation world, simulated together by DetourCrowd so that they steer
// round each other. Agents are addressed by ids that stay valid across warps.
#include "platform/base/Math.h"
#include "platform/nav/NavMeshTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class dtCrowd;

namespace kd {

class NavMeshWorld;

struct NavAgentParams {
    float radius = 0.5f;
    float height = 2.0f;
    float speed = 3.5f;
    float acceleration = 8.0f;
    float angularSpeed = 120.0f;  // degrees per second
    float stoppingDistance = 0.0f;
    ObstacleAvoidanceType obstacleAvoidanceType = ObstacleAvoidanceType::HighQualityObstacleAvoidance;
    int avoidancePriority = 50;  // 0 most important .. 99 least; less important agents step aside more
    int areaMask = NavArea::AllAreas;
};

class NavCrowd {
public:
    static constexpr int kMaxAgents = 1024;
    static constexpr float kMaxAgentRadius = 2.0f;
    // A new destination nearer than this to the current one moves the end of the path instead of
    // planning again.
    static constexpr float kRetargetDistance = 1.0f;
    // A crowd corridor holds at most 256 polygons, so its straight path has at most 257 corners.
    static constexpr int kMaxRouteCorners = 512;
    // Agent entries made with the crowd, their route storage sized.
    static constexpr int kSpareAgentsMade = 64;

    explicit NavCrowd(NavMeshWorld& world);
    ~NavCrowd();
    NavCrowd(const NavCrowd&) = delete;
    NavCrowd& operator=(const NavCrowd&) = delete;

    // Places an agent on the mesh near position. Returns 0 when there is no mesh near or the
    // crowd is full.
    int AddAgent(Vector3 position, const NavAgentParams& params);
    bool RemoveAgent(int id);
    bool Contains(int id) const { return agents_.count(id) != 0; }
    int agentCount() const { return static_cast<int>(agents_.size()); }

    const NavAgentParams* GetParams(int id) const;
    bool SetParams(int id, const NavAgentParams& params);

    // Plans towards the point of the mesh nearest target; false when no mesh is near it. Calling
    // it every frame with a goal that moves a little is cheap and keeps the path.
    bool SetDestination(int id, Vector3 target);
    Vector3 GetDestination(int id) const;
    bool ResetPath(int id);
    // A stopped agent brakes with its acceleration and keeps its path for when it resumes.
    bool SetStopped(int id, bool stopped);
    bool IsStopped(int id) const;
    // Moves the agent to a new place at once (a teleport); the destination is kept and re-planned.
    bool Warp(int id, Vector3 position);

    // The simulated position of the agent.
    Vector3 GetPosition(int id) const;
    // Feeds back where the game really put the agent's object: a small difference corrects the
    // path corridor in place; a jump of more than a frame's move (at least 2 m), or a move the
    // corridor cannot follow onto another part of the mesh, is a warp.
    bool SetPosition(int id, Vector3 position);
    Vector3 GetVelocity(int id) const;
    Vector3 GetDesiredVelocity(int id) const;
    // The next corner the agent steers for (its position when it has no path).
    Vector3 GetSteeringTarget(int id) const;
    // Distance along the path to the destination; 0 without a path, infinity while planning.
    float GetRemainingDistance(int id) const;
    bool IsPathPending(int id) const;
    bool HasPath(int id) const;
    NavMeshPathStatus GetPathStatus(int id) const;
    bool IsOnNavMesh(int id) const;
    // Heading, turned towards the direction of travel at the agent's angular speed.
    Quaternion GetRotation(int id) const;
    void SetRotation(int id, const Quaternion& rotation);

    // Steps the simulation; a zero, negative or undefined step does nothing.
    void Update(float dt);

    // The most search iterations the next Update may spend planning the agents' paths itself.
    // DetourCrowd plans in slices of its own, bounded per update: a first slice of 20 iterations
    // for at most 8 agents asking for a path, 100 for the paths it queued, and 32 for one
    // agent's corridor shortcut. NavMeshWorld takes this from the frame's planning budget before
    // the path requests spend the rest.
    static constexpr int kFirstSliceIterations = 20;
    static constexpr int kFirstSliceAgents = 8;
    static constexpr int kQueueIterations = 100;
    static constexpr int kShortcutIterations = 32;
    static constexpr int kMostPlanningIterations =
        kFirstSliceIterations * kFirstSliceAgents + kQueueIterations + kShortcutIterations;
    int PlanningReserve() const;

    // Re-reads the world's area costs into the agents' filters.
    void RefreshFilters();

private:
    struct Agent {
        int index = -1;  // slot in the DetourCrowd
        NavAgentParams params;
        bool stopped = false;
        bool arrived = false;  // within the stopping distance: braking
        bool hasTarget = false;
        Vector3 destination;
        float yaw = 0;  // degrees
        // The corners of the whole corridor when its path last changed, with the length left
        // from each to the end: the remaining distance follows them as the agent walks, so
        // the corridor is only walked again when the crowd hands the agent a new path.
        mutable std::vector<Vector3> route;
        mutable std::vector<float> routeLeft;
        mutable std::size_t routeCursor = 0;
        mutable std::uint32_t routeLastPoly = 0;
        mutable Vector3 routeTarget;
    };
    void PlanRoute(const Agent& a) const;
    Agent* Find(int id);
    const Agent* Find(int id) const;
    void ApplyParams(Agent& a);
    int FilterFor(int areaMask);
    int PlaceAgent(Agent& a, Vector3 position);

    NavMeshWorld& world_;
    dtCrowd* crowd_ = nullptr;
    std::unordered_map<int, Agent> agents_;
    // Removed agents' map entries with their route storage, taken again by the next agents added:
    // a pooled walker coming and going costs the crowd no allocation.
    std::vector<std::unordered_map<int, Agent>::node_type> spareAgents_;
    int nextId_ = 1;
    std::array<int, 16> filterMasks_{};
    int filterCount_ = 1;
    bool warnedFilters_ = false;
    mutable std::vector<float> straight_;  // scratch for walking a corridor
};

}  // namespace kd
