// PhysicsWorld itself: the Bullet world it owns, the pair filters, layers and the fixed step.
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Log.h"
#include "platform/physics/WorldImpl.h"

namespace kd {

using namespace physics_detail;

namespace {
// The world the static queries go to. It is a borrowed pointer: whoever calls SetCurrent keeps
// ownership, and a world clears it on destruction only while it is still the current one.
PhysicsWorld* g_current = nullptr;
}  // namespace

namespace physics_detail {

// A collider with a Bullet object of its own can still belong to a body, so it takes that body's
// motion. A controller is told apart first, and a collider with neither counts as Fixed.
Motion WorldImpl::MotionOf(const btCollisionObject* obj) {
    if (obj->getUserIndex() == kObjBody) return static_cast<const BodyRec*>(obj->getUserPointer())->motion();
    auto* c = static_cast<const ColliderRec*>(obj->getUserPointer());
    if (c->controller) return Motion::Controller;
    if (c->body) return c->body->motion();
    return Motion::Fixed;
}

// Decides which pairs the broadphase keeps at all. Two fixed objects are dropped even when one is
// a trigger, while a trigger and anything that moves is kept for its events. A kinematic body
// against a solid wall is dropped too, since the solver could move neither.
bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    if (!a || !b) return false;
    Motion ma = WorldImpl::MotionOf(a), mb = WorldImpl::MotionOf(b);
    bool fixedA = ma == Motion::Fixed, fixedB = mb == Motion::Fixed;
    if (fixedA && fixedB) return false;
    bool trig = !a->hasContactResponse() || !b->hasContactResponse();
    if (trig) return true;
    // Solid pairs: someone must be moved by the solver.
    return ma == Motion::Dynamic || mb == Motion::Dynamic;
}

// Bullet's own test runs first because it is cheap; the layer and ignore lookup is paid only for
// pairs that pass it.
bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    if (!btCollisionDispatcher::needsCollision(a, b)) return false;
    return world_->LayersCollide(a, b);
}

// Bullet keeps raw pointers to the configuration, dispatcher, broadphase, solver and filter, so
// all of them have to outlive the world built from them.
WorldImpl::WorldImpl(PhysicsWorld& o) : owner(o) {
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<Dispatcher>(config.get(), this);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    world->setGravity(btVector3(0, 0, 0));  // applied per body, see ApplyGravity
    // Bullet then refreshes the bounds of active objects only. Code that moves an object which may
    // be asleep has to update its box or wake it, as Step does.
    world->setForceUpdateAllAabbs(false);
    world->getPairCache()->setOverlapFilterCallback(&filter);
    SetThreads(1);
    // Room for a busy street's pairs and for the exits of a pool switching off at once, so that
    // steps and switches reach their most rarely.
    for (auto* list : {&contacts, &nextContacts}) list->reserve(128);
    for (auto* list : {&triggers, &nextTriggers}) list->reserve(128);
    for (auto* index : {&contactIndex, &nextContactIndex, &triggerIndex, &nextTriggerIndex}) index->Reserve(128);
    detachedContactExits.reserve(64);
    detachedTriggerExits.reserve(64);
    ignored.reserve(64);
}

// The count is held to 1..16, so asking for 64 gives 16. The old pool is gone before the new one
// starts. Query contexts only ever grow: going from 4 threads to 2 keeps all four for later.
void WorldImpl::SetThreads(int threads) {
    threads = std::clamp(threads, 1, 16);
    if (pool && pool->threads() == threads) return;
    pool.reset();
    pool = std::make_unique<JobPool>(threads);
    while (static_cast<int>(contexts.size()) < threads) contexts.push_back(std::make_unique<QueryContext>());
}

// Bullet holds raw pointers to these objects, so each one leaves the world before its record is
// freed. Joints go first because a constraint refers to its two bodies.
WorldImpl::~WorldImpl() {
    for (JointRec* j : jointList)
        if (j->inWorld) world->removeConstraint(j->constraint.get());
    for (auto& [id, c] : colliders)
        if (c->inWorld) world->removeCollisionObject(c->object.get());
    for (auto& [id, b] : bodies)
        if (b->inWorld) world->removeRigidBody(b->rb.get());
}

