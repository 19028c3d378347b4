// Bodies of PhysicsWorld: their records, how a body's shape is built from its colliders, and
// the public body calls.
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Log.h"
#include "platform/physics/WorldImpl.h"

namespace kd {

using namespace physics_detail;

namespace {
// Weight of a collider in the automatic centre of mass that RebuildBody works out. Box sizes may
// be negative, so the sign is dropped. A capsule's height includes both caps: height 2 and radius
// 0.5 leave a cylinder of 1, so the volume is pi * 0.25 * (1 + 0.667), about 1.31. A mesh counts
// as 0 and does not pull the centre.
float ShapeVolume(const ShapeDesc& s) {
    switch (s.type) {
        case ShapeType::Box:
            return std::fabs(s.size.x * s.size.y * s.size.z);
        case ShapeType::Sphere:
            return 4.0f / 3.0f * Mathf::PI * s.radius * s.radius * s.radius;
        case ShapeType::Capsule: {
            float cyl = std::max(0.0f, s.height - 2 * s.radius);
            return Mathf::PI * s.radius * s.radius * (cyl + 4.0f / 3.0f * s.radius);
        }
        case ShapeType::Mesh:
            return 0.0f;
    }
    return 0.0f;
}
}  // namespace

namespace physics_detail {

// Bullet's origin for a rigid body is its centre of mass, while callers work with the body's own
// origin. com is in body space, so it is rotated before it is taken off: Bullet origin (0, 5, 0),
// com (0, 1, 0) and no rotation give (0, 4, 0).
Vector3 BodyRec::Position() const {
    const btTransform& t = rb->getWorldTransform();
    return FromBt(t.getOrigin()) - FromBt(t.getRotation()) * com;
}

Quaternion BodyRec::Rotation() const { return FromBt(rb->getWorldTransform().getRotation()); }

Motion BodyRec::motion() const {
    switch (desc.type) {
        case BodyType::Dynamic:
            return Motion::Dynamic;
        case BodyType::Kinematic:
            return Motion::Kinematic;
        case BodyType::Static:
            return Motion::Fixed;
    }
    return Motion::Fixed;
}
void WorldImpl::ApplyGravity(BodyRec& b) {
    // A body that is not dynamic gets zero whatever its flag says. RebuildBody switches Bullet's
    // world gravity off for each body, so the value set here is what pulls it down.
    bool on = b.desc.useGravity && b.desc.type == BodyType::Dynamic;
    b.rb->setGravity(on ? ToBt(owner.gravity_) : btVector3(0, 0, 0));
}

void WorldImpl::ApplyConstraints(BodyRec& b) {
    uint32_t f = b.desc.constraints;
    b.rb->setLinearFactor(
        btVector3((f & kFreezePositionX) ? 0 : 1, (f & kFreezePositionY) ? 0 : 1, (f & kFreezePositionZ) ? 0 : 1));
    b.rb->setAngularFactor(
        btVector3((f & kFreezeRotationX) ? 0 : 1, (f & kFreezeRotationY) ? 0 : 1, (f & kFreezeRotationZ) ? 0 : 1));
}

// Does nothing for a body that is already in or is disabled, so callers need not check. Gravity is
// set on each joining, which picks up the owner's current value. Joints go in last and
// RemoveBodyFromWorld takes them out first, so that Bullet holds no joint on a body outside the
// world.
void WorldImpl::AddBodyToWorld(BodyRec& b) {
    if (b.inWorld || !b.enabled) return;
    world->addRigidBody(b.rb.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    ApplyGravity(b);
    b.inWorld = true;
    for (ColliderRec* t : b.triggers)
        if (t->enabled) AddColliderObject(*t);
    AddJointsOf(b);
}

void WorldImpl::RemoveBodyFromWorld(BodyRec& b) {
    if (!b.inWorld) return;
    RemoveJointsOf(b);
    world->removeRigidBody(b.rb.get());
    b.inWorld = false;
    for (ColliderRec* t : b.triggers) RemoveColliderObject(*t);
}

// Builds the body's shape from its enabled solid colliders: the collider's own shape when there
// is one whose frame sits on the centre of mass, a compound otherwise (the body's own, refilled).
// A switched-off body is built when it comes back.
void WorldImpl::RebuildBody(BodyRec& b) {
    // The test of rb lets a new body through, since the public calls use rb without checking it.
    // Later changes to a disabled body just set shapeDirty, and SetBodyEnabled rebuilds when it
    // finds that set.
    if (b.rb && !b.enabled) {
        b.shapeDirty = true;
        return;
    }
    b.shapeDirty = false;
    // Read before com changes below. Position() takes com off Bullet's origin, so with the new
    // centre it would report a shifted body. This pos later places the body around the new centre.
    Vector3 pos = b.rb ? b.Position() : b.desc.position;
    Quaternion rot = b.rb ? b.Rotation() : b.desc.rotation;
    btVector3 lin(0, 0, 0), ang(0, 0, 0);
    int activation = ACTIVE_TAG;
    bool wasIn = b.inWorld;
    if (b.rb) {
        lin = b.rb->getLinearVelocity();
        ang = b.rb->getAngularVelocity();
        activation = b.rb->getActivationState();
        // Its joints leave with it and come back, on the new centre of mass, as it joins again.
        if (wasIn) {
            RemoveJointsOf(b);
            world->removeRigidBody(b.rb.get());
        }
        b.inWorld = false;
    }

    // A scratch list kept on WorldImpl, so its storage is reused between rebuilds. Nothing called
    // while it is in use may start another rebuild, which would overwrite it.
    std::vector<ColliderRec*>& solid = rebuildSolid;
    solid.clear();
    for (ColliderRec* c : b.colliders)
        if (c->enabled && c->btShape) solid.push_back(c);

    // Unless it was set by hand, the centre is the mean of the collider centres weighted by
    // volume. A volume of 1 at x = 0 and one of 3 at x = 4 give 12 / 4 = 3. With a total of 0, as
    // for meshes alone, it is the body's origin.
    if (!b.comSet) {
        Vector3 sum;
        float vol = 0;
        for (ColliderRec* c : solid) {
            float v = ShapeVolume(c->shape);
            Vector3 centre = c->position + c->rotation * c->shape.center;
            sum += centre * v;
            vol += v;
        }
        b.com = vol > 0 ? sum / vol : Vector3{};
    }

    btCollisionShape* shape = nullptr;
    btTransform toCom(btQuaternion::getIdentity(), ToBt(-b.com));
    if (solid.size() == 1) {
        btTransform local = toCom * ShapeOffset(*solid[0]);
        // A lone unrotated box centred at (0, 1, 0) puts the automatic com there too, so local is
        // the identity and the box's own shape will do. A shape that is moved or turned against
        // com needs a compound to hold the offset; a mesh goes through one regardless.
        if (local.getOrigin().length2() < 1e-12f && local.getRotation().getAngle() < 1e-6f &&
            solid[0]->shape.type != ShapeType::Mesh)
            shape = solid[0]->btShape.get();
    }
    if (!shape && !solid.empty()) {
        if (!b.compound) {
            b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(solid.size()));
        } else {
            // Its children may be shapes already freed: only the list is touched.
            for (int i = b.compound->getNumChildShapes(); i-- > 0;) b.compound->removeChildShapeByIndex(i);
        }
        for (ColliderRec* c : solid) b.compound->addChildShape(toCom * ShapeOffset(*c), c->btShape.get());
        // Removing children does not shrink the compound's bounds and adding them just grows them,
        // so a refilled compound needs its box worked out afresh.
        b.compound->recalculateLocalAabb();
        shape = b.compound.get();
    }
    if (!shape) {
        if (!b.empty) b.empty = std::make_unique<btEmptyShape>();
        shape = b.empty.get();
    }

    // Bullet treats mass 0 as immovable, so kinematic and static bodies pass 0 here, while
    // desc.mass keeps the caller's value for a later switch to dynamic. A body without colliders
    // uses 2/5 * m * r * r: mass 10 gives an inertia of 1.
    float mass = b.desc.type == BodyType::Dynamic ? b.desc.mass : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (mass > 0) {
        if (shape == b.empty.get())
            inertia = btVector3(mass, mass, mass) * 0.4f * 0.25f;  // a 0.5 m ball
        else
            shape->calculateLocalInertia(mass, inertia);
    }
    btTransform world(ToBt(rot), ToBt(pos + rot * b.com));
    if (!b.rb) {
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = world;
        info.m_linearDamping = 0;
        info.m_angularDamping = 0;
        info.m_friction = 0.6f;
        info.m_restitution = 0.0f;
        b.rb = std::make_unique<btRigidBody>(info);
        b.rb->setUserIndex(kObjBody);
        b.rb->setUserPointer(&b);
        b.rb->setFlags(b.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    } else {
        b.rb->setCollisionShape(shape);
        b.rb->setMassProps(mass, inertia);
        b.rb->setWorldTransform(world);
        // Bullet derives a kinematic body's velocity from the difference between this transform
        // and the world one. Setting both keeps a rebuild from looking like motion.
        b.rb->setInterpolationWorldTransform(world);
    }
    // setMassProps marks a body of zero mass as static, which does not fit a kinematic one, so
    // both flags are cleared and set from the type. This must come before AddBodyToWorld, because
    // Bullet reads them as it takes the body in.
    int flags =
        b.rb->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b.desc.type == BodyType::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b.desc.type == BodyType::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
    b.rb->setCollisionFlags(flags);
    if (b.desc.type == BodyType::Dynamic) {
        b.rb->setLinearVelocity(lin);
        b.rb->setAngularVelocity(ang);
        // A body that was kinematic carries DISABLE_DEACTIVATION, which would keep it from falling
        // asleep once dynamic, so it starts as ACTIVE_TAG. A sleeping body stays asleep through a
        // rebuild; for others activate restarts the sleep timer.
        b.rb->forceActivationState(activation == DISABLE_DEACTIVATION ? ACTIVE_TAG : activation);
        if (activation != ISLAND_SLEEPING) b.rb->activate(true);
    } else {
        b.rb->setLinearVelocity(btVector3(0, 0, 0));
        b.rb->setAngularVelocity(btVector3(0, 0, 0));
        b.rb->forceActivationState(b.desc.type == BodyType::Kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    }
    bool ccd = b.desc.collisionDetection != CollisionDetectionMode::Discrete && b.desc.type == BodyType::Dynamic;
    // The sweep follows the size of the shape: a bounding radius of 0.5 gives a motion threshold
    // of 0.25 and a swept sphere of 0.2. A threshold of 0 switches continuous detection off.
    if (ccd && shape != b.empty.get()) {
        btVector3 c;
        btScalar r;
        shape->getBoundingSphere(c, r);
        b.rb->setCcdMotionThreshold(r * 0.5f);
        b.rb->setCcdSweptSphereRadius(r * 0.4f);
    } else {
        b.rb->setCcdMotionThreshold(0);
    }
    ApplyConstraints(b);
    if (wasIn || b.enabled) AddBodyToWorld(b);
    SyncAttachedTriggers(b);
    solid.clear();
}

}  // namespace physics_detail

// ---- bodies ------------------------------------------------------------------------------------

BodyId PhysicsWorld::CreateBody(const BodyDesc& desc) {
    // Bad input is repaired, not refused: a zero, negative, NaN or infinite mass becomes 1 and a
    // non-finite position the origin. The record stays at one heap address, so bodyList and
    // Bullet's user pointer remain good after the move into the map.
    auto rec = std::make_unique<BodyRec>();
    rec->id = impl_->nextId++;
    rec->desc = desc;
    rec->desc.layer = Mathf::Clamp(desc.layer, 0, kLayerCount - 1);
    if (!(desc.mass > 0) || !std::isfinite(desc.mass)) rec->desc.mass = 1.0f;
    if (!Finite(desc.position)) rec->desc.position = {};
    rec->desc.rotation = desc.rotation.normalized();
    rec->prevPosition = rec->desc.position;
    rec->prevRotation = rec->desc.rotation;
    BodyRec& b = *rec;
    impl_->bodies[b.id] = std::move(rec);
    impl_->bodyList.push_back(&b);
    impl_->RebuildBody(b);
    return b.id;
}

void PhysicsWorld::DestroyBody(BodyId id) {
    BodyRec* b = impl_->body(id);
    if (!b) return;
    // Its joints go first, before Bullet could see them holding a body that is gone.
    while (!b->joints.empty()) impl_->DestroyJointRec(*b->joints.back());
    // Ids are copied because DestroyCollider erases from these lists. Destroying a solid collider
    // also rebuilds the body and may add it to the world again, so RemoveBodyFromWorld has to
    // follow the loop, and the record is erased last.
    std::vector<ColliderId> owned;
    for (ColliderRec* c : b->colliders) owned.push_back(c->id);
    for (ColliderRec* c : b->triggers) owned.push_back(c->id);
    for (WheelRec* w : b->wheels) impl_->wheels.erase(w->id);
    b->wheels.clear();
    std::erase(impl_->vehicleList, b);
    for (ColliderId c : owned) DestroyCollider(c);
    impl_->RemoveBodyFromWorld(*b);
    for (ColliderRec* c : impl_->controllerList)
        if (c->controller->groundBody == id) c->controller->groundBody = 0;
    std::erase(impl_->bodyList, b);
    std::erase(impl_->bodiesWithTriggers, b);
    impl_->bodies.erase(id);
}

bool PhysicsWorld::IsValidBody(BodyId id) const { return impl_->body(id) != nullptr; }

BodyType PhysicsWorld::bodyType(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b ? b->desc.type : BodyType::Static;
}

void PhysicsWorld::SetBodyType(BodyId id, BodyType type) {
    BodyRec* b = impl_->body(id);
    if (!b || b->desc.type == type) return;
    b->desc.type = type;
    impl_->RebuildBody(*b);
    // Leaving and joining gives each trigger a new broadphase proxy, which drops the overlap pairs
    // found under the old type. For a disabled body AddColliderObject does nothing.
    for (ColliderRec* t : b->triggers) {
        impl_->RemoveColliderObject(*t);
        if (t->enabled) impl_->AddColliderObject(*t);
    }
}

void PhysicsWorld::SetBodyEnabled(BodyId id, bool enabled) {
    BodyRec* b = impl_->body(id);
    if (!b || b->enabled == enabled) return;
    b->enabled = enabled;
    if (enabled) {
        if (b->shapeDirty)
            impl_->RebuildBody(*b);  // joins the world
        else
            impl_->AddBodyToWorld(*b);
        b->rb->activate(true);
    } else {
        for (ColliderRec* c : b->colliders) impl_->DetachPairs(c->id);
        for (ColliderRec* c : b->triggers) impl_->DetachPairs(c->id);
        impl_->RemoveBodyFromWorld(*b);
        // Forces and pending moves are dropped so that requests made before the switch-off do not
        // push or shift the body when it returns.
        b->rb->clearForces();
        b->hasMovePosition = b->hasMoveRotation = false;
    }
}

void PhysicsWorld::SetBodyLayer(BodyId id, int layer) {
    BodyRec* b = impl_->body(id);
    if (!b) return;
    b->desc.layer = Mathf::Clamp(layer, 0, kLayerCount - 1);
    impl_->CleanPairsOf(b->rb.get());
}

Vector3 PhysicsWorld::bodyPosition(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b ? b->Position() : Vector3{};
}

Quaternion PhysicsWorld::bodyRotation(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b ? b->Rotation() : Quaternion{};
}

void PhysicsWorld::SetBodyPose(BodyId id, Vector3 position, Quaternion rotation) {
    BodyRec* b = impl_->body(id);
    if (!b || !Finite(position)) return;
    // The given position is the body's origin, so the rotated com is added to get Bullet's. The
    // previous pose is set to the same values so that InterpolatedBodyPose does not blend across
    // the jump, and pending moves are cancelled. Velocities stay as they were.
    rotation = rotation.normalized();
    btTransform t(ToBt(rotation), ToBt(position + rotation * b->com));
    b->rb->setWorldTransform(t);
    b->rb->setInterpolationWorldTransform(t);
    b->prevPosition = position;
    b->prevRotation = rotation;
    b->hasMovePosition = b->hasMoveRotation = false;
    if (b->inWorld) {
        impl_->world->updateSingleAabb(b->rb.get());
        b->rb->activate(true);
    }
    impl_->SyncAttachedTriggers(*b);
}

void PhysicsWorld::InterpolatedBodyPose(BodyId id, float alpha, Vector3& position, Quaternion& rotation) const {
    BodyRec* b = impl_->body(id);
    if (!b) return;
    // Blends from the previous pose to the current one: x going from 0 to 4 with alpha 0.25 gives
    // 1. An unknown id leaves both outputs untouched.
    alpha = Mathf::Clamp01(alpha);
    position = Vector3::LerpUnclamped(b->prevPosition, b->Position(), alpha);
    rotation = Quaternion::Slerp(b->prevRotation, b->Rotation(), alpha);
}

float PhysicsWorld::bodyMass(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b ? b->desc.mass : 0.0f;
}

void PhysicsWorld::SetBodyMass(BodyId id, float mass) {
    BodyRec* b = impl_->body(id);
    if (!b) return;
    if (!(mass > 0) || !std::isfinite(mass)) {
        Log::Warning("physics: body mass {} is not positive; keeping {}", mass, b->desc.mass);
        return;
    }
    b->desc.mass = mass;
    impl_->RebuildBody(*b);
}

float PhysicsWorld::bodyDrag(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b ? b->desc.drag : 0.0f;
}
void PhysicsWorld::SetBodyDrag(BodyId id, float drag) {
    // Negative, infinite and NaN drag all become 0. The value is stored in the record; Bullet's
    // own damping stays at the 0 given in RebuildBody.
    if (BodyRec* b = impl_->body(id)) b->desc.drag = std::isfinite(drag) ? std::max(0.0f, drag) : 0.0f;
}
float PhysicsWorld::bodyAngularDrag(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b ? b->desc.angularDrag : 0.0f;
}
void PhysicsWorld::SetBodyAngularDrag(BodyId id, float drag) {
    if (BodyRec* b = impl_->body(id)) b->desc.angularDrag = std::isfinite(drag) ? std::max(0.0f, drag) : 0.0f;
}
bool PhysicsWorld::bodyUseGravity(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b && b->desc.useGravity;
}
void PhysicsWorld::SetBodyUseGravity(BodyId id, bool use) {
    if (BodyRec* b = impl_->body(id)) {
        b->desc.useGravity = use;
        impl_->ApplyGravity(*b);
        b->rb->activate(true);
    }
}
uint32_t PhysicsWorld::bodyConstraints(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b ? b->desc.constraints : 0u;
}
void PhysicsWorld::SetBodyConstraints(BodyId id, uint32_t constraints) {
    if (BodyRec* b = impl_->body(id)) {
        // The new factors must be in place before the velocities are scaled by them: with X
        // frozen, (3, 2, 1) becomes (0, 2, 1).
        b->desc.constraints = constraints & kFreezeAll;
        impl_->ApplyConstraints(*b);
        // Frozen axes stop at once.
        b->rb->setLinearVelocity(b->rb->getLinearVelocity() * b->rb->getLinearFactor());
        b->rb->setAngularVelocity(b->rb->getAngularVelocity() * b->rb->getAngularFactor());
    }
}
CollisionDetectionMode PhysicsWorld::bodyCollisionDetection(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b ? b->desc.collisionDetection : CollisionDetectionMode::Discrete;
}
void PhysicsWorld::SetBodyCollisionDetection(BodyId id, CollisionDetectionMode mode) {
    if (BodyRec* b = impl_->body(id)) {
        b->desc.collisionDetection = mode;
        impl_->RebuildBody(*b);
    }
}

Vector3 PhysicsWorld::bodyCenterOfMass(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b ? b->com : Vector3{};
}
void PhysicsWorld::SetBodyCenterOfMass(BodyId id, Vector3 local) {
    BodyRec* b = impl_->body(id);
    if (!b || !Finite(local)) return;
    // The pose is read with the old com, then Bullet's origin is moved to suit the new one, so
    // Position() still gives p when RebuildBody asks for it. comSet has to be true by then, or the
    // rebuild would replace local with the volume mean.
    Vector3 p = b->Position();
    Quaternion r = b->Rotation();
    b->comSet = true;
    b->com = local;
    b->rb->setWorldTransform(ToBt(p + r * local, r));
    impl_->RebuildBody(*b);
}
void PhysicsWorld::ResetBodyCenterOfMass(BodyId id) {
    BodyRec* b = impl_->body(id);
    if (!b) return;
    b->comSet = false;
    impl_->RebuildBody(*b);  // keeps the pose, finds the centre again
}
Vector3 PhysicsWorld::bodyWorldCenterOfMass(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b ? FromBt(b->rb->getCenterOfMassPosition()) : Vector3{};
}

Vector3 PhysicsWorld::bodyVelocity(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b ? FromBt(b->rb->getLinearVelocity()) : Vector3{};
}
void PhysicsWorld::SetBodyVelocity(BodyId id, Vector3 v) {
    BodyRec* b = impl_->body(id);
    if (!b || !Finite(v) || b->desc.type != BodyType::Dynamic) return;
    b->rb->setLinearVelocity(ToBt(v) * b->rb->getLinearFactor());
    b->rb->activate(true);
}
Vector3 PhysicsWorld::bodyAngularVelocity(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b ? FromBt(b->rb->getAngularVelocity()) : Vector3{};
}
void PhysicsWorld::SetBodyAngularVelocity(BodyId id, Vector3 w) {
    BodyRec* b = impl_->body(id);
    if (!b || !Finite(w) || b->desc.type != BodyType::Dynamic) return;
    b->rb->setAngularVelocity(ToBt(w) * b->rb->getAngularFactor());
    b->rb->activate(true);
}
Vector3 PhysicsWorld::BodyPointVelocity(BodyId id, Vector3 p) const {
    BodyRec* b = impl_->body(id);
    if (!b) return {};
    // Linear velocity plus spin crossed with the offset from the centre of mass: spin (0, 0, 2) at
    // offset (1, 0, 0) adds (0, 2, 0).
    return FromBt(b->rb->getVelocityInLocalPoint(ToBt(p) - b->rb->getCenterOfMassPosition()));
}

void PhysicsWorld::AddForce(BodyId id, Vector3 f, ForceMode mode) {
    BodyRec* b = impl_->body(id);
    if (!b || !Finite(f) || b->desc.type != BodyType::Dynamic) return;
    btRigidBody& rb = *b->rb;
    // For mass 2 and a push of 10, Force accelerates by 5 and Acceleration by 10, both gathered
    // until the world steps; Impulse changes the velocity by 5 and VelocityChange by 10, both at
    // once. The last writes the velocity directly, so it has to apply the linear factor that
    // Bullet applies in the others.
    switch (mode) {
        case ForceMode::Force:
            rb.applyCentralForce(ToBt(f));
            break;
        case ForceMode::Acceleration:
            rb.applyCentralForce(ToBt(f) * b->desc.mass);
            break;
        case ForceMode::Impulse:
            rb.applyCentralImpulse(ToBt(f));
            break;
        case ForceMode::VelocityChange:
            rb.setLinearVelocity(rb.getLinearVelocity() + ToBt(f) * rb.getLinearFactor());
            break;
    }
    rb.activate(true);
}

void PhysicsWorld::AddTorque(BodyId id, Vector3 t, ForceMode mode) {
    BodyRec* b = impl_->body(id);
    if (!b || !Finite(t) || b->desc.type != BodyType::Dynamic) return;
    btRigidBody& rb = *b->rb;
    switch (mode) {
        case ForceMode::Force:
            rb.applyTorque(ToBt(t));
            break;
        case ForceMode::Acceleration: {
            // Torque is inertia times angular acceleration. Bullet stores the inverse tensor, so
            // it is inverted back, which cancels the body's own inertia from the result.
            btMatrix3x3 inertia = rb.getInvInertiaTensorWorld().inverse();
            rb.applyTorque(inertia * ToBt(t));
            break;
        }
        case ForceMode::Impulse:
            rb.applyTorqueImpulse(ToBt(t));
            break;
        case ForceMode::VelocityChange:
            rb.setAngularVelocity(rb.getAngularVelocity() + ToBt(t) * rb.getAngularFactor());
            break;
    }
    rb.activate(true);
}

void PhysicsWorld::AddForceAtPosition(BodyId id, Vector3 f, Vector3 p, ForceMode mode) {
    BodyRec* b = impl_->body(id);
    if (!b || !Finite(f) || !Finite(p) || b->desc.type != BodyType::Dynamic) return;
    btRigidBody& rb = *b->rb;
    // Bullet wants the point as an offset from the centre of mass, in world axes. A push off the
    // centre also turns the body. For VelocityChange the mass cancels in the linear part: mass 4
    // and f of 3 make an impulse of 12, which adds 3 to the velocity.
    btVector3 rel = ToBt(p) - rb.getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force:
            rb.applyForce(ToBt(f), rel);
            break;
        case ForceMode::Acceleration:
            rb.applyForce(ToBt(f) * b->desc.mass, rel);
            break;
        case ForceMode::Impulse:
            rb.applyImpulse(ToBt(f), rel);
            break;
        case ForceMode::VelocityChange:
            rb.applyImpulse(ToBt(f) * b->desc.mass, rel);
            break;
    }
    rb.activate(true);
}

void PhysicsWorld::MovePosition(BodyId id, Vector3 position) {
    BodyRec* b = impl_->body(id);
    if (!b || !Finite(position)) return;
    // Just records the target, so the pose is unchanged on return and a second call replaces the
    // first. SetBodyPose and switching the body off both cancel it.
    b->hasMovePosition = true;
    b->movePosition = position;
}

void PhysicsWorld::MoveRotation(BodyId id, Quaternion rotation) {
    BodyRec* b = impl_->body(id);
    if (!b) return;
    b->hasMoveRotation = true;
    b->moveRotation = rotation.normalized();
}

void PhysicsWorld::Sleep(BodyId id) {
    BodyRec* b = impl_->body(id);
    if (!b || b->desc.type != BodyType::Dynamic) return;
    b->rb->setLinearVelocity(btVector3(0, 0, 0));
    b->rb->setAngularVelocity(btVector3(0, 0, 0));
    b->rb->forceActivationState(ISLAND_SLEEPING);
}
void PhysicsWorld::WakeUp(BodyId id) {
    BodyRec* b = impl_->body(id);
    if (b && b->desc.type == BodyType::Dynamic) b->rb->activate(true);
}
bool PhysicsWorld::IsSleeping(BodyId id) const {
    BodyRec* b = impl_->body(id);
    // The type is tested because Bullet marks static bodies as sleeping too, and those should not
    // be reported here. A body that merely wants to deactivate still counts as awake.
    return b && b->desc.type == BodyType::Dynamic && b->rb->getActivationState() == ISLAND_SLEEPING;
}
void* PhysicsWorld::bodyUser(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b ? b->desc.user : nullptr;
}
}  // namespace kd
