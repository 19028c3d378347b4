/*
 * Ties a scene object's body settings to a body in the PhysicsWorld. The component is in one of
 * three states: unregistered, with no body; registered, with a live body on the system's list; or
 * parked, with its body kept but switched off and unlisted. Enabling resumes a parked body or
 * creates a new one, then attaches the colliders and wheels it owns; disabling parks or destroys
 * it. Settings such as mass and drag are stored here and passed on while registered, and Register
 * and Resume bring the world up to date with whatever was set in between.
 */
#include "platform/physics/Rigidbody.h"

#include <cmath>

#include "platform/base/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/SystemList.h"
#include "platform/physics/WheelCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace kd {

namespace {
// Null for a parked body as well as an unregistered one, so callers fall back to stored values.
// Current() needs no test here, since physicsId() is nonzero only when a system exists.
PhysicsWorld* WorldOf(const Rigidbody& b) { return b.physicsId() ? &PhysicsSystem::Current()->world() : nullptr; }

// Colliders under root that belong to it: not below another body.
template <typename T>
void CollectOwned(Transform* t, Transform* root, std::vector<T*>& out) {
    // Root's own Rigidbody does not stop the walk, but one further down cuts off its whole branch.
    // In a chain root, A, B where B has a body, the components on root and A are taken, and those
    // on B and below are left.
    if (t != root && t->gameObject()->GetComponent<Rigidbody>()) return;
    t->gameObject()->AppendComponents<T>(out);
    for (Transform* ch : t->children()) CollectOwned(ch, root, out);
}
}  // namespace

// Without dispatch, so the colliders are not registered again while this component is going away.
Rigidbody::~Rigidbody() { Unregister(false); }

// An id counts only within the system generation it was made in. Once the generation differs, the
// body is neither registered nor parked, whatever id_ holds.
bool Rigidbody::Registered() const {
    PhysicsSystem* s = PhysicsSystem::Current();
    return id_ != 0 && !parked_ && s && s->generation() == generation_;
}

bool Rigidbody::Parked() const {
    PhysicsSystem* s = PhysicsSystem::Current();
    return id_ != 0 && parked_ && s && s->generation() == generation_;
}

// A parked body answers 0 too, which keeps the setters below from reaching it.
BodyId Rigidbody::physicsId() const { return Registered() ? id_ : 0; }

void Rigidbody::OnEnable() { Register(); }
void Rigidbody::OnDisable() {
    // Its object going off takes the body out whole, to come back as it was; the component
    // alone switched off (or destroyed) leaves its colliders behind as static ones.
    if (!gameObject()->activeInHierarchy())
        Park();
    else
        Unregister();
}

void Rigidbody::List() {
    physics_detail::AddToSystemList(PhysicsSystem::Current()->bodies_, this, &Rigidbody::systemIndex_);
}

// Park and Unregister call this after Registered() has shown that there is a current system. A
// parked body is already off the list, so destroying one skips this.
void Rigidbody::Unlist() {
    auto& list = PhysicsSystem::Current()->bodies_;
    physics_detail::RemoveFromSystemList(list, this, &Rigidbody::systemIndex_);
}

// Center of mass and velocities are not part of the description; Register sets them after
// creation.
BodyDesc Rigidbody::Desc() const {
    BodyDesc d;
    d.type = isKinematic_ ? BodyType::Kinematic : BodyType::Dynamic;
    d.position = transform()->position();
    d.rotation = transform()->rotation();
    d.mass = mass_;
    d.drag = drag_;
    d.angularDrag = angularDrag_;
    d.useGravity = useGravity_;
    d.constraints = constraints_;
    d.collisionDetection = detection_;
    d.layer = gameObject()->layer();
    // A raw pointer back to this component, so the body must not outlive it; the destructor's
    // Unregister sees to that.
    d.user = const_cast<Rigidbody*>(this);
    return d;
}