BodyRec* WorldImpl::body(BodyId id) const {
    auto it = bodies.find(id);
    return it == bodies.end() ? nullptr : it->second.get();
}
ColliderRec* WorldImpl::collider(ColliderId id) const {
    auto it = colliders.find(id);
    return it == colliders.end() ? nullptr : it->second.get();
}
WheelRec* WorldImpl::wheel(WheelId id) const {
    auto it = wheels.find(id);
    return it == wheels.end() ? nullptr : it->second.get();
}

// Turns what Bullet reports, an object and perhaps a child index, into one collider record. Null
// means a body without colliders. A compound hit with no usable index, such as -1, falls back to
// the body's first collider.
ColliderRec* WorldImpl::Resolve(const btCollisionObject* obj, int childIndex) const {
    if (obj->getUserIndex() == kObjCollider) return static_cast<ColliderRec*>(obj->getUserPointer());
    auto* b = static_cast<BodyRec*>(obj->getUserPointer());
    if (b->colliders.empty()) return nullptr;
    const btCollisionShape* shape = obj->getCollisionShape();
    if (b->compound && shape == b->compound.get()) {
        if (childIndex >= 0 && childIndex < b->compound->getNumChildShapes())
            if (auto* c = static_cast<ColliderRec*>(b->compound->getChildShape(childIndex)->getUserPointer())) return c;
    } else if (shape) {
        // A body of one collider wears that collider's own shape, which names it (the first of
        // its list may be one switched off).
        if (auto* c = static_cast<ColliderRec*>(shape->getUserPointer())) return c;
    }
    return b->colliders.front();
}

// For callers that know the exact shape touched: the record named by the shape wins, and the child
// index matters only when the shape names none.
ColliderRec* WorldImpl::ResolveShape(const btCollisionObject* obj, const btCollisionShape* shape,
                                     int childIndex) const {
    if (shape)
        if (auto* c = static_cast<ColliderRec*>(shape->getUserPointer())) return c;
    return Resolve(obj, childIndex);
}

// The binary search needs the ignored list to stay sorted by key, so insertions have to keep that
// order.
bool WorldImpl::Ignored(ColliderId a, ColliderId b) const {
    return std::binary_search(ignored.begin(), ignored.end(), MakeKey(a, b));
}

// A body's object answers with the body's own layer, whatever layers its colliders have. Queries
// differ: they test each collider's layer.
static int LayerOf(const btCollisionObject* o) {
    if (o->getUserIndex() == kObjBody) return static_cast<const BodyRec*>(o->getUserPointer())->desc.layer;
    return static_cast<const ColliderRec*>(o->getUserPointer())->layer;
}

bool WorldImpl::LayersCollide(const btCollisionObject* a, const btCollisionObject* b) const {
    // A query's probe belongs to no body or collider; the query filters what it finds itself.
    if (!a->getUserPointer() || !b->getUserPointer()) return true;
    int la = LayerOf(a), lb = LayerOf(b);
    // One row of the matrix is enough because IgnoreLayerCollision writes both. Layers must be 0
    // to 31 here, as they index the array and set the shift.
    if (!((owner.layerMasks_[la] >> lb) & 1u)) return false;
    if (ignored.empty()) return true;
    // Presents either kind of object as a pointer and a count. For a lone collider the pointer
    // aims at the caller's own variable, which is why that is passed by reference and lives
    // outside the lambda.
    auto collidersOf = [](const btCollisionObject* o, ColliderRec* const*& begin, size_t& n, ColliderRec*& single) {
        if (o->getUserIndex() == kObjBody) {
            auto* br = static_cast<const BodyRec*>(o->getUserPointer());
            begin = br->colliders.data();
            n = br->colliders.size();
        } else {
            single = static_cast<ColliderRec*>(o->getUserPointer());
            begin = &single;
            n = 1;
        }
    };
    ColliderRec *sa = nullptr, *sb = nullptr;
    ColliderRec* const* ba = nullptr;
    ColliderRec* const* bb = nullptr;
    size_t na = 0, nb = 0;
    collidersOf(a, ba, na, sa);
    collidersOf(b, bb, nb, sb);
    bool anyIgnores = false;
    // A quick way out before the pairwise search. Checking only a's colliders relies on an ignored
    // pair being counted on both of its colliders.
    for (size_t i = 0; i < na; ++i) anyIgnores |= ba[i]->ignoreCount > 0;
    if (!anyIgnores) return true;
    // Colliders under one body share one Bullet object: the pair collides while any of their
    // collider pairs is not ignored.
    for (size_t i = 0; i < na; ++i)
        for (size_t j = 0; j < nb; ++j)
            if (!Ignored(ba[i]->id, bb[j]->id)) return true;
    return false;
}

