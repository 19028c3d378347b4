#pragma once
// The on-foot third-person camera: a pivot follows the player at head height, the camera hangs
// behind it at a shoulder offset, orbits with drags, the look stick or the mouse, and switches to a
// closer aim view while a gun is out and aiming is on, turning the body towards the aim. After all
// updates it keeps out of walls and above the ground, moves the aim markers, blends the body's aim
// rigs, tilts the view at death and hands the screen to a vehicle's camera while the player drives.
#include <string>

#include "core/PlayerStateView.h"
#include "platform/scene/Core.h"
#include "player/PlayerCameraControl.h"

namespace kd {

class Camera;
class GameManager;
class InputManager;
class PlayerMovement;
class Rig;
class TouchField;

class CameraManager : public Component, public PlayerCameraControl, public CameraSnap {
public:
    // The camera places itself after every frame update, following the body moved this frame.
    static Ref<CameraManager> Instance;

    // References
    Ref<Transform> playerTransform;
    Ref<Transform> cameraPivot;
    Ref<TouchField> touchField;
    Ref<PlayerMovement> playerMovement;
    // Follow
    float pivotHeight = 1.5f;
    float defaultShoulder = 0.6f;
    float defaultDistance = 5;
    float minDistance = 2;
    float maxDistance = 10;
    float zoomSpeed = 20;
    // Aim
    Ref<Transform> aimTarget;
    float aimShoulder = 0.85f;
    float aimDistance = 3;
    float aimFOV = 40;
    float aimY = 0.2f;
    float aimPitch = 10;
    float aimPivotFollowSpeed = 24;
    float playerAimTurnSpeedMin = 180;
    float playerAimTurnSpeedMax = 720;
    float playerAimBoostAngle = 60;
    // Aim yaw safety
    float maxAimYawOffset = 65;
    float maxAimYawStepPerFrame = 8;
    // Aim raycast
    Vector3 aimRayOriginLocalOffset{0, 0, 0.3f};
    float aimRayDistance = 120;
    int aimRayMask = LayerMask::AllLayers;
    // Rig aim target
    Ref<Transform> rigAimTarget;
    Ref<Transform> rigAimOrigin;
    float rigAimDistance = 60;
    float rigAimSmoothTime = 0.03f;
    // Aim input
    float aimTouchYaw = 0.005f;
    float aimTouchPitch = 0.005f;
    float aimMouseYaw = 2;
    float aimMousePitch = 2;
    float aimDeadZone = 0.01f;
    // Aim transition
    float aimTransitionSpeed = 18;
    // Orbit
    float orbitSpeedTouch = 0.005f;
    float orbitSpeedMouse = 2;
    // On desktop a pad's right stick looks too, as mouse units a second at full tilt (60: the
    // orbit turns 120 degrees a second).
    float padLookUnitsPerSecond = 60;
    float padLookDeadZone = 0.15f;
    float touchDeadZone = 0.01f;
    float minPitch = -80;
    float maxPitch = 80;
    // Collision
    int collisionMask = 0;
    int groundMask = 0;
    float cameraRadius = 0.28f;
    float minCameraDistance = 0.55f;
    float collisionPullInSpeed = 35;
    float collisionReturnSpeed = 12;
    float collisionBuffer = 0.06f;
    bool excludePlayerLayerFromCollision = true;
    std::string playerLayerName = "Player";
    float groundRayStartHeight = 6;
    float groundRayDistance = 40;
    float minHeightAboveGround = 1.15f;
    // Smoothing
    float smoothNormal = 0.1f;
    float smoothAim = 0.12f;
    // Death camera
    bool enableDeathCameraTilt = true;
    float deathCameraTiltPitch = -35;
    float deathCameraTiltSpeed = 1.2f;
    float deathCameraDelayBeforeTilt = 0.3f;
    // Rig weights
    Ref<Rig> leftHandGrabRig;
    float leftHandGrabWeightOnGun = 1;
    float leftHandGrabWeightOnFists = 0;
    float leftHandGrabWeightWhileSprinting = 0;
    Ref<Rig> rightHandAimRig;
    float rightHandAimMaxWeight = 1;
    Ref<Rig> headAimRig;
    float headAimMaxWeight = 1;
    Ref<Rig> spineAimRig;
    float spineAimMaxWeight = 1;
    // Rig smoothing (seconds; speeds in weight per second, 0 or less unlimited)
    float rigNormalSmoothTime = 0.1f;
    float rigNormalMaxSpeed = 10;
    bool disableRigsWhileAirborne = true;
    float airborneRigSmoothTime = 0.12f;
    float airborneRigMaxSpeed = 10;
    float landingWaitTimeBeforeRestore = 1.5f;
    float rigRestoreSmoothTime = 0.25f;
    float rigRestoreMaxSpeed = 3;
    float deathRigSmoothTime = 0.18f;
    float deathRigMaxSpeed = 10;