void Rigidbody::Register() {
    if (Registered()) return;
    // Ensure comes before Resume because Parked() needs a current system to compare generations
    // with. A body left over from another generation fails that test, and its id is replaced
    // below.
    PhysicsSystem& sys = PhysicsSystem::Ensure();
    if (Resume()) return;
    PhysicsWorld& w = sys.world();
    id_ = w.CreateBody(Desc());
    parked_ = false;
    generation_ = sys.generation();
    List();
    seenLayer_ = gameObject()->layer();
    // The pose last handed to the body, with the transform's version at that moment. Resume,
    // SetPosition and SetRotation refresh the same record, and any new code here that writes the
    // body's pose should too.
    writtenVersion_ = transform()->poseVersion();
    writtenPosition_ = transform()->position();
    writtenRotation_ = transform()->rotation();
    // By now id_, parked_ and generation_ are set, so a collider looking for its body finds this
    // one registered.
    ReattachColliders();
    // Written after the colliders are attached, so that an explicit center has the last word.
    if (comSet_) w.SetBodyCenterOfMass(id_, com_);
    // Velocities set while there was no body. A new body is at rest, so zero needs no call;
    // clearing them afterwards keeps them from being applied again at the next registration.
    if (pendingVelocity_.sqrMagnitude() > 0) w.SetBodyVelocity(id_, pendingVelocity_);
    if (pendingAngularVelocity_.sqrMagnitude() > 0) w.SetBodyAngularVelocity(id_, pendingAngularVelocity_);
    pendingVelocity_ = pendingAngularVelocity_ = {};
}

// Brings a parked body back instead of making a new one. False tells Register to create the body.
bool Rigidbody::Resume() {
    if (!Parked()) return false;
    PhysicsSystem& sys = *PhysicsSystem::Current();
    PhysicsWorld& w = sys.world();
    // The world may no longer have the body; dropping the id puts this component back in the
    // unregistered state.
    if (!w.IsValidBody(id_)) {
        id_ = 0;
        parked_ = false;
        return false;
    }
    parked_ = false;
    List();
    // Still out of the world: whatever changes here is built once, as it joins.
    w.SetBodyType(id_, isKinematic_ ? BodyType::Kinematic : BodyType::Dynamic);
    // Setters called while parked reached only the fields, so every setting is written again.
    w.SetBodyMass(id_, mass_);
    w.SetBodyDrag(id_, drag_);
    w.SetBodyAngularDrag(id_, angularDrag_);
    w.SetBodyUseGravity(id_, useGravity_);
    w.SetBodyConstraints(id_, constraints_);
    w.SetBodyCollisionDetection(id_, detection_);
    // The reset matters when ResetCenterOfMass was called while parked: the body would otherwise
    // keep its earlier center.
    if (comSet_)
        w.SetBodyCenterOfMass(id_, com_);
    else
        w.ResetBodyCenterOfMass(id_);
    seenLayer_ = gameObject()->layer();
    w.SetBodyLayer(id_, seenLayer_);
    w.SetBodyPose(id_, transform()->position(), transform()->rotation());
    writtenVersion_ = transform()->poseVersion();
    writtenPosition_ = transform()->position();
    writtenRotation_ = transform()->rotation();
    ReattachColliders();
    // Switched on only now, with the settings, the pose and the colliders in place.
    w.SetBodyEnabled(id_, true);
    // At rest, as a body made afresh, unless told otherwise while off.
    w.SetBodyVelocity(id_, pendingVelocity_);
    // Zero is written too, unlike in Register, since this body may still hold the motion it was
    // parked with.
    w.SetBodyAngularVelocity(id_, pendingAngularVelocity_);
    pendingVelocity_ = pendingAngularVelocity_ = {};
    return true;
}

// The colliders and wheels riding on this body, into the kept scratch lists (moved out to the
// caller, which moves them back when done, so their room is kept).
void Rigidbody::GatherAttached(PhysicsSystem& sys, std::vector<Collider*>& attached,
                               std::vector<WheelCollider*>& wheels) {
    // Park and Unregister loop over these lists and not the system's own, so taking an entry out
    // cannot disturb the loop.
    attached = std::move(colliderScratch_);
    attached.clear();
    for (Collider* c : sys.colliders_)
        if (c->body_.get() == this) attached.push_back(c);
    wheels = std::move(wheelScratch_);
    wheels.clear();
    for (WheelCollider* wc : sys.wheels_)
        if (wc->body_.get() == this) wheels.push_back(wc);
}

