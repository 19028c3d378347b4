#include "city/CarNavigatorScript.h"

#include <cmath>

#include "city/TrafficSpawner.h"
#include "platform/base/Mathf.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Time.h"

namespace kd {

std::array<RaycastHit, 16> CarNavigatorScript::hitBuf_{};

namespace {
Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }
float YawOf(Vector3 d) { return std::atan2(d.x, d.z) * Mathf::Rad2Deg; }
// The car's own colliders are those on its object or below it (the car may sit under the
// spawner's object, which is not part of the car).
bool IsOwn(const Transform* t, const Transform* car) {
    for (; t; t = t->parent())
        if (t == car) return true;
    return false;
}
}  // namespace

void CarNavigatorScript::Awake() {
    rb = GetComponent<Rigidbody>();
    Rigidbody* body = rb.get();
    if (!body) {
        SetEnabled(false);
        return;
    }
    body->SetUseGravity(true);
    body->SetInterpolation(RigidbodyInterpolation::Interpolate);
    body->SetCollisionDetectionMode(CollisionDetectionMode::ContinuousDynamic);
    body->SetConstraints(body->constraints() | kFreezeRotationX | kFreezeRotationZ);
    body->SetAngularDrag(std::max(body->angularDrag(), 3.0f));
    body->SetDrag(std::max(body->drag(), 0.05f));
    if (obstacleMask == 0) obstacleMask = ~(1 << LayerMask::IgnoreRaycast);
    currentSpeed = targetSpeed = moveSpeed;
    lastYaw = transform()->eulerAngles().y;
    waitingForFront = false;
}

void CarNavigatorScript::StripAI() { Destroy(this); }

void CarNavigatorScript::InitializeHeading(Vector3 forwardDir, float extraSettle) {
    if (forwardDir.sqrMagnitude() > 0.0004f) {
        Vector3 d = Flat(forwardDir);
        d = d.magnitude() > 1e-5f ? d.normalized() : Vector3::zero();
        if (Rigidbody* body = rb.get()) {
            body->SetAngularVelocity({});
            if (d.sqrMagnitude() > 0) {
                const Quaternion q = Quaternion::LookRotation(d, Vector3::up());
                body->SetRotation(q);
                transform()->SetRotation(q);
            }
        }
        if (d.sqrMagnitude() > 0) lastValidDir = d;
        lastYaw = transform()->eulerAngles().y;
    }
    settleTimer = std::max(settleTimer, extraSettle);
}

bool CarNavigatorScript::FindLeaderAhead(float& gap, float& leaderSpeed) const {
    TrafficSpawner* spawner = TrafficSpawner::Instance.get();
    if (!spawner) return false;
    const Vector3 p = transform()->position();
    const Vector3 f = Flat(transform()->forward());
    const Vector3 r = Flat(transform()->right());
    const float scanSqr = neighborScanRadius * neighborScanRadius;
    const float corridor = 1.2f * laneHalfWidth;
    float best = Mathf::Infinity;
    GameObject* leader = nullptr;
    for (const Ref<GameObject>& ref : spawner->ActiveCars()) {
        GameObject* other = ref.get();
        if (!other || other == gameObject() || !other->activeInHierarchy()) continue;
        const Vector3 d = Flat(other->transform()->position() - p);
        if (d.sqrMagnitude() > scanSqr) continue;
        if (std::fabs(Vector3::Dot(d, r)) > corridor) continue;
        const float ahead = Vector3::Dot(d, f);
        if (ahead > 0 && ahead < best) {
            best = ahead;
            leader = other;
        }
    }
    if (!leader) return false;
    gap = std::max(best - 1.5f, 0.1f);
    auto* lrb = leader->GetComponent<Rigidbody>();
    leaderSpeed = lrb ? Vector3::Dot(Flat(lrb->velocity()), f) : 0.0f;
    return true;
}

bool CarNavigatorScript::ProbeForward(float& nearest) const {
    nearest = detectionDistance;
    Vector3 h = Flat(transform()->forward());
    h = h.sqrMagnitude() < 1e-4f ? Vector3::forward() : h.normalized();
    const Vector3 s = Vector3::Cross(Vector3::up(), h).normalized();
    const Vector3 p = transform()->position();
    const Vector3 origin = p + Vector3::up() * probeHeight + h * std::max(bumperOffset, 0.0f);
    // The probe starts inside the car: its own body is left out of the cast altogether.
    const int n = Physics::SphereCastNonAllocIgnoring(rb.get(), origin, std::max(detectionRadius, 0.05f), h, hitBuf_,
                                                      std::max(detectionDistance, 0.1f), obstacleMask,
                                                      QueryTriggerInteraction::Ignore);
    const float side = std::max(frontSideWidth, 0.2f);
    const float cosHalf = std::cos(frontHalfAngle * Mathf::Deg2Rad);
    bool found = false;
    for (int i = 0; i < n; ++i) {
        Collider* c = hitBuf_[static_cast<size_t>(i)].collider();
        if (!c || IsOwn(c->transform(), transform())) continue;
        const Vector3 d = Flat(c->transform()->position() - p);
        const float along = Vector3::Dot(d, h);
        if (along <= 0.01f) continue;
        if (std::fabs(Vector3::Dot(d, s)) > side) continue;
        if (along < cosHalf * d.magnitude()) continue;
        const float dist = hitBuf_[static_cast<size_t>(i)].distance;
        if (!found || dist < nearest) nearest = dist;
        found = true;
    }
    return found;
}