// A coarse test on a whole Bullet object. A body passes if even one of its colliders is on a
// wanted layer, so the collider finally hit still has to go through QueryAccepts.
bool WorldImpl::MayAccept(const btCollisionObject* obj, int layerMask) {
    if (!obj || !obj->getUserPointer()) return true;
    // Unsigned, so that kAllLayers (-1) becomes 32 set bits and layer 31 shifts without sign
    // trouble.
    const auto mask = static_cast<uint32_t>(layerMask);
    if (obj->getUserIndex() == kObjCollider)
        return ((mask >> static_cast<const ColliderRec*>(obj->getUserPointer())->layer) & 1u) != 0;
    for (const ColliderRec* c : static_cast<const BodyRec*>(obj->getUserPointer())->colliders)
        if ((mask >> c->layer) & 1u) return true;
    return false;
}

// The final word on one collider. For triggers, Ignore refuses, Collide accepts, and UseGlobal
// follows the world's queriesHitTriggers.
bool WorldImpl::QueryAccepts(const ColliderRec* c, int layerMask, QueryTriggerInteraction qti) const {
    if (!c || !c->enabled) return false;
    if (!((static_cast<uint32_t>(layerMask) >> c->layer) & 1u)) return false;
    if (c->isTrigger) {
        if (qti == QueryTriggerInteraction::Ignore) return false;
        if (qti == QueryTriggerInteraction::UseGlobal && !owner.queriesHitTriggers) return false;
    }
    return true;
}

}  // namespace physics_detail

// ---- world -------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() {
    // Every layer collides with every other until told otherwise; the zeroed array alone would
    // mean that none do.
    layerMasks_.fill(0xffffffffu);
    impl_ = std::make_unique<WorldImpl>(*this);
    contactEvents_.reserve(128);
    triggerEvents_.reserve(128);
}

PhysicsWorld::~PhysicsWorld() {
    if (g_current == this) g_current = nullptr;
}

PhysicsWorld* PhysicsWorld::current() { return g_current; }
void PhysicsWorld::SetCurrent(PhysicsWorld* world) { g_current = world; }

// A gravity with a NaN or infinite part is ignored and the old one stays. Bullet's own gravity is
// zero, so a change reaches the bodies only through this loop.
void PhysicsWorld::SetGravity(Vector3 g) {
    if (!Finite(g)) return;
    gravity_ = g;
    for (BodyRec* b : impl_->bodyList) impl_->ApplyGravity(*b);
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
        Log::Error("physics: IgnoreLayerCollision with layer {} and {} (layers are 0 to 31)", a, b);
        return;
    }
    // Both rows change together to keep the matrix symmetric: ignoring 3 and 5 clears bit 5 of row
    // 3 and bit 3 of row 5.
    if (ignore) {
        layerMasks_[a] &= ~(1u << b);
        layerMasks_[b] &= ~(1u << a);
    } else {
        layerMasks_[a] |= 1u << b;
        layerMasks_[b] |= 1u << a;
    }
    // Comes after both masks are written, so that existing pairs are judged by the new ones.
    impl_->CleanFilteredPairs();
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    // A layer out of range reads as not ignored, yet LayerCollisionMask gives 0 for it, which
    // reads as colliding with nothing.
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
    return !((layerMasks_[a] >> b) & 1u);
}

uint32_t PhysicsWorld::LayerCollisionMask(int layer) const {
    return layer < 0 || layer >= kLayerCount ? 0 : layerMasks_[layer];
}
// ---- stepping ----------------------------------------------------------------------------------

