/*
 * Moves a two-wheeled vehicle built from a rigidbody and two wheel colliders, both ridden and
 * parked. Update turns buttons into eased steering and throttle and animates the handlebar and the
 * lean. FixedUpdate measures speed and ground contact, works out steering, lean and the parking
 * blend, and then takes one of three paths: unridden, settling or riding. The order inside it
 * matters, because later steps read speedKmh, steerFiltered and the contact flags stored by
 * earlier ones. SetPlayerControl hands the shared ActiveBike over and releases the other bikes
 * listed in AllBikes.
 */
#include "vehicles/BikeController.h"

#include <algorithm>

#include "platform/input/VirtualInput.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"
#include "vehicles/FuelBar.h"
#include "vehicles/TyreGrip.h"

namespace kd {

Ref<BikeController> BikeController::ActiveBike;
std::vector<Ref<BikeController>> BikeController::AllBikes;

namespace {
// Moves toward the target by the fraction f (clamped to [0, 1]).
float Toward(float current, float target, float f) { return current + (target - current) * Mathf::Clamp01(f); }
// A vector too short to have a direction becomes zero instead of being divided by almost nothing;
// StabilizeUprightCustom tests for that result.
Vector3 SafeNormalized(Vector3 v) {
    float m = v.magnitude();
    return m <= 0.00001f ? Vector3::zero() : v / m;
}
}  // namespace

Quaternion BikeController::AxisRotation(Axis axis, float degrees) {
    switch (axis) {
        case Axis::X:
            return Quaternion::Euler(degrees, 0, 0);
        case Axis::Y:
            return Quaternion::Euler(0, degrees, 0);
        case Axis::Z:
            return Quaternion::Euler(0, 0, degrees);
    }
    return Quaternion::identity();
}

// ---- lifecycle ----

void BikeController::Awake() {
    rb = GetComponent<Rigidbody>();
    if (FuelTank* tank = GetComponent<FuelTank>()) {
        // The tank is kept twice: a plain pointer to call it through, and a Ref to the same
        // component that FixedUpdate checks before it uses the pointer.
        fuel_ = tank;
        fuelRef_ = dynamic_cast<Component*>(tank);
    }
    if (Rigidbody* body = rb.get()) {
        body->SetCenterOfMass(bodyMassCenter);
        body->SetInterpolation(RigidbodyInterpolation::Interpolate);
        body->SetCollisionDetectionMode(CollisionDetectionMode::ContinuousDynamic);
        // The body's own damping is remembered here, before parking changes it, since
        // UpdateParkingLatch blends from these values and back to them.
        defaultAngularDamping = body->angularDrag();
        defaultLinearDamping = body->drag();
    }
    for (WheelCollider* w : {frontWheel.get(), rearWheel.get()}) {
        if (!w) continue;
        w->ConfigureVehicleSubsteps(20, 8, 16);
        w->SetForwardFriction({0.4f, 1.0f, 0.8f, 0.5f, forwardStiffness});
        w->SetSidewaysFriction({0.25f, 1.0f, 0.5f, 0.75f, sidewaysStiffness});
    }
    // Steering and wheel roll are applied on top of these starting poses, so the turning angles do
    // not pile up from frame to frame.
    if (Transform* h = handleRoot.get()) handleStartLocalRot = h->localRotation();
    if (Transform* m = frontMesh.get()) frontMeshStartLocalRot = m->localRotation();
    if (GameObject* r = riderObject.get(); r && r->activeSelf()) r->SetActive(false);
    idleBlend = 0;
    idleLatched = false;
    frontRollDeg = 0;
    smokeRateCurrent = smokeStopTimer = 0;
    engineRpmSmooth = engineRpm = idleRpm;
    SetSideStand(!isPlayerControlled);
    ForceStopVfx();
}

void BikeController::SetSideStand(bool down) {
    if (Collider* c = sideStand.get(); c && c->enabled() != down) c->SetEnabled(down);
}

void BikeController::OnEnable() {
    bool present = false;
    // Enabling the bike again must not list it twice, so the list is searched first.
    for (auto& b : AllBikes)
        if (b.get() == this) present = true;
    if (!present) AllBikes.push_back(this);
    if (!IsActive()) ForceStopVfx();
}

void BikeController::OnDisable() {
    ForceStopVfx();
    // Entries whose bike no longer exists are swept out together with this one.
    std::erase_if(AllBikes, [this](const Ref<BikeController>& b) { return !b || b.get() == this; });
    if (ActiveBike.get() == this) ActiveBike = nullptr;
}

void BikeController::SetPlayerControl(bool on) {
    if (on) {
        ActiveBike = this;
        isPlayerControlled = true;
        // Taking over one bike lets go of the others, even if nobody called
        // SetPlayerControl(false) on the one ridden before.
        for (auto& b : AllBikes)
            if (b && b.get() != this) b->Release();
        if (Rigidbody* body = rb.get()) body->SetAngularVelocity({});
        SetSideStand(false);
        if (GameObject* r = riderObject.get()) r->SetActive(true);
        return;
    }
    if (ActiveBike.get() == this) ActiveBike = nullptr;
    Release();
    if (WheelCollider* f = frontWheel.get()) f->SetSteerAngle(0);
}

// Puts the bike into its parked state: inputs, lean and drift cleared, first gear, motor off,
// parking brake on, stand down and rider hidden. It leaves ActiveBike alone, so SetPlayerControl
// can call it on other bikes without losing the new one.
void BikeController::Release() {
    isPlayerControlled = false;
    isHandbraking = driftActive = idleLatched = false;
    driftIntensity01 = targetLeanAngle = visualLeanAngle = idleBlend = 0;
    steerAxis = steerFiltered = throttle = 0;
    currentLeanNormalized = 0;
    accelBtn = reverseBtn = handbrakeBtn = false;
    currentGear = 1;
    ApplyMotor(0);
    ApplyBrakes(parkingBrakeTorque);
    ForceStopVfx();
    SetSideStand(true);
    if (GameObject* r = riderObject.get(); r && r->activeSelf()) r->SetActive(false);
}

// The next Update that runs overwrites the three flags, with the virtual buttons when ridden and
// with false otherwise. The two axes are eased on from the values set here.
void BikeController::SetInputs(float steer, float throttleValue, bool accel, bool reverse, bool handbrake) {
    steerAxis = Mathf::Clamp(steer, -1.0f, 1.0f);
    throttle = Mathf::Clamp(throttleValue, -1.0f, 1.0f);
    accelBtn = accel;
    reverseBtn = reverse;
    handbrakeBtn = handbrake;
}

// ---- every frame ----

void BikeController::Update() {
    // Once FixedUpdate has seen the parked body asleep, the handlebar and lean are at rest and
    // need no animation.
    if (restingAsleep_ && !IsActive()) return;
    float dt = Time::deltaTime();
    if (IsActive()) {
        accelBtn = VirtualInput::GetButton("Acceleration");
        reverseBtn = VirtualInput::GetButton("Reverse");
        handbrakeBtn = enableHandbrakeButton && VirtualInput::GetButton("Break");
        bool left = VirtualInput::GetButton("Left"), right = VirtualInput::GetButton("Right");
        float steerTarget = left == right ? 0.0f : (left ? -1.0f : 1.0f);
        // Full travel from centre to lock takes steerResponsiveness seconds: at 0.25 s and a frame
        // of 0.05 s the axis moves 0.2, so five frames. Holding both directions counts as centred.
        steerAxis = Mathf::MoveTowards(steerAxis, steerTarget, dt / Mathf::Max(steerResponsiveness, 0.05f));
        float target = 0, rate = 6;
        // Accelerating wins when both buttons are held. At a rate of 4 the throttle goes from 0 to
        // full in 0.25 s; on release the rate of 6 brings it back in about 0.17 s.
        if (accelBtn) {
            target = 1;
            rate = 4;
        } else if (reverseBtn) {
            target = -1;
            rate = 4;
        }
        throttle = Mathf::MoveTowards(throttle, target, rate * dt);
    } else {
        accelBtn = reverseBtn = handbrakeBtn = false;
        steerAxis = Mathf::MoveTowards(steerAxis, 0, 12 * dt);
        throttle = Mathf::MoveTowards(throttle, 0, 10 * dt);
    }
    AnimateHandleVisual(dt);
    UpdateVisualLean(dt);
}

void BikeController::AnimateHandleVisual(float dt) {
    Transform* h = handleRoot.get();
    if (!h) return;
    float angle = frontWheel ? frontWheel->steerAngle() : steerFiltered;
    Quaternion target = handleStartLocalRot * AxisRotation(steerVisualAxis, angle * steerVisualSign);
    // visualSteerLerp divides the frame time, so a larger value makes the handlebar slower.
    h->SetLocalRotation(
        Quaternion::Slerp(h->localRotation(), target, Mathf::Clamp01(dt / Mathf::Max(visualSteerLerp, 0.0001f))));
}

// The allowed lean grows with speed. With a low-speed limit of 10 degrees, a full limit of 40 and
// a cap speed of 30 km/h, a bike at 15 km/h may lean 25 degrees.
float BikeController::LeanLimit() const {
    return lowSpeedMaxLeanAngle +
           (maxLeanAngle - lowSpeedMaxLeanAngle) * Mathf::Clamp01(speedKmh / Mathf::Max(lowSpeedLeanCapKmh, 0.01f));
}

void BikeController::UpdateVisualLean(float dt) {
    float limit = LeanLimit();
    float goal = Mathf::Clamp(targetLeanAngle, -limit, limit);
    float rate =
        Mathf::Abs(goal) >= Mathf::Abs(visualLeanAngle)
            ? leanLerpSpeed
            : leanReturnLerpSpeed + (leanIdleReturnLerpSpeed - leanReturnLerpSpeed) * Mathf::Clamp01(idleBlend);
    // The exponential makes the easing independent of the frame rate: at a rate of 5, one frame of
    // 0.1 s covers about 39% of the gap, and so do two frames of 0.05 s. Leaning in and coming
    // back use different rates.
    visualLeanAngle = Toward(visualLeanAngle, goal, 1 - Mathf::Exp(-rate * Mathf::Max(dt, 0.0001f)));
}

// ---- every physics step ----

float BikeController::SteerGoal() const {
    // Steering narrows with speed. With a factor of 0.4 reached at 100 km/h and a lock of 30
    // degrees, full input at 50 km/h asks for 0.7 * 30 = 21 degrees. A reduction speed of 0
    // switches the narrowing off.
    float r = steerFullReductionSpeedKmh == 0 ? 0.0f : Mathf::Clamp01(speedKmh / steerFullReductionSpeedKmh);
    float input = IsActive() ? steerAxis : 0.0f;
    return (1 + (highSpeedSteerFactor - 1) * r) * input * maxSteerAngle;
}

void BikeController::FixedUpdate() {
    Rigidbody* body = rb.get();
    if (!body) return;
    // A bike nobody rides whose body sleeps stands as it was left: its body sleeps only after
    // standing still a while, so its wheels, handlebar and lean are at rest too. One step with
    // the body asleep settles the rest; after that a parked bike costs nothing until it wakes.
    if (!IsActive() && body->IsSleeping()) {
        if (restingAsleep_) return;
        restingAsleep_ = true;
    } else {
        restingAsleep_ = false;
    }
    float dt = Mathf::Max(Time::fixedDeltaTime(), 0.0001f);
    bool active = IsActive();
    Vector3 v = body->velocity();
    Vector3 fwd = transform()->forward();
    // This is the length of the whole velocity, so it has no sign and includes falling; the drive
    // code uses signedKmh below where direction matters.
    speedKmh = v.magnitude() * 3.6f;
    frontGrounded_ = frontWheel && frontWheel->isGrounded();
    rearGrounded = rearWheel && rearWheel->isGrounded();
    wheelGrounded_ = frontGrounded_ || rearGrounded;

    // The tank (when the bike carries one) burns while ridden and the HUD's bar follows it.
    FuelTank* tank = fuelRef_ ? fuel_ : nullptr;
    if (tank && active) {
        tank->Consume(speedKmh, throttle, dt);
        if (FuelBar* bar = FuelBar::Instance.get()) bar->SetFuel(tank->CurrentFuel());
    }

    steerFiltered = Toward(steerFiltered, SteerGoal(), 1 - Mathf::Exp(-dt / Mathf::Max(steerResponsiveness, 0.08f)));
    // An unridden bike also runs its steering straight at up to 200 degrees a second, on top of
    // the easing.
    if (!active) steerFiltered = Mathf::MoveTowards(steerFiltered, 0, 200 * dt);
    if (WheelCollider* f = frontWheel.get()) f->SetSteerAngle(steerFiltered);

    // Runs before the parking latch, so the lean uses the blend left by the previous step.
    ComputeLeanTarget(dt);
    UpdateParkingLatch(dt);
    // Repeated on every step because Update raises the throttle again while a button is held.
    if (tank && tank->IsEmpty()) throttle = 0;
    isHandbraking = enableHandbrakeButton && handbrakeBtn;

    if (!active) {
        isHandbraking = driftActive = false;
        driftIntensity01 = 0;
        ApplyMotor(0);
        ApplyBrakes(parkingBrakeTorque);
        // Clears the lean that ComputeLeanTarget has just worked out, so an unridden bike has no
        // lean left over.
        targetLeanAngle = visualLeanAngle = 0;
        currentLeanNormalized = 0;
        UpdateBikeEffects(false, 0, dt);
    } else if (idleBlend > 0.001f) {
        // Parked or settling: held upright and braked by the parking blend.
        ApplyMotor(0);
        ApplyBrakes(parkingBrakeTorque * idleBlend);
        StabilizeUprightCustom(uprightStabilizeSpeed + (parkingUprightSpeed - uprightStabilizeSpeed) * idleBlend, dt);
        // At full blend this takes 15% of the remaining spin away on each step, which calms a
        // wobble while the bike settles.
        body->SetAngularVelocity(body->angularVelocity() * (1 - 0.15f * idleBlend));
    } else {
        float signedKmh = Vector3::Dot(v, fwd) * 3.6f;
        // Shifting comes before the drive step, which reads currentGear to choose its torque.
        if (useGears) AutoShift(signedKmh);
        if (isHandbraking) {
            ApplyMotor(0);
            ApplyHandbrake();
        } else {
            HandleDriveAndBrake(signedKmh);
        }
        // Pushes along the bike's own down axis and grows with speed: a downforce of 20 at 15 m/s
        // gives 300. It needs a wheel on the ground, or it would bend the path of a jump.
        if (wheelGrounded_ && downforce > 0)
            body->AddForce(transform()->up() * -(downforce * body->velocity().magnitude()));
        if (wheelGrounded_) {
            if (speedKmh > uprightMinSpeedKmh) StabilizeUprightCustom(uprightStabilizeSpeed, dt);
        } else if (airGravityMultiplier > 1) {
            // Ordinary gravity already acts on the body, so only the excess is added: a multiplier
            // of 1.5 adds half of gravity again.
            body->AddForce(Physics::gravity() * (airGravityMultiplier - 1), ForceMode::Acceleration);
        }
        if (wheelGrounded_ && limitSpin) {
            Vector3 w = body->angularVelocity();
            w.x = Mathf::Clamp(w.x, -maxPitchRollRate, maxPitchRollRate);
            w.z = Mathf::Clamp(w.z, -maxPitchRollRate, maxPitchRollRate);
            w.y = Mathf::Clamp(w.y, -maxYawRate, maxYawRate);
            body->SetAngularVelocity(w);
        }
        // The sideways part of the velocity in the bike's own axes is its slip: 3 m/s gives 10.8
        // km/h for the drift test.
        Vector3 local = transform()->InverseTransformDirection(body->velocity());
        UpdateDriftState(Mathf::Abs(steerFiltered) / Mathf::Max(maxSteerAngle, 1.0f), Mathf::Abs(local.x) * 3.6f,
                         wheelGrounded_);
        UpdateBikeEffects(driftActive, driftIntensity01, dt);
    }
    UpdateEngineRpm(dt);
    UpdateWheelVisuals(dt);
}

void BikeController::ComputeLeanTarget(float dt) {
    float s = Mathf::Clamp(steerFiltered / Mathf::Max(maxSteerAngle, 1.0f), -1.0f, 1.0f);
    if (Mathf::Abs(s) < leanInputDeadzone01) s = 0;
    float k = Mathf::InverseLerp(Mathf::Max(leanStartSpeedKmh, 0.01f),
                                 Mathf::Max(leanFullSpeedKmh, leanStartSpeedKmh + 0.01f), speedKmh);
    float limit = LeanLimit();
    // The lean has the opposite sign to the steering. With half lock, a speed halfway between the
    // start and full lean speeds and a maximum of 40 degrees, the goal is -0.5 * 40 * 0.5 = -10,
    // then capped by LeanLimit. Below veryLowSpeedForceUprightKmh it shrinks further, down to 0 at
    // a standstill.
    float goal = Mathf::Clamp(-s * maxLeanAngle * k, -limit, limit);
    goal *= Mathf::Clamp01(speedKmh / Mathf::Max(veryLowSpeedForceUprightKmh, 0.01f));
    targetLeanAngle = Toward(targetLeanAngle, goal, 1 - Mathf::Exp(-Mathf::Max(lowSpeedLeanFade, 0.01f) * dt));
    // The parking blend pulls the lean out: at a full blend of 1 the target is upright at once.
    targetLeanAngle = Toward(targetLeanAngle, 0, idleBlend);
    currentLeanNormalized = Mathf::Clamp(targetLeanAngle / Mathf::Max(maxLeanAngle, 0.01f), -1.0f, 1.0f);
}

// Buttons count only while the bike is ridden, but an axis still off centre counts either way, so
// the latch waits for leftover input to die down.
bool BikeController::IsBusy() const {
    return (IsActive() && (accelBtn || reverseBtn || handbrakeBtn)) || Mathf::Abs(steerAxis) > idleSteerDeadzone ||
           Mathf::Abs(throttle) > idleThrottleDeadzone;
}

// Latches when the bike is slow, grounded and without input, and lets go on input or at
// idleExitSpeedKmh. Separate entry and exit speeds let the latch hold through small movements. The
// blend then moves gradually, so FixedUpdate stays on the settling path until it has fallen to
// 0.001.
void BikeController::UpdateParkingLatch(float dt) {
    bool busy = IsBusy();
    float target = 0, rate = idleBlendOut;
    if (idleLatched) {
        if (busy || speedKmh >= idleExitSpeedKmh) {
            idleLatched = false;
        } else {
            target = 1;
            rate = idleBlendIn;
        }
    } else if (wheelGrounded_ && enableParkingStability && speedKmh <= Mathf::Max(idleEnterSpeedKmh, 0.01f) && !busy) {
        idleLatched = true;
        target = 1;
        rate = idleBlendIn;
    }
    idleBlend = Mathf::MoveTowards(idleBlend, target, dt * Mathf::Max(rate, 0.01f));
    if (Rigidbody* body = rb.get()) {
        // Only on a change, so a parked bike's body is left to sleep.
        float ang = defaultAngularDamping + (parkingAngularDamping - defaultAngularDamping) * idleBlend;
        float lin = defaultLinearDamping + (parkingLinearDamping - defaultLinearDamping) * idleBlend;
        if (body->angularDrag() != ang) body->SetAngularDrag(ang);
        if (body->drag() != lin) body->SetDrag(lin);
    }
}

void BikeController::StabilizeUprightCustom(float rate, float dt) {
    Rigidbody* body = rb.get();
    if (!body) return;
    Transform* t = transform();
    // The bike's own body and its rider are no ground.
    int mask = Physics::AllLayers & ~(1 << gameObject()->layer()) & ~(1 << LayerMask::Player);
    Vector3 n = Vector3::up();
    RaycastHit hit;
    // The ray starts 0.2 above the bike's position and is 1 long, so it finds ground down to 0.8
    // below it. With no hit, world up stands in for the surface normal.
    if (Physics::Raycast(t->position() + Vector3::up() * 0.2f, Vector3::down(), hit, 1.0f, mask,
                         QueryTriggerInteraction::Ignore))
        n = hit.normal;
    Vector3 forward = t->forward();
    Vector3 f = Vector3::ProjectOnPlane(forward, n);
    // When the bike points almost straight along the normal, its projection has no usable
    // direction, so the level plane is tried instead.
    if (f.sqrMagnitude() < 0.001f) f = Vector3::ProjectOnPlane(forward, Vector3::up());
    f = SafeNormalized(f);
    n = SafeNormalized(n);
    // Without two real directions no rotation can be built, and the body is left as it is for this
    // step.
    if (f.sqrMagnitude() < 0.5f || n.sqrMagnitude() < 0.5f) return;
    Quaternion q = Quaternion::LookRotation(f, n);
    Quaternion leaned = Quaternion::AngleAxis(visualLeanAngle, q * Vector3::forward()) * q;
    // The blend picks a pose between upright at 0 and the full visual lean at 1. The body then
    // turns part of the way there: a rate of 5 with a step of 0.02 s covers 10%.
    Quaternion goal = Quaternion::Slerp(q, leaned, leanVsUprightBlend);
    body->MoveRotation(Quaternion::Slerp(body->rotation(), goal, Mathf::Clamp01(dt * rate)));
}

// Entry 0 of the multipliers is reverse and the entries from 1 up are forward gears, so n is the
// top gear. With fewer than two entries there is nothing to shift.
void BikeController::AutoShift(float S) {
    int n = static_cast<int>(gearTorqueMultipliers.size()) - 1;
    if (n <= 0) return;
    // Changing between reverse and first is allowed only near standstill; a bike still rolling in
    // reverse gear leaves at the branch below.
    if (Mathf::Abs(S) <= Mathf::Max(gearChangeStopSpeedKmh, 0.01f)) {
        if (reverseBtn) {
            currentGear = 0;
            return;
        }
        if (accelBtn) {
            if (currentGear == 0) currentGear = 1;
        } else if (throttle > 0.15f) {
            if (currentGear == 0) currentGear = 1;
        } else {
            return;
        }
    } else if (currentGear == 0) {
        return;
    }
    if (throttle <= 0.1f) return;
    int g = currentGear;
    if (g < 1 || g > n) return;
    int ups = static_cast<int>(gearUpshiftSpeedsKmh.size());
    // The margin keeps the gearbox from hunting. With a first upshift speed of 30 and a margin of
    // 5, first goes to second above 30 km/h and second returns to first only below 25. At most one
    // gear changes per step.
    if (g - 1 < ups && g < n && speedKmh > gearUpshiftSpeedsKmh[static_cast<size_t>(g - 1)])
        currentGear = g + 1;
    else if (g != 1 && g - 2 < ups &&
             speedKmh < gearUpshiftSpeedsKmh[static_cast<size_t>(g - 2)] - gearDownshiftMarginKmh)
        currentGear = g - 1;
}

void BikeController::HandleDriveAndBrake(float S) {
    if (!rearWheel) return;
    bool validGear = currentGear >= 0 && currentGear < static_cast<int>(gearTorqueMultipliers.size());
    // Without gears the factor is 1. A gear of 2.5, a base torque of 100 and an acceleration
    // multiplier of 3 give 750 at full throttle.
    float G = useGears && validGear ? Mathf::Abs(gearTorqueMultipliers[static_cast<size_t>(currentGear)]) : 1.0f;
    float T = G * baseMotorTorque * static_cast<float>(accelerationMultiplier);
    // Both helpers set motor and brakes together, so brake torque from an earlier step cannot
    // remain while driving, nor motor torque while braking.
    auto brake = [this] {
        ApplyMotor(0);
        ApplyBrakes(brakeTorque);
    };
    auto drive = [this](float x) {
        ApplyMotor(x);
        ApplyBrakes(0);
    };
    if (throttle > 0.1f) {
        // Throttle in reverse gear first brakes, and first gear goes in only once the bike is slow
        // enough.
        if (currentGear == 0) {
            if (S < -reverseBrakeEnterSpeedKmh || Mathf::Abs(S) > gearChangeStopSpeedKmh) {
                brake();
                return;
            }
            currentGear = 1;
        } else if (currentGear < 0) {
            drive(0);
            return;
        }
        // At top speed the torque is cut but no brake is applied, so a downhill run can still
        // exceed it.
        drive(speedKmh < static_cast<float>(maxSpeedKmh) ? T * Mathf::Clamp01(throttle) : 0.0f);
        return;
    }
    if (throttle < -0.1f) {
        // The same button brakes and reverses: while the bike rolls forward in a forward gear it
        // brakes, and near standstill the gear drops to 0 and the torque turns negative.
        if (currentGear >= 1) {
            if (S > gearChangeStopSpeedKmh) {
                brake();
                return;
            }
            currentGear = 0;
        }
        if (S > reverseBrakeEnterSpeedKmh)
            brake();
        else
            drive(Mathf::Abs(S) < static_cast<float>(maxReverseSpeedKmh) ? -T * Mathf::Clamp01(-throttle) : 0.0f);
        return;
    }
    ApplyPlanarCoastDrag();
    drive(0);
}

void BikeController::ApplyPlanarCoastDrag() {
    Rigidbody* body = rb.get();
    if (!body || !wheelGrounded_) return;
    Vector3 v = body->velocity();
    // Applied once per physics step: an engineBraking of 5 gives 1 / 1.1, so about 9% of the
    // horizontal speed goes each time. The vertical speed is kept, so falling is not slowed.
    float k = 1.0f / (1.0f + Mathf::Max(engineBraking * 0.02f, 0.0f));
    body->SetVelocity({v.x * k, v.y, v.z * k});
}

void BikeController::ApplyMotor(float torque) {
    // Pulling away in first gear the rider feeds the throttle so that the rear tyre grips (up a
    // steep road a spinning tyre would slide back); from second gear on, full throttle is full
    // torque.
    if (WheelCollider* r = rearWheel.get())
        r->SetMotorTorque(currentGear == 1 ? GripLimitedTorque(*r, torque) : torque);
}

void BikeController::ApplyBrakes(float torque) {
    float t = Mathf::Max(torque, 0.0f);
    for (WheelCollider* w : {frontWheel.get(), rearWheel.get()})
        if (w) w->SetBrakeTorque(t);
}

void BikeController::ApplyHandbrake() {
    if (WheelCollider* r = rearWheel.get()) r->SetBrakeTorque(Mathf::Max(handbrakeTorque, 0.0f));
    // In rear-only mode the front is set to 0 explicitly, which clears brake torque left from an
    // earlier step.
    if (WheelCollider* f = frontWheel.get())
        f->SetBrakeTorque(handbrakeRearOnly ? 0.0f : Mathf::Max(handbrakeTorque, 0.0f));
}

void BikeController::UpdateDriftState(float steer01, float lateralKmh, bool anyGrounded) {
    bool eligible = anyGrounded && rearGrounded && speedKmh >= minVfxSpeedKmh;
    bool handbrakeDrift = isHandbraking && speedKmh >= handbrakeMinSpeedKmh;
    // A drift that is already running is held to its own stop thresholds, so it need not flicker
    // at the limit. The handbrake above its minimum speed is enough without any steering or slip.
    float steerT = driftActive ? driftStopSteer01 : driftStartSteer01;
    float lateralT = driftActive ? driftStopLateralKmh : driftStartLateralKmh;
    bool on = eligible && ((steer01 >= steerT && lateralKmh >= lateralT) || handbrakeDrift);
    if (!on) {
        driftActive = false;
        driftIntensity01 = 0;
        return;
    }
    driftActive = true;
    // Strength is measured from the start thresholds and the larger share wins. With slip starting
    // at 8 km/h and full at 28, a slip of 18 gives 0.5. A drift kept alive below both start
    // thresholds has strength 0 unless the handbrake lifts it.
    float a = Mathf::InverseLerp(driftStartSteer01, 1, steer01);
    float b = Mathf::InverseLerp(driftStartLateralKmh, Mathf::Max(driftLateralKmhForMax, driftStartLateralKmh + 0.01f),
                                 lateralKmh);
    float i = Mathf::Clamp01(Mathf::Max(a, b));
    if (handbrakeDrift) i = Mathf::Max(i, handbrakeMinIntensity);
    driftIntensity01 = i;
}

// ---- smoke and skid mark ----

void BikeController::UpdateBikeEffects(bool on, float intensity, float dt) {
    if (!useBikeEffects) {
        ForceStopVfx();
        return;
    }
    // The end of a drift fades the smoke out, while turning the effects off clears smoke and skid
    // mark at once.
    if (!on || !rearGrounded || speedKmh < minVfxSpeedKmh) {
        FadeOutVfx(dt);
        return;
    }
    UpdateSmoke(true, smokeEmissionMin + (smokeEmissionMax - smokeEmissionMin) * Mathf::Clamp01(intensity), dt);
    if (TrailRenderer* t = rearSkidTrail.get()) t->emitting = true;
}

void BikeController::FadeOutVfx(float dt) {
    UpdateSmoke(false, 0, dt);
    if (TrailRenderer* t = rearSkidTrail.get()) t->emitting = false;
}

void BikeController::UpdateSmoke(bool running, float target, float dt) {
    ParticleSystem* ps = rearSmoke.get();
    if (!ps) return;
    dt = Mathf::Max(dt, 0.0001f);
    if (running) {
        smokeStopTimer = 0;
        if (!ps->isPlaying()) ps->Play();
        smokeRateCurrent =
            Toward(smokeRateCurrent, target, 1 - Mathf::Exp(-dt * Mathf::Max(smokeRateLerpSpeed, 0.01f)));
        SetEmissionRate(smokeRateCurrent);
        return;
    }
    if (smokeRateCurrent > 0.02f) {
        // Each step removes a share of what is left: with a fade time of 0.5 s and a step of 0.02
        // s that is 4%, so the rate tails off instead of ending in a straight line.
        smokeRateCurrent = Toward(smokeRateCurrent, 0, smokeFadeOutSeconds <= 0.01f ? 1.0f : dt / smokeFadeOutSeconds);
        SetEmissionRate(smokeRateCurrent);
        return;
    }
    SetEmissionRate(0);
    if (!ps->isEmitting()) return;  // already stopped
    // After the rate has reached zero the system waits out the fade time once more, then stops
    // emitting without clearing the particles still in the air.
    smokeStopTimer += dt;
    if (smokeStopTimer >= Mathf::Max(smokeFadeOutSeconds, 0.05f)) {
        ps->Stop(ParticleSystemStopBehavior::StopEmitting);
        smokeStopTimer = 0;
    }
}

void BikeController::SetEmissionRate(float r) {
    if (ParticleSystem* ps = rearSmoke.get()) ps->rateOverTime = r > 0.01f ? Mathf::Max(r, 0.0f) : 0.0f;
}

// Removes smoke and skid mark immediately, so that nothing lingers when the bike is released,
// disabled or has its effects turned off.
void BikeController::ForceStopVfx() {
    if (ParticleSystem* ps = rearSmoke.get()) {
        ps->rateOverTime = 0;
        ps->Stop(ParticleSystemStopBehavior::StopEmittingAndClear);
    }
    if (TrailRenderer* t = rearSkidTrail.get()) {
        t->emitting = false;
        t->Clear();
    }
    smokeRateCurrent = smokeStopTimer = 0;
}

// ---- engine and visuals ----

void BikeController::UpdateEngineRpm(float dt) {
    float w = rearWheel ? Mathf::Abs(rearWheel->rpm()) : 0.0f;
    bool valid = currentGear >= 0 && currentGear < static_cast<int>(gearTorqueMultipliers.size());
    // The floor of 0.1 keeps the wheel's speed audible in the revs even for a gear set to 0.
    float factor = valid ? Mathf::Max(Mathf::Abs(gearTorqueMultipliers[static_cast<size_t>(currentGear)]), 0.1f) : 1.0f;
    // The revs follow the rear wheel, not the throttle: an idle of 1000, a wheel at 300 rpm and a
    // gear of 2.5 give 1000 + 300 * 2.5 * 5 = 4750, held between idle and maximum.
    float target = Mathf::Clamp(idleRpm + w * factor * 5, idleRpm, maxRpm);
    engineRpmSmooth = Toward(engineRpmSmooth, target, 1 - Mathf::Exp(-5 * dt));
    engineRpm = engineRpmSmooth;
}

void BikeController::UpdateWheelVisuals(float dt) {
    if (frontWheel && frontMesh) UpdateWheelVisual(frontWheel.get(), frontMesh.get(), frontMeshPosVel, true, dt);
    if (rearWheel && rearMesh) UpdateWheelVisual(rearWheel.get(), rearMesh.get(), rearMeshPosVel, false, dt);
}

void BikeController::UpdateWheelVisual(WheelCollider* wheel, Transform* mesh, Vector3& posVel, bool front, float dt) {
    Vector3 p;
    Quaternion q;
    wheel->GetWorldPose(p, q);
    Transform* t = transform();
    Vector3 local = t->InverseTransformPoint(p);
    // The height is limited in the bike's own space, so the limits tilt with it; the lower limit
    // differs between a grounded wheel and one in the air.
    local.y = Mathf::Clamp(local.y, wheel->isGrounded() ? wheelMinYLocalGrounded : wheelMinYLocalAir, wheelMaxYLocal);
    Vector3 target = t->TransformPoint(local);
    bool jumped = false;
    // A gap this large means that the bike was moved, so the mesh jumps there. The stored velocity
    // is cleared too, or the next SmoothDamp would carry on with the old motion.
    if (Vector3::Distance(mesh->position(), target) > Mathf::Max(wheelVisualSnapDistance, 0.001f)) {
        mesh->SetPosition(target);
        posVel = Vector3::zero();
        jumped = true;
    } else {
        mesh->SetPosition(Vector3::SmoothDamp(mesh->position(), target, posVel,
                                              Mathf::Max(wheelVisualSmoothTime, 0.001f), Mathf::Infinity, dt));
    }
    float k = 1 - Mathf::Exp(-Mathf::Max(wheelVisualLerp, 1.0f) * dt);
    if (front && !frontMeshUseWorldPoseRotation) {
        // One turn a minute is 6 degrees a second, so 300 rpm over a step of 0.02 s adds 36
        // degrees. Wrapping at 360 keeps the sum small on long rides.
        frontRollDeg = Mathf::Repeat(frontRollDeg + wheelRollSign * wheel->rpm() * 6 * dt, 360);
        Quaternion goal = frontMeshStartLocalRot * AxisRotation(wheelRollAxis, frontRollDeg);
        mesh->SetLocalRotation(jumped ? goal : Quaternion::Slerp(mesh->localRotation(), goal, k));
    } else {
        // This branch takes the whole rotation from the wheel collider's pose, steering included.
        mesh->SetRotation(jumped ? q : Quaternion::Slerp(mesh->rotation(), q, k));
    }
}

}  // namespace kd
