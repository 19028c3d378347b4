#pragma once
// The four-wheel vehicle controller: turns the held driving buttons ("Acceleration", "Reverse",
// "Break", "Left", "Right") into steering, motor torque and brake torque on the car's wheel
// colliders, adds the driving aids that keep the car on the road, and keeps the state that the
// engine sound, tyre smoke and skid marks read. One car at a time is driven (ActiveController).
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class WheelCollider;
class Rigidbody;
class ParticleSystem;
class TrailRenderer;

class VortenaCarController : public Component {
public:
    enum class CarDriveType { FrontWheelDrive = 0, RearWheelDrive = 1, FourWheelDrive = 2 };

    struct WheelSetup {
        Ref<WheelCollider> collider;
        Ref<Transform> mesh;
        bool steer = false;
        bool drive = false;
        bool brake = false;
    };

    // Settings.
    int maxSpeedKmh = 180;
    int maxReverseSpeedKmh = 12;
    int accelerationMultiplier = 4;
    float baseMotorTorque = 220;
    int maxSteeringAngle = 30;
    float steeringResponsiveness = 0.25f;
    int brakeForce = 600;
    int decelerationMultiplier = 3;
    CarDriveType driveType = CarDriveType::FourWheelDrive;
    std::vector<WheelSetup> wheels;
    Vector3 bodyMassCenter{0, -0.05f, 0};
    float steerHelper = 0.2f;
    float downforce = 50;
    float antiRollForce = 5000;
    float airGravityMultiplier = 1.15f;
    float wheelSubstepSpeed = 5;
    int wheelSubstepStepsLow = 12;
    int wheelSubstepStepsHigh = 15;
    bool enableSelfRighting = true;
    float selfRightTorque = 6500;
    float selfRightDotThreshold = 0.2f;
    float selfRightAngularDamp = 0.6f;
    float tractionControl = 0.1f;
    float slipLimit = 0.4f;
    // Pulling away uphill: at a standstill on a grade of launchFullGradeDegrees or more the
    // torque is this many times larger (first gear), less on a gentler grade, none on the level,
    // falling to the plain torque by launchFadeSpeedKmh. 1: the same torque everywhere.
    float launchTorqueMultiplier = 1;
    float launchFullGradeDegrees = 15;
    float launchFadeSpeedKmh = 25;
    // Each driven wheel gets no more torque than its tyre's grip puts down (a launch that only
    // spins the wheels pushes with the grip of a sliding tyre).
    bool limitTorqueToGrip = false;
    bool reverseActsAsBrake = true;
    float brakeEnterSpeedKmh = 6;
    float reverseBrakeMultiplier = 2;
    float brakeDriftSteerThreshold = 0.25f;
    float brakeDriftSpeedKmh = 30;
    float brakeDriftSlipMultiplier = 2.5f;
    float brakeDriftRecoverRate = 6;
    bool useEffects = false;
    Ref<ParticleSystem> RLWParticleSystem, RRWParticleSystem;
    Ref<TrailRenderer> RLWTireSkid, RRWTireSkid;
    float vfxMinSpeedKmh = 18;
    float vfxEmissionMin = 18, vfxEmissionMax = 85;
    bool clearVfxOnDeactivate = true;
    float driftStartSteer01 = 0.55f, driftStopSteer01 = 0.3f;
    float driftStartLateralKmh = 8, driftStopLateralKmh = 4;
    float driftLateralKmhForMax = 22;
    float handbrakeMinSpeedKmh = 14;
    float handbrakeMinIntensity = 0.6f;
    float smokeFadeOutSeconds = 0.65f;
    float smokeRateLerpSpeed = 10;
    float handbrakeStopVfxMinSpeedKmh = 45;
    float handbrakeStopDecelKmhPerSec = 22;
    float handbrakeStopBoostSeconds = 0.6f;
    float handbrakeBoostMinIntensity = 0.55f;
    Ref<WheelCollider> rearLeftWheel, rearRightWheel;
    float minWheelHitForce = 250;
    bool alignMeshesOnAwake = true;
    bool syncMeshesEveryFixedUpdate = true;

    // Run-time state.
    bool isPlayerControlled = false;
    float carSpeed = 0;
    float engineRPM = 0;
    bool isDrifting = false, rearSkidding = false;
    float rearSlip01 = 0;
    bool rearGrounded = false;
    bool isHandbraking = false;
    float rearBrake01 = 0;
    float handbrakeBoostT = 0;
    float steeringAxis = 0, throttleAxis = 0;
    float steerFiltered = 0;
    bool brakingButton = false, accelButton = false, reverseButton = false;
    std::vector<float> baseSideSlip;
    float driftMult = 1;
    float lastBrakeAmount = 0;
    float prevSpeedKmh = 0;
    float rlRateCurrent = 0, rrRateCurrent = 0, rlStopTimer = 0, rrStopTimer = 0;
    bool driftVfxActive = false;
    float driftVfx01 = 0;
    bool anyGrounded = false;
    Ref<Rigidbody> rb;

    // The car under player control, or null; every enabled controller.
    static Ref<VortenaCarController> ActiveController;
    static std::vector<Ref<VortenaCarController>> AllControllers;
    static VortenaCarController* CurrentActiveCar() { return ActiveController.get(); }

    void SetPlayerControl(bool on);
    void StabilizeOnEnter();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void FixedUpdate() override;

    bool IsAnyWheelGrounded() const;
    bool ComputeRearGrounded() const;
    // The share of motor torque T each wheel would get, in wheel-list order.
    void DistributeMotorTorque(float T);
    // The engine speed the rpm follows, from the drive wheels' rpm.
    float TargetEngineRpm() const;

private:
    bool active() const { return isPlayerControlled && ActiveController.get() == this; }
    void Release();
    void SetAllTorque(float motor, float brake);
    void DriveForwardOrReverse(bool goingForward, bool noFuel, bool grounded);
    void CoastDrag(float amount);
    void RecoverFriction(float dt);
    void ApplyDriftSlip();
    void ApplyAntiRollPair(WheelCollider* a, WheelCollider* b);
    void UpdateDriftVfxState(bool braking, float lateralKmh);
    void UpdateEffects(float dt);
    void FollowSmoke(ParticleSystem* ps, float& rate, float& timer, bool on, float target, float dt);
    void SetSmokeRate(ParticleSystem* ps, float rate);
    void StopAllEffects(bool hard);
    void UpdateEngineRpm(float dt);
    void AlignMeshes();
    Sequence IE_Stabilize();
};

}  // namespace kd
