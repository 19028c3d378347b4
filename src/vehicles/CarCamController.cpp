/*
 * Works out where a vehicle's follow camera stands and looks, once per frame. EnableCamera must
 * run first: it finds the profile, loads the remembered view and snaps the pose, and LateUpdate
 * does nothing while the camera is off. A frame then goes from speed to distance and field of
 * view, from input to target angles, from smoothed angles to an anchor and arm length, and lastly
 * through ground, blend and height corrections. The damping velocities persist in members between
 * frames, so a view change resets those that belong to the old motion.
 */
#include "vehicles/CarCamController.h"

#include <algorithm>
#include <cmath>

#include "camera/TouchField.h"
#include "platform/base/Mathf.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/storage/Prefs.h"
#include "platform/ui/EventSystem.h"
#include "vehicles/VehicleCameraProfile.h"

namespace kd {

namespace {
// Brings an angle into one turn: -30 becomes 330. A tiny negative input can round up to exactly
// 360, so the upper bound is a possible result.
float Wrap360(float a) { return std::clamp(a - 360.0f * std::floor(a / 360.0f), 0.0f, 360.0f); }
// Shortest signed turn, above -180 and up to 180: from 350 to 10 gives 20, from 10 to 350 gives
// -20.
float SignedDiff(float from, float to) {
    float d = Wrap360(to - from);
    return d > 180 ? d - 360 : d;
}
// Share of the remaining gap to close in dt. Two half steps leave the same rest as one full step,
// so easing does not depend on frame rate; rate 12 over 0.02 s closes about 21%.
float Expo(float rate, float dt) { return 1 - std::exp(-rate * dt); }
// Damps the axes independently; vel carries the speed from one call to the next, so the caller
// must keep it between frames.
Vector3 SmoothDamp3(Vector3 cur, Vector3 to, Vector3& vel, float time, float dt) {
    return {Mathf::SmoothDamp(cur.x, to.x, vel.x, time, dt), Mathf::SmoothDamp(cur.y, to.y, vel.y, time, dt),
            Mathf::SmoothDamp(cur.z, to.z, vel.z, time, dt)};
}
constexpr const char* kKeyPrefix = "veh_cam_preset_";
}  // namespace

// The target is settled before the body and the look-at point, since both are derived from it. The
// object ends up inactive and waits for EnableCamera.
void CarCamController::Awake() {
    if (!cam) cam = gameObject()->GetComponent<Camera>();
    if (!target) target = transform()->parent();
    if (target) targetRB = target->gameObject()->GetComponent<Rigidbody>();
    if (!lookAtTargetPoint) lookAtTargetPoint = target;
    if (Camera* c = cam.get()) c->SetEnabled(false);
    gameObject()->SetActive(false);
}

void CarCamController::OnEnable() {
    // A body without interpolation moves only on physics steps, which shows as jitter in a camera
    // placed every frame. A mode that is already set is left alone.
    if (Rigidbody* rb = targetRB.get(); rb && rb->interpolation() == RigidbodyInterpolation::None)
        rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
}

// Metres per second to km/h, so 10 m/s reads 36. Vertical motion counts too, and a missing body
// reads as standing still.
float CarCamController::Speed() const { return targetRB ? targetRB->velocity().magnitude() * 3.6f : 0; }

float CarCamController::TargetHeading() const { return target ? Wrap360(target->eulerAngles().y) : 0; }

float CarCamController::fieldOfView() const { return cam ? cam->fieldOfView : 60; }

void CarCamController::SetFov(float f) {
    if (Camera* c = cam.get()) c->fieldOfView = f;
}

// The 1 cm floor keeps the swept sphere from shrinking to nothing or going negative.
float CarCamController::PresetRadius(const ViewPreset& p) const {
    return std::max(p.overrideCollisionRadius ? p.collisionRadius : cameraCollisionRadius, 0.01f);
}

// A profile replaces all four local views together, never one by one. Any index outside 0 to 2
// lands on the fourth. The reference points into the profile or this component, so fetch it again
// after the profile changes.
const CarCamController::ViewPreset& CarCamController::GetPreset(int index) const {
    const VehicleCameraProfile* prof = vehicleProfile.get();
    switch (index) {
        case 0:
            return prof ? prof->preset1 : preset1;
        case 1:
            return prof ? prof->preset2 : preset2;
        case 2:
            return prof ? prof->preset3 : preset3;
        default:
            return prof ? prof->preset4 : preset4;
    }
}

void CarCamController::RefreshVehicleProfile() {
    vehicleProfile = target ? target->gameObject()->GetComponentInParent<VehicleCameraProfile>(true) : nullptr;
    const VehicleCameraProfile* prof = vehicleProfile.get();
    // A vehicle without a profile, or with an empty identifier, uses the shared key ending in
    // "default", so such vehicles remember one view between them.
    prefsKey = kKeyPrefix;
    prefsKey += prof && !prof->vehicleId.empty() ? prof->vehicleId : std::string("default");
}

void CarCamController::LoadPresetIndex() {
    int fallback = std::clamp(activePresetIndex, 0, 3);
    // The stored number is clamped as well, because a saved value outside 0 to 3 would otherwise
    // become the active index.
    activePresetIndex = prefsKey.empty() ? fallback : std::clamp(Prefs::GetInt(prefsKey, fallback), 0, 3);
}

void CarCamController::SavePresetIndex() {
    if (prefsKey.empty()) return;
    Prefs::SetInt(prefsKey, std::clamp(activePresetIndex, 0, 3));
}

void CarCamController::EnableCamera(TouchField* sharedTouchField) {
    touchField = sharedTouchField;
    gameObject()->SetActive(true);
    if (!cam) cam = gameObject()->GetComponent<Camera>();
    // Rendering stays off until the pose has been placed below, so no frame is drawn from the old
    // position.
    if (Camera* c = cam.get()) c->SetEnabled(false);
    if (target && !targetRB) targetRB = target->gameObject()->GetComponent<Rigidbody>();
    // Must come before loading the index and fetching the view: it builds the storage key and
    // decides whose presets apply.
    RefreshVehicleProfile();
    LoadPresetIndex();
    if (VehicleCameraProfile* prof = vehicleProfile.get()) prof->SetRuntimeActivePresetIndex(activePresetIndex);
    ApplyPresetToRuntime(GetPreset(activePresetIndex), true);
    // The handle's neutral angle is measured before InitializePose, which computes the locked yaw
    // again and then uses the fresh reference.
    if (activePresetIndex == 3) CacheHandleNeutralIfNeeded(true);
    _view4RelYValid = false;
    InitializePose(true, false);
    // A value of 1 means no blend is running. The start pose is filled in anyway so that it
    // matches the present placement.
    _blendT = 1;
    _blendFromPos = transform()->position();
    _blendFromRot = transform()->rotation();
    _blendFromFov = fieldOfView();
    if (Camera* c = cam.get()) c->SetEnabled(true);
}

void CarCamController::DisableCamera() {
    if (!cam) cam = gameObject()->GetComponent<Camera>();
    // Only a camera that was on knows the view in use: a culled or never-driven vehicle must not
    // write its stale index over the one another vehicle sharing the key stored.
    bool wasOn = cam && cam->enabled() && gameObject()->activeInHierarchy();
    if (wasOn) SavePresetIndex();
    if (Camera* c = cam.get()) c->SetEnabled(false);
    gameObject()->SetActive(false);
}

void CarCamController::CyclePreset() { SetPreset((activePresetIndex + 1) % 4); }

// Choosing the current view returns early and neither saves nor restarts a blend. A cut happens if
// either the old or the new view asks for one.
void CarCamController::SetPreset(int index) {
    index = std::clamp(index, 0, 3);
    if (index == activePresetIndex) return;
    // Has to be read before activePresetIndex changes, or both references would name the new view.
    const ViewPreset& from = GetPreset(activePresetIndex);
    const ViewPreset& to = GetPreset(index);
    // The player's angles carry over only between two views that both orbit, and only when
    // blending; a cut starts from the vehicle's heading.
    bool keepAngles = from.orbitEnabled && to.orbitEnabled;
    bool cut = from.cutOnEnter || to.cutOnEnter;
    activePresetIndex = index;
    if (VehicleCameraProfile* prof = vehicleProfile.get()) prof->SetRuntimeActivePresetIndex(index);
    SavePresetIndex();
    if (index == 3) CacheHandleNeutralIfNeeded(true);
    _view4RelYValid = false;
    if (!cut) {
        // Taken from the camera's actual pose, so switching again in the middle of a blend
        // continues from where the camera is.
        _blendFromPos = transform()->position();
        _blendFromRot = transform()->rotation();
        _blendFromFov = cam ? cam->fieldOfView : 60;
        _blendT = 0;
        ApplyPresetToRuntime(to, false);
        InitializePose(false, keepAngles);
        return;
    }
    ApplyPresetToRuntime(to, true);
    // A cut must not inherit motion from the old view, or the camera would drift after the jump.
    distanceVel = collisionDistanceVel = groundYVel = _view4YVel = 0;
    followVel = Vector3::zero();
    _blendT = 1;
    InitializePose(true, false);
    _blendFromPos = transform()->position();
    _blendFromRot = transform()->rotation();
    _blendFromFov = fieldOfView();
}

void CarCamController::EditorReapplyCurrent(bool resetPose) {
    // Nothing is applied while the camera is off; EnableCamera applies the view afresh later.
    if (!cam || !cam->enabled()) return;
    const ViewPreset& p = GetPreset(activePresetIndex);
    ApplyPresetToRuntime(p, false);
    if (resetPose || p.cutOnEnter) {
        _view4RelYValid = false;
        _blendT = 1;
        InitializePose(true, false);
    }
}

// Copies the view's switches into the members HandleOrbit reads, so values set there directly last
// only until the next view is applied. A hard call jumps distance and field of view to their
// values for the present speed; a soft one leaves them for LateUpdate to ease.
void CarCamController::ApplyPresetToRuntime(const ViewPreset& p, bool hard) {
    enableInertia = p.inertiaEnabled;
    enableTurnAssist = p.turnAssistEnabled;
    enableAutoRecenter = p.autoRecenterEnabled;
    recenterPitch = p.forcedPitch;
    if (hard) {
        float speed = Speed();
        distanceVel = 0;
        // Linear in speed up to maxDistanceSpeed: with distances 6 and 8, half that speed gives 7.
        // The divisor's floor avoids dividing by zero.
        currentDistance = p.minDistance +
                          (p.maxDistance - p.minDistance) * Mathf::Clamp01(speed / std::max(p.maxDistanceSpeed, 0.01f));
        SetFov(p.minFOV + (p.maxFOV - p.minFOV) * Mathf::Clamp01(speed / std::max(p.maxFOVSpeed, 0.01f)));
    }
    if (p.lockYaw) targetYaw = GetTargetYawWithOffset(p.forcedYawOffset, 0, false);
    if (p.lockPitch) targetPitch = p.forcedPitch;
    targetPitch = std::clamp(targetPitch, p.minPitch, p.maxPitch);
}

// keepAngles preserves the player's orbit within the new pitch limits, otherwise yaw restarts at
// the vehicle's heading. hardSnap writes the transform at once; without it only the targets change
// and LateUpdate moves the camera.
void CarCamController::InitializePose(bool hardSnap, bool keepAngles) {
    const ViewPreset& p = GetPreset(activePresetIndex);
    if (keepAngles) {
        yaw = Wrap360(yaw);
        targetYaw = Wrap360(targetYaw);
        pitch = std::clamp(pitch, p.minPitch, p.maxPitch);
        targetPitch = std::clamp(targetPitch, p.minPitch, p.maxPitch);
    } else {
        yaw = targetYaw = TargetHeading();
        yawVelDeg = pitchVelDeg = assistYawVelDeg = 0;
        pitch = targetPitch = std::clamp(pitch, p.minPitch, p.maxPitch);
    }
    yawDampVel = pitchDampVel = recenterYawVel = recenterPitchVel = 0;
    // Seeding the filter with the true velocity makes the travel heading usable on the first frame
    // instead of after a climb from zero.
    smoothedTargetVelocity = targetRB ? targetRB->velocity() : Vector3::zero();
    if (p.lockYaw) targetYaw = GetTargetYawWithOffset(p.forcedYawOffset, 0, false);
    if (p.lockPitch) targetPitch = p.forcedPitch;
    if (hardSnap) {
        yaw = targetYaw;
        pitch = targetPitch;
        float speed = Speed();
        float t = Mathf::Clamp01(speed / std::max(p.maxDistanceSpeed, 0.01f));
        Vector3 anchor = ComputeAnchor(p, t, speed);
        Quaternion orbit = Quaternion::Euler(pitch, yaw, 0);
        // The call may raise anchor, which is passed by reference, so the position below has to be
        // computed after it.
        collisionDistanceNow = ResolveCollisionDistanceWithLift(anchor, orbit, currentDistance, PresetRadius(p));
        collisionDistanceVel = 0;
        groundYVel = _view4YVel = 0;
        followVel = Vector3::zero();
        Vector3 pos = anchor + orbit * Vector3{0, 0, -collisionDistanceNow};
        bool front = activePresetIndex == 3;
        // There is no frame time here, so the ground correction takes one damped step of a nominal
        // 0.02 s.
        if (!(front && view4SkipGroundClamp)) pos = ApplyGroundClamp(pos, 0.02f, front);
        Quaternion rot = orbit;
        if (p.useLookAtTarget) {
            Vector3 d = GetLookAtPosition(p) - pos;
            // With the look-at point almost at the camera there is no usable direction, so the
            // present rotation stays.
            rot = d.sqrMagnitude() > 0.001f ? Quaternion::LookRotation(d, Vector3::up()) : transform()->rotation();
        }
        transform()->SetPositionAndRotation(pos, rot);
        if (front && view4FreezeCameraY && target) {
            _view4RelYOffset = pos.y - target->position().y;
            _view4RelYValid = true;
        }
    }
    // Counts as input, so turn assist and recentring wait out their full delay after a view
    // change.
    lastInputTime = Time::time();
}

// On false, heading is left untouched; callers preload it with the body's heading and ignore the
// result.
bool CarCamController::TravelHeading(float speed, float& heading) const {
    if (!targetRB || speed < velocityYawMinSpeedKmh) return false;
    Vector3 flat{smoothedTargetVelocity.x, 0, smoothedTargetVelocity.z};
    // The limit is a squared speed: horizontal motion must exceed 2 m/s, or 7.2 km/h, which is
    // stricter than the default 6 km/h check above.
    if (flat.sqrMagnitude() <= 4) return false;
    // Motion against the vehicle's forward axis is reversing; following it would swing the camera
    // round to the front.
    if (preventVelocityYawWhenReversing && target && Vector3::Dot(flat, target->forward()) < 0) return false;
    heading = Wrap360(Quaternion::LookRotation(flat.normalized(), Vector3::up()).eulerAngles().y);
    // Wrap360 may return exactly 360, which is folded to 0 here.
    if (heading >= 360) heading = 0;
    return true;
}

// The point the camera arm starts from. Its height runs from heightNear to heightFar as t goes
// from 0 to 1.
Vector3 CarCamController::ComputeAnchor(const ViewPreset& p, float t, float speed) const {
    if (!target) return transform()->position();
    float h = p.baseOffset.y + p.heightNear + (p.heightFar - p.heightNear) * Mathf::Clamp01(t);
    Vector3 local{p.baseOffset.x, h, p.baseOffset.z};
    // TransformPoint tilts the offset with the body; the path below turns it by yaw only, so bumps
    // and leaning do not swing the anchor.
    if (!ignoreTargetRollPitch) return target->TransformPoint(local);
    float heading = TargetHeading();
    bool front = activePresetIndex == 3;
    if (!(front && disableVelocityYawInView4)) TravelHeading(speed, heading);
    return target->position() + Quaternion::Euler(0, heading, 0) * local;
}

// Sweeps a sphere from the anchor towards the camera and returns how far the arm may reach. A hit
// at 4 with radius 0.35 and buffer 0.1 allows 3.55; no hit allows the full wanted length, and a
// negative result becomes 0.
float CarCamController::ResolveObstacleDistance(Vector3 anchor, Quaternion rot, float wanted, float radius) {
    Vector3 dir = rot * Vector3{0, 0, -wanted};
    float len = dir.magnitude();
    if (len <= 0.001f) return wanted;
    int n = Physics::SphereCastNonAlloc(anchor, radius, dir / len, hitBuf, len + collisionBuffer, collisionMask,
                                        QueryTriggerInteraction::Ignore);
    float nearest = Mathf::Infinity;
    // Bounded by the buffer as well as by the count, so no slot outside the array is read.
    for (int i = 0; i < n && i < static_cast<int>(hitBuf.size()); ++i) {
        Collider* c = hitBuf[static_cast<size_t>(i)].collider();
        if (!c) continue;
        // The vehicle's own colliders lie around the anchor and would otherwise pull the camera
        // in.
        if (ignoreSelfColliders && target && c->transform()->IsChildOf(target.get())) continue;
        nearest = std::min(nearest, hitBuf[static_cast<size_t>(i)].distance - radius - collisionBuffer);
    }
    if (nearest == Mathf::Infinity) return wanted;
    return std::clamp(nearest, 0.0f, wanted);
}

// If the arm is blocked, tries again from higher anchors and writes the best one back to the
// caller. With the defaults there are up to five tries, at 0, 0.55, 1.1, 1.65 and 2.2 above the
// start.
float CarCamController::ResolveCollisionDistanceWithLift(Vector3& anchor, Quaternion rot, float wanted, float radius) {
    wanted = std::max(wanted, 0.05f);
    // wanted is raised first so that the clamp's lower bound cannot exceed its upper one.
    float least = std::clamp(minCollisionDistance, 0.05f, wanted);
    if (collisionMask == 0) return wanted;
    float step = std::max(liftStep, 0.01f);
    int tries = std::max(static_cast<int>(std::ceil(liftMax / step)) + 1, 1);
    // Good enough to stop early: a wanted 7 at factor 0.82 accepts 5.74 or more.
    float accept = wanted * Mathf::Clamp01(liftAcceptDistanceFactor);
    Vector3 best = anchor;
    float bestD = -1;
    for (int k = 0; k < tries; ++k) {
        Vector3 candidate = anchor + Vector3{0, k * step, 0};
        float d = std::clamp(ResolveObstacleDistance(candidate, rot, wanted, radius), least, wanted);
        // Strictly greater, so on a tie the lower anchor wins and the camera is not lifted for
        // nothing.
        if (d > bestD) {
            bestD = d;
            best = candidate;
        }
        if (d >= accept) break;
    }
    anchor = best;
    return bestD <= 0.001f ? wanted : bestD;
}

// Only ever raises the camera, and by a damped step, so it may take several frames to reach the
// minimum height. Speed is kept in groundYVel across calls.
Vector3 CarCamController::ApplyGroundClamp(Vector3 pos, float dt, bool frontView, bool* clamped) {
    if (clamped) *clamped = false;
    if (groundMask == 0) return pos;
    float least = frontView && view4OverrideMinHeightAboveGround ? std::max(view4MinHeightAboveGround, 0.01f)
                                                                 : minHeightAboveGround;
    RaycastHit hit;
    // Starting above the camera lets the ray find ground even when the camera has sunk below it.
    // With the defaults it starts 12 up and reaches 48 below.
    if (Physics::Raycast(pos + Vector3{0, groundRayStartHeight, 0}, Vector3::down(), hit, groundRayDistance, groundMask,
                         QueryTriggerInteraction::Ignore) &&
        pos.y < hit.point.y + least) {
        pos.y = Mathf::SmoothDamp(pos.y, hit.point.y + least, groundYVel, std::max(groundHeightSmooth, 0.001f), dt);
        if (clamped) *clamped = true;
    }
    return pos;
}

Vector3 CarCamController::GetLookAtPosition(const ViewPreset& p) const {
    if (!target) return transform()->position() + transform()->forward() * 10;
    // An offset shorter than 0.00001 counts as unset and falls back to the look-at transform, then
    // to the target.
    if (p.lookAtLocalOffset.sqrMagnitude() < 1e-10f)
        return lookAtTargetPoint ? lookAtTargetPoint->position() : target->position();
    return target->TransformPoint(p.lookAtLocalOffset);
}

float CarCamController::ReadHandleAxisAngleLocal() const {
    if (!bikeHandleTransform) return 0;
    Vector3 e = bikeHandleTransform->localEulerAngles();
    return handleAxis == HandleAxis::X ? e.x : handleAxis == HandleAxis::Y ? e.y : e.z;
}

// With calibration on, the handle's present angle becomes the zero point on a forced call or when
// none is valid. With it off, a valid zero point is kept and a missing one becomes 0.
void CarCamController::CacheHandleNeutralIfNeeded(bool force) {
    if (!view4FollowHandleYaw || !bikeHandleTransform) {
        _handleNeutralValid = false;
        return;
    }
    if (calibrateNeutralOnEnterView4) {
        if (force || !_handleNeutralValid) {
            _handleNeutralAngle = ReadHandleAxisAngleLocal();
            _handleNeutralValid = true;
            _handleOffsetSmoothed = 0;
        }
    } else {
        if (!_handleNeutralValid) _handleNeutralAngle = 0;
        _handleNeutralValid = true;
    }
}

// Deflection from neutral, then inverted, scaled, limited and smoothed. Neutral 350 and a reading
// of 20 give 30, which passes the default limit of 35.
float CarCamController::GetHandleYawOffsetDegrees(float dt, bool smooth) {
    CacheHandleNeutralIfNeeded(false);
    if (!_handleNeutralValid || !bikeHandleTransform) return 0;
    float a = SignedDiff(_handleNeutralAngle, ReadHandleAxisAngleLocal());
    if (invertHandle) a = -a;
    a *= handleYawMultiplier;
    // The absolute value keeps the clamp range valid for a negative setting.
    float lim = std::fabs(maxHandleYawDegrees);
    a = std::clamp(a, -lim, lim);
    if (smooth && dt > 0)
        a = _handleOffsetSmoothed + (a - _handleOffsetSmoothed) * Expo(std::max(handleFollowSpeed, 0.0f), dt);
    // Stored for unsmoothed calls too, so later smoothing continues from the angle just used.
    _handleOffsetSmoothed = a;
    return a;
}

// Heading 350 with offset 180 wraps to 170. Placement calls pass no smoothing to get the final
// angle at once; LateUpdate asks for smoothing.
float CarCamController::GetTargetYawWithOffset(float offset, float dt, bool smooth) {
    float y = Wrap360(TargetHeading() + offset);
    if (activePresetIndex == 3 && view4FollowHandleYaw && bikeHandleTransform)
        y = Wrap360(y + GetHandleYawOffsetDegrees(dt, smooth));
    return y;
}

// Turns drag into angular speed, speed into target angles, then adds turn assist and recentring.
// dt must be above zero because input is divided by it; LateUpdate guarantees that.
bool CarCamController::HandleOrbit(const ViewPreset& p, float dt, float speed) {
    float now = Time::time();
    float yawIn = 0, pitchIn = 0;
    bool input = false;
    TouchField* tf = touchField.get();
    if (tf && tf->Pressed && tf->TouchDist.magnitude() > touchDeadZone) {
        yawIn = tf->TouchDist.x * touchOrbitSpeed;
        pitchIn = -tf->TouchDist.y * touchOrbitSpeed;
        input = true;
    } else if (Input::GetMouseButton(0)) {
        EventSystem* es = EventSystem::Current();
        // Presses over interface elements are left to the interface and do not orbit.
        if (!es || !es->IsPointerOverGameObject()) {
            yawIn = Input::GetAxis("Mouse X") * mouseOrbitSpeed;
            pitchIn = -Input::GetAxis("Mouse Y") * mouseOrbitSpeed;
            input = yawIn != 0 || pitchIn != 0;
        }
    }
    if (input) {
        lastInputTime = now;
        // Recentring must start from rest next time, not with speed left from before the drag.
        recenterYawVel = recenterPitchVel = 0;
        float k = Expo(inputVelocityFollow, dt);
        float lim = maxInertiaSpeedDegPerSec;
        // Degrees per frame become degrees per second: 3 in 0.02 s is 150, within the limit of
        // 240. At follow rate 20, the first frame from rest takes on about a third, near 49.
        yawVelDeg += (std::clamp(yawIn / dt, -lim, lim) - yawVelDeg) * k;
        pitchVelDeg += (std::clamp(pitchIn / dt, -lim, lim) - pitchVelDeg) * k;
    } else if (enableInertia) {
        // At damping 13, a spin of 240 degrees per second falls under the 3.5 threshold in about a
        // third of a second.
        float d = std::exp(-inertiaDamping * dt);
        yawVelDeg *= d;
        pitchVelDeg *= d;
        if (std::fabs(yawVelDeg) < stopThresholdDegPerSec) yawVelDeg = 0;
        if (std::fabs(pitchVelDeg) < stopThresholdDegPerSec) pitchVelDeg = 0;
    } else {
        yawVelDeg = pitchVelDeg = 0;
    }
    targetYaw = Wrap360(targetYaw + yawVelDeg * dt);
    targetPitch = std::clamp(targetPitch + pitchVelDeg * dt, p.minPitch, p.maxPitch);
    // Speed is dropped at a pitch limit; otherwise leftover inertia would keep pushing against it
    // and hold back recentring, which waits for both speeds to settle.
    if (targetPitch <= p.minPitch + 0.0001f || targetPitch >= p.maxPitch - 0.0001f) pitchVelDeg = 0;

    float wanted = TargetHeading();
    TravelHeading(speed, wanted);

    if (enableTurnAssist && targetRB && speed >= turnAssistMinSpeedKmh && !input &&
        now - lastInputTime > turnAssistDelayAfterInput) {
        float w = targetRB->angularVelocity().y * Mathf::Rad2Deg;
        // A yaw rate of 1 rad/s is 57.3 degrees per second, and at strength 0.85 the goal is about
        // 48.7. Very slow turning aims at zero so that small wobble does not move the view.
        float goal =
            std::fabs(w) >= turnAssistStopYawRateDegPerSec
                ? std::clamp(w * turnAssistStrength, -turnAssistMaxYawSpeedDegPerSec, turnAssistMaxYawSpeedDegPerSec)
                : 0;
        assistYawVelDeg += (goal - assistYawVelDeg) * Expo(turnAssistSmooth, dt);
        targetYaw = Wrap360(targetYaw + assistYawVelDeg * dt);
    } else {
        // Fades at the same rate as it builds up, so losing a condition does not stop the swing
        // abruptly.
        assistYawVelDeg *= std::exp(-turnAssistSmooth * dt);
        if (std::fabs(assistYawVelDeg) < 0.5f) assistYawVelDeg = 0;
    }

    if (std::fabs(yawVelDeg) <= 0.01f && std::fabs(pitchVelDeg) <= 0.01f && !input && enableAutoRecenter &&
        now - lastInputTime > recenterWaitTime) {
        float d = SignedDiff(targetYaw, wanted);
        if (recenterMode == RecenterMode::AngularSpeed) {
            float g = recenterAngularSpeed * dt;
            // Within one step of the goal it lands exactly, which prevents swinging back and forth
            // across it. At 220 degrees per second and 0.02 s a step is 4.4.
            targetYaw = std::fabs(d) < g ? wanted : Wrap360(targetYaw + (d > 0 ? g : -g));
            targetPitch = Mathf::MoveTowards(targetPitch, recenterPitch, 0.6f * g);
        } else {
            // Above 50 km/h the default time shrinks from 0.48 to 0.288 s.
            float st = std::max(recenterSmoothTime * (speed > 50 ? 0.6f : 1.0f), 0.01f);
            // Aims at targetYaw plus the shortest difference, since damping straight to wanted
            // could take the long way across 360.
            targetYaw = Mathf::SmoothDamp(targetYaw, targetYaw + d, recenterYawVel, st, dt);
            targetPitch = Mathf::SmoothDamp(targetPitch, recenterPitch, recenterPitchVel, st, dt);
        }
    }
    return input;
}

void CarCamController::LateUpdate() {
    if (!target || !cam || !cam->enabled()) return;
    // The lower bound protects the division by dt in HandleOrbit; the upper one stops a long frame
    // from causing a large jump.
    float dt = std::clamp(Time::deltaTime(), 0.0001f, 0.05f);
    const ViewPreset& p = GetPreset(activePresetIndex);
    bool front = activePresetIndex == 3;
    float speed = Speed();
    Vector3 bodyVel = targetRB ? targetRB->velocity() : Vector3::zero();
    // Filtering the velocity steadies the travel heading, which is taken from this value and not
    // from the raw one.
    smoothedTargetVelocity = Vector3::LerpUnclamped(smoothedTargetVelocity, bodyVel, Expo(12, dt));

    float t = Mathf::Clamp01(speed / std::max(p.maxDistanceSpeed, 0.01f));
    currentDistance = Mathf::SmoothDamp(currentDistance, p.minDistance + (p.maxDistance - p.minDistance) * t,
                                        distanceVel, p.distanceSmooth, dt);
    float fovGoal = p.minFOV + (p.maxFOV - p.minFOV) * Mathf::Clamp01(speed / std::max(p.maxFOVSpeed, 0.01f));
    SetFov(fieldOfView() + (fovGoal - fieldOfView()) * Expo(p.fovLerpSpeed, dt));

    if (p.orbitEnabled) HandleOrbit(p, dt, speed);
    // Locks come after orbiting so that they override whatever the input did to the targets.
    if (p.lockYaw) targetYaw = GetTargetYawWithOffset(p.forcedYawOffset, dt, true);
    if (p.lockPitch) targetPitch = p.forcedPitch;

    // The fourth view takes its own smoothing times, by default a quarter of the others, so it
    // stays tighter to its target angles.
    float ys = std::max(front ? view4YawSmoothTime : yawSmoothTime, 0.001f);
    float ps = std::max(front ? view4PitchSmoothTime : pitchSmoothTime, 0.001f);
    yaw = Mathf::SmoothDamp(yaw, yaw + SignedDiff(yaw, targetYaw), yawDampVel, ys, dt);
    pitch = Mathf::SmoothDamp(pitch, targetPitch, pitchDampVel, ps, dt);
    Quaternion orbit = Quaternion::Euler(pitch, yaw, 0);

    Vector3 anchor = ComputeAnchor(p, t, speed);
    // Needs the smoothed angles, as the sweep follows the arm actually used, and may raise anchor
    // before the position is formed.
    float obstacle = ResolveCollisionDistanceWithLift(anchor, orbit, currentDistance, PresetRadius(p));
    collisionDistanceNow = Mathf::SmoothDamp(collisionDistanceNow, obstacle, collisionDistanceVel,
                                             std::max(collisionDistanceSmoothTime, 0.001f), dt);
    Vector3 desired = anchor + orbit * Vector3{0, 0, -collisionDistanceNow};
    bool clampGround = !(front && view4SkipGroundClamp);
    if (clampGround) desired = ApplyGroundClamp(desired, dt, front);

    Vector3 pos = SmoothDamp3(transform()->position(), desired, followVel, positionSmooth, dt);
    Quaternion aim = orbit;
    if (p.useLookAtTarget) {
        // Aims from the smoothed position, where the camera will really stand, not from the
        // desired one.
        Vector3 d = GetLookAtPosition(p) - pos;
        aim = d.sqrMagnitude() > 0.001f ? Quaternion::LookRotation(d, Vector3::up()) : transform()->rotation();
    }
    Quaternion rot = Quaternion::Slerp(transform()->rotation(), aim, Expo(rotationSmooth, dt));

    if (!p.cutOnEnter && p.cutBlendSeconds > 0 && _blendT < 1) {
        _blendT = Mathf::Clamp01(_blendT + dt / p.cutBlendSeconds);
        // Eases in and out: a quarter of the way through gives 0.156, halfway gives 0.5. The end
        // pose is this frame's live one, so the blend follows a moving vehicle.
        float s = _blendT * _blendT * (3 - 2 * _blendT);
        rot = Quaternion::Slerp(_blendFromRot, rot, s);
        pos = Vector3::LerpUnclamped(_blendFromPos, pos, s);
        SetFov(_blendFromFov + (fieldOfView() - _blendFromFov) * s);
    } else {
        _blendT = 1;
    }

    if (front && view4FreezeCameraY && target) {
        float ty = target->position().y;
        // The first frame after the view is entered fixes the height above the target, unless a
        // hard placement already did. Later frames hold that offset.
        if (!_view4RelYValid) {
            _view4RelYOffset = pos.y - ty;
            _view4YVel = 0;
            _view4RelYValid = true;
        }
        pos.y = Mathf::SmoothDamp(pos.y, ty + _view4RelYOffset, _view4YVel, std::max(view4YFollowSmooth, 0.001f), dt);
        // The height was just replaced, so the earlier ground correction no longer covers it.
        if (clampGround) pos = ApplyGroundClamp(pos, dt, front);
    }
    transform()->SetPositionAndRotation(pos, rot);

    // Runs after placement, so the wheel takes effect next frame, when damping starts from this
    // distance and draws it towards the one for the speed.
    if (p.orbitEnabled && allowMouseWheelZoom) {
        float wheel = Input::GetAxis("Mouse ScrollWheel");
        if (std::fabs(wheel) > 0.01f)
            currentDistance = std::clamp(currentDistance - wheel * zoomSpeed, p.minDistance, p.maxDistance);
    }
}

}  // namespace kd
