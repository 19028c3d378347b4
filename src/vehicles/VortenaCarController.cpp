/*
 * Drives a wheel-collider car from button input. Update turns held buttons into smoothed steer and
 * throttle axes while active() holds. In the physics step, FixedUpdate measures speed and ground
 * contact, brakes or spreads motor torque, applies the assists, and works out the drift intensity
 * that feeds smoke and skid trails. A shared list of enabled controllers and one ActiveController
 * let SetPlayerControl give the player to one car and release the others. Awake has to record the
 * wheels' own sideways slip before drifting scales it.
 */
#include "vehicles/VortenaCarController.h"

#include <algorithm>

#include "platform/input/VirtualInput.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"
#include "vehicles/FuelBar.h"
#include "vehicles/FuelTank.h"
#include "vehicles/TyreGrip.h"

namespace kd {

Ref<VortenaCarController> VortenaCarController::ActiveController;
std::vector<Ref<VortenaCarController>> VortenaCarController::AllControllers;

namespace {
// Keeps divisors at 0.01 or more, so a responsiveness of zero means nearly instant steering
// instead of a division by zero.
float Respon(float r) { return r < 0.01f ? 0.01f : r; }
}  // namespace

// baseSideSlip runs parallel to wheels, with 0.2 kept for a wheel without a collider. It is filled
// before ApplyDriftSlip can alter the curves, because drift and recovery both measure from it.
void VortenaCarController::Awake() {
    rb = GetComponent<Rigidbody>();
    if (rb) rb->SetCenterOfMass(bodyMassCenter);
    baseSideSlip.assign(wheels.size(), 0.2f);
    for (size_t i = 0; i < wheels.size(); ++i) {
        WheelCollider* wc = wheels[i].collider.get();
        if (!wc) continue;
        wc->ConfigureVehicleSubsteps(wheelSubstepSpeed, wheelSubstepStepsLow, wheelSubstepStepsHigh);
        baseSideSlip[i] = wc->sidewaysFriction().extremumSlip;
    }
    if (alignMeshesOnAwake) AlignMeshes();
    handbrakeBoostT = 0;
    driftVfx01 = 0;
    prevSpeedKmh = 0;
    rlRateCurrent = rrRateCurrent = rlStopTimer = rrStopTimer = 0;
    driftVfxActive = false;
    StopAllEffects(true);
}

void VortenaCarController::OnEnable() {
    bool present = false;
    for (auto& c : AllControllers)
        if (c.get() == this) present = true;
    if (!present) AllControllers.push_back(this);
    if (!(isPlayerControlled && ActiveController.get() == this)) StopAllEffects(true);
}

void VortenaCarController::OnDisable() {
    StopAllEffects(true);
    // Entries whose controller is gone are dropped too, so the list doesn't collect dead
    // references.
    std::erase_if(AllControllers, [this](const Ref<VortenaCarController>& c) { return !c || c.get() == this; });
    if (ActiveController.get() == this) ActiveController = nullptr;
}

// Taking control names this car the active one and releases the other enabled cars, so they stop
// acting on the player's behalf. Giving it up clears ActiveController only if it still points
// here, which leaves a newer holder alone.
void VortenaCarController::SetPlayerControl(bool on) {
    if (on) {
        ActiveController = this;
        isPlayerControlled = true;
        for (auto& c : AllControllers)
            if (c && c.get() != this) c->Release();
    } else {
        if (ActiveController.get() == this) ActiveController = nullptr;
        Release();
    }
}

// Clears the driving state but not ActiveController, which SetPlayerControl has already set,
// possibly to another car. Brake torque goes to zero with the motor torque, so a released car can
// roll. Emission stops, while smoke already in the air lives out its time.
void VortenaCarController::Release() {
    isPlayerControlled = false;
    isHandbraking = false;
    rearSkidding = isDrifting = driftVfxActive = false;
    rearSlip01 = driftVfx01 = 0;
    lastBrakeAmount = rearBrake01 = 0;
    handbrakeBoostT = 0;
    throttleAxis = 0;
    brakingButton = accelButton = reverseButton = false;
    SetAllTorque(0, 0);
    for (ParticleSystem* ps : {RLWParticleSystem.get(), RRWParticleSystem.get()}) {
        if (!ps) continue;
        SetSmokeRate(ps, 0);
        ps->Stop(ParticleSystemStopBehavior::StopEmitting);
    }
    rlRateCurrent = rrRateCurrent = 0;
    for (TrailRenderer* t : {RLWTireSkid.get(), RRWTireSkid.get()})
        if (t) t->emitting = false;
}

void VortenaCarController::StabilizeOnEnter() { StartSequence(IE_Stabilize(), "IE_Stabilize"); }

// Settles the body over three physics steps: spin is removed and vertical speed held within 1 m/s
// either way, so a fall of 4 m/s becomes 1, while horizontal speed is kept. The wait lets physics
// act between corrections.
Sequence VortenaCarController::IE_Stabilize() {
    steeringAxis = 0;
    throttleAxis = 0;
    for (int i = 0; i < 3; ++i) {
        if (Rigidbody* body = rb.get()) {
            body->SetAngularVelocity({});
            Vector3 v = body->velocity();
            v.y = Mathf::Clamp(v.y, -1.0f, 1.0f);
            body->SetVelocity(v);
            body->SetCenterOfMass(bodyMassCenter);
        }
        co_await NextPhysicsStep();
    }
}

void VortenaCarController::Update() {
    if (!active()) return;
    float dt = Time::deltaTime();
    accelButton = VirtualInput::GetButton("Acceleration");
    reverseButton = VirtualInput::GetButton("Reverse");
    brakingButton = VirtualInput::GetButton("Break");
    bool left = VirtualInput::GetButton("Left"), right = VirtualInput::GetButton("Right");
    float steerTarget = left == right ? 0.0f : (left ? -1.0f : 1.0f);
    // Steering responsiveness is the time in seconds from centre to full lock, so a larger value
    // steers more slowly. Left and right held together cancel out and return the axis to centre.
    steeringAxis = Mathf::MoveTowards(steeringAxis, steerTarget, dt / Respon(steeringResponsiveness));
    // Pressing moves the axis at 4 per second, so 0 to 1 takes 0.25 s; letting go returns it at 6
    // per second. Acceleration wins when both buttons are held.
    float target = 0, rate = 6;
    if (accelButton) {
        target = 1;
        rate = 4;
    } else if (reverseButton) {
        target = -1;
        rate = 4;
    }
    throttleAxis = Mathf::MoveTowards(throttleAxis, target, rate * dt);
}

bool VortenaCarController::IsAnyWheelGrounded() const {
    for (const WheelSetup& w : wheels) {
        WheelHit hit;
        if (w.collider && w.collider->GetGroundHit(hit) && hit.force >= minWheelHitForce) return true;
    }
    return false;
}

// Uses the assigned rear wheels and, for a missing one, falls back to the first unsteered wheels
// in list order. A lone unsteered wheel can serve for both sides, and one contact of at least
// minWheelHitForce is enough.
bool VortenaCarController::ComputeRearGrounded() const {
    WheelCollider* l = rearLeftWheel.get();
    WheelCollider* r = rearRightWheel.get();
    if (!l || !r) {
        std::vector<WheelCollider*> rear;
        for (const WheelSetup& w : wheels)
            if (w.collider && !w.steer) rear.push_back(w.collider.get());
        if (!l && !rear.empty()) l = rear[0];
        if (!r && !rear.empty()) r = rear.size() > 1 ? rear[1] : rear[0];
    }
    for (WheelCollider* wc : {l, r}) {
        WheelHit hit;
        if (wc && wc->GetGroundHit(hit) && hit.force >= minWheelHitForce) return true;
    }
    return false;
}

void VortenaCarController::SetAllTorque(float motor, float brake) {
    for (WheelSetup& w : wheels) {
        if (!w.collider) continue;
        w.collider->SetMotorTorque(motor);
        w.collider->SetBrakeTorque(brake);
    }
}

// The divisor counts drive-flagged wheels with a collider, whatever driveType says: 800 over four
// of them makes 200 for a wheel that qualifies. The others are written 0, which clears torque from
// an earlier step.
void VortenaCarController::DistributeMotorTorque(float T) {
    int n = 0;
    for (const WheelSetup& w : wheels)
        if (w.collider && w.drive) ++n;
    if (n == 0) return;
    for (WheelSetup& w : wheels) {
        if (!w.collider) continue;
        bool qualifies = w.drive && (driveType == CarDriveType::FourWheelDrive ||
                                     (driveType == CarDriveType::FrontWheelDrive && w.steer) ||
                                     (driveType == CarDriveType::RearWheelDrive && !w.steer));
        float share = qualifies ? T / static_cast<float>(n) : 0.0f;
        w.collider->SetMotorTorque(limitTorqueToGrip ? GripLimitedTorque(*w.collider, share) : share);
    }
}

// Scales horizontal velocity once per call: amount 0.1 keeps about 91%. Vertical speed is left
// alone so that the drag doesn't hold back a fall, and an airborne car isn't slowed.
void VortenaCarController::CoastDrag(float amount) {
    if (!anyGrounded || !rb) return;
    Vector3 v = rb->velocity();
    float k = 1.0f / (1.0f + amount);
    rb->SetVelocity({v.x * k, v.y, v.z * k});
}

// Expects the caller to have cleared brake torque, because the slowing branch sets it and no
// branch here releases it. With an empty tank the car coasts on zero motor torque.
void VortenaCarController::DriveForwardOrReverse(bool goingForward, bool noFuel, bool grounded) {
    (void)grounded;
    if (noFuel) {
        CoastDrag(decelerationMultiplier * 0.02f);
        DistributeMotorTorque(0);
        return;
    }
    // Pulling away uphill in first gear: the extra torque grows with the grade ahead (none on
    // the level, all of it from launchFullGradeDegrees) and fades out with speed. Reversing
    // keeps the plain torque.
    float launch = 1;
    if (throttleAxis > 0 && launchTorqueMultiplier != 1) {
        // forward().y is the sine of the nose's pitch, so it is divided by a sine. With a full
        // grade of 30 degrees and forward().y at 0.25, grade is 0.5; a multiplier of 2 at half the
        // fade speed then gives 1 + 1 * 0.5 * 0.5 = 1.25. Nose down clamps to 0.
        float grade = Mathf::Clamp01(transform()->forward().y /
                                     Mathf::Max(Mathf::Sin(launchFullGradeDegrees * Mathf::Deg2Rad), 0.01f));
        float slow = 1 - Mathf::Clamp01(carSpeed / Mathf::Max(launchFadeSpeedKmh, 0.01f));
        launch = 1 + (Mathf::Max(launchTorqueMultiplier, 0.0f) - 1) * grade * slow;
    }
    float T = baseMotorTorque * static_cast<float>(accelerationMultiplier) * launch;
    float torque = 0;
    if (throttleAxis > 0) {
        torque = carSpeed < static_cast<float>(maxSpeedKmh) ? T * throttleAxis : 0.0f;
    } else if (throttleAxis < 0) {
        float speed = rb ? rb->velocity().magnitude() : 0.0f;
        // Reverse pressed while rolling forward at 1 m/s or more brakes first; reverse torque
        // follows once the car is slower. This speed is in m/s, unlike carSpeed, which is in km/h.
        if (speed >= 1.0f && goingForward) {
            for (WheelSetup& w : wheels)
                if (w.collider && w.brake) w.collider->SetBrakeTorque(static_cast<float>(brakeForce));
            torque = 0;
        } else {
            torque = carSpeed < static_cast<float>(maxReverseSpeedKmh) ? T * throttleAxis : 0.0f;
        }
    } else {
        CoastDrag(decelerationMultiplier * 0.025f);
    }
    DistributeMotorTorque(torque);
}

// Slip recovers in shares of the wheel's own base: with base 0.2, rate 2 and a 0.02 s step it
// moves 0.008. driftMult returns alongside, so a new drift builds up from wherever recovery has
// got to.
void VortenaCarController::RecoverFriction(float dt) {
    driftMult = Mathf::MoveTowards(driftMult, 1.0f, brakeDriftRecoverRate * dt);
    for (size_t i = 0; i < wheels.size(); ++i) {
        WheelCollider* wc = wheels[i].collider.get();
        if (!wc) continue;
        float base = i < baseSideSlip.size() ? baseSideSlip[i] : 0.2f;
        WheelFrictionCurve c = wc->sidewaysFriction();
        c.extremumSlip = Mathf::MoveTowards(c.extremumSlip, base, base * brakeDriftRecoverRate * dt);
        wc->SetSidewaysFriction(c);
    }
}

// Scales the stored base rather than the current slip, so successive steps don't compound: base
// 0.2 with driftMult 1.5 stays at 0.3.
void VortenaCarController::ApplyDriftSlip() {
    for (size_t i = 0; i < wheels.size(); ++i) {
        WheelCollider* wc = wheels[i].collider.get();
        if (!wc) continue;
        WheelFrictionCurve c = wc->sidewaysFriction();
        c.extremumSlip = (i < baseSideSlip.size() ? baseSideSlip[i] : 0.2f) * driftMult;
        wc->SetSidewaysFriction(c);
    }
}

// Compares suspension extension, where 1 is a wheel off the ground and about 0 one fully
// compressed. If a is at 1 and b at 0.4 with antiRollForce 5000, F is 3000: the body is pushed
// down at a and up at b, against the roll. Needs a live rb, which FixedUpdate checks first.
void VortenaCarController::ApplyAntiRollPair(WheelCollider* a, WheelCollider* b) {
    auto travel = [](WheelCollider* w) {
        WheelHit hit;
        if (!w->GetGroundHit(hit)) return 1.0f;
        float d = w->suspensionDistance() > 1e-4f ? w->suspensionDistance() : 1e-4f;
        return (-w->transform()->InverseTransformPoint(hit.point).y - w->radius()) / d;
    };
    float F = (travel(a) - travel(b)) * antiRollForce;
    rb->AddForceAtPosition(a->transform()->up() * -F, a->transform()->position());
    rb->AddForceAtPosition(b->transform()->up() * F, b->transform()->position());
}

void VortenaCarController::FixedUpdate() {
    Rigidbody* body = rb.get();
    if (!body) return;
    // The speed loss is divided by dt further down, so it is kept above zero.
    float dt = Mathf::Max(Time::fixedDeltaTime(), 0.0001f);
    Vector3 vel = body->velocity();
    carSpeed = vel.magnitude() * 3.6f;
    float previousSpeed = prevSpeedKmh;
    prevSpeedKmh = carSpeed;
    anyGrounded = IsAnyWheelGrounded();
    if (!anyGrounded) {
        float g = Mathf::Max(airGravityMultiplier, 1.0f);
        if (g > 1.0f) body->AddForce(Physics::gravity() * (g - 1.0f), ForceMode::Acceleration);
    }
    // Steer filter, driven or not.
    float targetAngle = steeringAxis * static_cast<float>(maxSteeringAngle);
    // A second smoothing after the ramp in Update: responsiveness 0.1 and a 0.02 s step close
    // about 18% of the gap.
    float k = Mathf::Clamp01(1.0f - Mathf::Exp(-dt / Respon(steeringResponsiveness)));
    steerFiltered += (targetAngle - steerFiltered) * k;
    for (WheelSetup& w : wheels)
        if (w.collider && w.steer) w.collider->SetSteerAngle(steerFiltered);

    GameObject* self = gameObject();
    FuelTank* tank = self->GetComponent<FuelTank>();
    // Fuel is burned before IsEmpty is asked below, so the drive decision takes this step's use
    // into account.
    if (active() && tank) {
        tank->Consume(carSpeed, throttleAxis, dt);
        if (FuelBar* bar = FuelBar::Instance.get()) bar->SetFuel(tank->CurrentFuel());
    }

    // Torque is zeroed in each step while active() is false, and slip recovery carries on so that
    // a car left in mid-drift gets its grip back.
    if (!active()) {
        SetAllTorque(0, 0);
        RecoverFriction(dt);
        isHandbraking = rearSkidding = isDrifting = driftVfxActive = false;
        rearSlip01 = lastBrakeAmount = driftVfx01 = handbrakeBoostT = 0;
        rearBrake01 = 0;
    } else {
        handbrakeBoostT = Mathf::Max(0.0f, handbrakeBoostT - dt);
        Vector3 fwd = transform()->forward();
        // At 0.1 m/s or less the velocity gives no dependable direction, so the car counts as
        // going forward.
        Vector3 dir = vel.sqrMagnitude() > 0.01f ? vel.normalized() : fwd;
        bool goingForward = Vector3::Dot(dir, fwd) > 0;
        bool noFuel = tank && tank->IsEmpty();
        float m = 0;
        bool braking = false;
        // The reverse button is tested first, so with both held its multiplier sets the brake
        // force. It doesn't brake without fuel, while the brake button still does.
        if (!noFuel && reverseActsAsBrake && goingForward && reverseButton && carSpeed > brakeEnterSpeedKmh) {
            m = reverseBrakeMultiplier;
            braking = true;
        } else if (brakingButton) {
            m = 1;
            braking = true;
        }
        if (braking) {
            for (WheelSetup& w : wheels) {
                if (!w.collider) continue;
                w.collider->SetMotorTorque(0);
                if (w.brake) w.collider->SetBrakeTorque(m * static_cast<float>(brakeForce));
            }
            isHandbraking = true;
            if (Mathf::Abs(steeringAxis) > brakeDriftSteerThreshold && carSpeed > brakeDriftSpeedKmh) {
                driftMult = Mathf::MoveTowards(driftMult, brakeDriftSlipMultiplier, 6 * dt);
                ApplyDriftSlip();
            } else {
                RecoverFriction(dt);
            }
            lastBrakeAmount = Mathf::MoveTowards(lastBrakeAmount, 1, 4 * dt);
        } else {
            isHandbraking = false;
            // Brakes are released before DriveForwardOrReverse, which may set them again to slow a
            // forward roll. The other order would cancel that braking.
            for (WheelSetup& w : wheels)
                if (w.collider) w.collider->SetBrakeTorque(0);
            DriveForwardOrReverse(goingForward, noFuel, anyGrounded);
            RecoverFriction(dt);
            lastBrakeAmount = Mathf::MoveTowards(lastBrakeAmount, 0, 3 * dt);
        }
        // Steering assist: turn the velocity with the yaw rate.
        if (steerHelper > 0) {
            bool touching = false;
            for (WheelSetup& w : wheels) {
                WheelHit hit;
                if (w.collider && w.collider->GetGroundHit(hit) && hit.normal.sqrMagnitude() > 0) touching = true;
            }
            if (touching) {
                float yawRate = body->angularVelocity().y;
                body->SetVelocity(Quaternion::AngleAxis(yawRate * steerHelper, Vector3::up()) * body->velocity());
            }
        }
        if (downforce > 0 && anyGrounded) body->AddForce(Vector3::down() * (downforce * body->velocity().magnitude()));
        // Has to follow the torque distribution, since it cuts what was written there: at
        // tractionControl 1 a slipping wheel keeps half. Torque is written afresh in each step, so
        // the cuts don't pile up.
        if (tractionControl > 0) {
            for (WheelSetup& w : wheels) {
                WheelHit hit;
                if (w.collider && w.drive && w.collider->GetGroundHit(hit) && Mathf::Abs(hit.forwardSlip) > slipLimit)
                    w.collider->SetMotorTorque(w.collider->motorTorque() * (1 - 0.5f * tractionControl));
            }
        }
        if (enableSelfRighting && accelButton) {
            // dot is 1 upright, 0 on the side and -1 on the roof, which makes s 0, 0.5 and 1, so
            // the push grows as the car tips further. Exactly upside down the cross product
            // vanishes and gives no axis, hence the length test.
            float dot = Vector3::Dot(transform()->up(), Vector3::up());
            if (dot <= selfRightDotThreshold) {
                Vector3 axis = Vector3::Cross(transform()->up(), Vector3::up());
                if (axis.sqrMagnitude() > 1e-8f) {
                    float s = 1 - Mathf::Clamp01((dot + 1) * 0.5f);
                    body->AddTorque(axis.normalized() * (selfRightTorque * s), ForceMode::Acceleration);
                }
                body->SetAngularVelocity(body->angularVelocity() * (1 - Mathf::Clamp01(selfRightAngularDamp * dt)));
            }
        }
        // Anti-roll: the first two steering wheels and the first two others.
        std::vector<WheelCollider*> front, rear;
        for (WheelSetup& w : wheels) {
            if (!w.collider) continue;
            auto& list = w.steer ? front : rear;
            if (list.size() < 2) list.push_back(w.collider.get());
        }
        // An end with fewer than two wheels gets no anti-roll force.
        if (front.size() == 2) ApplyAntiRollPair(front[0], front[1]);
        if (rear.size() == 2) ApplyAntiRollPair(rear[0], rear[1]);

        float lateral = Mathf::Abs(transform()->InverseTransformDirection(body->velocity()).x) * 3.6f;
        rearGrounded = ComputeRearGrounded();
        rearBrake01 = lastBrakeAmount;
        // The loss is in km/h per second: 60 to 59 within 0.02 s is 50. Reaching the threshold
        // renews the boost timer, which has to happen before UpdateDriftVfxState reads it.
        if (rearGrounded && isHandbraking && carSpeed >= handbrakeStopVfxMinSpeedKmh &&
            (previousSpeed - carSpeed) / dt >= handbrakeStopDecelKmhPerSec)
            handbrakeBoostT = Mathf::Max(handbrakeBoostT, handbrakeStopBoostSeconds);
        UpdateDriftVfxState(braking, lateral);
        rearSkidding = isDrifting = driftVfxActive;
        rearSlip01 = driftVfx01;
    }
    // These run with or without player control, so smoke can fade out and the engine speed settle
    // after the player leaves.
    UpdateEffects(dt);
    UpdateEngineRpm(dt);
    if (syncMeshesEveryFixedUpdate) AlignMeshes();
}

// A running effect is held to the stop thresholds and a new one to the start thresholds, so lower
// stop values prevent flicker around one limit. L is the absolute sideways speed in km/h. Braking
// counts as a skid by speed alone, without steering or sideways motion.
void VortenaCarController::UpdateDriftVfxState(bool braking, float L) {
    bool allowed = useEffects && rearGrounded && carSpeed >= vfxMinSpeedKmh;
    bool handbrakeSkid = braking && carSpeed >= handbrakeMinSpeedKmh;
    float steer = Mathf::Abs(steeringAxis);
    bool slide = steer >= (driftVfxActive ? driftStopSteer01 : driftStartSteer01) &&
                 L >= (driftVfxActive ? driftStopLateralKmh : driftStartLateralKmh);
    bool on = (slide || handbrakeSkid) && allowed;
    if (!on) {
        driftVfxActive = false;
        driftVfx01 = 0;
        return;
    }
    driftVfxActive = true;
    // M stays above the start value so the division can't hit zero. With start 10 and M 30, L of
    // 20 gives a = 0.5. The strongest of slide, steer and brake wins, and the handbrake cases may
    // then raise it to their minimum.
    float M = Mathf::Max(driftLateralKmhForMax, driftStartLateralKmh + 0.01f);
    float a = Mathf::Clamp01((L - driftStartLateralKmh) / (M - driftStartLateralKmh));
    float b = driftStartSteer01 >= 1 ? 0.0f : Mathf::Clamp01((steer - driftStartSteer01) / (1 - driftStartSteer01));
    float i = Mathf::Clamp01(Mathf::Max(Mathf::Max(a, b), rearBrake01));
    if (handbrakeBoostT > 0) i = Mathf::Max(i, handbrakeBoostMinIntensity);
    if (handbrakeSkid) i = Mathf::Max(i, handbrakeMinIntensity);
    driftVfx01 = i;
}

// The smoothed rate (0..1, the drift's intensity) picks the density between vfxEmissionMin and
// vfxEmissionMax particles a second; at or below 0.01 the wheel stops smoking.
void VortenaCarController::SetSmokeRate(ParticleSystem* ps, float rate) {
    float density = vfxEmissionMin + (vfxEmissionMax - vfxEmissionMin) * rate;
    ps->rateOverTime = rate > 0.01f ? Mathf::Max(density, 0.0f) : 0.0f;
}

// Takes one wheel's smoke through three phases: easing towards target while on, a linear fade
// while rate is above 0.02, then zero emission until the timer runs out and the system is stopped.
// The caller owns rate and timer, so progress carries over between steps.
void VortenaCarController::FollowSmoke(ParticleSystem* ps, float& rate, float& timer, bool on, float target, float dt) {
    if (on) {
        timer = 0;
        if (ps && !ps->isPlaying()) ps->Play();
        float k = 1 - Mathf::Exp(-dt * Mathf::Max(smokeRateLerpSpeed, 0.01f));
        rate = Mathf::Clamp01(rate + (target - rate) * k);
        if (ps) SetSmokeRate(ps, rate);
        return;
    }
    if (rate > 0.02f) {
        // A fade time of 0.5 s with a 0.02 s step takes off 0.04 per step.
        float step = smokeFadeOutSeconds <= 0.01f ? 1.0f : dt / smokeFadeOutSeconds;
        rate = Mathf::Clamp01(Mathf::MoveTowards(rate, 0, step));
        timer = 0;
        if (ps) SetSmokeRate(ps, rate);
        return;
    }
    if (ps) SetSmokeRate(ps, 0);
    timer += dt;
    if (timer >= Mathf::Max(smokeFadeOutSeconds, 0.05f)) {
        if (ps) ps->Stop(ParticleSystemStopBehavior::StopEmitting);
        timer = 0;
    }
}

void VortenaCarController::UpdateEffects(float dt) {
    if (!useEffects) {
        StopAllEffects(true);
        return;
    }
    if (active()) {
        bool smoke = driftVfxActive && rearGrounded && carSpeed >= vfxMinSpeedKmh;
        FollowSmoke(RLWParticleSystem.get(), rlRateCurrent, rlStopTimer, smoke, driftVfx01, dt);
        FollowSmoke(RRWParticleSystem.get(), rrRateCurrent, rrStopTimer, smoke, driftVfx01, dt);
        for (TrailRenderer* t : {RLWTireSkid.get(), RRWTireSkid.get()})
            if (t) t->emitting = smoke;
    } else {
        FollowSmoke(RLWParticleSystem.get(), rlRateCurrent, rlStopTimer, false, 0, dt);
        FollowSmoke(RRWParticleSystem.get(), rrRateCurrent, rrStopTimer, false, 0, dt);
        for (TrailRenderer* t : {RLWTireSkid.get(), RRWTireSkid.get()}) {
            if (!t) continue;
            t->emitting = false;
            if (clearVfxOnDeactivate) t->Clear();
        }
    }
}

// A hard stop also removes live particles and drawn trails; a soft one ends emission and leaves
// them to run out. Zeroed rates and timers let FollowSmoke start afresh.
void VortenaCarController::StopAllEffects(bool hard) {
    for (ParticleSystem* ps : {RLWParticleSystem.get(), RRWParticleSystem.get()}) {
        if (!ps) continue;
        SetSmokeRate(ps, 0);
        ps->Stop(hard ? ParticleSystemStopBehavior::StopEmittingAndClear : ParticleSystemStopBehavior::StopEmitting);
    }
    rlRateCurrent = rrRateCurrent = rlStopTimer = rrStopTimer = 0;
    for (TrailRenderer* t : {RLWTireSkid.get(), RRWTireSkid.get()}) {
        if (!t) continue;
        t->emitting = false;
        if (hard) t->Clear();
    }
}

// Estimated from the mean absolute speed of the driven wheels: standing gives 800, 400 rpm gives
// 2600, and the 7000 cap is reached near 1378 rpm. Without a driven wheel the result is 1000.
float VortenaCarController::TargetEngineRpm() const {
    float sum = 0;
    int n = 0;
    for (const WheelSetup& w : wheels) {
        if (!w.collider || !w.drive) continue;
        sum += Mathf::Abs(w.collider->rpm());
        ++n;
    }
    if (n == 0) return 1000;
    return Mathf::Clamp(sum / static_cast<float>(n) * 4.5f + 800, 700.0f, 7000.0f);
}

// Closes about 9.5% of the gap in a 0.02 s step, so engineRPM trails sudden changes in wheel
// speed.
void VortenaCarController::UpdateEngineRpm(float dt) {
    float k = Mathf::Clamp01(1 - Mathf::Exp(-5 * dt));
    engineRPM += (TargetEngineRpm() - engineRPM) * k;
}

void VortenaCarController::AlignMeshes() {
    for (WheelSetup& w : wheels) {
        if (!w.collider || !w.mesh) continue;
        Vector3 p;
        Quaternion q;
        w.collider->GetWorldPose(p, q);
        w.mesh->SetPositionAndRotation(p, q);
    }
}

}  // namespace kd