void PhysicsWorld::Step(float dt) {
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    WorldImpl& w = *impl_;
    for (BodyRec* b : w.bodyList) {
        if (!b->inWorld) continue;
        // Recorded before anything moves: this is the starting pose for interpolation, and the
        // target for whichever of position or rotation was not requested.
        b->prevPosition = b->Position();
        b->prevRotation = b->Rotation();
        btRigidBody& rb = *b->rb;
        if (b->desc.type == BodyType::Kinematic) {
            Vector3 target = b->hasMovePosition ? b->movePosition : b->prevPosition;
            Quaternion targetRot = b->hasMoveRotation ? b->moveRotation : b->prevRotation;
            btTransform from = rb.getWorldTransform();
            // Bullet places a body by its centre of mass, not its object origin. With com (0,
            // -0.5, 0), no rotation and a target of (0, 2, 0), the transform goes to (0, 1.5, 0).
            btTransform to(ToBt(targetRot), ToBt(target + targetRot * b->com));
            btVector3 lin, ang;
            // The velocity that covers the way in one step: 0.1 units in 0.02 s gives 5 units per
            // second.
            btTransformUtil::calculateVelocity(from, to, dt, lin, ang);
            rb.setLinearVelocity(lin);
            rb.setAngularVelocity(ang);
            rb.setWorldTransform(to);
            rb.setInterpolationWorldTransform(to);
            w.world->updateSingleAabb(&rb);
        } else if (b->hasMovePosition || b->hasMoveRotation) {
            Vector3 target = b->hasMovePosition ? b->movePosition : b->prevPosition;
            Quaternion targetRot = b->hasMoveRotation ? b->moveRotation : b->prevRotation;
            btTransform to(ToBt(targetRot), ToBt(target + targetRot * b->com));
            rb.setWorldTransform(to);
            rb.setInterpolationWorldTransform(to);
            // Wakes a sleeping body, which would otherwise be left out of the step at its new
            // place.
            rb.activate(true);
        }
        b->hasMovePosition = b->hasMoveRotation = false;
        // Read before the solver changes it, because contact events report the velocity from
        // before the step.
        b->preStepVelocity = FromBt(rb.getLinearVelocity());
    }
    // Runs after the requested moves, so attached triggers follow their bodies to the new poses.
    // Wheels come next, ahead of Bullet's step, so that what they apply is part of it.
    for (BodyRec* b : w.bodiesWithTriggers) w.SyncAttachedTriggers(*b);
    w.StepWheels(dt);

    // With zero substeps allowed, Bullet advances by exactly dt once instead of saving up time for
    // its own fixed step.
    w.world->stepSimulation(dt, 0);
    w.time += dt;

    for (BodyRec* b : w.bodyList) {
        if (!b->inWorld || b->desc.type != BodyType::Dynamic) continue;
        btRigidBody& rb = *b->rb;
        if (!rb.isActive()) continue;
        // Dividing, rather than subtracting a share, means that even a huge drag cannot reverse
        // the motion. With drag 5 and dt 0.02, a speed of 10 becomes 10 / 1.1, about 9.09.
        // Sleeping bodies were skipped above.
        if (b->desc.drag > 0) rb.setLinearVelocity(rb.getLinearVelocity() / (1.0f + b->desc.drag * dt));
        if (b->desc.angularDrag > 0) rb.setAngularVelocity(rb.getAngularVelocity() / (1.0f + b->desc.angularDrag * dt));
    }
    w.CarryControllers();
    w.CollectEvents();
}

std::vector<TriggerEvent> PhysicsWorld::TakeDetachedTriggerExits() {
    std::vector<TriggerEvent> out;
    // The swap hands the world's storage to the caller and leaves it an empty list without
    // reserved room; TakeDetachedExits avoids that cost for regular callers.
    out.swap(impl_->detachedTriggerExits);
    return out;
}

std::vector<ContactEvent> PhysicsWorld::TakeDetachedContactExits() {
    std::vector<ContactEvent> out;
    out.swap(impl_->detachedContactExits);
    return out;
}

void PhysicsWorld::TakeDetachedExits(std::vector<TriggerEvent>& triggers, std::vector<ContactEvent>& contacts) {
    // Emptied before the swap, since the caller's lists become the world's next ones and old
    // entries would be reported again as new exits. The two sets of storage then take turns.
    triggers.clear();
    contacts.clear();
    triggers.swap(impl_->detachedTriggerExits);
    contacts.swap(impl_->detachedContactExits);
}

void PhysicsWorld::DropDetachedExits() {
    impl_->detachedTriggerExits.clear();
    impl_->detachedContactExits.clear();
}

void PhysicsWorld::SetWorkerThreads(int threads) { impl_->SetThreads(threads); }
int PhysicsWorld::workerThreads() const { return impl_->pool->threads(); }

// Counts records, so bodies that are switched off are included.
size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
size_t PhysicsWorld::colliderCount() const { return impl_->colliders.size(); }

}  // namespace kd
