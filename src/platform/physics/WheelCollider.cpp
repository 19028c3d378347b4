/*
 * Keeps a wheel's settings on the component and mirrors them into a wheel record of the physics
 * world. Enabling finds the nearest body upwards and creates the record or resumes a parked one;
 * disabling parks it, and destruction removes it. Setters store first and reach the world only
 * while registered, so values set earlier are sent on joining. The id, the parked flag and the
 * system's generation together decide whether the record may be used. Before a step,
 * SyncBeforeStep carries a moved anchor into the record.
 */
#include "platform/physics/WheelCollider.h"

#include <cmath>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SystemList.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace kd {

WheelCollider::~WheelCollider() { Unregister(); }

// An id from another generation of the system counts as unregistered, so it is never looked up in
// a world that did not issue it.
bool WheelCollider::Registered() const {
    PhysicsSystem* s = PhysicsSystem::Current();
    return id_ != 0 && !parked_ && s && s->generation() == generation_;
}

bool WheelCollider::Parked() const {
    PhysicsSystem* s = PhysicsSystem::Current();
    return id_ != 0 && parked_ && s && s->generation() == generation_;
}

void WheelCollider::OnEnable() { Register(); }
void WheelCollider::OnDisable() { Park(); }

// Needs body_ set. Only the body's position and rotation are undone, not its scale, so the result
// is in world units: an unrotated body at (10,0,0) and a wheel centre at (11,0,2) give (1,0,2).
Vector3 WheelCollider::LocalAnchor() const {
    Rigidbody* rb = body_.get();
    Transform* bt = rb->transform();
    Vector3 p = transform()->TransformPoint(center_);
    return Quaternion::Inverse(bt->rotation()) * (p - bt->position());
}

void WheelCollider::Register() {
    if (Registered()) return;
    Rigidbody* rb = nullptr;
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* r = t->gameObject()->GetComponent<Rigidbody>()) {
            rb = r;
            break;
        }
    // The nearest body decides: if it has not joined yet, the search does not go on to one further
    // up.
    if (!rb || !rb->Registered()) return;  // joins when its body wakes
    PhysicsSystem& sys = *PhysicsSystem::Current();
    if (Resume(rb)) return;
    // Must come before LocalAnchor, which reads the body from here.
    body_ = rb;
    desc_.localPosition = LocalAnchor();
    seenAnchor_ = desc_.localPosition;
    desc_.user = this;
    id_ = sys.world().CreateWheel(rb->id_, desc_);
    if (!id_) return;
    parked_ = false;
    generation_ = sys.generation();
    physics_detail::AddToSystemList(sys.wheels_, this, &WheelCollider::systemIndex_);
    // Push does nothing unless Registered, so the id, parked flag and generation have to be set
    // first.
    Push();
    // Sub-steps are held by the body, not the wheel, so among its wheels the last call wins.
    if (substepsSet_) sys.world().ConfigureVehicleSubsteps(rb->id_, substepThreshold_, stepsBelow_, stepsAbove_);
}

bool WheelCollider::Resume(Rigidbody* rb) {
    if (!Parked()) return false;
    PhysicsSystem& sys = *PhysicsSystem::Current();
    PhysicsWorld& w = sys.world();
    // A parked record is reused only on the body it was made for. Otherwise it is destroyed, and
    // the false return makes Register create a new one.
    if (!w.IsValidWheel(id_) || body_.get() != rb || w.wheelBody(id_) != rb->id_) {
        w.DestroyWheel(id_);
        id_ = 0;
        parked_ = false;
        body_ = nullptr;
        return false;
    }
    parked_ = false;
    desc_.localPosition = LocalAnchor();
    seenAnchor_ = desc_.localPosition;
    seenVersion_ = transform()->poseVersion();
    anchorFresh_ = true;
    desc_.user = this;
    // Written before Push, which keeps whatever anchor the record holds.
    w.wheelDesc(id_).localPosition = desc_.localPosition;
    // Enabling also zeroes the record's spin and compression, so the wheel comes back at rest.
    w.SetWheelEnabled(id_, true);
    physics_detail::AddToSystemList(sys.wheels_, this, &WheelCollider::systemIndex_);
    Push();
    if (substepsSet_) w.ConfigureVehicleSubsteps(rb->id_, substepThreshold_, stepsBelow_, stepsAbove_);
    return true;
}

// The id and body_ are kept, since Resume compares them with the record.
void WheelCollider::Park() {
    if (!Registered()) return;
    PhysicsSystem& sys = *PhysicsSystem::Current();
    sys.world().SetWheelEnabled(id_, false);
    parked_ = true;
    auto& list = sys.wheels_;
    physics_detail::RemoveFromSystemList(list, this, &WheelCollider::systemIndex_);
}

void WheelCollider::Unregister() {
    if (Parked()) {
        PhysicsSystem::Current()->world().DestroyWheel(id_);
        id_ = 0;
        parked_ = false;
        body_ = nullptr;
        return;
    }
    // Neither live nor parked in the current system: the id means nothing there, so it is dropped
    // without touching the world.
    if (!Registered()) {
        id_ = 0;
        parked_ = false;
        return;
    }
    PhysicsSystem& sys = *PhysicsSystem::Current();
    sys.world().DestroyWheel(id_);
    id_ = 0;
    auto& list = sys.wheels_;
    physics_detail::RemoveFromSystemList(list, this, &WheelCollider::systemIndex_);
    body_ = nullptr;
}

