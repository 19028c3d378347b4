#pragma once
// The chase camera of one vehicle, on a child object of the vehicle that carries the Camera. It
// is off until the player takes the vehicle; then it follows with one of four views, cycled by
// the camera button and remembered per vehicle identifier, blending or cutting between them.
// The player orbits it by dragging the look area or holding the left mouse button, with inertia;
// it swings back behind the direction of travel after a while, follows the vehicle's turns,
// pulls back and widens with speed, keeps clear of obstacles and stays above the ground.
#include <array>
#include <string>

#include "camera/VehicleCameraControl.h"
#include "core/ExecutionOrder.h"
#include "platform/physics/Collision.h"
#include "platform/scene/Core.h"
#include "vehicles/ViewPreset.h"

namespace kd {

class Camera;
class Rigidbody;
class TouchField;
class VehicleCameraProfile;

class CarCamController : public Component, public VehicleCameraControl {
public:
    using ViewPreset = kd::ViewPreset;
    enum class HandleAxis { X = 0, Y = 1, Z = 2 };
    enum class RecenterMode { SmoothTime = 0, AngularSpeed = 1 };

    // Places itself after the vehicles have moved and the player camera has had its turn.
    static constexpr int kExecutionOrder = ExecutionOrder::CarCamController;

    Ref<Transform> target;
    Ref<Transform> lookAtTargetPoint;
    Ref<TouchField> touchField;
    float positionSmooth = 0.09f;
    float rotationSmooth = 11;
    float mouseOrbitSpeed = 2;
    float touchOrbitSpeed = 0.015f;
    float touchDeadZone = 0.02f;
    float yawSmoothTime = 0.06f, pitchSmoothTime = 0.06f;
    float view4YawSmoothTime = 0.015f, view4PitchSmoothTime = 0.015f;
    bool enableInertia = true;
    float inputVelocityFollow = 20;
    float inertiaDamping = 13;
    float maxInertiaSpeedDegPerSec = 240;
    float stopThresholdDegPerSec = 3.5f;
    bool enableTurnAssist = true;
    float turnAssistMinSpeedKmh = 9;
    float turnAssistDelayAfterInput = 0.25f;
    float turnAssistStrength = 0.85f;
    float turnAssistSmooth = 10;
    float turnAssistMaxYawSpeedDegPerSec = 140;
    float turnAssistStopYawRateDegPerSec = 2.5f;
    bool enableAutoRecenter = true;
    float recenterWaitTime = 0.7f;
    float recenterPitch = 16;
    RecenterMode recenterMode = RecenterMode::SmoothTime;
    float recenterSmoothTime = 0.48f;
    float recenterAngularSpeed = 220;
    int collisionMask = 0;
    float cameraCollisionRadius = 0.35f;
    float collisionBuffer = 0.1f;
    float collisionDistanceSmoothTime = 0.1f;
    float minCollisionDistance = 1.2f;
    bool ignoreSelfColliders = true;
    int groundMask = 0;
    float minHeightAboveGround = 1.7f;
    float groundRayStartHeight = 12;
    float groundRayDistance = 60;
    float groundHeightSmooth = 0.09f;
    bool view4OverrideMinHeightAboveGround = true;
    float view4MinHeightAboveGround = 0.65f;
    float liftMax = 1.8f;
    float liftStep = 0.55f;
    float liftAcceptDistanceFactor = 0.82f;
    bool ignoreTargetRollPitch = true;
    float velocityYawMinSpeedKmh = 6;
    bool preventVelocityYawWhenReversing = true;
    bool disableVelocityYawInView4 = true;
    bool allowMouseWheelZoom = true;
    float zoomSpeed = 4;
    ViewPreset preset1 = ViewPreset::Best_Default1();
    ViewPreset preset2 = ViewPreset::Best_Back2();
    ViewPreset preset3 = ViewPreset::Best_High3();
    ViewPreset preset4 = ViewPreset::Best_Front4();
    int activePresetIndex = 0;
    float currentDistance = 7;
    bool view4FollowHandleYaw = false;
    Ref<Transform> bikeHandleTransform;
    HandleAxis handleAxis = HandleAxis::Y;
    bool invertHandle = false;
    float handleYawMultiplier = 1;
    float maxHandleYawDegrees = 35;
    float handleFollowSpeed = 25;
    bool calibrateNeutralOnEnterView4 = true;
    bool view4FreezeCameraY = true;
    bool view4SkipGroundClamp = false;
    float view4YFollowSmooth = 0.06f;

    // Run-time state.
    Ref<Rigidbody> targetRB;
    Ref<Camera> cam;
    Vector3 followVel;
    float distanceVel = 0;
    float yaw = 0, pitch = 18, targetYaw = 0, targetPitch = 0;
    float yawDampVel = 0, pitchDampVel = 0, recenterYawVel = 0, recenterPitchVel = 0;
    float yawVelDeg = 0, pitchVelDeg = 0;
    float lastInputTime = 0;
    float groundYVel = 0;
    Vector3 smoothedTargetVelocity;
    float collisionDistanceNow = 0, collisionDistanceVel = 0;
    float assistYawVelDeg = 0;
    std::array<RaycastHit, 16> hitBuf;
    Ref<VehicleCameraProfile> vehicleProfile;
    std::string prefsKey;
    float _blendT = 1;
    Vector3 _blendFromPos;
    Quaternion _blendFromRot;
    float _blendFromFov = 60;
    float _handleNeutralAngle = 0;
    bool _handleNeutralValid = false;
    float _handleOffsetSmoothed = 0;
    float _view4RelYOffset = 0;
    bool _view4RelYValid = false;
    float _view4YVel = 0;

    void Awake() override;
    void OnEnable() override;
    void LateUpdate() override;

    void EnableCamera(TouchField* sharedTouchField) override;
    void DisableCamera() override;
    void CyclePreset() override;
    void SetPreset(int index);
    const ViewPreset& GetPreset(int index) const;
    void LoadPresetIndex();
    void SavePresetIndex();
    void RefreshVehicleProfile();
    void EditorReapplyCurrent(bool resetPose);

    // Building blocks of the placement, open to the tests.
    Vector3 ComputeAnchor(const ViewPreset& p, float t, float speed) const;
    float ResolveCollisionDistanceWithLift(Vector3& anchor, Quaternion rot, float wanted, float radius);
    float ResolveObstacleDistance(Vector3 anchor, Quaternion rot, float wanted, float radius);
    Vector3 ApplyGroundClamp(Vector3 pos, float dt, bool frontView, bool* clamped = nullptr);
    bool HandleOrbit(const ViewPreset& p, float dt, float speed);
    bool TravelHeading(float speed, float& heading) const;
    float Speed() const;
    float TargetHeading() const;
    float GetTargetYawWithOffset(float offset, float dt, bool smooth);
    float fieldOfView() const;
    bool blending() const { return _blendT < 1; }

private:
    void ApplyPresetToRuntime(const ViewPreset& p, bool hard);
    void InitializePose(bool hardSnap, bool keepAngles);
    void CacheHandleNeutralIfNeeded(bool force);
    float GetHandleYawOffsetDegrees(float dt, bool smooth);
    float ReadHandleAxisAngleLocal() const;
    Vector3 GetLookAtPosition(const ViewPreset& p) const;
    void SetFov(float f);
    float PresetRadius(const ViewPreset& p) const;
};

}  // namespace kd
