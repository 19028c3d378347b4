#pragma once
// The driver of a traffic car. Every physics step it picks a speed (a cruise speed, limited by a
// car-following model against the traffic car ahead in the lane and by a forward sphere probe)
// and eases the car's heading toward currentDestination, which the route follower moves along
// the road. It sets the body's horizontal velocity itself; gravity and collisions act as usual.
// The wheel meshes are turned for show.
#include <array>

#include "platform/physics/Collision.h"
#include "platform/scene/Core.h"
#include "platform/scene/Layers.h"
#include "vehicles/VehicleAIDriver.h"

namespace kd {

class Rigidbody;

class CarNavigatorScript : public Component, public VehicleAIDriver {
public:
    float moveSpeed = 6.5f;
    float desiredSpeed = 11;
    float rotateGateSpeed = 0.45f;
    bool useIDMFollowing = true;
    float idmMaxAccel = 3;
    float idmComfortDecel = 2;
    float idmMinGap = 2.2f;
    float idmTimeHeadway = 1.15f;
    int idmDeltaExp = 4;
    float laneHalfWidth = 2.5f;
    float neighborScanRadius = 22;
    int obstacleMask = 0;
    float detectionDistance = 20;
    float detectionRadius = 1.1f;
    float stopDistance = 2.2f;
    float probeHeight = 0.25f;
    float bumperOffset = 1;
    float frontSideWidth = 1.4f;
    float frontHalfAngle = 22;
    float headingEaseTime = 0.22f;
    Ref<Transform> frontLeftWheel, frontRightWheel, rearLeftWheel, rearRightWheel;
    float wheelRotationSpeedMultiplier = 20;
    float maxVisualSteerAngle = 25;
    bool lockRotationWhenWaiting = true;

    Vector3 currentDestination;
    bool waitingForFront = false;
    float currentSpeed = 0, targetSpeed = 0, speedVel = 0;
    Ref<Rigidbody> rb;
    float settleTimer = 0;
    Vector3 lastValidDir = Vector3::forward();
    Vector3 headingVel;
    float lastYaw = 0;
    float wheelRoll = 0;

    void Awake() override;
    void FixedUpdate() override;

    void InitializeHeading(Vector3 forwardDir, float extraSettle);
    // The nearest live traffic car ahead in this car's lane: gap (bumper to bumper, roughly) and
    // its speed along this car's heading.
    bool FindLeaderAhead(float& gap, float& leaderSpeed) const;
    // The nearest obstacle ahead inside the probe's corridor, as a sweep distance.
    bool ProbeForward(float& nearest) const;
    void ApplyWheelVisuals(float speed, float steer);

    // Entering the car as the player removes the driver for good.
    void StripAI() override;

private:
    static std::array<RaycastHit, 16> hitBuf_;
};

}  // namespace kd
