#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Log.h"
#include "platform/physics/WorldImpl.h"

namespace kd {

using namespace physics_detail;

namespace {
PhysicsWorld* g_current = nullptr;

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

PairKey MakeKey(ColliderId a, ColliderId b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }

float ShapeVolume(const ShapeDesc& s) {
    switch (s.type) {
        case ShapeType::Box: return std::fabs(s.size.x * s.size.y * s.size.z);
        case ShapeType::Sphere: return 4.0f / 3.0f * Mathf::PI * s.radius * s.radius * s.radius;
        case ShapeType::Capsule: {
            float cyl = std::max(0.0f, s.height - 2 * s.radius);
            return Mathf::PI * s.radius * s.radius * (cyl + 4.0f / 3.0f * s.radius);
        }
        case ShapeType::Mesh: return 0.0f;
    }
    return 0.0f;
}
}  // namespace

// ---- records ---------------------------------------------------------------------------------

namespace physics_detail {

Vector3 BodyRec::Position() const {
    const btTransform& t = rb->getWorldTransform();
    return FromBt(t.getOrigin()) - FromBt(t.getRotation()) * com;
}

Quaternion BodyRec::Rotation() const { return FromBt(rb->getWorldTransform().getRotation()); }

Motion BodyRec::motion() const {
    switch (desc.type) {
        case BodyType::Dynamic: return Motion::Dynamic;
        case BodyType::Kinematic: return Motion::Kinematic;
        case BodyType::Static: return Motion::Fixed;
    }
    return Motion::Fixed;
}

Motion WorldImpl::MotionOf(const btCollisionObject* obj) {
    if (obj->getUserIndex() == kObjBody) return static_cast<const BodyRec*>(obj->getUserPointer())->motion();
    auto* c = static_cast<const ColliderRec*>(obj->getUserPointer());
    if (c->controller) return Motion::Controller;
    if (c->body) return c->body->motion();
    return Motion::Fixed;
}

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

bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    if (!btCollisionDispatcher::needsCollision(a, b)) return false;
    return world_->LayersCollide(a, b);
}

WorldImpl::WorldImpl(PhysicsWorld& o) : owner(o) {
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<Dispatcher>(config.get(), this);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    world->setGravity(btVector3(0, 0, 0));  // applied per body, see ApplyGravity
    world->setForceUpdateAllAabbs(false);
    world->getPairCache()->setOverlapFilterCallback(&filter);
}

WorldImpl::~WorldImpl() {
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

ColliderRec* WorldImpl::Resolve(const btCollisionObject* obj, int childIndex) const {
    if (obj->getUserIndex() == kObjCollider) return static_cast<ColliderRec*>(obj->getUserPointer());
    auto* b = static_cast<BodyRec*>(obj->getUserPointer());
    if (b->colliders.empty()) return nullptr;
    if (b->compound && obj->getCollisionShape() == b->compound.get() && childIndex >= 0 &&
        childIndex < b->compound->getNumChildShapes()) {
        if (auto* c = static_cast<ColliderRec*>(b->compound->getChildShape(childIndex)->getUserPointer())) return c;
    }
    return b->colliders.front();
}

ColliderRec* WorldImpl::ResolveShape(const btCollisionObject* obj, const btCollisionShape* shape,
                                     int childIndex) const {
    if (shape)
        if (auto* c = static_cast<ColliderRec*>(shape->getUserPointer())) return c;
    return Resolve(obj, childIndex);
}

bool WorldImpl::Ignored(ColliderId a, ColliderId b) const { return ignored.count(MakeKey(a, b)) != 0; }

static int LayerOf(const btCollisionObject* o) {
    if (o->getUserIndex() == kObjBody) return static_cast<const BodyRec*>(o->getUserPointer())->desc.layer;
    return static_cast<const ColliderRec*>(o->getUserPointer())->layer;
}

bool WorldImpl::LayersCollide(const btCollisionObject* a, const btCollisionObject* b) const {
    int la = LayerOf(a), lb = LayerOf(b);
    if (!((owner.layerMasks_[la] >> lb) & 1u)) return false;
    if (ignored.empty()) return true;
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
    for (size_t i = 0; i < na; ++i) anyIgnores |= ba[i]->ignoreCount > 0;
    if (!anyIgnores) return true;
    // Colliders under one body share one Bullet object: the pair collides while any of their
    // collider pairs is not ignored.
    for (size_t i = 0; i < na; ++i)
        for (size_t j = 0; j < nb; ++j)
            if (!Ignored(ba[i]->id, bb[j]->id)) return true;
    return false;
}

bool WorldImpl::QueryAccepts(const ColliderRec* c, int layerMask, QueryTriggerInteraction qti) const {
    if (!c || !c->enabled) return false;
    if (!((static_cast<uint32_t>(layerMask) >> c->layer) & 1u)) return false;
    if (c->isTrigger) {
        if (qti == QueryTriggerInteraction::Ignore) return false;
        if (qti == QueryTriggerInteraction::UseGlobal && !owner.queriesHitTriggers) return false;
    }
    return true;
}

// ---- shapes ------------------------------------------------------------------------------------

std::unique_ptr<btCollisionShape> WorldImpl::BuildShape(ColliderRec& c) {
    const ShapeDesc& s = c.shape;
    std::unique_ptr<btCollisionShape> shape;
    switch (s.type) {
        case ShapeType::Box: {
            Vector3 h = Vector3(std::fabs(s.size.x), std::fabs(s.size.y), std::fabs(s.size.z)) * 0.5f;
            if (!Finite(h) || h.x <= 0 || h.y <= 0 || h.z <= 0) {
                Log::Error("physics: box collider needs a positive size");
                return nullptr;
            }
            auto box = std::make_unique<btBoxShape>(ToBt(h));
            // Keep the margin inside small boxes.
            float m = std::min({0.04f, h.x * 0.5f, h.y * 0.5f, h.z * 0.5f});
            box->setMargin(m);
            box->setImplicitShapeDimensions(ToBt(h - Vector3(m, m, m)));
            shape = std::move(box);
            break;
        }
        case ShapeType::Sphere:
            if (!std::isfinite(s.radius) || s.radius <= 0) {
                Log::Error("physics: sphere collider needs a positive radius");
                return nullptr;
            }
            shape = std::make_unique<btSphereShape>(s.radius);
            break;
        case ShapeType::Capsule: {
            if (!std::isfinite(s.radius) || s.radius <= 0 || !std::isfinite(s.height)) {
                Log::Error("physics: capsule collider needs a positive radius");
                return nullptr;
            }
            float cyl = std::max(0.0f, s.height - 2 * s.radius);
            shape = std::make_unique<btCapsuleShape>(s.radius, cyl);
            break;
        }
        case ShapeType::Mesh: {
            const TriangleMesh* m = s.mesh.get();
            if (!m || m->indices.empty() || m->indices.size() % 3 != 0) {
                Log::Error("physics: mesh collider needs whole triangles");
                return nullptr;
            }
            int n = static_cast<int>(m->vertices.size());
            for (int i : m->indices)
                if (i < 0 || i >= n) {
                    Log::Error("physics: mesh collider index {} out of range ({} vertices)", i, n);
                    return nullptr;
                }
            c.meshVerts.clear();
            c.meshVerts.reserve(m->vertices.size() * 3);
            for (Vector3 v : m->vertices) {
                v = Vector3::Scale(v, s.meshScale);
                if (!Finite(v)) {
                    Log::Error("physics: mesh collider has a vertex that is not a number");
                    return nullptr;
                }
                c.meshVerts.push_back(v.x);
                c.meshVerts.push_back(v.y);
                c.meshVerts.push_back(v.z);
            }
            c.meshIndices = m->indices;
            btIndexedMesh im;
            im.m_numTriangles = static_cast<int>(c.meshIndices.size() / 3);
            im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(c.meshIndices.data());
            im.m_triangleIndexStride = 3 * sizeof(int);
            im.m_numVertices = n;
            im.m_vertexBase = reinterpret_cast<const unsigned char*>(c.meshVerts.data());
            im.m_vertexStride = 3 * sizeof(btScalar);
            im.m_indexType = PHY_INTEGER;
            im.m_vertexType = sizeof(btScalar) == sizeof(double) ? PHY_DOUBLE : PHY_FLOAT;
            c.meshArray = std::make_unique<btTriangleIndexVertexArray>();
            c.meshArray->addIndexedMesh(im, PHY_INTEGER);
            shape = std::make_unique<btBvhTriangleMeshShape>(c.meshArray.get(), true);
            break;
        }
    }
    shape->setUserPointer(&c);
    return shape;
}

btTransform WorldImpl::ShapeOffset(const ColliderRec& c) const {
    btTransform t = ToBt(c.position, c.rotation);
    if (c.shape.type != ShapeType::Mesh) t = t * btTransform(btQuaternion::getIdentity(), ToBt(c.shape.center));
    return t;
}

btTransform WorldImpl::ColliderWorldTransform(const ColliderRec& c) const {
    if (c.controller) {
        return btTransform(btQuaternion::getIdentity(), ToBt(c.controller->position + c.controller->desc.center));
    }
    if (!c.body) return ShapeOffset(c);
    BodyRec& b = *c.body;
    btTransform bodyT = ToBt(b.Position(), b.Rotation());
    return bodyT * ShapeOffset(c);
}

void WorldImpl::AddColliderObject(ColliderRec& c) {
    if (c.inWorld || !c.object) return;
    if (c.body && (!c.body->enabled)) return;
    c.object->setWorldTransform(ColliderWorldTransform(c));
    world->addCollisionObject(c.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    world->updateSingleAabb(c.object.get());
    c.inWorld = true;
}

void WorldImpl::RemoveColliderObject(ColliderRec& c) {
    if (!c.inWorld) return;
    world->removeCollisionObject(c.object.get());
    c.inWorld = false;
}

void WorldImpl::SyncAttachedTriggers(BodyRec& b) {
    for (ColliderRec* t : b.triggers) {
        if (!t->inWorld) continue;
        t->object->setWorldTransform(ColliderWorldTransform(*t));
        world->updateSingleAabb(t->object.get());
    }
}

void WorldImpl::ApplyGravity(BodyRec& b) {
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

void WorldImpl::AddBodyToWorld(BodyRec& b) {
    if (b.inWorld || !b.enabled) return;
    world->addRigidBody(b.rb.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    ApplyGravity(b);
    b.inWorld = true;
    for (ColliderRec* t : b.triggers)
        if (t->enabled) AddColliderObject(*t);
}

void WorldImpl::RemoveBodyFromWorld(BodyRec& b) {
    if (!b.inWorld) return;
    world->removeRigidBody(b.rb.get());
    b.inWorld = false;
    for (ColliderRec* t : b.triggers) RemoveColliderObject(*t);
}

// Builds the body's shape from its enabled solid colliders: the collider's own shape when there
// is one whose frame sits on the centre of mass, a compound otherwise.
void WorldImpl::RebuildBody(BodyRec& b) {
    Vector3 pos = b.rb ? b.Position() : b.desc.position;
    Quaternion rot = b.rb ? b.Rotation() : b.desc.rotation;
    btVector3 lin(0, 0, 0), ang(0, 0, 0);
    int activation = ACTIVE_TAG;
    bool wasIn = b.inWorld;
    if (b.rb) {
        lin = b.rb->getLinearVelocity();
        ang = b.rb->getAngularVelocity();
        activation = b.rb->getActivationState();
        if (wasIn) world->removeRigidBody(b.rb.get());
        b.inWorld = false;
    }

    std::vector<ColliderRec*> solid;
    for (ColliderRec* c : b.colliders)
        if (c->enabled && c->btShape) solid.push_back(c);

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
    b.compound.reset();
    btTransform toCom(btQuaternion::getIdentity(), ToBt(-b.com));
    if (solid.size() == 1) {
        btTransform local = toCom * ShapeOffset(*solid[0]);
        if (local.getOrigin().length2() < 1e-12f && local.getRotation().getAngle() < 1e-6f &&
            solid[0]->shape.type != ShapeType::Mesh)
            shape = solid[0]->btShape.get();
    }
    if (!shape && !solid.empty()) {
        b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(solid.size()));
        for (ColliderRec* c : solid) b.compound->addChildShape(toCom * ShapeOffset(*c), c->btShape.get());
        shape = b.compound.get();
    }
    if (!shape) {
        if (!b.empty) b.empty = std::make_unique<btEmptyShape>();
        shape = b.empty.get();
    }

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
        b.rb->setInterpolationWorldTransform(world);
    }
    int flags =
        b.rb->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b.desc.type == BodyType::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b.desc.type == BodyType::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
    b.rb->setCollisionFlags(flags);
    if (b.desc.type == BodyType::Dynamic) {
        b.rb->setLinearVelocity(lin);
        b.rb->setAngularVelocity(ang);
        b.rb->forceActivationState(activation == DISABLE_DEACTIVATION ? ACTIVE_TAG : activation);
        if (activation != ISLAND_SLEEPING) b.rb->activate(true);
    } else {
        b.rb->setLinearVelocity(btVector3(0, 0, 0));
        b.rb->setAngularVelocity(btVector3(0, 0, 0));
        b.rb->forceActivationState(b.desc.type == BodyType::Kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    }
    bool ccd = b.desc.collisionDetection != CollisionDetectionMode::Discrete && b.desc.type == BodyType::Dynamic;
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
}

// ---- pairs -------------------------------------------------------------------------------------

void WorldImpl::DetachPairs(ColliderId id, bool alsoContacts) {
    for (size_t i = 0; i < triggers.size();) {
        if (triggers[i].a == id || triggers[i].b == id) {
            TriggerEvent e = triggers[i];
            e.phase = ContactPhase::Exit;
            detachedTriggerExits.push_back(e);
            triggerIndex.erase(MakeKey(e.a, e.b));
            triggers[i] = triggers.back();
            triggers.pop_back();
            if (i < triggers.size()) triggerIndex[MakeKey(triggers[i].a, triggers[i].b)] = i;
        } else {
            ++i;
        }
    }
    if (!alsoContacts) return;
    for (size_t i = 0; i < contacts.size();) {
        if (contacts[i].a == id || contacts[i].b == id) {
            ContactEvent e = contacts[i];
            e.phase = ContactPhase::Exit;
            detachedContactExits.push_back(std::move(e));
            contactIndex.erase(MakeKey(contacts[i].a, contacts[i].b));
            contacts[i] = std::move(contacts.back());
            contacts.pop_back();
            if (i < contacts.size()) contactIndex[MakeKey(contacts[i].a, contacts[i].b)] = i;
        } else {
            ++i;
        }
    }
}

// Drops the contact state of pairs the filters no longer allow, so no stale contact pushes.
void WorldImpl::CleanFilteredPairs() {
    btOverlappingPairCache* cache = world->getPairCache();
    btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        btBroadphasePair& p = pairs[i];
        auto* a = static_cast<btCollisionObject*>(p.m_pProxy0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(p.m_pProxy1->m_clientObject);
        if (!LayersCollide(a, b)) cache->cleanOverlappingPair(p, dispatcher.get());
    }
}

void WorldImpl::CleanPairsOf(btCollisionObject* obj) {
    if (obj && obj->getBroadphaseHandle())
        world->getPairCache()->cleanProxyFromPairs(obj->getBroadphaseHandle(), dispatcher.get());
}

// Compares the touching pairs of this step with those of the last one.
void WorldImpl::CollectEvents() {
    std::vector<ContactEvent>& outC = owner.contactEvents_;
    std::vector<TriggerEvent>& outT = owner.triggerEvents_;
    outC.clear();
    outT.clear();

    std::vector<ContactEvent> nowContacts;
    std::unordered_map<PairKey, size_t, PairKeyHash> nowContactIndex;
    std::vector<TriggerEvent> nowTriggers;
    std::unordered_map<PairKey, size_t, PairKeyHash> nowTriggerIndex;

    int n = dispatcher->getNumManifolds();
    for (int m = 0; m < n; ++m) {
        btPersistentManifold* man = dispatcher->getManifoldByIndexInternal(m);
        int np = man->getNumContacts();
        if (np == 0) continue;
        const btCollisionObject* o0 = man->getBody0();
        const btCollisionObject* o1 = man->getBody1();
        bool trig = !o0->hasContactResponse() || !o1->hasContactResponse();
        if (trig) {
            bool touching = false;
            for (int i = 0; i < np && !touching; ++i) touching = man->getContactPoint(i).getDistance() <= 0.0f;
            if (!touching) continue;
            ColliderRec* c0 = Resolve(o0, man->getContactPoint(0).m_index0);
            ColliderRec* c1 = Resolve(o1, man->getContactPoint(0).m_index1);
            if (!c0 || !c1) continue;
            PairKey k = MakeKey(c0->id, c1->id);
            if (nowTriggerIndex.count(k)) continue;
            TriggerEvent e;
            e.a = k.a;
            e.b = k.b;
            e.userA = collider(k.a)->user;
            e.userB = collider(k.b)->user;
            e.phase = triggerIndex.count(k) ? ContactPhase::Stay : ContactPhase::Enter;
            nowTriggerIndex[k] = nowTriggers.size();
            nowTriggers.push_back(e);
            continue;
        }
        Motion m0 = MotionOf(o0), m1 = MotionOf(o1);
        if (m0 != Motion::Dynamic && m1 != Motion::Dynamic) continue;
        if (m0 == Motion::Controller || m1 == Motion::Controller) continue;
        for (int i = 0; i < np; ++i) {
            const btManifoldPoint& pt = man->getContactPoint(i);
            if (pt.getDistance() > 0.01f) continue;
            ColliderRec* c0 = Resolve(o0, pt.m_index0);
            ColliderRec* c1 = Resolve(o1, pt.m_index1);
            if (!c0 || !c1) continue;
            bool swap = c0->id > c1->id;
            PairKey k = swap ? PairKey{c1->id, c0->id} : PairKey{c0->id, c1->id};
            auto it = nowContactIndex.find(k);
            ContactEvent* e;
            if (it == nowContactIndex.end()) {
                nowContactIndex[k] = nowContacts.size();
                nowContacts.emplace_back();
                e = &nowContacts.back();
                e->a = k.a;
                e->b = k.b;
                ColliderRec* ca = swap ? c1 : c0;
                ColliderRec* cb = swap ? c0 : c1;
                e->bodyA = ca->body ? ca->body->id : 0;
                e->bodyB = cb->body ? cb->body->id : 0;
                e->userA = ca->user;
                e->userB = cb->user;
                Vector3 va = ca->body ? ca->body->preStepVelocity : Vector3{};
                Vector3 vb = cb->body ? cb->body->preStepVelocity : Vector3{};
                e->relativeVelocity = va - vb;
                e->phase = contactIndex.count(k) ? ContactPhase::Stay : ContactPhase::Enter;
            } else {
                e = &nowContacts[it->second];
            }
            // Bullet's normal points from object 1 to object 0.
            Vector3 normal = FromBt(pt.m_normalWorldOnB);
            if (swap) normal = -normal;
            ContactPointInfo cp;
            cp.point = FromBt(pt.getPositionWorldOnB() + pt.getPositionWorldOnA()) * 0.5f;
            cp.normal = normal;
            cp.separation = pt.getDistance();
            e->points.push_back(cp);
            e->impulse += normal * static_cast<float>(pt.getAppliedImpulse());
        }
    }

    for (const TriggerEvent& old : triggers)
        if (!nowTriggerIndex.count(MakeKey(old.a, old.b))) {
            TriggerEvent e = old;
            e.phase = ContactPhase::Exit;
            outT.push_back(e);
        }
    for (const ContactEvent& old : contacts)
        if (!nowContactIndex.count(MakeKey(old.a, old.b))) {
            ContactEvent e = old;
            e.phase = ContactPhase::Exit;
            outC.push_back(std::move(e));
        }
    outT.insert(outT.end(), nowTriggers.begin(), nowTriggers.end());
    outC.insert(outC.end(), nowContacts.begin(), nowContacts.end());
    triggers = std::move(nowTriggers);
    triggerIndex = std::move(nowTriggerIndex);
    contacts = std::move(nowContacts);
    contactIndex = std::move(nowContactIndex);
}

}  // namespace physics_detail

// ---- world -------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() {
    layerMasks_.fill(0xffffffffu);
    impl_ = std::make_unique<WorldImpl>(*this);
}

PhysicsWorld::~PhysicsWorld() {
    if (g_current == this) g_current = nullptr;
}

PhysicsWorld* PhysicsWorld::current() { return g_current; }
void PhysicsWorld::SetCurrent(PhysicsWorld* world) { g_current = world; }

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
    if (ignore) {
        layerMasks_[a] &= ~(1u << b);
        layerMasks_[b] &= ~(1u << a);
    } else {
        layerMasks_[a] |= 1u << b;
        layerMasks_[b] |= 1u << a;
    }
    impl_->CleanFilteredPairs();
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
    return !((layerMasks_[a] >> b) & 1u);
}

uint32_t PhysicsWorld::LayerCollisionMask(int layer) const {
    return layer < 0 || layer >= kLayerCount ? 0 : layerMasks_[layer];
}

// ---- bodies ------------------------------------------------------------------------------------

BodyId PhysicsWorld::CreateBody(const BodyDesc& desc) {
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
        impl_->AddBodyToWorld(*b);
        b->rb->activate(true);
    } else {
        for (ColliderRec* c : b->colliders) impl_->DetachPairs(c->id);
        for (ColliderRec* c : b->triggers) impl_->DetachPairs(c->id);
        impl_->RemoveBodyFromWorld(*b);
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
    return FromBt(b->rb->getVelocityInLocalPoint(ToBt(p) - b->rb->getCenterOfMassPosition()));
}

void PhysicsWorld::AddForce(BodyId id, Vector3 f, ForceMode mode) {
    BodyRec* b = impl_->body(id);
    if (!b || !Finite(f) || b->desc.type != BodyType::Dynamic) return;
    btRigidBody& rb = *b->rb;
    switch (mode) {
        case ForceMode::Force: rb.applyCentralForce(ToBt(f)); break;
        case ForceMode::Acceleration: rb.applyCentralForce(ToBt(f) * b->desc.mass); break;
        case ForceMode::Impulse: rb.applyCentralImpulse(ToBt(f)); break;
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
        case ForceMode::Force: rb.applyTorque(ToBt(t)); break;
        case ForceMode::Acceleration: {
            btMatrix3x3 inertia = rb.getInvInertiaTensorWorld().inverse();
            rb.applyTorque(inertia * ToBt(t));
            break;
        }
        case ForceMode::Impulse: rb.applyTorqueImpulse(ToBt(t)); break;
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
    btVector3 rel = ToBt(p) - rb.getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: rb.applyForce(ToBt(f), rel); break;
        case ForceMode::Acceleration: rb.applyForce(ToBt(f) * b->desc.mass, rel); break;
        case ForceMode::Impulse: rb.applyImpulse(ToBt(f), rel); break;
        case ForceMode::VelocityChange: rb.applyImpulse(ToBt(f) * b->desc.mass, rel); break;
    }
    rb.activate(true);
}

void PhysicsWorld::MovePosition(BodyId id, Vector3 position) {
    BodyRec* b = impl_->body(id);
    if (!b || !Finite(position)) return;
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
    return b && b->desc.type == BodyType::Dynamic && b->rb->getActivationState() == ISLAND_SLEEPING;
}
void* PhysicsWorld::bodyUser(BodyId id) const {
    BodyRec* b = impl_->body(id);
    return b ? b->desc.user : nullptr;
}

// ---- colliders ---------------------------------------------------------------------------------

ColliderId PhysicsWorld::CreateCollider(const ColliderDesc& desc, BodyId bodyId) {
    BodyRec* b = nullptr;
    if (bodyId) {
        b = impl_->body(bodyId);
        if (!b) {
            Log::Error("physics: collider for a body that does not exist");
            return 0;
        }
    }
    if (b && desc.shape.type == ShapeType::Mesh && b->desc.type == BodyType::Dynamic && !desc.isTrigger) {
        Log::Error("physics: a triangle mesh cannot move with a dynamic body; use boxes, spheres or capsules");
        return 0;
    }
    auto rec = std::make_unique<ColliderRec>();
    ColliderRec& c = *rec;
    c.id = impl_->nextId++;
    c.shape = desc.shape;
    c.position = Finite(desc.position) ? desc.position : Vector3{};
    c.rotation = desc.rotation.normalized();
    c.isTrigger = desc.isTrigger;
    c.layer = Mathf::Clamp(desc.layer, 0, kLayerCount - 1);
    c.user = desc.user;
    c.body = b;
    c.btShape = impl_->BuildShape(c);
    if (!c.btShape) return 0;
    impl_->colliders[c.id] = std::move(rec);
    if (b && !c.isTrigger) {
        b->colliders.push_back(&c);
        impl_->RebuildBody(*b);
    } else {
        c.object = std::make_unique<btCollisionObject>();
        c.object->setCollisionShape(c.btShape.get());
        c.object->setUserIndex(kObjCollider);
        c.object->setUserPointer(&c);
        int flags = btCollisionObject::CF_STATIC_OBJECT;
        if (c.isTrigger) flags = btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE;
        c.object->setCollisionFlags(flags);
        c.object->forceActivationState(c.isTrigger ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        c.object->setFriction(0.6f);
        if (b) {
            b->triggers.push_back(&c);
            if (std::find(impl_->bodiesWithTriggers.begin(), impl_->bodiesWithTriggers.end(), b) ==
                impl_->bodiesWithTriggers.end())
                impl_->bodiesWithTriggers.push_back(b);
            if (b->inWorld) impl_->AddColliderObject(c);
        } else {
            impl_->AddColliderObject(c);
        }
    }
    return c.id;
}

void PhysicsWorld::DestroyCollider(ColliderId id) {
    ColliderRec* c = impl_->collider(id);
    if (!c) return;
    impl_->DetachPairs(id);
    for (auto it = impl_->ignored.begin(); it != impl_->ignored.end();) {
        if (it->a == id || it->b == id) {
            ColliderRec* other = impl_->collider(it->a == id ? it->b : it->a);
            if (other) --other->ignoreCount;
            it = impl_->ignored.erase(it);
        } else {
            ++it;
        }
    }
    if (c->controller) std::erase(impl_->controllerList, c);
    impl_->RemoveColliderObject(*c);
    if (BodyRec* b = c->body) {
        if (c->object) {
            std::erase(b->triggers, c);
            if (b->triggers.empty()) std::erase(impl_->bodiesWithTriggers, b);
        } else {
            std::erase(b->colliders, c);
            impl_->RebuildBody(*b);
        }
    }
    impl_->colliders.erase(id);
}

bool PhysicsWorld::IsValidCollider(ColliderId id) const { return impl_->collider(id) != nullptr; }

void PhysicsWorld::SetColliderEnabled(ColliderId id, bool enabled) {
    ColliderRec* c = impl_->collider(id);
    if (!c || c->enabled == enabled) return;
    c->enabled = enabled;
    if (!enabled) impl_->DetachPairs(id);
    if (c->object) {
        if (enabled)
            impl_->AddColliderObject(*c);
        else
            impl_->RemoveColliderObject(*c);
    } else if (c->body) {
        impl_->RebuildBody(*c->body);
    }
}

bool PhysicsWorld::colliderEnabled(ColliderId id) const {
    ColliderRec* c = impl_->collider(id);
    return c && c->enabled;
}

void PhysicsWorld::SetColliderShape(ColliderId id, const ShapeDesc& shape) {
    ColliderRec* c = impl_->collider(id);
    if (!c || c->controller) return;
    ShapeDesc old = c->shape;
    c->shape = shape;
    auto built = impl_->BuildShape(*c);
    if (!built) {
        c->shape = old;
        return;
    }
    if (c->object) {
        bool was = c->inWorld;
        impl_->RemoveColliderObject(*c);
        c->btShape = std::move(built);
        c->object->setCollisionShape(c->btShape.get());
        if (was) impl_->AddColliderObject(*c);
    } else {
        c->btShape = std::move(built);
        impl_->RebuildBody(*c->body);
    }
}

void PhysicsWorld::SetColliderPose(ColliderId id, Vector3 position, Quaternion rotation) {
    ColliderRec* c = impl_->collider(id);
    if (!c || c->controller || !Finite(position)) return;
    rotation = rotation.normalized();
    if (c->position == position && c->rotation == rotation) return;
    c->position = position;
    c->rotation = rotation;
    if (c->object) {
        c->object->setWorldTransform(impl_->ColliderWorldTransform(*c));
        if (c->inWorld) impl_->world->updateSingleAabb(c->object.get());
    } else if (c->body) {
        impl_->RebuildBody(*c->body);
    }
}

void PhysicsWorld::SetColliderTrigger(ColliderId id, bool trigger) {
    ColliderRec* c = impl_->collider(id);
    if (!c || c->isTrigger == trigger || c->controller) return;
    // Rebuilt as a new collider under the same id.
    ColliderDesc d;
    d.shape = c->shape;
    d.position = c->position;
    d.rotation = c->rotation;
    d.isTrigger = trigger;
    d.layer = c->layer;
    d.user = c->user;
    BodyId body = c->body ? c->body->id : 0;
    bool enabled = c->enabled;
    int ignores = 0;
    std::vector<PairKey> keep;
    for (const PairKey& k : impl_->ignored)
        if (k.a == id || k.b == id) keep.push_back(k);
    ignores = static_cast<int>(keep.size());
    DestroyCollider(id);
    ColliderId fresh = CreateCollider(d, body);
    if (!fresh) return;
    auto node = impl_->colliders.extract(fresh);
    node.key() = id;
    node.mapped()->id = id;
    impl_->colliders.insert(std::move(node));
    ColliderRec* n = impl_->collider(id);
    for (const PairKey& k : keep) {
        ColliderRec* other = impl_->collider(k.a == id ? k.b : k.a);
        if (!other) continue;
        impl_->ignored.insert(k);
        ++other->ignoreCount;
    }
    n->ignoreCount = ignores;
    if (!enabled) SetColliderEnabled(id, false);
}

bool PhysicsWorld::colliderIsTrigger(ColliderId id) const {
    ColliderRec* c = impl_->collider(id);
    return c && c->isTrigger;
}

void PhysicsWorld::SetColliderLayer(ColliderId id, int layer) {
    ColliderRec* c = impl_->collider(id);
    if (!c) return;
    c->layer = Mathf::Clamp(layer, 0, kLayerCount - 1);
    if (c->controller) c->controller->desc.layer = c->layer;
    impl_->CleanPairsOf(c->object.get());
}

int PhysicsWorld::colliderLayer(ColliderId id) const {
    ColliderRec* c = impl_->collider(id);
    return c ? c->layer : 0;
}
BodyId PhysicsWorld::colliderBody(ColliderId id) const {
    ColliderRec* c = impl_->collider(id);
    return c && c->body ? c->body->id : 0;
}
void* PhysicsWorld::colliderUser(ColliderId id) const {
    ColliderRec* c = impl_->collider(id);
    return c ? c->user : nullptr;
}
void PhysicsWorld::SetColliderUser(ColliderId id, void* user) {
    if (ColliderRec* c = impl_->collider(id)) c->user = user;
}

void PhysicsWorld::ColliderWorldPose(ColliderId id, Vector3& position, Quaternion& rotation) const {
    ColliderRec* c = impl_->collider(id);
    if (!c) return;
    btTransform t = impl_->ColliderWorldTransform(*c);
    if (c->shape.type != ShapeType::Mesh && !c->controller)
        t = t * btTransform(btQuaternion::getIdentity(), ToBt(-c->shape.center));
    position = FromBt(t.getOrigin());
    rotation = FromBt(t.getRotation());
}

Bounds PhysicsWorld::ColliderBounds(ColliderId id) const {
    ColliderRec* c = impl_->collider(id);
    if (!c) return {};
    btVector3 mn, mx;
    c->btShape->getAabb(impl_->ColliderWorldTransform(*c), mn, mx);
    Bounds b;
    b.SetMinMax(FromBt(mn), FromBt(mx));
    return b;
}

namespace {
Vector3 ClosestOnSegment(Vector3 a, Vector3 b, Vector3 p) {
    Vector3 ab = b - a;
    float l = ab.sqrMagnitude();
    float t = l > 0 ? Mathf::Clamp01(Vector3::Dot(p - a, ab) / l) : 0.0f;
    return a + ab * t;
}

Vector3 ClosestOnTriangle(Vector3 p, Vector3 a, Vector3 b, Vector3 c) {
    // Ericson, Real-Time Collision Detection, 5.1.5.
    Vector3 ab = b - a, ac = c - a, ap = p - a;
    float d1 = Vector3::Dot(ab, ap), d2 = Vector3::Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    Vector3 bp = p - b;
    float d3 = Vector3::Dot(ab, bp), d4 = Vector3::Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    Vector3 cp = p - c;
    float d5 = Vector3::Dot(ab, cp), d6 = Vector3::Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}
}  // namespace

Vector3 PhysicsWorld::ClosestPoint(ColliderId id, Vector3 p) const {
    ColliderRec* c = impl_->collider(id);
    if (!c) return p;
    btTransform t = impl_->ColliderWorldTransform(*c);
    Vector3 local = FromBt(t.invXform(ToBt(p)));
    Vector3 q = local;
    const ShapeDesc& s = c->shape;
    if (c->controller) {
        float half = std::max(0.0f, c->controller->desc.height * 0.5f - c->controller->desc.radius);
        Vector3 seg = ClosestOnSegment({0, -half, 0}, {0, half, 0}, local);
        Vector3 d = local - seg;
        if (d.magnitude() > c->controller->desc.radius) q = seg + d.normalized() * c->controller->desc.radius;
    } else {
        switch (s.type) {
            case ShapeType::Box: {
                Vector3 h = Vector3(std::fabs(s.size.x), std::fabs(s.size.y), std::fabs(s.size.z)) * 0.5f;
                q = Vector3::Max(-h, Vector3::Min(h, local));
                break;
            }
            case ShapeType::Sphere:
                if (local.magnitude() > s.radius) q = local.normalized() * s.radius;
                break;
            case ShapeType::Capsule: {
                float half = std::max(0.0f, s.height * 0.5f - s.radius);
                Vector3 seg = ClosestOnSegment({0, -half, 0}, {0, half, 0}, local);
                Vector3 d = local - seg;
                if (d.magnitude() > s.radius) q = seg + d.normalized() * s.radius;
                break;
            }
            case ShapeType::Mesh: {
                const std::vector<btScalar>& v = c->meshVerts;
                float best = Mathf::Infinity;
                auto vert = [&](int i) { return Vector3(v[i * 3], v[i * 3 + 1], v[i * 3 + 2]); };
                for (size_t i = 0; i + 2 < c->meshIndices.size(); i += 3) {
                    Vector3 cp = ClosestOnTriangle(local, vert(c->meshIndices[i]), vert(c->meshIndices[i + 1]),
                                                   vert(c->meshIndices[i + 2]));
                    float d = (cp - local).sqrMagnitude();
                    if (d < best) {
                        best = d;
                        q = cp;
                    }
                }
                break;
            }
        }
    }
    return FromBt(t(ToBt(q)));
}

void PhysicsWorld::IgnoreCollision(ColliderId a, ColliderId b, bool ignore) {
    ColliderRec* ca = impl_->collider(a);
    ColliderRec* cb = impl_->collider(b);
    if (!ca || !cb || a == b) return;
    PairKey k = MakeKey(a, b);
    bool has = impl_->ignored.count(k) != 0;
    if (ignore == has) return;
    if (ignore) {
        impl_->ignored.insert(k);
        ++ca->ignoreCount;
        ++cb->ignoreCount;
        impl_->CleanFilteredPairs();
    } else {
        impl_->ignored.erase(k);
        --ca->ignoreCount;
        --cb->ignoreCount;
    }
}

bool PhysicsWorld::GetIgnoreCollision(ColliderId a, ColliderId b) const { return impl_->Ignored(a, b); }

// ---- stepping ----------------------------------------------------------------------------------

void PhysicsWorld::Step(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    WorldImpl& w = *impl_;
    for (BodyRec* b : w.bodyList) {
        if (!b->inWorld) continue;
        b->prevPosition = b->Position();
        b->prevRotation = b->Rotation();
        btRigidBody& rb = *b->rb;
        if (b->desc.type == BodyType::Kinematic) {
            Vector3 target = b->hasMovePosition ? b->movePosition : b->prevPosition;
            Quaternion targetRot = b->hasMoveRotation ? b->moveRotation : b->prevRotation;
            btTransform from = rb.getWorldTransform();
            btTransform to(ToBt(targetRot), ToBt(target + targetRot * b->com));
            btVector3 lin, ang;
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
            rb.activate(true);
        }
        b->hasMovePosition = b->hasMoveRotation = false;
        b->preStepVelocity = FromBt(rb.getLinearVelocity());
    }
    for (BodyRec* b : w.bodiesWithTriggers) w.SyncAttachedTriggers(*b);
    w.StepWheels(dt);

    w.world->stepSimulation(dt, 0);
    w.time += dt;

    for (BodyRec* b : w.bodyList) {
        if (!b->inWorld || b->desc.type != BodyType::Dynamic) continue;
        btRigidBody& rb = *b->rb;
        if (!rb.isActive()) continue;
        if (b->desc.drag > 0) rb.setLinearVelocity(rb.getLinearVelocity() / (1.0f + b->desc.drag * dt));
        if (b->desc.angularDrag > 0) rb.setAngularVelocity(rb.getAngularVelocity() / (1.0f + b->desc.angularDrag * dt));
    }
    w.CarryControllers();
    w.CollectEvents();
}

std::vector<TriggerEvent> PhysicsWorld::TakeDetachedTriggerExits() {
    std::vector<TriggerEvent> out;
    out.swap(impl_->detachedTriggerExits);
    return out;
}

std::vector<ContactEvent> PhysicsWorld::TakeDetachedContactExits() {
    std::vector<ContactEvent> out;
    out.swap(impl_->detachedContactExits);
    return out;
}

size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
size_t PhysicsWorld::colliderCount() const { return impl_->colliders.size(); }

}  // namespace kd
