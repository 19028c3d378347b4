// Joints of PhysicsWorld: a cone-twist constraint between two bodies, in Bullet's world only
// while both bodies are, with its frames kept in the bodies' object frames so that a body
// rebuilt around another centre of mass keeps its joint where it was.
#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/WorldImpl.h"

namespace kd {

using namespace physics_detail;

namespace {
constexpr float kDeg = Mathf::PI / 180.0f;
constexpr float kJointErp = 0.8f;
constexpr int kJointIterations = 20;

// The joint's axes: x the twist axis, y the swing axis made square to it, z the third.
btMatrix3x3 JointBasis(Vector3 axis, Vector3 swingAxis) {
    btVector3 x = ToBt(axis);
    if (x.length2() < 1e-12f) x = btVector3(1, 0, 0);
    x.normalize();
    btVector3 y = ToBt(swingAxis);
    y -= x * x.dot(y);
    if (y.length2() < 1e-12f) {
        // Any square axis will do.
        y = std::fabs(x.x()) < 0.9f ? btVector3(1, 0, 0) : btVector3(0, 1, 0);
        y -= x * x.dot(y);
    }
    y.normalize();
    btVector3 z = x.cross(y);
    return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
}

// Twist from low to high: the middle and half the width.
void TwistRange(const JointDesc& d, float& middle, float& half) {
    float lo = Mathf::Clamp(d.lowTwistLimit, -180.0f, 180.0f);
    float hi = Mathf::Clamp(d.highTwistLimit, -180.0f, 180.0f);
    if (lo > hi) std::swap(lo, hi);
    middle = 0.5f * (lo + hi) * kDeg;
    half = 0.5f * (hi - lo) * kDeg;
}

float SwingSpan(float degrees) { return Mathf::Clamp(std::isfinite(degrees) ? degrees : 0.0f, 0.0f, 177.0f) * kDeg; }

btTransform ToCom(const BodyRec& b) { return btTransform(btQuaternion::getIdentity(), ToBt(-b.com)); }
btTransform ObjectPose(const BodyRec& b) { return ToBt(b.Position(), b.Rotation()); }
}  // namespace

namespace physics_detail {

btTransform JointRec::BodyFrame() const {
    return btTransform(JointBasis(desc.axis, desc.swingAxis), ToBt(desc.anchor));
}

btTransform JointRec::ConnectedFrame() const {
    return btTransform(ToBt(desc.connectedRotation.normalized()), ToBt(desc.connectedAnchor));
}

JointRec* WorldImpl::joint(JointId id) const {
    auto it = joints.find(id);
    return it == joints.end() ? nullptr : it->second.get();
}

void WorldImpl::PlaceJointFrames(JointRec& j) {
    float middle, half;
    TwistRange(j.desc, middle, half);
    // The body's frame turned back by the middle of the twist range, so that Bullet's even
    // range about zero is the joint's low to high.
    btTransform offset(btQuaternion(btVector3(1, 0, 0), -middle));
    btTransform a = ToCom(*j.connected) * j.ConnectedFrame();
    btTransform b = ToCom(*j.body) * j.BodyFrame() * offset;
    j.constraint->setFrames(a, b);
    j.constraint->setLimit(SwingSpan(j.desc.swing2Limit), SwingSpan(j.desc.swing1Limit), half);
}

void WorldImpl::AddJointToWorld(JointRec& j) {
    if (j.inWorld || !j.enabled || !j.body->inWorld || !j.connected->inWorld) return;
    PlaceJointFrames(j);
    world->addConstraint(j.constraint.get(), !j.desc.enableCollision);
    j.inWorld = true;
    j.body->rb->activate(true);
    j.connected->rb->activate(true);
}

void WorldImpl::RemoveJointFromWorld(JointRec& j) {
    if (!j.inWorld) return;
    world->removeConstraint(j.constraint.get());
    j.inWorld = false;
    // Whatever rested against the other side wakes to fall on its own.
    j.body->rb->activate(true);
    j.connected->rb->activate(true);
}

void WorldImpl::AddJointsOf(BodyRec& b) {
    for (JointRec* j : b.joints) AddJointToWorld(*j);
}

void WorldImpl::RemoveJointsOf(BodyRec& b) {
    for (JointRec* j : b.joints) RemoveJointFromWorld(*j);
}

void WorldImpl::DestroyJointRec(JointRec& j) {
    RemoveJointFromWorld(j);
    std::erase(j.body->joints, &j);
    std::erase(j.connected->joints, &j);
    std::erase(jointList, &j);
    joints.erase(j.id);
}

}  // namespace physics_detail

JointId PhysicsWorld::CreateJoint(const JointDesc& desc) {
    WorldImpl& w = *impl_;
    BodyRec* b = w.body(desc.body);
    BodyRec* c = w.body(desc.connectedBody);
    if (!b || !c || b == c) return 0;
    auto rec = std::make_unique<JointRec>();
    JointRec& j = *rec;
    j.id = w.nextId++;
    j.desc = desc;
    if (!Finite(j.desc.anchor)) j.desc.anchor = {};
    if (!Finite(j.desc.connectedAnchor)) j.desc.connectedAnchor = {};
    j.body = b;
    j.connected = c;
    btTransform identity = btTransform::getIdentity();
    j.constraint = std::make_unique<btConeTwistConstraint>(*c->rb, *b->rb, identity, identity);
    // A limb pulled out of its socket (a car's hit) goes back within a step or two rather than
    // the solver's default drift, with more solver passes than contacts get.
    for (int axis = 0; axis < 3; ++axis) j.constraint->setParam(BT_CONSTRAINT_ERP, kJointErp, axis);
    j.constraint->setOverrideNumSolverIterations(kJointIterations);
    w.joints[j.id] = std::move(rec);
    w.jointList.push_back(&j);
    b->joints.push_back(&j);
    c->joints.push_back(&j);
    w.PlaceJointFrames(j);
    w.AddJointToWorld(j);
    return j.id;
}

void PhysicsWorld::DestroyJoint(JointId id) {
    if (JointRec* j = impl_->joint(id)) impl_->DestroyJointRec(*j);
}

bool PhysicsWorld::IsValidJoint(JointId id) const { return impl_->joint(id) != nullptr; }

void PhysicsWorld::SetJointEnabled(JointId id, bool enabled) {
    JointRec* j = impl_->joint(id);
    if (!j || j->enabled == enabled) return;
    j->enabled = enabled;
    if (enabled)
        impl_->AddJointToWorld(*j);
    else
        impl_->RemoveJointFromWorld(*j);
}

bool PhysicsWorld::IsJointActive(JointId id) const {
    JointRec* j = impl_->joint(id);
    return j && j->inWorld;
}

void PhysicsWorld::AutoConnect(JointDesc& desc, Vector3 bodyPosition, Quaternion bodyRotation,
                               Vector3 connectedPosition, Quaternion connectedRotation) {
    btTransform frame(JointBasis(desc.axis, desc.swingAxis), ToBt(desc.anchor));
    btTransform inConnected = ToBt(connectedPosition, connectedRotation.normalized()).inverse() *
                              ToBt(bodyPosition, bodyRotation.normalized()) * frame;
    desc.connectedAnchor = FromBt(inConnected.getOrigin());
    desc.connectedRotation = FromBt(inConnected.getRotation()).normalized();
}

void PhysicsWorld::JointWorldAnchors(JointId id, Vector3& onBody, Vector3& onConnected) const {
    JointRec* j = impl_->joint(id);
    if (!j) return;
    onBody = FromBt(ObjectPose(*j->body) * ToBt(j->desc.anchor));
    onConnected = FromBt(ObjectPose(*j->connected) * ToBt(j->desc.connectedAnchor));
}

Vector3 PhysicsWorld::JointAngles(JointId id) const {
    JointRec* j = impl_->joint(id);
    if (!j) return {};
    btQuaternion a = (ObjectPose(*j->connected) * j->ConnectedFrame()).getRotation();
    btQuaternion b = (ObjectPose(*j->body) * j->BodyFrame()).getRotation();
    btQuaternion rel = a.inverse() * b;
    if (rel.w() < 0) rel = -rel;
    // Twist about x, then the swing that is left, split over y (swing1) and z (swing2).
    btQuaternion twist(rel.x(), 0, 0, rel.w());
    if (twist.length2() < 1e-12f)
        twist = btQuaternion::getIdentity();
    else
        twist.normalize();
    btQuaternion swing = rel * twist.inverse();
    if (swing.w() < 0) swing = -swing;
    float twistAngle = 2.0f * std::atan2(static_cast<float>(twist.x()), static_cast<float>(twist.w()));
    float swingAngle = 2.0f * std::acos(Mathf::Clamp(static_cast<float>(swing.w()), -1.0f, 1.0f));
    btVector3 axis(swing.x(), swing.y(), swing.z());
    if (axis.length2() > 1e-12f) axis.normalize();
    return Vector3(twistAngle, swingAngle * static_cast<float>(axis.y()), swingAngle * static_cast<float>(axis.z())) /
           kDeg;
}

size_t PhysicsWorld::jointCount() const { return impl_->joints.size(); }

size_t PhysicsWorld::activeJointCount() const {
    return static_cast<size_t>(std::max(0, impl_->world->getNumConstraints()));
}

}  // namespace kd
