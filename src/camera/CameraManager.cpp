/*
 * Drives a third-person camera that hangs on a pivot above the player, switches between free orbit
 * and gun aim, and steps aside while a vehicle camera is active. In LateUpdate, input first
 * becomes pivot yaw and pitch, then the zoom and shoulder values are blended, and last PlaceCamera
 * turns them into a position that respects walls and ground. The same pass moves the aim markers
 * and fades the animation rigs. Orbit and aim keep separate yaw values, which are brought together
 * whenever the mode changes. Death replaces the normal pass with a slow tilt.
 */
#include "camera/CameraManager.h"
#include "camera/VehicleCameraControl.h"

#include <cmath>

#include "camera/TouchField.h"
#include "core/GameManager.h"
#include "platform/anim/Rig.h"
#include "platform/input/Cursor.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "player/InputManager.h"
#include "player/PlayerManager.h"
#include "player/PlayerMovement.h"

namespace kd {

// Set by the first Awake and cleared by OnDestroy only when the destroyed object is the registered
// one, so removing a duplicate leaves it intact.
Ref<CameraManager> CameraManager::Instance;

namespace {
Quaternion PitchYaw(float pitch, float yaw) { return Quaternion::Euler(pitch, yaw, 0); }
// A negative rate is treated as zero.
float Factor(float rate, float dt) { return Mathf::ExpFactor(Mathf::Max(0.0f, rate), dt); }
}  // namespace

// ---- angle helpers ----

float CameraManager::Wrap(float x) {
    // A non-finite angle becomes 0 so it can't spread into the stored yaw. Otherwise whole turns
    // are removed: -90 has floor(-0.25) = -1, which gives -90 + 360 = 270. The clamp catches
    // rounding at the ends.
    if (!std::isfinite(x)) return 0;
    return Mathf::Clamp(x - Mathf::Floor(x / 360.0f) * 360.0f, 0.0f, 360.0f);
}

float CameraManager::SignedDelta(float from, float to) {
    // The shortest signed turn: from 350 to 10 wraps -340 to 20, so the result is +20; from 10 to
    // 350 wraps to 340, so it is -20. Exactly half a turn stays +180.
    float d = Wrap(to - from);
    return d > 180.0f ? d - 360.0f : d;
}

float CameraManager::TurnTowards(float from, float to, float maxStep) {
    float d = SignedDelta(from, to);
    // Landing exactly on the target when it is within one step prevents jitter around it. Past
    // this point the result isn't wrapped: from 355 with a step of 10 towards 20 it gives 365,
    // which is the same rotation as 5.
    if (-maxStep < d && d < maxStep) return to;
    return from + (d < 0 ? -maxStep : maxStep);
}

// ---- life ----

void CameraManager::Awake() {
    // A second manager removes its whole game object and returns before it touches the cursor, the
    // pivot or any shared reference.
    if (Instance && Instance.get() != this) {
        Destroy(gameObject());
        return;
    }
    Instance = this;
    Cursor::SetLockState(CursorLockMode::Locked);
    Cursor::SetVisible(false);

    inputManager = FindObjectOfType<InputManager>();
    gameManager = FindObjectOfType<GameManager>();
    // The player's transform is found through PlayerManager; without it LateUpdate does nothing.
    if (PlayerManager* pm = FindObjectOfType<PlayerManager>()) playerTransform = pm->transform();
    if (!playerMovement && playerTransform)
        playerMovement = playerTransform->gameObject()->GetComponent<PlayerMovement>();
    playerCamera = GetComponent<Camera>();
    // The field of view set in the scene becomes the value that ViewBlend and LeaveAim return to
    // after aiming.
    if (Camera* cam = playerCamera.get()) baseFOV = cam->fieldOfView;
    curDistance = defaultDistance;
    curShoulder = defaultShoulder;

    // The camera becomes a child of the pivot with no local offset, so turning or moving the pivot
    // carries the camera along. PlaceCamera then corrects its world position.
    if (!cameraPivot) cameraPivot = GameObject::Create("PlayerCameraPivot")->transform();
    transform()->SetParent(cameraPivot.get(), false);
    transform()->SetLocalPositionAndRotation({}, Quaternion::identity());

    Transform* cam = transform();
    // Markers given by the scene are kept; missing ones are created ahead of the camera, so there
    // is something to aim at before the first AimMarkers call.
    if (!aimTarget) {
        aimTarget = GameObject::Create("AimTarget_Hit")->transform();
        aimTarget->SetPosition(cam->position() + cam->forward() * 10.0f);
    }
    if (!rigAimTarget) {
        rigAimTarget = GameObject::Create("AimTarget_Rig")->transform();
        rigAimTarget->SetPosition(cam->position() + cam->forward() * rigAimDistance);
    }
    if (!rigAimOrigin) rigAimOrigin = cam;

    curPivotYaw = orbitYaw;
    curPivotPitch = orbitPitch;
    collisionDistanceNow = curDistance;
    if (excludePlayerLayerFromCollision) {
        int layer = LayerMask::NameToLayer(playerLayerName);
        // Removes the player's layer from the collision mask so his own colliders don't pull the
        // camera in. A layer of 8, for example, clears bit 256; a negative result leaves the mask
        // alone, as shifting by it would be undefined.
        if (layer >= 0) collisionMask &= ~(1 << layer);
    }
    isDeathCamActive = false;
    wasGroundedLastFrame = true;
    rigsAllowedTime = 0;
    rigsSuppressedLastFrame = false;
}

void CameraManager::OnDestroy() {
    if (Instance.get() == this) Instance = nullptr;
}

void CameraManager::Start() {
    // Aim is cleared before the first LateUpdate, so that a scope input left on can't start the
    // game in aim.
    if (InputManager* in = inputManager.get()) in->ForceAimOff();
    isAiming = false;
    // The view starts behind the player, looking where he looks.
    if (playerTransform) orbitYaw = curPivotYaw = aimYawAccum = PlayerYaw();
    // Must follow the yaw set above, because this places the camera at once from curPivotYaw.
    EnablePlayerCamera();
    ForceRigWeightsImmediate(0);
    wasGroundedLastFrame = Grounded();
    // Starting in the air blocks the rigs for an unlimited time; the landing branch in RigWeights
    // later replaces this with a real time.
    if (!wasGroundedLastFrame) rigsAllowedTime = Mathf::Infinity;
}

// ---- readings ----

float CameraManager::StepDt() const { return Mathf::Clamp(Time::deltaTime(), 0.0001f, 0.0333f); }

bool CameraManager::GunOut() {
    // Looks the manager up again while it is missing, so one created after Awake is still found.
    // Until then no gun counts as drawn and aiming is impossible.
    if (!gameManager) gameManager = FindObjectOfType<GameManager>();
    GameManager* gm = gameManager.get();
    if (!gm) return false;
    for (GameObject* g : {gm->Gun1GameObject.get(), gm->Gun2GameObject.get(), gm->Gun3GameObject.get()})
        if (g && g->activeInHierarchy()) return true;
    return false;
}

// With no movement component the player counts as grounded, otherwise the rigs would stay
// suppressed.
bool CameraManager::Grounded() const { return !playerMovement || playerMovement->isGrounded; }
bool CameraManager::Sprinting() const { return playerMovement && playerMovement->isSprinting; }
bool CameraManager::TouchMode() const { return gameManager && gameManager->useMobileInputs; }
float CameraManager::PlayerYaw() const {
    // Without a player the pivot's own yaw is returned, so differences against it come out as
    // zero.
    return playerTransform ? Wrap(playerTransform->eulerAngles().y) : curPivotYaw;
}

// ---- the after-update step ----

void CameraManager::LateUpdate() {
    // Car mode leaves the view to the vehicle's controller, so nothing here may move the pivot or
    // the camera.
    if (isCarModeActive || !playerTransform || !cameraPivot) return;
    float dt = StepDt();
    // The death step takes over the whole pass: input, aim markers, zoom and the grounded history
    // stay as they were.
    if (isDeathCamActive) {
        DeathStep(dt);
        return;
    }
    bool gunOut = GunOut();
    bool wasAiming = isAiming;
    InputManager* in = inputManager.get();
    if (in && gunOut) {
        isAiming = in->scopeInput;
        // On the first aiming frame the view jumps behind the player's body at aimPitch. Both yaw
        // values are set together, or AimStep would swing the pivot from the old orbit direction.
        if (isAiming && !wasAiming) {
            curPivotPitch = aimPitch;
            aimYawAccum = curPivotYaw = Wrap(PlayerYaw());
        }
    } else {
        // Drops a scope request made without a gun, so it doesn't linger and start aiming once a
        // gun is drawn.
        if (in && in->scopeInput) in->ForceAimOff();
        isAiming = false;
    }
    // Runs before OrbitStep below, which copies orbitYaw and orbitPitch to the pivot; those would
    // still hold the values from before the aim.
    if (wasAiming && !isAiming) LeaveAim();

    if (isAiming) AimStep(dt);
    // Comes after AimStep, so while aiming the ray already uses this frame's pivot rotation, but
    // before PlaceCamera settles the position.
    AimMarkers(dt);
    if (!isAiming) {
        OrbitStep();
        ZoomStep();
    }
    bool grounded = Grounded();
    RigWeights(gunOut, isAiming, Sprinting(), grounded, dt);
    ViewBlend(dt);
    PlaceCamera(dt);
    // Saved only after RigWeights has compared it with the current value, since that comparison is
    // how a landing is detected.
    wasGroundedLastFrame = grounded;
}

void CameraManager::AimStep(float dt) {
    float yaw = 0, pitch = 0;
    auto deltas = [&](float x, float y, float yawRate, float pitchRate) {
        // Each axis has its own dead zone, so a small drift on one doesn't leak in while the other
        // moves. Pitch takes -y, so pushing up lowers the pitch angle.
        if (Mathf::Abs(x) > aimDeadZone) yaw = x * yawRate;
        if (Mathf::Abs(y) > aimDeadZone) pitch = -y * pitchRate;
    };
    if (TouchMode()) {
        if (TouchField* tf = touchField.get(); tf && tf->Pressed)
            deltas(tf->TouchDist.x, tf->TouchDist.y, aimTouchYaw, aimTouchPitch);
    } else {
        const Vector2 look = DesktopLook();
        deltas(look.x, look.y, aimMouseYaw, aimMousePitch);
    }
    yaw = Mathf::Clamp(yaw, -maxAimYawStepPerFrame, maxAimYawStepPerFrame);
    pitch = Mathf::Clamp(pitch, -maxAimYawStepPerFrame, maxAimYawStepPerFrame);
    // Input moves aimYawAccum, the wanted direction; the pivot chases it below, and the body then
    // chases the pivot.
    aimYawAccum = Wrap(aimYawAccum + yaw);
    curPivotPitch = Mathf::Clamp(curPivotPitch + pitch, minPitch, maxPitch);

    // Keeps the wanted direction from running too far ahead of the body. With a limit of 30, a
    // body at 350 and a wanted yaw of 40, the lead is 50, so the yaw is pulled back to 380,
    // wrapped to 20.
    float body = PlayerYaw();
    float lead = SignedDelta(body, aimYawAccum);
    if (Mathf::Abs(lead) > Mathf::Max(1.0f, maxAimYawOffset))
        aimYawAccum = Wrap(body + (lead < 0 ? -maxAimYawOffset : maxAimYawOffset));

    // Adds part of the shortest turn, so crossing from 359 to 1 moves 2 degrees forward and not
    // 358 back.
    curPivotYaw += Factor(aimPivotFollowSpeed, dt) * SignedDelta(curPivotYaw, aimYawAccum);
    cameraPivot->SetRotation(PitchYaw(curPivotPitch, curPivotYaw));

    if (Transform* player = playerTransform.get()) {
        float playerYaw = PlayerYaw();
        float d = SignedDelta(playerYaw, curPivotYaw);
        // The body turns faster the further it lags behind the view. With a boost angle of 60 and
        // a lag of 30, t is 0.5 and the speed lies midway between the minimum and the maximum. A
        // boost angle near zero would divide by zero, so it means full speed.
        float t = playerAimBoostAngle <= 0.001f ? 1.0f : Mathf::Clamp01(Mathf::Abs(d) / playerAimBoostAngle);
        float speed = playerAimTurnSpeedMin + t * (playerAimTurnSpeedMax - playerAimTurnSpeedMin);
        Quaternion turned = Quaternion::Euler(0, TurnTowards(playerYaw, curPivotYaw, speed * dt), 0);
        // A player with a Rigidbody is turned through it rather than through the transform, so the
        // physics body gets the new rotation directly.
        if (Rigidbody* rb = player->gameObject()->GetComponent<Rigidbody>())
            rb->SetRotation(turned);
        else
            player->SetRotation(turned);
    }
}

Vector2 CameraManager::DesktopLook() const {
    Vector2 look{Input::GetAxis("Mouse X"), Input::GetAxis("Mouse Y")};
    const Vector2 stick = Input::GetGamepadStick(GamepadStick::Right);
    // A held stick gives a steady deflection, so it is scaled by the frame time to turn at the
    // same rate at any frame rate. The mouse axes are added unscaled.
    if (stick.magnitude() > padLookDeadZone) look += stick * (padLookUnitsPerSecond * Time::deltaTime());
    return look;
}

void CameraManager::OrbitStep() {
    // Without a game manager the input mode is unknown, so no input is read, but the stored orbit
    // is still applied to the pivot.
    if (GameManager* gm = gameManager.get()) {
        auto orbit = [&](float x, float y, float rate) {
            orbitYaw = Wrap(orbitYaw + x * rate);
            orbitPitch = Mathf::Clamp(orbitPitch - y * rate, minPitch, maxPitch);
        };
        if (gm->useMobileInputs) {
            bool dragged = false;
            if (TouchField* tf = touchField.get(); tf && tf->Pressed && tf->TouchDist.magnitude() > touchDeadZone) {
                orbit(tf->TouchDist.x, tf->TouchDist.y, orbitSpeedTouch);
                dragged = true;
            }
            InputManager* in = inputManager.get();
            // The input manager's camera axes serve only as a fallback when no drag passed the
            // dead zone, so the two sources never add up in one frame.
            if (!dragged && in && (Mathf::Abs(in->cameraInputX) > 0.01f || Mathf::Abs(in->cameraInputY) > 0.01f))
                orbit(in->cameraInputX, in->cameraInputY, orbitSpeedMouse);
        } else {
            const Vector2 look = DesktopLook();
            orbit(look.x, look.y, orbitSpeedMouse);
        }
    }
    // Orbit writes straight to the pivot values with no easing; keeping them equal also gives the
    // death tilt and PlaceAtOnce the current angles.
    curPivotYaw = orbitYaw;
    curPivotPitch = orbitPitch;
    cameraPivot->SetRotation(PitchYaw(orbitPitch, orbitYaw));
}

void CameraManager::ZoomStep() {
    if (TouchMode()) return;
    float wheel = Input::GetAxis("Mouse ScrollWheel");
    // The wheel changes the resting distance rather than curDistance; ViewBlend then eases towards
    // it, and the chosen zoom survives an aim.
    if (Mathf::Abs(wheel) > 0.001f)
        defaultDistance = Mathf::Clamp(defaultDistance - wheel * zoomSpeed, minDistance, maxDistance);
}

void CameraManager::AimMarkers(float dt) {
    Camera* cam = playerCamera.get();
    if (!cam) return;
    Transform* ct = cam->transform();
    Vector3 origin = ct->TransformPoint(aimRayOriginLocalOffset);
    Vector3 dir = ct->forward();
    if (Transform* marker = aimTarget.get()) {
        float length = Mathf::Max(1.0f, aimRayDistance);
        RaycastHit hit;
        bool found = Physics::Raycast(origin, dir, hit, length, aimRayMask, QueryTriggerInteraction::Ignore);
        // With no hit the marker goes to the end of the ray, so it always has a point straight
        // ahead.
        marker->SetPosition(found ? hit.point : origin + dir * length);
    }
    if (Transform* rigMarker = rigAimTarget.get()) {
        Vector3 from = rigAimOrigin ? rigAimOrigin->position() : ct->position();
        // This marker stays at a fixed distance whatever the ray hits, and is smoothed, so the
        // rigs following it don't snap when the aim passes from a near wall to a far one.
        Vector3 goal = from + dir * Mathf::Max(1.0f, rigAimDistance);
        rigMarker->SetPosition(Vector3::SmoothDamp(rigMarker->position(), goal, rigAimVel,
                                                   Mathf::Max(0.0001f, rigAimSmoothTime), Mathf::Infinity, dt));
    }
}

void CameraManager::ViewBlend(float dt) {
    // One factor drives the field of view, distance and shoulder, so all three finish their change
    // between aim and normal together.
    float k = Factor(aimTransitionSpeed, dt);
    if (Camera* cam = playerCamera.get()) cam->fieldOfView += ((isAiming ? aimFOV : baseFOV) - cam->fieldOfView) * k;
    curDistance += ((isAiming ? aimDistance : defaultDistance) - curDistance) * k;
    curShoulder += ((isAiming ? aimShoulder : defaultShoulder) - curShoulder) * k;
}

float CameraManager::CollisionDistance(float w, Vector3 pivotPosition, Quaternion pivotRotation) const {
    float r = Mathf::Clamp(w, minDistance, maxDistance);
    if (collisionMask == 0) return r;
    // Measures from the shoulder point rather than the pivot centre, because the camera backs away
    // along that line.
    Vector3 a = pivotPosition + (pivotRotation * Vector3::right()) * curShoulder;
    Vector3 e = a + (pivotRotation * Vector3::back()) * r;
    float length = (e - a).magnitude();
    if (length <= 0.001f) return r;
    Vector3 dir = (e - a) / length;
    // The shortest distance allowed is itself limited to r, so the final clamp never gets a lower
    // bound above its upper one.
    float floor = Mathf::Clamp(minCameraDistance, 0.05f, r);
    float h = 0;
    RaycastHit hit;
    if (Physics::SphereCast(a, cameraRadius, dir, hit, length, collisionMask, QueryTriggerInteraction::Ignore)) {
        // A sweep that hits at 2.5 with a radius of 0.2 and a buffer of 0.1 gives 2.2, provided
        // that lies between floor and r.
        h = hit.distance - cameraRadius;
    } else {
        // A clear sweep isn't enough: the sphere at the end point must be free too. If it overlaps
        // something, a thin ray looks for the surface, and if that finds nothing either, the
        // camera goes to the shortest distance.
        if (!Physics::CheckSphere(e, cameraRadius, collisionMask, QueryTriggerInteraction::Ignore)) return r;
        if (!Physics::Raycast(a, dir, hit, length, collisionMask, QueryTriggerInteraction::Ignore)) return floor;
        h = hit.distance;
    }
    return Mathf::Clamp(h - collisionBuffer, floor, r);
}

Vector3 CameraManager::GroundClamp(Vector3 q, float dt) {
    if (groundMask == 0) return q;
    RaycastHit hit;
    // The ray starts above the point, so ground can be found even when the point itself has sunk
    // below it.
    if (Physics::Raycast(q + Vector3::up() * groundRayStartHeight, Vector3::down(), hit, groundRayDistance, groundMask,
                         QueryTriggerInteraction::Ignore)) {
        float floorY = hit.point.y + minHeightAboveGround;
        // Only a point that is too low is changed, eased upwards over about 0.06 s; one already
        // high enough keeps its height.
        if (q.y < floorY) q.y = Mathf::SmoothDamp(q.y, floorY, groundYVel, 0.06f, Mathf::Infinity, dt);
    }
    return q;
}

void CameraManager::PlaceCamera(float dt) {
    Transform* pivot = cameraPivot.get();
    Vector3 pivotPos = playerTransform->position() + Vector3::up() * (pivotHeight + (isAiming ? aimY : 0.0f));
    // The pivot must be moved before the collision test, which measures from its new position. The
    // camera, as its child, is carried along first and smoothed from there.
    pivot->SetPosition(pivotPos);
    float wanted = CollisionDistance(curDistance, pivotPos, pivot->rotation());
    // Pulling in and backing out have separate speeds. The smoothing time is 1 / speed, so 20
    // gives 0.05 s, and speeds below 1 count as 1, which limits the time to one second.
    float smoothTime = wanted < collisionDistanceNow ? 1.0f / Mathf::Max(1.0f, collisionPullInSpeed)
                                                     : 1.0f / Mathf::Max(1.0f, collisionReturnSpeed);
    collisionDistanceNow =
        Mathf::SmoothDamp(collisionDistanceNow, wanted, collisionDistanceVel, smoothTime, Mathf::Infinity, dt);
    // Uses the smoothed distance rather than curDistance, so the target already includes the wall
    // correction.
    Vector3 target = GroundClamp(pivot->TransformPoint({curShoulder, 0, -collisionDistanceNow}), dt);
    Transform* cam = transform();
    cam->SetPosition(Vector3::SmoothDamp(cam->position(), target, followVelocity,
                                         Mathf::Max(0.0001f, isAiming ? smoothAim : smoothNormal), Mathf::Infinity,
                                         dt));
    cam->SetRotation(pivot->rotation());
}

// Places the view without the follow smoothing, for hand-overs and snaps. It sets the pivot's
// rotation itself, as no orbit or aim step has to run before it.
void CameraManager::PlaceAtOnce(float dt) {
    Transform* pivot = cameraPivot.get();
    Transform* player = playerTransform.get();
    if (!pivot || !player) return;
    Vector3 pivotPos = player->position() + Vector3::up() * (pivotHeight + (isAiming ? aimY : 0.0f));
    pivot->SetPosition(pivotPos);
    pivot->SetRotation(PitchYaw(curPivotPitch, curPivotYaw));
    collisionDistanceVel = 0;
    collisionDistanceNow = Mathf::Clamp(curDistance, minDistance, maxDistance);
    collisionDistanceNow =
        Mathf::Clamp(CollisionDistance(collisionDistanceNow, pivotPos, pivot->rotation()), minDistance, maxDistance);
    Vector3 point = GroundClamp(pivot->TransformPoint({curShoulder, 0, -collisionDistanceNow}), dt);
    transform()->SetPositionAndRotation(point, pivot->rotation());
    // Clears leftover speeds so the next PlaceCamera starts from rest and doesn't drift on with
    // motion from before the jump.
    groundYVel = 0;
    followVelocity = {};
}

// ---- rigs ----

void CameraManager::RigWeights(bool gunOut, bool aiming, bool sprinting, bool grounded, float dt) {
    float now = Time::time();
    if (disableRigsWhileAirborne) {
        // In the air the allowed time is infinite. The landing frame, and only that one, sets a
        // real time: landing at 10.0 with a wait of 0.2 keeps the rigs off until 10.2.
        if (!grounded)
            rigsAllowedTime = Mathf::Infinity;
        else if (!wasGroundedLastFrame)
            rigsAllowedTime = now + Mathf::Max(0.0f, landingWaitTimeBeforeRestore);
    }
    bool suppressed = disableRigsWhileAirborne && (!grounded || now < rigsAllowedTime);
    if (suppressed) {
        ApplyRigTargets(0, 0, 0, 0, airborneRigSmoothTime, airborneRigMaxSpeed, dt);
        rigsSuppressedLastFrame = true;
        return;
    }
    // Aiming takes precedence over sprinting: the sprint grip applies only with a gun out and no
    // aim, and with no gun the fists weight is used.
    float left = gunOut && sprinting && !aiming ? leftHandGrabWeightWhileSprinting
                 : gunOut                       ? leftHandGrabWeightOnGun
                                                : leftHandGrabWeightOnFists;
    bool aimed = gunOut && aiming;
    float right = aimed ? rightHandAimMaxWeight : 0.0f;
    float head = aimed ? headAimMaxWeight : 0.0f;
    float spine = aimed ? spineAimMaxWeight : 0.0f;
    // The restore settings apply to the first frame after suppression; the flag is cleared at
    // once, so later frames use the normal ones.
    if (rigsSuppressedLastFrame) {
        rigsSuppressedLastFrame = false;
        ApplyRigTargets(left, right, head, spine, rigRestoreSmoothTime, rigRestoreMaxSpeed, dt);
    } else {
        ApplyRigTargets(left, right, head, spine, rigNormalSmoothTime, rigNormalMaxSpeed, dt);
    }
}

void CameraManager::ApplyRigTargets(float left, float right, float head, float spine, float smoothTime, float maxSpeed,
                                    float dt) {
    float st = Mathf::Max(0.0001f, smoothTime);
    // A maximum speed of zero or less means no limit, not a rig that never moves.
    float ms = maxSpeed <= 0 ? Mathf::Infinity : maxSpeed;
    auto apply = [&](Rig* rig, float target, float& vel) {
        if (!rig) return;
        // A non-finite velocity would spoil the weight on this and every later frame, so it is
        // reset before use.
        if (!std::isfinite(vel)) vel = 0;
        rig->weight = Mathf::SmoothDamp(rig->weight, Mathf::Clamp01(target), vel, st, ms, dt);
    };
    apply(leftHandGrabRig.get(), left, leftRigVel);
    apply(rightHandAimRig.get(), right, rightRigVel);
    apply(headAimRig.get(), head, headRigVel);
    apply(spineAimRig.get(), spine, spineRigVel);
}

void CameraManager::ForceRigWeightsImmediate(float w) {
    float v = Mathf::Clamp01(w);
    for (Rig* rig : {leftHandGrabRig.get(), rightHandAimRig.get(), headAimRig.get(), spineAimRig.get()})
        if (rig) rig->weight = v;
    // Velocities go to zero with the weights, or the next smoothing step would pull them away from
    // the forced value.
    leftRigVel = rightRigVel = headRigVel = spineRigVel = 0;
}

// ---- hand-over and snaps ----

void CameraManager::EnablePlayerCamera() {
    Camera* cam = playerCamera.get();
    if (!cam) return;
    // Shuts down a vehicle camera that is still active, so a direct call can't leave two views on.
    // When DisableCarMode calls this, the references are already cleared and the block is skipped.
    if (activeVehicleCamera && activeVehicleCamController) {
        if (auto* own = dynamic_cast<VehicleCameraControl*>(activeVehicleCamController.get())) own->DisableCamera();
        activeVehicleCamera->gameObject()->SetActive(false);
        activeVehicleCamera = nullptr;
        activeVehicleCamController = nullptr;
    }
    cam->SetEnabled(true);
    isCarModeActive = false;
    PlaceAtOnce(StepDt());
}

void CameraManager::EnableCarCamera(Transform* vehicleTransform) {
    if (!vehicleTransform) return;
    // The vehicle's own camera controller, in the vehicle or its children (inactive ones included).
    VehicleCameraControl* own = vehicleTransform->gameObject()->GetComponentInChildren<VehicleCameraControl>(true);
    auto* controller = dynamic_cast<Component*>(own);
    // The controller and its camera are both checked before anything is switched, so a vehicle
    // lacking either leaves the player's view running.
    if (!controller) return;
    Camera* vehicleCam = controller->gameObject()->GetComponent<Camera>();
    if (!vehicleCam) return;
    if (Camera* cam = playerCamera.get()) cam->SetEnabled(false);
    // The camera object is activated before its controller is told to take over with the touch
    // field, because the search above may have returned an inactive one.
    vehicleCam->gameObject()->SetActive(true);
    activeVehicleCamera = vehicleCam;
    activeVehicleCamController = controller;
    own->EnableCamera(touchField.get());
    isCarModeActive = true;
}

void CameraManager::DisableCarMode() {
    // Without an active vehicle camera this changes nothing, so repeated calls are harmless.
    if (!activeVehicleCamera) return;
    if (auto* own = dynamic_cast<VehicleCameraControl*>(activeVehicleCamController.get())) own->DisableCamera();
    activeVehicleCamera->gameObject()->SetActive(false);
    activeVehicleCamera = nullptr;
    activeVehicleCamController = nullptr;
    isCarModeActive = false;
    EnablePlayerCamera();
}

void CameraManager::LeaveAim() {
    // Orbit angles aren't updated during an aim, so they are taken over here: yaw from the body,
    // pitch from the last aim view. The view therefore stays behind the player when aim ends.
    orbitYaw = curPivotYaw = PlayerYaw();
    orbitPitch = Mathf::Clamp(curPivotPitch, minPitch, maxPitch);
    // Lens, distance and shoulder jump to their normal values, so ViewBlend has nothing left to
    // ease after an aim.
    if (Camera* cam = playerCamera.get()) cam->fieldOfView = baseFOV;
    curDistance = collisionDistanceNow = defaultDistance;
    curShoulder = defaultShoulder;
    followVelocity = {};
    collisionDistanceVel = 0;
    groundYVel = 0;
    if (Transform* pivot = cameraPivot.get()) pivot->SetRotation(PitchYaw(curPivotPitch, curPivotYaw));
}

void CameraManager::SnapToNormal() {
    InputManager* in = inputManager.get();
    if (in && in->scopeInput) {
        in->ForceAimOff();
    } else {
        // With neither a scope request nor an aim in progress there is nothing to undo, and the
        // current orbit is left alone.
        if (!isAiming) return;
        if (in) in->ForceAimOff();
    }
    LeaveAim();
    PlaceAtOnce(StepDt());
}

void CameraManager::ResetFollowVelocity() {
    collisionDistanceVel = 0;
    groundYVel = 0;
    followVelocity = {};
}

// ---- death ----

void CameraManager::StartDeathCameraTilt() {
    if (!enableDeathCameraTilt) return;
    isDeathCamActive = true;
    deathCamStartTime = Time::time();
    // The tilt starts from the pitch on screen at this moment, so the view doesn't jump.
    deathCamInitialPitch = curPivotPitch;
    if (isAiming) {
        if (InputManager* in = inputManager.get()) in->ForceAimOff();
    }
    isAiming = false;
}

void CameraManager::DeathStep(float dt) {
    // All rigs fade out from the first death frame, without waiting for the tilt delay.
    ApplyRigTargets(0, 0, 0, 0, deathRigSmoothTime, deathRigMaxSpeed, dt);
    float elapsed = Time::time() - deathCamStartTime;
    if (elapsed >= deathCameraDelayBeforeTilt) {
        // The speed is in tilts per second: at 0.5 the tilt takes 2 s after the delay. The lower
        // limit of 0.01 makes sure it still finishes.
        float u = Mathf::Clamp01((elapsed - deathCameraDelayBeforeTilt) * Mathf::Max(0.01f, deathCameraTiltSpeed));
        // Eases in and out: u = 0.25 gives 0.1875 - 0.03125 = 0.156, and u = 0.5 gives 0.5, so a
        // tilt from 10 to 50 stands at 30 halfway.
        float s = 3 * u * u - 2 * u * u * u;
        curPivotPitch = deathCamInitialPitch + (deathCameraTiltPitch - deathCamInitialPitch) * s;
        cameraPivot->SetRotation(PitchYaw(curPivotPitch, curPivotYaw));
    }
    // Runs during the delay as well, so the camera keeps following the body and avoiding walls.
    PlaceCamera(dt);
}

}  // namespace kd
