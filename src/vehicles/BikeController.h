#pragma once
// The two-wheel vehicle controller of every motorbike: the ridden bike turns the held driving
// buttons ("Acceleration", "Reverse", "Left", "Right", "Break") into a throttle and a steer
// input, and every physics step into the front wheel's steer angle, the rear wheel's motor
// torque and both wheels' brakes, with an automatic gearbox, a rear handbrake, an upright
// stabiliser that leans the bike into turns, a parking latch that holds a stopped bike upright,
// rear smoke and a skid mark when drifting, and the handlebar and wheel visuals. One bike at a
// time is ridden (ActiveBike); the others stand braked.
#include <vector>

#include "platform/scene/Core.h"
#include "vehicles/FuelTank.h"
#include "vehicles/TwoWheelControl.h"

namespace kd {

class WheelCollider;
class Rigidbody;
class ParticleSystem;
class TrailRenderer;
class Collider;

class BikeController : public Component, public TwoWheelControl {
public:
    enum class Axis { X = 0, Y = 1, Z = 2 };

    // Tuning.
    bool isPlayerControlled = false;
    int maxSpeedKmh = 125;
    int maxReverseSpeedKmh = 6;
    int accelerationMultiplier = 5;
    float baseMotorTorque = 300;
    bool useGears = true;
    std::vector<float> gearTorqueMultipliers{0, 0.85f, 1.15f, 1.05f, 0.95f, 0.85f};
    std::vector<float> gearUpshiftSpeedsKmh{22, 45, 70, 95, 125};
    float gearDownshiftMarginKmh = 8;
    float idleRpm = 1200;
    float maxRpm = 6500;
    float gearChangeStopSpeedKmh = 1.2f;
    float maxSteerAngle = 30;
    float steerResponsiveness = 0.32f;
    float steerFullReductionSpeedKmh = 70;
    float highSpeedSteerFactor = 0.22f;
    float brakeTorque = 900;
    float engineBraking = 1.4f;
    float reverseBrakeEnterSpeedKmh = 4;
    bool enableHandbrakeButton = true;
    float handbrakeTorque = 1700;
    bool handbrakeRearOnly = true;
    float forwardStiffness = 1.25f;
    float sidewaysStiffness = 2.6f;
    Vector3 bodyMassCenter{0, -0.38f, 0.1f};
    float downforce = 10;
    float uprightStabilizeSpeed = 2;
    float uprightMinSpeedKmh = 22;
    bool limitSpin = true;
    float maxYawRate = 4.5f;
    float maxPitchRollRate = 6;
    float airGravityMultiplier = 1.15f;
    Ref<WheelCollider> frontWheel;
    Ref<Transform> frontMesh;
    Ref<WheelCollider> rearWheel;
    Ref<Transform> rearMesh;
    float wheelVisualLerp = 28;
    float wheelVisualSmoothTime = 0.03f;
    float wheelVisualSnapDistance = 0.22f;
    float wheelMinYLocalGrounded = -0.25f;
    float wheelMinYLocalAir = -0.8f;
    float wheelMaxYLocal = 0.06f;
    bool frontMeshUseWorldPoseRotation = false;
    Axis wheelRollAxis = Axis::X;
    float wheelRollSign = 1;
    Ref<Transform> handleRoot;
    Axis steerVisualAxis = Axis::Y;
    float steerVisualSign = 1;
    float visualSteerLerp = 0.25f;
    Ref<GameObject> riderObject;
    float maxLeanAngle = 32;
    float leanStartSpeedKmh = 6;
    float leanFullSpeedKmh = 80;
    float leanLerpSpeed = 6;
    float leanReturnLerpSpeed = 10;
    float leanIdleReturnLerpSpeed = 12;
    float leanInputDeadzone01 = 0.12f;
    float leanVsUprightBlend = 0.8f;
    float lowSpeedLeanCapKmh = 7;
    float lowSpeedMaxLeanAngle = 5;
    float lowSpeedLeanFade = 22;
    float veryLowSpeedForceUprightKmh = 1.2f;
    float idleEnterSpeedKmh = 2;
    float idleExitSpeedKmh = 4.5f;
    float idleSteerDeadzone = 0.22f;
    float idleThrottleDeadzone = 0.08f;
    float idleBlendIn = 3;
    float idleBlendOut = 6;
    bool enableParkingStability = true;
    float parkingBrakeTorque = 900;
    float parkingUprightSpeed = 3.5f;
    float parkingAngularDamping = 7.5f;
    float parkingLinearDamping = 2;
    bool useBikeEffects = true;
    Ref<ParticleSystem> rearSmoke;
    Ref<TrailRenderer> rearSkidTrail;
    float minVfxSpeedKmh = 20;
    float smokeEmissionMin = 10, smokeEmissionMax = 55;
    float smokeFadeOutSeconds = 0.5f;
    float smokeRateLerpSpeed = 12;
    float driftStartSteer01 = 0.62f, driftStopSteer01 = 0.38f;
    float driftStartLateralKmh = 7, driftStopLateralKmh = 4;
    float driftLateralKmhForMax = 22;
    float handbrakeMinSpeedKmh = 14;
    float handbrakeMinIntensity = 0.65f;
    // Props the bike while nobody rides it (a ridden bike keeps itself upright); may be empty.
    Ref<Collider> sideStand;

