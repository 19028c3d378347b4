#pragma once
// Walks a spawned pedestrian: a city pedestrian from road waypoint to road waypoint (a random
// successor at each, never the way it came while there is another), a beach pedestrian round the
// beach points. The agent plans but does not move the body: every frame the walker moves the
// character controller with the agent's velocity and a constant fall, and turns the body toward
// the steering point at a limited rate (slower in sharp turns). Every 45 to 120 s it stops for 3
// to 8 s. It hides the meshes at a distance, hands the pedestrian back to its pool when it is far,
// and re-routes one that stood still with a path for several seconds. While the pedestrian flees
// or is dead, its body is in charge.
//
// The stops are timers in Update (not sequences), so a walking frame allocates nothing.
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class CharacterController;
class MeshRenderer;
class NavMeshAgent;
class NPCNavigator;
class NPCSpawner;
class Waypoint;

class NPCWaypointNavigator : public Component {
public:
    float rotationSpeed = 120;
    float baseWalkSpeed = 1.6f;
    float acceleration = 8;
    float stopDistance = 0.8f;
    float leftSideOffset = 0.8f;
    bool isBeachMode = false;
    std::vector<Ref<Transform>> beachPatrolPoints;
    int currentBeachIndex = -1;
    bool enableAmbientStops = true;
    float minWalkTime = 45, maxWalkTime = 120;
    float stopDurMin = 3, stopDurMax = 8;
    float lookChance = 0.4f;
    float stuckCheckInterval = 0.8f;
    float minVelocity = 0.1f;
    float resetPathTime = 4;

    Ref<Transform> playerTransform;
    Ref<Waypoint> currentWaypoint, previousWaypoint;
    float nextAmbientStopT = 0, nextStuckCheckT = 0;
    float stuckTimer = 0;
    bool isWaiting = false;
    float despawnDistSqr = 0, disableMeshDistSqr = 0;
    bool initialized = false;

    // Counters, for the report and tests.
    int reroutes = 0;
    bool meshesShown() const { return meshesOn_; }

    void Awake() override;
    void Update() override;
    void OnDisable() override;

    void Initialize(Waypoint* start, Transform* player, const std::vector<Ref<Waypoint>>& allWaypoints, float speed,
                    float despawnDistance, float meshOffDistance, bool beachMode);
    void SuppressAmbientFor(float d);
    void ResetAmbientTimer();
    void StopShort(float d);

    // Steps of the walk, public for tests.
    void OnCityDestinationReached();
    void MoveToCityWaypoint(Waypoint* w);
    void NextBeachTarget();
    const std::vector<Ref<Waypoint>>& AllWaypoints() const;

private:
    enum class Stop { None, Ambient, Forced };
    bool MoveTo(Vector3 p);
    bool HandleLOD();
    void SyncAgentToCharacterController();
    void HandleSmoothRotation();
    void StuckCheck();
    void BeginAmbientStop();
    void EndStop();
    void CancelStop();
    void SetMeshes(bool on);
    Waypoint* RandomWaypoint() const;

    Ref<NPCNavigator> npc_;
    Ref<NavMeshAgent> agent_;
    Ref<CharacterController> cc_;
    std::vector<Ref<MeshRenderer>> renderers_;
    Ref<NPCSpawner> listOwner_;           // the spawner whose list is walked
    std::vector<Ref<Waypoint>> ownList_;  // a list given by anyone else
    bool meshesOn_ = true;
    Stop stop_ = Stop::None;
    float stopEndT_ = 0;
};

}  // namespace kd