void CarNavigatorScript::FixedUpdate() {
    Rigidbody* body = rb.get();
    if (!body) return;
    const float dt = Time::fixedDeltaTime();
    waitingForFront = false;
    targetSpeed = std::min(moveSpeed, desiredSpeed);
    const Vector3 vel = body->velocity();
    const float v = Flat(vel).magnitude();

    float gap = 0, leaderSpeed = 0;
    float pullAway = -1;  // the following model's speed this step when it asks to speed up
    if (useIDMFollowing && FindLeaderAhead(gap, leaderSpeed)) {
        const float dv = std::max(v - leaderSpeed, 0.0f);
        const float a = idmMaxAccel, b = idmComfortDecel, s0 = idmMinGap;
        const float sStar = s0 + v * idmTimeHeadway + v * dv / (2 * std::sqrt(std::max(a * b, 0.0001f)));
        const float ratio = v / std::max(desiredSpeed, 0.1f);
        const float gapTerm = std::max(s0, sStar) / std::max(gap, 0.1f);
        const float accel = a * (1 - std::pow(ratio, static_cast<float>(idmDeltaExp)) - gapTerm * gapTerm);
        // Speeding up with room ahead, the step's gain goes on the speed the driver holds: on the
        // body's measured speed ground contact took more off each step than the gain from
        // standing (a few cm/s), so a car behind a leader never pulled away while the leader was
        // in sight. Within the waiting gap the measured speed stays the base, so a car pressed
        // against another (its probe blind there) is not driven on into it.
        const bool room = accel > 0 && gap > s0 + 0.35f;
        const float next = std::max((room ? std::max(v, currentSpeed) : v) + accel * dt, 0.0f);
        if (room && next < targetSpeed) pullAway = next;
        targetSpeed = std::min(targetSpeed, next);
        if (v < 0.35f && gap <= s0 + 0.35f) waitingForFront = true;
    }

    float nearest = 0;
    if (ProbeForward(nearest)) {
        const float stop = stopDistance + 0.2f;
        if (nearest <= stop) {
            targetSpeed = 0;
            waitingForFront = true;
        } else {
            const float span = stop - detectionDistance;
            const float k = span == 0 ? 0.0f : Mathf::Clamp01((nearest - detectionDistance) / span);
            // The cap falls from the cruise speed, not from this step's target: the following
            // model's target is the speed after one step's gain, and scaling that down again
            // every step held a car behind a leader its probe also saw to a crawl for good.
            targetSpeed = std::min(targetSpeed, std::min(moveSpeed, desiredSpeed) * (1 - k));
        }
    }

    if (pullAway >= 0 && targetSpeed == pullAway) {
        // The following model already sets the rate of speeding up: no second smoothing.
        currentSpeed = targetSpeed;
        speedVel = 0;
    } else {
        const float smooth = targetSpeed < currentSpeed ? 0.2f : 0.75f;
        currentSpeed = Mathf::SmoothDamp(currentSpeed, targetSpeed, speedVel, smooth, dt);
    }

    const Vector3 to = Flat(currentDestination - transform()->position());
    if (to.sqrMagnitude() > 0.0004f) lastValidDir = to.normalized();

    const Vector3 fwd = Flat(transform()->forward()).normalized();
    body->SetVelocity({fwd.x * currentSpeed, vel.y, fwd.z * currentSpeed});

    const bool hold = (lockRotationWhenWaiting && waitingForFront && targetSpeed <= 0.01f) ||
                      !(v > rotateGateSpeed || currentSpeed > rotateGateSpeed || settleTimer > 0);
    if (hold) {
        body->SetAngularVelocity({});
        headingVel = {};
        lastYaw = body->rotation().eulerAngles().y;
    } else {
        const float wanted = YawOf(to.sqrMagnitude() >= 0.0004f ? to : lastValidDir);
        const float goal = lastYaw + Mathf::DeltaAngle(lastYaw, wanted);
        lastYaw = Mathf::SmoothDamp(lastYaw, goal, headingVel.y, headingEaseTime, dt);
        const Quaternion q = Quaternion::Euler(0, lastYaw, 0);
        body->SetRotation(q);
    }
    if (settleTimer > 0) settleTimer -= dt;

    float steer = 0;
    if (to.sqrMagnitude() > 0.001f)
        steer = Mathf::Clamp(Mathf::DeltaAngle(lastYaw, YawOf(to)), -maxVisualSteerAngle, maxVisualSteerAngle);
    ApplyWheelVisuals(currentSpeed, steer);
}

void CarNavigatorScript::ApplyWheelVisuals(float speed, float steer) {
    wheelRoll += wheelRotationSpeedMultiplier * speed * Time::fixedDeltaTime();
    wheelRoll = std::fmod(wheelRoll, 360.0f);
    const Quaternion roll = Quaternion::Euler(wheelRoll, 0, 0);
    const Quaternion front = Quaternion::Euler(0, steer, 0) * roll;
    if (Transform* w = rearLeftWheel.get()) w->SetLocalRotation(roll);
    if (Transform* w = rearRightWheel.get()) w->SetLocalRotation(roll);
    if (Transform* w = frontLeftWheel.get()) w->SetLocalRotation(front);
    if (Transform* w = frontRightWheel.get()) w->SetLocalRotation(front);
}

}  // namespace kd
