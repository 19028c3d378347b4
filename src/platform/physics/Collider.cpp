/*
 * Keeps a component's shape in step with its counterpart in the physics world. Register builds the
 * counterpart or, through Resume, brings back one that Park left disabled; Unregister and
 * DropParked destroy it. Whether a collider is absent, live or parked comes from id_, parked_ and
 * generation_ together, so a non-zero id_ does not by itself mean it is in the world. While it is
 * live, SyncBeforeStep compares the pose version, scale and layer last pushed with the present
 * ones and sends on the differences.
 */
#include "platform/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SystemList.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace kd {

namespace {
Vector3 AbsV(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
}  // namespace

// A virtual call in a destructor runs this class's own version, so what a subclass adds in its
// override is not reached from here. Passing false drops the pending exits instead of raising them
// for an object half gone.
Collider::~Collider() { Unregister(false); }

// A handle counts only in the generation of the system that issued it; after a change of
// generation, or with no current system, a non-zero id_ is treated as absent.
bool Collider::Registered() const {
    PhysicsSystem* s = PhysicsSystem::Current();
    return id_ != 0 && !parked_ && s && s->generation() == generation_;
}

bool Collider::Parked() const {
    PhysicsSystem* s = PhysicsSystem::Current();
    return id_ != 0 && parked_ && s && s->generation() == generation_;
}

ColliderId Collider::physicsId() const { return Registered() ? id_ : 0; }

void Collider::OnEnable() { Register(); }
void Collider::OnDisable() { Park(); }

ShapeDesc Collider::ScaledShape() const {
    ShapeDesc s = LocalShape();
    Vector3 sc = AbsV(transform()->lossyScale());
    // The centre takes the signed scale and the sizes its absolute value: under scale (-2, 1, 1) a
    // box with centre x 0.5 and size x 1 gets centre x -1 and size x 2.
    s.center = Vector3::Scale(s.center, transform()->lossyScale());
    switch (s.type) {
        case ShapeType::Box:
            s.size = Vector3::Scale(AbsV(s.size), sc);
            break;
        case ShapeType::Sphere:
            // A sphere cannot be stretched, so the largest axis wins: radius 0.5 under scale (1,
            // 3, 2) becomes 1.5.
            s.radius *= std::max({sc.x, sc.y, sc.z});
            break;
        case ShapeType::Capsule:
            s.radius *= std::max(sc.x, sc.z);
            s.height *= sc.y;
            break;
        case ShapeType::Mesh:
            s.meshScale = transform()->lossyScale();
            break;
    }
    return s;
}

void Collider::RelativePose(Vector3& position, Quaternion& rotation) const {
    Rigidbody* rb = body_.get();
    Transform* t = transform();
    // Without a body the result is the default pose, not the world pose; callers handle that case
    // themselves. It reads body_, so body_ must be set first.
    if (!rb || rb->transform() == t) {
        position = {};
        rotation = {};
        return;
    }
    Quaternion inv = Quaternion::Inverse(rb->transform()->rotation());
    position = inv * (t->position() - rb->transform()->position());
    rotation = inv * t->rotation();
}

// Stops at the first Rigidbody going up, even when that one cannot be joined: the answer is then
// null and bodies further up are not tried.
Rigidbody* Collider::BodyToJoin() {
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* r = t->gameObject()->GetComponent<Rigidbody>()) {
            if (!r->Registered() && r->enabled() && !r->isActiveAndEnabled() && !r->IsDestroying() &&
                r->gameObject()->activeInHierarchy())
                r->Register();
            return r->Registered() ? r : nullptr;
        }
    return nullptr;
}

void Collider::Register() {
    if (Registered()) return;
    PhysicsSystem& sys = PhysicsSystem::Ensure();
    PhysicsWorld& w = sys.world();
    Rigidbody* rb = BodyToJoin();
    if (Registered()) return;  // the body, coming on first, took it along
    if (Resume(rb)) return;
    body_ = rb;
    ColliderDesc d;
    d.shape = ScaledShape();
    d.isTrigger = isTrigger_;
    d.layer = gameObject()->layer();
    d.user = this;
    if (rb) {
        RelativePose(d.position, d.rotation);
    } else {
        d.position = transform()->position();
        d.rotation = transform()->rotation();
    }
    id_ = w.CreateCollider(d, rb ? rb->id_ : 0);
    parked_ = false;
    shapeStale_ = false;
    // A refused creation leaves id_ at 0: the collider stays unregistered and is not put in the
    // system's list.
    if (!id_) return;
    generation_ = sys.generation();
    seenVersion_ = transform()->poseVersion();
    seenLayer_ = d.layer;
    seenScale_ = transform()->lossyScale();
    List();
}

