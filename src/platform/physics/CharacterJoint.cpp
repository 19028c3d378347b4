/*
 * Holds at most one joint in the physics world for the component and keeps it in step with the
 * settings, the two bodies and the enabled state. Attach alone creates the joint; setters store
 * their value and go through Remake, which destroys and re-creates a joint that already exists.
 * The stored handle counts only while generation_ matches the running system, which Live tests and
 * OnEnable sets. SyncBeforeStep tries Attach again while there is no valid joint, so bodies may
 * arrive in either order.
 */
#include "platform/physics/CharacterJoint.h"

#include <cmath>

#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SystemList.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace kd {

namespace {
// NaN or infinity gives the fallback, so a setter keeps its present value. Sign and range are not
// looked at.
float Degrees(float d, float fallback) { return std::isfinite(d) ? d : fallback; }
// One bad component rejects the whole vector: (1, NaN, 0) gives the fallback, not a mix of both.
Vector3 Finite(Vector3 v, Vector3 fallback) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : fallback;
}
}  // namespace

CharacterJoint* CharacterJoint::AddLimb(GameObject* limb, Rigidbody* parent, Vector3 anchor, float lowTwist,
                                        float highTwist, float swing1, float swing2) {
    auto* joint = limb->AddComponent<CharacterJoint>();
    joint->SetAnchor(anchor);
    joint->SetAxis({0, 1, 0});
    joint->SetSwingAxis({1, 0, 0});
    joint->SetLowTwistLimit(lowTwist);
    joint->SetHighTwistLimit(highTwist);
    joint->SetSwing1Limit(swing1);
    joint->SetSwing2Limit(swing2);
    // Until this call connectedBody_ is unset, so Attach finds b == 0 and the setters above only
    // store their values.
    joint->SetConnectedBody(parent);
    return joint;
}

CharacterJoint::~CharacterJoint() {
    if (Live() && id_) PhysicsSystem::Current()->world().DestroyJoint(id_);
    id_ = 0;
    // Unlist works on the current system's list, so that system must be the one this component was
    // listed in.
    if (listed_ && PhysicsSystem::Current() && PhysicsSystem::Current()->generation() == generation_) Unlist();
}

bool CharacterJoint::Live() const {
    PhysicsSystem* s = PhysicsSystem::Current();
    return s && s->generation() == generation_;
}

// IsValidJoint is asked as well, because a destroyed body takes the joint with it and leaves id_
// stale.
JointId CharacterJoint::physicsId() const {
    return Live() && id_ && PhysicsSystem::Current()->world().IsValidJoint(id_) ? id_ : 0;
}

bool CharacterJoint::isActing() const {
    JointId id = physicsId();
    return id && PhysicsSystem::Current()->world().IsJointActive(id);
}

void CharacterJoint::List() {
    if (listed_) return;
    physics_detail::AddToSystemList(PhysicsSystem::Current()->joints_, this, &CharacterJoint::systemIndex_);
    listed_ = true;
}

void CharacterJoint::Unlist() {
    if (!listed_) return;
    physics_detail::RemoveFromSystemList(PhysicsSystem::Current()->joints_, this, &CharacterJoint::systemIndex_);
    listed_ = false;
}

void CharacterJoint::OnEnable() {
    PhysicsSystem& sys = PhysicsSystem::Ensure();
    if (generation_ != sys.generation()) {
        // A world made since: what was made in the old one is gone with it.
        id_ = 0;
        listed_ = false;
        generation_ = sys.generation();
    }
    List();
    Attach();
}

void CharacterJoint::OnDisable() {
    if (!Live()) return;
    // Comes before the id_ test, so a component that has no joint leaves the list too.
    Unlist();
    PhysicsWorld& w = PhysicsSystem::Current()->world();
    if (!id_) return;
    // Its object going off keeps the joint for when it comes back; the component alone
    // switched off (or destroyed) lets the bodies go.
    if (!gameObject()->activeInHierarchy()) {
        w.SetJointEnabled(id_, false);
    } else {
        w.DestroyJoint(id_);
        id_ = 0;
    }
}