void Rigidbody::Park() {
    // This also makes a second call harmless, as a parked body is no longer registered.
    if (!Registered()) return;
    PhysicsSystem& sys = *PhysicsSystem::Current();
    PhysicsWorld& w = sys.world();
    // Out with everything on it (their exits are raised below, once).
    w.SetBodyEnabled(id_, false);
    // Set before the wheels and colliders are parked, so physicsId() already answers 0 to them.
    parked_ = true;
    Unlist();
    // Its colliders and wheels go off with it; their own OnDisable, still to come, finds them so.
    std::vector<Collider*> attached;
    std::vector<WheelCollider*> wheels;
    GatherAttached(sys, attached, wheels);
    for (WheelCollider* wc : wheels) wc->Park();
    for (Collider* c : attached) c->Park(false);
    attached.clear();
    wheels.clear();
    // Handed back before the dispatch, so that a nested call made from there finds the lists in
    // place.
    colliderScratch_ = std::move(attached);
    wheelScratch_ = std::move(wheels);
    sys.DispatchDetached();
}

void Rigidbody::ReattachColliders() {
    // The lists are kept between calls (taken out while in use, so a nested call is safe).
    // Colliders and wheels on this body already stay; parked ones on it come back in place.
    std::vector<Collider*> colliders = std::move(colliderScratch_);
    // A moved-from vector is valid but its content is unspecified, hence the clear.
    colliders.clear();
    CollectOwned(transform(), transform(), colliders);
    // Passes over disabled colliders and those already registered on this body. One registered
    // elsewhere is taken out first and registers afresh: a static collider under a body just
    // enabled has Registered() true but a different body_, so it goes through both calls.
    for (Collider* c : colliders)
        if (c->isActiveAndEnabled() && !(c->Registered() && c->body_.get() == this)) {
            if (c->Registered()) c->Unregister();
            c->Register();
        }
    std::vector<WheelCollider*> wheels = std::move(wheelScratch_);
    wheels.clear();
    CollectOwned(transform(), transform(), wheels);
    for (WheelCollider* wc : wheels)
        if (wc->isActiveAndEnabled() && !(wc->Registered() && wc->body_.get() == this)) {
            if (wc->Registered()) wc->Unregister();
            wc->Register();
        }
    colliders.clear();
    wheels.clear();
    colliderScratch_ = std::move(colliders);
    wheelScratch_ = std::move(wheels);
}

// Ends in the unregistered state from any of the three. With dispatch false, DropDetached runs in
// place of DispatchDetached and no collider or wheel is registered again.
void Rigidbody::Unregister(bool dispatch) {
    if (Parked()) {
        // Its parked colliders and wheels go with it.
        PhysicsSystem& sys = *PhysicsSystem::Current();
        sys.world().DestroyBody(id_);
        id_ = 0;
        parked_ = false;
        sys.DropDetached();
        return;
    }
    if (!Registered()) {
        // Never registered, or made in another generation: the current world has no body of ours
        // to destroy, so only the id is forgotten.
        id_ = 0;
        parked_ = false;
        return;
    }
    PhysicsSystem& sys = *PhysicsSystem::Current();
    PhysicsWorld& w = sys.world();
    // Remember the motion, for the body that may come back.
    std::vector<Collider*> attached;
    std::vector<WheelCollider*> wheels;
    // Gathered before anything is taken apart, because the match relies on body_ still pointing
    // here.
    GatherAttached(sys, attached, wheels);
    for (WheelCollider* wc : wheels) wc->Unregister();
    for (Collider* c : attached) c->Unregister(dispatch);
    w.DestroyBody(id_);
    // Cleared before the colliders register again below; otherwise they would find this body still
    // registered after its destruction.
    id_ = 0;
    Unlist();
    if (!dispatch) {
        sys.DropDetached();
    } else {
        sys.DispatchDetached();
        // Colliders that stay enabled without us become static (or join a body above).
        for (Collider* c : attached)
            if (c->isActiveAndEnabled()) c->Register();
        for (WheelCollider* wc : wheels)
            if (wc->isActiveAndEnabled()) wc->Register();
    }
    attached.clear();
    wheels.clear();
    colliderScratch_ = std::move(attached);
    wheelScratch_ = std::move(wheels);
}