    // Run-time state
    bool isAiming = false;
    float curDistance = 5, curShoulder = 0.6f;
    Ref<Camera> playerCamera;
    float orbitYaw = 0, orbitPitch = 15;
    float curPivotYaw = 0, curPivotPitch = 15;
    float baseFOV = 60;
    Ref<InputManager> inputManager;
    Ref<GameManager> gameManager;
    bool isCarModeActive = false;
    Ref<Camera> activeVehicleCamera;
    Ref<Component> activeVehicleCamController;
    Vector3 followVelocity;
    float aimYawAccum = 0;
    float collisionDistanceNow = 5, collisionDistanceVel = 0, groundYVel = 0;
    Vector3 rigAimVel;
    bool isDeathCamActive = false;
    float deathCamStartTime = 0, deathCamInitialPitch = 0;
    float leftRigVel = 0, rightRigVel = 0, headRigVel = 0, spineRigVel = 0;
    bool wasGroundedLastFrame = true;
    float rigsAllowedTime = 0;
    bool rigsSuppressedLastFrame = false;

    void Awake() override;
    void OnDestroy() override;
    void Start() override;
    void LateUpdate() override;

    bool IsAiming() const { return isAiming; }
    bool IsCarModeActive() const { return isCarModeActive; }
    void EnablePlayerCamera();
    void EnableCarCamera(Transform* vehicleTransform) override;
    void DisableCarMode() override;
    void SnapToNormal() override;
    void ResetFollowVelocity() override;
    void StartDeathCameraTilt() override;
    Transform* CameraTransform() override { return transform(); }
    void ForceRigWeightsImmediate(float w);

    // Angle helpers of the camera (degrees).
    static float Wrap(float x);
    static float SignedDelta(float from, float to);
    static float TurnTowards(float from, float to, float maxStep);
    // The camera distance that keeps it out of the collision layers (wanted distance w).
    float CollisionDistance(float w, Vector3 pivotPosition, Quaternion pivotRotation) const;

private:
    float StepDt() const;
    bool GunOut();
    bool Grounded() const;
    bool Sprinting() const;
    bool TouchMode() const;
    float PlayerYaw() const;
    void AimStep(float dt);
    void OrbitStep();
    // This frame's look on desktop, in mouse units: the mouse and the pad's right stick.
    Vector2 DesktopLook() const;
    void ZoomStep();
    void AimMarkers(float dt);
    void ViewBlend(float dt);
    void PlaceCamera(float dt);
    Vector3 GroundClamp(Vector3 q, float dt);
    void RigWeights(bool gunOut, bool aiming, bool sprinting, bool grounded, float dt);
    void ApplyRigTargets(float left, float right, float head, float spine, float smoothTime, float maxSpeed, float dt);
    void LeaveAim();
    void PlaceAtOnce(float dt);
    void DeathStep(float dt);
};

}  // namespace kd