bool Collider::Resume(Rigidbody* rb) {
    if (!Parked()) return false;
    PhysicsWorld& w = PhysicsSystem::Current()->world();
    // The body is compared both as a component and by id, since the same component can hold a
    // different id by now. On a mismatch the kept records are destroyed and Register goes on to
    // build new ones.
    if (!w.IsValidCollider(id_) || body_.get() != rb || w.colliderBody(id_) != (rb ? rb->id_ : 0) ||
        w.colliderIsTrigger(id_) != isTrigger_) {
        DropParked();
        return false;
    }
    const int layer = gameObject()->layer();
    if (w.colliderLayer(id_) != layer) w.SetColliderLayer(id_, layer);
    const Vector3 scale = transform()->lossyScale();
    // Resizes made while parked were merely flagged by ShapeChanged, so the shape is sent now if
    // the flag is set or the scale differs.
    if (shapeStale_ || scale != seenScale_) w.SetColliderShape(id_, ScaledShape());
    Vector3 p;
    Quaternion q;
    if (rb) {
        RelativePose(p, q);
    } else {
        p = transform()->position();
        q = transform()->rotation();
    }
    w.SetColliderPose(id_, p, q);
    w.SetColliderEnabled(id_, true);
    parked_ = false;
    shapeStale_ = false;
    seenVersion_ = transform()->poseVersion();
    seenLayer_ = layer;
    seenScale_ = scale;
    List();
    return true;
}

bool Collider::ResumeController(const ControllerDesc& d) {
    if (!Parked()) return false;
    PhysicsWorld& w = PhysicsSystem::Current()->world();
    if (!w.IsValidCollider(id_)) {
        DropParked();
        return false;
    }
    const ControllerDesc& now = w.controllerDesc(id_);
    if (now.radius != d.radius || now.height != d.height || now.center != d.center)
        w.SetControllerShape(id_, d.radius, d.height, d.center);
    if (now.slopeLimit != d.slopeLimit || now.stepOffset != d.stepOffset || now.skinWidth != d.skinWidth ||
        now.minMoveDistance != d.minMoveDistance)
        w.SetControllerSettings(id_, d.slopeLimit, d.stepOffset, d.skinWidth, d.minMoveDistance);
    if (w.colliderLayer(id_) != d.layer) w.SetColliderLayer(id_, d.layer);
    w.SetControllerPosition(id_, d.position);
    w.SetColliderEnabled(id_, true);
    parked_ = false;
    shapeStale_ = false;
    seenVersion_ = transform()->poseVersion();
    seenLayer_ = d.layer;
    seenScale_ = transform()->lossyScale();
    List();
    return true;
}

void Collider::Park(bool dispatch) {
    if (!Registered()) return;
    PhysicsSystem& sys = *PhysicsSystem::Current();
    // Going off with its body's object: the body goes first and takes its colliders along.
    if (Rigidbody* rb = body_.get(); rb && rb->Registered() && !rb->gameObject()->activeInHierarchy()) {
        rb->Park();
        if (!Registered()) return;
    }
    PhysicsWorld& w = sys.world();
    w.SetColliderEnabled(id_, false);
    // Pairs told to ignore each other are forgotten when either leaves, as when it is destroyed.
    w.ForgetIgnoredCollisions(id_);
    // State and list are settled before the dispatch, so whatever that runs finds the collider
    // already parked.
    parked_ = true;
    Unlist();
    if (dispatch) sys.DispatchDetached();
}

void Collider::DropParked() {
    if (Parked()) {
        PhysicsSystem& sys = *PhysicsSystem::Current();
        sys.world().DestroyCollider(id_);
        sys.DropDetached();
    }
    id_ = 0;
    parked_ = false;
    shapeStale_ = false;
    body_ = nullptr;
}

void Collider::List() {
    physics_detail::AddToSystemList(PhysicsSystem::Current()->colliders_, this, &Collider::systemIndex_);
}

void Collider::Unlist() {
    auto& list = PhysicsSystem::Current()->colliders_;
    physics_detail::RemoveFromSystemList(list, this, &Collider::systemIndex_);
}

// A parked collider is not in the system's list, so it goes through DropParked without Unlist; one
// with a stale or zero handle needs its fields cleared and no call to the world.
void Collider::Unregister(bool dispatch) {
    if (Parked()) {
        DropParked();
        return;
    }
    if (!Registered()) {
        id_ = 0;
        parked_ = false;
        return;
    }
    PhysicsSystem& sys = *PhysicsSystem::Current();
    sys.world().DestroyCollider(id_);
    id_ = 0;
    Unlist();
    body_ = nullptr;
    if (dispatch)
        sys.DispatchDetached();
    else
        sys.DropDetached();
}

void Collider::ShapeChanged() {
    if (!Registered()) {
        if (Parked()) shapeStale_ = true;
        return;
    }
    PhysicsSystem::Current()->world().SetColliderShape(id_, ScaledShape());
}