void Rigidbody::SetMass(float m) {
    // Written as !(m > 0) so that NaN is refused along with zero and negatives; isfinite catches
    // infinity. The old mass stays in force.
    if (!(m > 0) || !std::isfinite(m)) {
        Log::Warning("Rigidbody {}: mass {} is not positive", gameObject() ? gameObject()->name() : "", m);
        return;
    }
    mass_ = m;
    if (auto* w = WorldOf(*this)) w->SetBodyMass(id_, m);
}
void Rigidbody::SetDrag(float d) {
    // NaN and infinities become 0 and negatives are raised to 0: -0.5 gives 0, while 0.3 stays.
    drag_ = std::isfinite(d) ? std::max(0.0f, d) : 0.0f;
    if (auto* w = WorldOf(*this)) w->SetBodyDrag(id_, drag_);
}
void Rigidbody::SetAngularDrag(float d) {
    angularDrag_ = std::isfinite(d) ? std::max(0.0f, d) : 0.0f;
    if (auto* w = WorldOf(*this)) w->SetBodyAngularDrag(id_, angularDrag_);
}
void Rigidbody::SetUseGravity(bool g) {
    useGravity_ = g;
    if (auto* w = WorldOf(*this)) w->SetBodyUseGravity(id_, g);
}
void Rigidbody::SetIsKinematic(bool k) {
    if (k == isKinematic_) return;
    isKinematic_ = k;
    if (auto* w = WorldOf(*this)) w->SetBodyType(id_, k ? BodyType::Kinematic : BodyType::Dynamic);
}
void Rigidbody::SetCollisionDetectionMode(CollisionDetectionMode m) {
    detection_ = m;
    if (auto* w = WorldOf(*this)) w->SetBodyCollisionDetection(id_, m);
}
void Rigidbody::SetConstraints(uint32_t c) {
    // Bits outside kFreezeAll are dropped before storing, so the field and the world get the same
    // mask.
    constraints_ = c & kFreezeAll;
    if (auto* w = WorldOf(*this)) w->SetBodyConstraints(id_, constraints_);
}
// Without a registered body this is just com_: the explicit center, or zero after
// ResetCenterOfMass.
Vector3 Rigidbody::centerOfMass() const {
    if (auto* w = WorldOf(*this)) return w->bodyCenterOfMass(id_);
    return com_;
}
void Rigidbody::SetCenterOfMass(Vector3 local) {
    // The flag, not the value, marks an explicit center, so (0, 0, 0) can be chosen on purpose and
    // is applied again by Register or Resume.
    comSet_ = true;
    com_ = local;
    if (auto* w = WorldOf(*this)) w->SetBodyCenterOfMass(id_, local);
}
void Rigidbody::ResetCenterOfMass() {
    comSet_ = false;
    com_ = {};
    if (auto* w = WorldOf(*this)) w->ResetBodyCenterOfMass(id_);
}
Vector3 Rigidbody::worldCenterOfMass() const {
    if (auto* w = WorldOf(*this)) return w->bodyWorldCenterOfMass(id_);
    return transform()->TransformPoint(com_);
}