    // State others read.
    float speedKmh = 0;
    float engineRpm = 0;
    bool isHandbraking = false;
    bool rearGrounded = false;
    float currentLeanNormalized = 0;
    bool driftActive = false;
    float driftIntensity01 = 0;

    // The ridden bike, or none; every enabled bike.
    static Ref<BikeController> ActiveBike;
    static std::vector<Ref<BikeController>> AllBikes;
    static BikeController* CurrentActiveBike() { return ActiveBike.get(); }

    bool IsActive() const { return isPlayerControlled && ActiveBike.get() == this; }
    int CurrentGear() const { return currentGear; }
    bool IsParked() const { return idleLatched; }
    // Either wheel touched the ground in the last physics step.
    bool IsGrounded() const { return wheelGrounded_; }
    float IdleBlend() const { return idleBlend; }
    float SteerFiltered() const { return steerFiltered; }
    float Throttle() const { return throttle; }
    float TargetLeanAngle() const { return targetLeanAngle; }
    float VisualLeanAngle() const { return visualLeanAngle; }
    float SmokeRate() const { return smokeRateCurrent; }

    void SetPlayerControl(bool on) override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void FixedUpdate() override;

    // The rotation about one local axis (degrees).
    static Quaternion AxisRotation(Axis axis, float degrees);

    // The rules of one physics step, each on its own so they can be checked alone. Speeds are
    // km/h; `signedKmh` is the speed along the bike's forward.
    void AutoShift(float signedKmh);
    void HandleDriveAndBrake(float signedKmh);
    void ComputeLeanTarget(float dt);
    void UpdateParkingLatch(float dt);
    // steer01: |steer| share of the largest angle; lateralKmh: sideways speed.
    void UpdateDriftState(float steer01, float lateralKmh, bool anyGrounded);
    void UpdateBikeEffects(bool on, float intensity, float dt);
    float SteerGoal() const;
    float LeanLimit() const;

    // Test and bench access to the inputs the frame step fills.
    void SetInputs(float steer, float throttleValue, bool accel, bool reverse, bool handbrake);
    void SetGear(int g) { currentGear = g; }
    void SetSteerFiltered(float degrees) { steerFiltered = degrees; }
    void SetGrounded(bool any) { wheelGrounded_ = any; }
    void SetParkingState(bool latched, float blend) {
        idleLatched = latched;
        idleBlend = blend;
    }

private:
    bool restingAsleep_ = false;  // parked, asleep and settled: the frame and step do nothing
    void Release();
    void SetSideStand(bool down);
    bool IsBusy() const;
    void ApplyMotor(float torque);
    void ApplyBrakes(float torque);
    void ApplyHandbrake();
    void ApplyPlanarCoastDrag();
    void StabilizeUprightCustom(float rate, float dt);
    void UpdateSmoke(bool running, float target, float dt);
    void SetEmissionRate(float r);
    void ForceStopVfx();
    void FadeOutVfx(float dt);
    void UpdateEngineRpm(float dt);
    void AnimateHandleVisual(float dt);
    void UpdateVisualLean(float dt);
    void UpdateWheelVisuals(float dt);
    void UpdateWheelVisual(WheelCollider* wheel, Transform* mesh, Vector3& posVel, bool front, float dt);

    Ref<Rigidbody> rb;
    FuelTank* fuel_ = nullptr;  // a component on this object; checked through fuelRef_
    Ref<Component> fuelRef_;
    float steerAxis = 0;
    float steerFiltered = 0;
    float throttle = 0;
    bool accelBtn = false, reverseBtn = false, handbrakeBtn = false;
    Quaternion handleStartLocalRot;
    int currentGear = 1;
    float engineRpmSmooth = 0;
    float targetLeanAngle = 0;
    float visualLeanAngle = 0;
    float defaultAngularDamping = 0.05f;
    float defaultLinearDamping = 0;
    float smokeRateCurrent = 0;
    float smokeStopTimer = 0;
    Vector3 frontMeshPosVel, rearMeshPosVel;
    float idleBlend = 0;
    bool idleLatched = false;
    Quaternion frontMeshStartLocalRot;
    float frontRollDeg = 0;
    bool wheelGrounded_ = false;
    bool frontGrounded_ = false;
};

}  // namespace kd