void WheelCollider::Push() {
    if (!Registered()) return;
    PhysicsWorld& w = PhysicsSystem::Current()->world();
    WheelDesc& d = w.wheelDesc(id_);
    // SyncBeforeStep writes new anchors to the record alone, so desc_ may hold an old one. Copying
    // desc_ whole without putting this back would move the wheel to its earlier place.
    Vector3 anchor = d.localPosition;
    d = desc_;
    d.localPosition = anchor;
    w.SetWheelMotorTorque(id_, motorTorque_);
    w.SetWheelBrakeTorque(id_, brakeTorque_);
    w.SetWheelSteerAngle(id_, steerAngle_);
}

void WheelCollider::SyncBeforeStep() {
    // The wheel's pose version moves with every change of its own pose or of a parent's, the
    // body's among them: unchanged, the anchor on the body is too (a parked vehicle costs nothing).
    const uint64_t version = transform()->poseVersion();
    if (version == seenVersion_ && anchorFresh_) return;
    seenVersion_ = version;
    anchorFresh_ = true;
    Vector3 a = LocalAnchor();
    // A new pose version need not mean a new anchor: when body and wheel move together it can come
    // out equal, and the write is skipped.
    if (a == seenAnchor_) return;
    seenAnchor_ = a;
    PhysicsSystem::Current()->world().wheelDesc(id_).localPosition = a;
}

namespace {
// Bad input keeps the current value: with radius 0.4, setting -1 or NaN leaves 0.4. NonNeg turns
// the same input into 0.
float Pos(float v, float fallback) { return std::isfinite(v) && v > 0 ? v : fallback; }
float NonNeg(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }
}  // namespace

void WheelCollider::SetRadius(float r) {
    desc_.radius = Pos(r, desc_.radius);
    Push();
}
void WheelCollider::SetMass(float m) {
    desc_.mass = Pos(m, desc_.mass);
    Push();
}
void WheelCollider::SetSuspensionDistance(float d) {
    desc_.suspensionDistance = NonNeg(d);
    Push();
}
void WheelCollider::SetSuspensionSpring(const JointSpring& s) {
    desc_.spring = NonNeg(s.spring);
    desc_.damper = NonNeg(s.damper);
    desc_.targetPosition = std::isfinite(s.targetPosition) ? Mathf::Clamp01(s.targetPosition) : 0.5f;
    Push();
}
void WheelCollider::SetForceAppPointDistance(float d) {
    desc_.forceAppPointDistance = std::isfinite(d) ? d : 0.0f;
    Push();
}
void WheelCollider::SetCenter(Vector3 c) {
    center_ = c;
    // Moving the centre does not change the transform's pose version, so without this the next
    // sync would skip the new anchor.
    anchorFresh_ = false;
    if (Registered()) SyncBeforeStep();
}
void WheelCollider::SetForwardFriction(const WheelFrictionCurve& c) {
    desc_.forwardFriction = c;
    Push();
}
void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& c) {
    desc_.sidewaysFriction = c;
    Push();
}
void WheelCollider::SetMotorTorque(float t) {
    // Stored even while the wheel is off; Push sends it when the wheel joins or resumes.
    motorTorque_ = std::isfinite(t) ? t : 0.0f;
    if (Registered()) PhysicsSystem::Current()->world().SetWheelMotorTorque(id_, motorTorque_);
}
void WheelCollider::SetBrakeTorque(float t) {
    brakeTorque_ = NonNeg(t);
    if (Registered()) PhysicsSystem::Current()->world().SetWheelBrakeTorque(id_, brakeTorque_);
}
void WheelCollider::SetSteerAngle(float degrees) {
    steerAngle_ = std::isfinite(degrees) ? degrees : 0.0f;
    if (Registered()) PhysicsSystem::Current()->world().SetWheelSteerAngle(id_, steerAngle_);
}

float WheelCollider::rpm() const { return Registered() ? PhysicsSystem::Current()->world().wheelRpm(id_) : 0.0f; }
bool WheelCollider::isGrounded() const { return Registered() && PhysicsSystem::Current()->world().wheelGrounded(id_); }
// On false, hit is left as the caller passed it.
bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!Registered()) return false;
    PhysicsWorld& w = PhysicsSystem::Current()->world();
    WheelHitInfo info;
    if (!w.GetWheelGroundHit(id_, info)) return false;
    hit.point = info.point;
    hit.normal = info.normal;
    hit.forwardDir = info.forwardDir;
    hit.sidewaysDir = info.sidewaysDir;
    hit.force = info.force;
    hit.forwardSlip = info.forwardSlip;
    hit.sidewaysSlip = info.sidewaysSlip;
    hit.colliderRef = static_cast<Collider*>(w.colliderUser(info.collider));
    return true;
}
void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
    if (Registered()) {
        PhysicsSystem::Current()->world().GetWheelWorldPose(id_, position, rotation);
        return;
    }
    // With no live record, the wheel is shown hanging at full extension, steered but without spin:
    // a suspension distance of 0.3 puts it 0.3 below its centre.
    position = transform()->TransformPoint(center_) - transform()->up() * desc_.suspensionDistance;
    rotation = transform()->rotation() * Quaternion::AngleAxis(steerAngle_, Vector3::up());
}
// The raw values are kept for the next Register or Resume; the world limits its own copy, with
// step counts held to 1 to 100.
void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int stepsBelow, int stepsAbove) {
    substepsSet_ = true;
    substepThreshold_ = speedThreshold;
    stepsBelow_ = stepsBelow;
    stepsAbove_ = stepsAbove;
    if (Registered() && body_)
        PhysicsSystem::Current()->world().ConfigureVehicleSubsteps(body_->id_, speedThreshold, stepsBelow, stepsAbove);
}

}  // namespace kd
