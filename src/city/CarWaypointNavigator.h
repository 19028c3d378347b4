#pragma once
// The route follower of a traffic car. Every frame it keeps a window of three road waypoints
// ahead (current, next, after next), turns them into lane points and places its driver's
// destination a speed-dependent look-ahead along them, taking corners along a fillet arc. It
// picks a random successor at every junction, hides the car far from the player, gives it back
// to the pool farther still, and re-routes or returns a car that is stuck or jammed.
#include <vector>

#include "platform/scene/Core.h"
#include "vehicles/VehicleAIDriver.h"

namespace kd {

class CarNavigatorScript;
class MeshRenderer;
class Rigidbody;
class TrafficSpawner;
class Waypoint;

class CarWaypointNavigator : public Component, public VehicleAIDriver {
public:
    Ref<CarNavigatorScript> car;
    Ref<Waypoint> currentWaypoint;
    float lookaheadMin = 5, lookaheadMax = 20;
    float lookaheadTimeGain = 0.6f;
    float minSegmentLen = 3;
    float cornerRadius = 5;
    float preTurnPlanMeters = 8;
    float minTurnAngleDeg = 5;
    float arcBlendMeters = 4;
    float switchCooldown = 0.25f;
    float removeCarDistance = 0;
    float disableMeshDistance = 0;
    float stuckGrace = 1.5f;
    float stuckSpeed = 0.25f;
    float stuckSeconds = 7;
    float blockedJamSeconds = 18;
    bool preventStuckDespawnNearPlayer = true;
    float stuckDespawnMinPlayerDistance = 140;
    float stuckDespawnFrontConeDeg = 65;
    float stuckDespawnFrontMaxDistance = 220;
    bool freezeRbOnNearPlayerStuck = true;
    // A car re-routed in place that is stuck or jammed again without having moved since is in a
    // knot a re-route cannot untie (two cars nose to nose, say): it goes back to the pool unless
    // the player can see it (inside the view cone) or stands this close.
    float knotDespawnMinPlayerDistance = 30;
    Ref<TrafficSpawner> spawner;
    Ref<Transform> playerRef;

    std::vector<Ref<MeshRenderer>> carRenderers;
    Ref<GameObject> npcDriver;
    bool wasDisabledByDistance = false;
    float switchTimer = 0;
    Ref<Waypoint> nextWp, nextNextWp;
    Vector3 A, B, C;
    float AB_len = 0, BC_len = 0;
    bool usingArc = false;
    Vector3 E, X, center;
    float R = 0;
    float totalAngleRad = 0;
    float turnSign = 1;
    // Through a junction the corner is where the lane in meets the lane out (M), not the last
    // node in: the arc then runs from the lane in (direction d1) to the lane out (exitDir), and
    // the link between the two nodes is skipped once it is done.
    bool laneCorner = false;
    Vector3 M, exitDir;
    Ref<Rigidbody> rb;
    float aliveT = 0;
    Vector3 lastPos;
    float stuckT = 0, blockedT = 0;
    bool reroutedInPlace = false;  // the last resolve re-routed the car and it has not moved since

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;

    void BindRuntime(TrafficSpawner* owner, Transform* player);
    void ReturnToPool();
    void StripAI() override;

    // The route math, public for the tests.
    float Lookahead() const;
    // The nearest waypoint; with `alongHeading`, only those whose road runs the way the car faces.
    Waypoint* NearestWaypoint(bool alongHeading = false) const;
    // The nearest waypoint whose road runs the way the car faces (within 90 degrees); the nearest
    // of any when none does.
    Waypoint* NearestWaypointAlongHeading() const;
    void SampleLaneNodes();
    float SegmentT(Vector3 p, Vector3 P, Vector3 Q) const;
    float DistanceLeftOnSegment(Vector3 p) const { return AB_len * (1 - SegmentT(p, A, B)); }
    Vector3 StraightTarget(Vector3 p, float L) const;
    float TurnAngleDeg() const;
    void BuildArc();
    // Whether the window turns from one road into another at a junction (C, the first node out,
    // is no continuation of B's road), with M where the two lanes meet ahead of B and before C.
    bool FindLaneCorner(Vector3& corner, Vector3& outDir) const;
    Vector3 ArcTarget(Vector3 p, float L) const;
    Vector3 StraightBeyondB(float L) const;
    void BuildRoute(bool turnToLane);
    void Advance();
    void RunPlanner();
    void StuckTest(float dt);
    void ResolveStuck();

private:
    void FindPeers();
    void SetHidden(bool hidden);
    Vector3 LanePoint(const Waypoint* w) const;
    void TurnToLane(float settle);
    bool InPlayerView(const Transform* player) const;
    bool started_ = false;
};

}  // namespace kd
