/*
 * Keeps a controller in the physics world and the object's transform in step. Move lets the world
 * slide the controller, writes the resulting position to the transform and then raises the hit
 * reports. seenVersion_ holds the pose version last exchanged between the two, so a different
 * version means that something else placed the object, and the next sync carries that pose into
 * the world. The setters store a checked value first and then push the settings.
 */
#include "platform/physics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/SystemList.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"

namespace kd {

namespace {
// NaN, infinity, zero and negative values give the fallback. The setters pass the current value,
// so a bad radius leaves the old one in force.
float Positive(float v, float fallback) { return std::isfinite(v) && v > 0 ? v : fallback; }
// Here bad input gives 0 instead of keeping the old value.
float NonNegative(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }
}  // namespace

// A move reports at most a few hits a pass (up, along, down, each sliding a few times, then the
// snap), and the lists are sized for that when the controller is made, so moving never allocates.
CharacterController::CharacterController() {
    isController_ = true;
    hits_.reserve(16);
    reports_.reserve(16);
    targets_.reserve(32);
}

void CharacterController::Register() {
    if (Registered()) return;
    PhysicsSystem& sys = PhysicsSystem::Ensure();
    ShapeDesc s = ScaledShape();
    ControllerDesc d;
    d.position = transform()->position();
    d.radius = s.radius;
    d.height = s.height;
    d.center = s.center;
    d.slopeLimit = slopeLimit_;
    d.stepOffset = stepOffset_;
    d.skinWidth = skinWidth_;
    d.minMoveDistance = minMoveDistance_;
    d.layer = gameObject()->layer();
    // Move casts the user pointer back to Collider*, so it is converted to exactly that type here.
    d.user = static_cast<Collider*>(this);
    if (ResumeController(d)) return;  // back in the records it kept while switched off
    id_ = sys.world().CreateController(d);
    parked_ = false;
    generation_ = sys.generation();
    // What the world was just given is recorded, so the next sync finds nothing to do unless
    // something changes.
    seenVersion_ = transform()->poseVersion();
    seenLayer_ = d.layer;
    seenScale_ = transform()->lossyScale();
    physics_detail::AddToSystemList(sys.colliders_, this, &CharacterController::systemIndex_);
}

void CharacterController::PushSettings() {
    // Nothing is lost while unregistered: the values stay in the fields, and Register reads them
    // from there.
    if (!Registered()) return;
    PhysicsWorld& w = PhysicsSystem::Current()->world();
    ShapeDesc s = ScaledShape();
    w.SetControllerShape(id_, s.radius, s.height, s.center);
    w.SetControllerSettings(id_, slopeLimit_, stepOffset_, skinWidth_, minMoveDistance_);
}

void CharacterController::SyncBeforeStep() {
    PhysicsWorld& w = PhysicsSystem::Current()->world();
    int layer = gameObject()->layer();
    // Compared before the early return below, so a new layer gets through even when the pose has
    // not changed.
    if (layer != seenLayer_) {
        seenLayer_ = layer;
        w.SetColliderLayer(id_, layer);
    }
    Transform* t = transform();
    if (t->poseVersion() == seenVersion_) return;
    seenVersion_ = t->poseVersion();
    if (t->lossyScale() != seenScale_) {
        seenScale_ = t->lossyScale();
        PushSettings();
    }
    // Placed by the game (or its parent moved): a teleport.
    if (w.controllerPosition(id_) != t->position()) w.SetControllerPosition(id_, t->position());
}

void CharacterController::AfterStep() {
    // Carried by the body it stands on.
    PhysicsWorld& w = PhysicsSystem::Current()->world();
    Vector3 p = w.controllerPosition(id_);
    if (p != transform()->position()) {
        transform()->SetPosition(p);
        // Read after SetPosition, so that this write of our own is not taken for a teleport at the
        // next sync.
        seenVersion_ = transform()->poseVersion();
    }
}

uint32_t CharacterController::Move(Vector3 motion) {
    if (!Registered()) return kCollisionNone;  // switched off: stays put
    PhysicsWorld& w = PhysicsSystem::Current()->world();
    // A teleport by the game since the last move counts before this move.
    if (transform()->poseVersion() != seenVersion_) SyncBeforeStep();
    float dt = Time::deltaTime();
    // When deltaTime is zero the fixed step stands in for it.
    flags_ = w.MoveController(id_, motion, dt > 0 ? dt : Time::fixedDeltaTime(), &hits_);
    // The transform is brought up to date before the reports, so a hit callback sees the position
    // after the move.
    transform()->SetPosition(w.controllerPosition(id_));
    seenVersion_ = transform()->poseVersion();
    if (!hits_.empty()) {
        // The hit reports reuse the controller's own lists, so a walking character allocates
        // nothing a frame; a move made from inside a hit callback uses lists of its own.
        std::vector<ControllerColliderHit> ownReports;
        std::vector<Ref<Component>> ownTargets;
        // Already true when a hit callback calls Move again. The outer call is then still looping
        // over reports_ and targets_, and clearing them would break its iteration.
        const bool nested = reporting_;
        std::vector<ControllerColliderHit>& reports = nested ? ownReports : reports_;
        std::vector<Ref<Component>>& targets = nested ? ownTargets : targets_;
        reports.clear();
        targets.clear();
        reports.reserve(hits_.size());
        // The hits are copied out in full before a callback runs, because a nested Move writes its
        // own hits into hits_.
        for (const ControllerHitInfo& h : hits_) {
            ControllerColliderHit r;
            r.controllerRef = this;
            r.colliderRef = static_cast<Collider*>(w.colliderUser(h.collider));
            r.point = h.point;
            r.normal = h.normal;
            r.moveDirection = h.moveDirection;
            r.moveLength = h.moveLength;
            // A hit that leads to no collider object is dropped.
            if (r.colliderRef) reports.push_back(std::move(r));
        }
        // Callbacks may change the component list, so the targets are gathered first and held as
        // Refs, each asked again for its component before a call.
        for (auto& c : gameObject()->components())
            if (c->isActiveAndEnabled()) targets.emplace_back(c.get());
        reporting_ = true;
        for (const ControllerColliderHit& r : reports)
            for (auto& t : targets)
                if (Component* c = t.get()) c->OnControllerColliderHit(r);
        // Puts back the value found on entry: after a nested move the outer one is still
        // reporting.
        reporting_ = nested;
    }
    return flags_;
}

bool CharacterController::SimpleMove(Vector3 speed) {
    float dt = Time::deltaTime();
    // The fall speed builds up while airborne and restarts from 0 on the ground, judged by the
    // state before this move. With gravity -10 and frames of 0.1 s it goes -1, -2, -3, which gives
    // vertical steps of -0.1, -0.2, -0.3.
    simpleFall_ = isGrounded()
                      ? 0.0f
                      : simpleFall_ + (Registered() ? PhysicsSystem::Current()->world().gravity().y : -9.81f) * dt;
    // speed.y is ignored; the vertical part comes from the fall speed alone.
    Move(Vector3(speed.x, simpleFall_, speed.z) * dt);
    return isGrounded();
}

bool CharacterController::isGrounded() const {
    // Registered() is tested first, since id_ is looked up in the current world only while
    // registered.
    return Registered() && PhysicsSystem::Current()->world().controllerGrounded(id_);
}

Vector3 CharacterController::velocity() const {
    return Registered() ? PhysicsSystem::Current()->world().controllerVelocity(id_) : Vector3{};
}

void CharacterController::SetRadius(float r) {
    radius_ = Positive(r, radius_);
    PushSettings();
}
void CharacterController::SetHeight(float h) {
    height_ = NonNegative(h);
    PushSettings();
}
void CharacterController::SetCenter(Vector3 c) {
    center_ = c;
    PushSettings();
}
void CharacterController::SetSlopeLimit(float degrees) {
    // 200 is stored as 180 and -5 as 0, while NaN or infinity keeps the old limit.
    slopeLimit_ = std::isfinite(degrees) ? Mathf::Clamp(degrees, 0.0f, 180.0f) : slopeLimit_;
    PushSettings();
}
void CharacterController::SetStepOffset(float s) {
    stepOffset_ = NonNegative(s);
    PushSettings();
}
void CharacterController::SetSkinWidth(float s) {
    skinWidth_ = Positive(s, skinWidth_);
    PushSettings();
}
void CharacterController::SetMinMoveDistance(float d) {
    minMoveDistance_ = NonNegative(d);
    PushSettings();
}

}  // namespace kd