// A body parked while moving does not report its last speed: pendingVelocity_ was cleared at
// registration, so the answer is zero unless a velocity was set while off.
Vector3 Rigidbody::velocity() const {
    if (auto* w = WorldOf(*this)) return w->bodyVelocity(id_);
    return pendingVelocity_;
}
// Without a registered body the value waits for Register or Resume to apply it.
void Rigidbody::SetVelocity(Vector3 v) {
    if (auto* w = WorldOf(*this))
        w->SetBodyVelocity(id_, v);
    else
        pendingVelocity_ = v;
}
Vector3 Rigidbody::angularVelocity() const {
    if (auto* w = WorldOf(*this)) return w->bodyAngularVelocity(id_);
    return pendingAngularVelocity_;
}
void Rigidbody::SetAngularVelocity(Vector3 av) {
    if (auto* w = WorldOf(*this))
        w->SetBodyAngularVelocity(id_, av);
    else
        pendingAngularVelocity_ = av;
}
// Zero without a registered body, even when a velocity is pending.
Vector3 Rigidbody::GetPointVelocity(Vector3 p) const {
    if (auto* w = WorldOf(*this)) return w->BodyPointVelocity(id_, p);
    return {};
}

// Without a registered body the force is dropped; unlike a velocity, it is not kept for later.
void Rigidbody::AddForce(Vector3 f, ForceMode mode) {
    if (auto* w = WorldOf(*this)) w->AddForce(id_, f, mode);
}
// Turns the vector from the body's axes to world axes, using the world body's rotation while
// registered and the transform's otherwise.
void Rigidbody::AddRelativeForce(Vector3 f, ForceMode mode) { AddForce(rotation() * f, mode); }
void Rigidbody::AddTorque(Vector3 t, ForceMode mode) {
    if (auto* w = WorldOf(*this)) w->AddTorque(id_, t, mode);
}
void Rigidbody::AddRelativeTorque(Vector3 t, ForceMode mode) { AddTorque(rotation() * t, mode); }
void Rigidbody::AddForceAtPosition(Vector3 f, Vector3 p, ForceMode mode) {
    if (auto* w = WorldOf(*this)) w->AddForceAtPosition(id_, f, p, mode);
}

Vector3 Rigidbody::position() const {
    if (auto* w = WorldOf(*this)) return w->bodyPosition(id_);
    return transform()->position();
}
Quaternion Rigidbody::rotation() const {
    if (auto* w = WorldOf(*this)) return w->bodyRotation(id_);
    return transform()->rotation();
}
void Rigidbody::SetPosition(Vector3 p) {
    transform()->SetPosition(p);
    if (auto* w = WorldOf(*this)) {
        w->SetBodyPose(id_, p, w->bodyRotation(id_));
        // Read after the transform was set, so the recorded version already includes this write.
        // writtenRotation_ is left alone because the body was given back its own rotation.
        writtenVersion_ = transform()->poseVersion();
        writtenPosition_ = p;
    }
}
void Rigidbody::SetRotation(Quaternion q) {
    transform()->SetRotation(q);
    if (auto* w = WorldOf(*this)) {
        w->SetBodyPose(id_, w->bodyPosition(id_), q);
        writtenVersion_ = transform()->poseVersion();
        // Recorded at unit length whatever was passed: a q of length 2 is kept at length 1.
        writtenRotation_ = q.normalized();
    }
}
// While registered, only the world is given the target and the transform is not touched here. With
// no body to move, the transform jumps there at once.
void Rigidbody::MovePosition(Vector3 p) {
    if (auto* w = WorldOf(*this))
        w->MovePosition(id_, p);
    else
        transform()->SetPosition(p);
}
void Rigidbody::MoveRotation(Quaternion q) {
    if (auto* w = WorldOf(*this))
        w->MoveRotation(id_, q);
    else
        transform()->SetRotation(q);
}

void Rigidbody::Sleep() {
    if (auto* w = WorldOf(*this)) w->Sleep(id_);
}
void Rigidbody::WakeUp() {
    if (auto* w = WorldOf(*this)) w->WakeUp(id_);
}
// Without a registered body there is nothing to simulate, so the answer is asleep.
bool Rigidbody::IsSleeping() const {
    if (auto* w = WorldOf(*this)) return w->IsSleeping(id_);
    return true;
}

}  // namespace kd