void CharacterJoint::Attach() {
    if (!Live() || !isActiveAndEnabled()) return;
    PhysicsWorld& w = PhysicsSystem::Current()->world();
    Rigidbody* own = GetComponent<Rigidbody>();
    Rigidbody* other = connectedBody_.get();
    BodyId a = own ? own->physicsId() : 0;
    BodyId b = other ? other->physicsId() : 0;
    // A valid joint is reused only for the same pair of bodies. A body made again has another id,
    // so the old joint is dropped and a new one built.
    if (id_ && w.IsValidJoint(id_)) {
        if (a == madeBody_ && b == madeConnected_) {
            w.SetJointEnabled(id_, true);
            return;
        }
        w.DestroyJoint(id_);
    }
    id_ = 0;
    // Leaves id_ at 0, so SyncBeforeStep tries again later.
    if (!a || !b || a == b) return;
    Transform* t = transform();
    Quaternion rot = t->rotation();
    JointDesc d;
    d.body = a;
    d.connectedBody = b;
    // The anchor as the object's scale puts it, in the body's unscaled frame.
    d.anchor = Quaternion::Inverse(rot) * (t->TransformPoint(anchor_) - t->position());
    d.axis = axis_;
    d.swingAxis = swingAxis_;
    d.lowTwistLimit = lowTwist_;
    d.highTwistLimit = highTwist_;
    d.swing1Limit = swing1_;
    d.swing2Limit = swing2_;
    d.enableCollision = enableCollision_;
    // The rest pose is measured once from the present transforms; later makes reuse it, so a
    // ragdoll already bent does not take its bent pose as the new rest.
    if (!restKnown_) {
        Transform* ot = other->transform();
        PhysicsWorld::AutoConnect(d, t->position(), rot, ot->position(), ot->rotation());
        connectedAnchor_ = d.connectedAnchor;
        connectedRotation_ = d.connectedRotation;
        restKnown_ = true;
    } else {
        d.connectedAnchor = connectedAnchor_;
        d.connectedRotation = connectedRotation_;
    }
    id_ = w.CreateJoint(d);
    madeBody_ = a;
    madeConnected_ = b;
}

void CharacterJoint::SyncBeforeStep() {
    // A body destroyed took the joint with it; a body made again (or first made) gets it now.
    if (id_ && PhysicsSystem::Current()->world().IsValidJoint(id_)) return;
    id_ = 0;
    Attach();
}

void CharacterJoint::Release() {
    if (Live() && id_) PhysicsSystem::Current()->world().DestroyJoint(id_);
    id_ = 0;
}

// Limits and the collision flag pass true. The anchor, axes and connected body pass false, since
// the stored rest was worked out from them. The rest is dropped even when no joint exists yet.
void CharacterJoint::Remake(bool keepRest) {
    if (!keepRest) restKnown_ = false;
    if (!Live() || !id_) return;
    Release();
    Attach();
}

void CharacterJoint::SetConnectedBody(Rigidbody* body) {
    connectedBody_ = body;
    Remake(false);
    // Remake returns early when there was no joint, so the first connection is made here.
    if (Live() && isActiveAndEnabled() && !id_) Attach();
}
void CharacterJoint::SetAnchor(Vector3 local) {
    anchor_ = Finite(local, anchor_);
    Remake(false);
}
void CharacterJoint::SetAxis(Vector3 local) {
    axis_ = Finite(local, axis_);
    Remake(false);
}
void CharacterJoint::SetSwingAxis(Vector3 local) {
    swingAxis_ = Finite(local, swingAxis_);
    Remake(false);
}
void CharacterJoint::SetLowTwistLimit(float degrees) {
    lowTwist_ = Degrees(degrees, lowTwist_);
    Remake(true);
}
void CharacterJoint::SetHighTwistLimit(float degrees) {
    highTwist_ = Degrees(degrees, highTwist_);
    Remake(true);
}
void CharacterJoint::SetSwing1Limit(float degrees) {
    swing1_ = Degrees(degrees, swing1_);
    Remake(true);
}
void CharacterJoint::SetSwing2Limit(float degrees) {
    swing2_ = Degrees(degrees, swing2_);
    Remake(true);
}
void CharacterJoint::SetEnableCollision(bool collide) {
    enableCollision_ = collide;
    Remake(true);
}

}  // namespace kd