// The caller must make sure the collider is registered, as neither the system nor id_ is checked.
void Collider::SyncBeforeStep() {
    PhysicsWorld& w = PhysicsSystem::Current()->world();
    int layer = gameObject()->layer();
    if (layer != seenLayer_) {
        seenLayer_ = layer;
        w.SetColliderLayer(id_, layer);
    }
    Transform* t = transform();
    // The layer is handled above this return because it is compared by itself: an object that
    // changed layer without moving is still updated.
    if (t->poseVersion() == seenVersion_) return;
    seenVersion_ = t->poseVersion();
    Vector3 scale = t->lossyScale();
    if (scale != seenScale_) {
        seenScale_ = scale;
        w.SetColliderShape(id_, ScaledShape());
    }
    if (body_) {
        // On the body's own object the offset is fixed at the default pose, so moving it changes
        // nothing here; a new scale has been sent above.
        if (body_->transform() == t) return;
        Vector3 p;
        Quaternion q;
        RelativePose(p, q);
        w.SetColliderPose(id_, p, q);  // unchanged poses cost nothing
    } else {
        w.SetColliderPose(id_, t->position(), t->rotation());
    }
}

// While parked, just the flag changes; Resume then sees the mismatch with the world's record and
// has the collider rebuilt.
void Collider::SetIsTrigger(bool trigger) {
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    if (Registered()) {
        PhysicsSystem::Current()->world().SetColliderTrigger(id_, trigger);
        PhysicsSystem::Current()->DispatchDetached();
    }
}

// Registered, it gives the body joined, which is null when the nearest one could not be joined.
// Otherwise it gives the nearest Rigidbody above, whether or not that takes part in the
// simulation.
Rigidbody* Collider::attachedRigidbody() const {
    if (Registered()) return body_.get();
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* r = t->gameObject()->GetComponent<Rigidbody>()) return r;
    return nullptr;
}

Bounds Collider::bounds() const {
    if (Registered()) return PhysicsSystem::Current()->world().ColliderBounds(id_);
    // Not in the world (switched off): from the transform and the shape.
    ShapeDesc s = LocalShape();
    const Matrix4x4& m = transform()->localToWorldMatrix();
    Bounds b;
    bool first = true;
    auto add = [&](Vector3 local) {
        Vector3 p = m.MultiplyPoint3x4(local);
        if (first) {
            b = Bounds(p, {});
            first = false;
        } else {
            b.Encapsulate(p);
        }
    };
    Vector3 half;
    switch (s.type) {
        case ShapeType::Box:
            half = AbsV(s.size) * 0.5f;
            break;
        case ShapeType::Sphere:
            half = Vector3(s.radius, s.radius, s.radius);
            break;
        case ShapeType::Capsule:
            // A capsule is at least as tall as its round ends: height 1 with radius 0.75 gives a
            // half height of 0.75, not 0.5.
            half = Vector3(s.radius, std::max(s.height * 0.5f, s.radius), s.radius);
            break;
        case ShapeType::Mesh:
            if (s.mesh)
                for (Vector3 v : s.mesh->vertices) add(v);
            if (first) return Bounds(transform()->position(), {});
            return b;
    }
    // The bits of i choose the signs: i = 5 has bits 0 and 2 set, giving +x, -y, +z.
    for (int i = 0; i < 8; ++i)
        add(s.center + Vector3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z));
    if (s.type == ShapeType::Sphere) {
        // Round shapes stay as wide as their largest scale, whatever the rotation.
        Vector3 c = m.MultiplyPoint3x4(s.center);
        Vector3 sc = AbsV(transform()->lossyScale());
        float r = s.radius * std::max({sc.x, sc.y, sc.z});
        return Bounds(c, Vector3(r, r, r) * 2.0f);
    }
    return b;
}

Vector3 Collider::ClosestPoint(Vector3 position) const {
    if (Registered()) return PhysicsSystem::Current()->world().ClosestPoint(id_, position);
    return bounds().ClosestPoint(position);
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    if (!Registered()) return false;
    PhysicsWorld& w = PhysicsSystem::Current()->world();
    // Casts against the whole world, triggers included, and picks out this collider's hit, so
    // others in front do not block it. On a miss hit is left untouched.
    auto hits = w.RaycastAll(ray.origin, ray.direction, maxDistance, PhysicsWorld::kAllLayers,
                             QueryTriggerInteraction::Collide);
    for (const RaycastHitInfo& h : hits)
        if (h.collider == id_) {
            hit.point = h.point;
            hit.normal = h.normal;
            hit.distance = h.distance;
            hit.triangleIndex = h.triangleIndex;
            hit.colliderRef = const_cast<Collider*>(this);
            return true;
        }
    return false;
}

}  // namespace kd
