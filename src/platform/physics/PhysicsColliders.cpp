// Colliders of PhysicsWorld: shapes, their own collision objects (static colliders, triggers,
// controllers) and the public collider calls.
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Log.h"
#include "platform/physics/WorldImpl.h"

namespace kd {

using namespace physics_detail;

namespace physics_detail {

// ---- shapes ------------------------------------------------------------------------------------

std::unique_ptr<btCollisionShape> WorldImpl::BuildShape(ColliderRec& c) {
    // Returns null, after logging why, for a shape Bullet could not use. Both callers test for
    // that before they hand the result to a body or an object.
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
            // A box's margin lies inside its stated size, so the core shrinks by what the margin
            // adds. A box 0.1 wide has a half size of 0.05, a margin of 0.025 and a core of 0.025,
            // which add up to 0.05 again. The usual 0.04 would leave almost no core.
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
            // Bullet's capsule height is the distance between the cap centres, while ours is the
            // full length: height 2 with radius 0.5 gives 1. A height below the diameter gives 0,
            // in effect a sphere.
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
            // Bullet does not check indices, so one outside the vertex list would make it read
            // past the buffer while it builds the tree.
            for (int i : m->indices)
                if (i < 0 || i >= n) {
                    Log::Error("physics: mesh collider index {} out of range ({} vertices)", i, n);
                    return nullptr;
                }
            // Bullet's vertex array keeps pointers to the data and copies nothing, so the scaled
            // vertices and the indices live in the collider record. They must stay in place for as
            // long as the shape uses them. The vertices are stored as btScalar to match the stride
            // and type given below, and ClosestPoint reads the same buffers.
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
    // Lets a shape found inside a body's compound be traced back to its collider, so c has to be
    // the lasting record and not a temporary.
    shape->setUserPointer(&c);
    return shape;
}

btTransform WorldImpl::ShapeOffset(const ColliderRec& c) const {
    // The centre is applied after the collider's rotation and so turns with it. Position (1, 0, 0)
    // and centre (0, 2, 0) give (1, 2, 0) unrotated, but (-1, 0, 0) when turned 90 degrees about
    // Z. A mesh ignores its centre.
    btTransform t = ToBt(c.position, c.rotation);
    if (c.shape.type != ShapeType::Mesh) t = t * btTransform(btQuaternion::getIdentity(), ToBt(c.shape.center));
    return t;
}

btTransform WorldImpl::ColliderWorldTransform(const ColliderRec& c) const {
    // A controller stays upright and takes its place from its own state, not from c.position. A
    // collider without a body is already in world space. With a body, the pose comes from
    // Position() and not from Bullet's transform, whose origin is the centre of mass and would
    // shift the collider by com.
    if (c.controller) {
        return btTransform(btQuaternion::getIdentity(), ToBt(c.controller->position + c.controller->desc.center));
    }
    if (!c.body) return ShapeOffset(c);
    BodyRec& b = *c.body;
    btTransform bodyT = ToBt(b.Position(), b.Rotation());
    return bodyT * ShapeOffset(c);
}

void WorldImpl::AddColliderObject(ColliderRec& c) {
    // A solid collider on a body has no object and is left out, as it is part of the body's shape.
    // The collider's own enabled flag is not looked at, so callers must do that. The transform is
    // set before the object joins, because Bullet computes the broadphase box from it on entry.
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

void WorldImpl::ForgetIgnores(ColliderId id) {
    // Each pair removed also lowers the count of the collider at its other end, so that
    // ignoreCount keeps matching the entries in the list. The collider's own count is then set to
    // zero in one go.
    std::erase_if(ignored, [&](const PairKey& k) {
        if (k.a != id && k.b != id) return false;
        if (ColliderRec* other = collider(k.a == id ? k.b : k.a)) --other->ignoreCount;
        return true;
    });
    if (ColliderRec* c = collider(id)) c->ignoreCount = 0;
}

void WorldImpl::SyncAttachedTriggers(BodyRec& b) {
    for (ColliderRec* t : b.triggers) {
        // Triggers outside the world can be skipped, since AddColliderObject poses them when they
        // join.
        if (!t->inWorld) continue;
        t->object->setWorldTransform(ColliderWorldTransform(*t));
        world->updateSingleAabb(t->object.get());
    }
}
}  // namespace physics_detail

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
    // Built before the record enters the map or a body's list, so a refused shape leaves nothing
    // behind but a used id.
    c.btShape = impl_->BuildShape(c);
    if (!c.btShape) return 0;
    impl_->colliders[c.id] = std::move(rec);
    // A solid collider on a body becomes part of the body's shape and gets no object. Triggers and
    // colliders without a body get an object of their own. Other methods tell the two kinds apart
    // by whether c.object is set, so this must hold for the collider's whole life.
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
        // A solid collider of its own stands still: like Bullet's static bodies it counts as
        // asleep, so its pairs with sleeping bodies are not tested again every step (they keep
        // the contacts they had) and its box is only refreshed when it is moved.
        c.object->forceActivationState(c.isTrigger ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        c.object->setFriction(0.6f);
        if (b) {
            b->triggers.push_back(&c);
            if (std::find(impl_->bodiesWithTriggers.begin(), impl_->bodiesWithTriggers.end(), b) ==
                impl_->bodiesWithTriggers.end())
                impl_->bodiesWithTriggers.push_back(b);
            // When the body is out of the world the trigger waits in b->triggers, and
            // AddBodyToWorld brings it in later.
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
    // Pairs and ignores are looked up by id, so they go while the record is still in the map. A
    // solid collider leaves its body's list before the rebuild, so the new shape no longer refers
    // to it, and the final erase can then free the record and its shape.
    impl_->DetachPairs(id);
    impl_->ForgetIgnores(id);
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
    if (!enabled && c->controller) c->controller->groundBody = 0;  // not carried while off
    if (enabled && c->controller) {
        // A controller coming back starts without the ground, flags and velocity it had when it
        // was switched off, since the world may have changed around it. Its object is also moved
        // to the controller's current position.
        ControllerState& st = *c->controller;
        st.flags = kCollisionNone;
        st.grounded = false;
        st.velocity = {};
        st.groundBody = 0;
        st.fullRecover = true;
        c->object->setWorldTransform(impl_->ColliderWorldTransform(*c));
    }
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
        // The object leaves the world while its shape is exchanged and gets a fresh broadphase box
        // on its return. One that was out, because it or its body is disabled, stays out.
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
    // Setting the same pose again costs nothing this way; otherwise a solid collider would make
    // its whole body rebuild.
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
    // Destroying the collider forgets its ignored pairs, so they are copied first and put back
    // once the new record has the old id.
    for (const PairKey& k : impl_->ignored)
        if (k.a == id || k.b == id) keep.push_back(k);
    ignores = static_cast<int>(keep.size());
    DestroyCollider(id);
    ColliderId fresh = CreateCollider(d, body);
    if (!fresh) return;
    // Changing the key in the extracted node leaves the record at its address, so the pointers
    // held by the body's lists and by Bullet stay good. The id inside the record must change along
    // with the key. Pairs are then inserted in sorted order, because IgnoreCollision finds them by
    // binary search.
    auto node = impl_->colliders.extract(fresh);
    node.key() = id;
    node.mapped()->id = id;
    impl_->colliders.insert(std::move(node));
    ColliderRec* n = impl_->collider(id);
    for (const PairKey& k : keep) {
        ColliderRec* other = impl_->collider(k.a == id ? k.b : k.a);
        if (!other) continue;
        impl_->ignored.insert(std::lower_bound(impl_->ignored.begin(), impl_->ignored.end(), k), k);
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
    // A controller holds a copy of the layer in its own description, so both are changed together.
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
    // ColliderWorldTransform places the shape's centre, but callers want the collider's own
    // origin, so the offset added by ShapeOffset is taken off again: a shape at (1, 2, 0) with
    // centre (0, 2, 0) reports (1, 0, 0). A mesh had no such offset, and a controller's pose keeps
    // its centre.
    if (c->shape.type != ShapeType::Mesh && !c->controller)
        t = t * btTransform(btQuaternion::getIdentity(), ToBt(-c->shape.center));
    position = FromBt(t.getOrigin());
    rotation = FromBt(t.getRotation());
}

Bounds PhysicsWorld::ColliderBounds(ColliderId id) const {
    ColliderRec* c = impl_->collider(id);
    if (!c) return {};
    btVector3 mn, mx;
    // Computed from the shape and the current pose rather than the broadphase, so it also works
    // for a collider that is not in the world.
    c->btShape->getAabb(impl_->ColliderWorldTransform(*c), mn, mx);
    Bounds b;
    b.SetMinMax(FromBt(mn), FromBt(mx));
    return b;
}

namespace {
Vector3 ClosestOnSegment(Vector3 a, Vector3 b, Vector3 p) {
    // Projects p on the line and clamps to the ends. From (0, -1, 0) to (0, 1, 0) with p at (3,
    // 0.5, 0), l is 4 and the dot product 3, so t is 0.75 and the result (0, 0.5, 0). A segment of
    // no length gives a, with no division by zero.
    Vector3 ab = b - a;
    float l = ab.sqrMagnitude();
    float t = l > 0 ? Mathf::Clamp01(Vector3::Dot(p - a, ab) / l) : 0.0f;
    return a + ab * t;
}

Vector3 ClosestOnTriangle(Vector3 p, Vector3 a, Vector3 b, Vector3 c) {
    // Ericson, Real-Time Collision Detection, 5.1.5.
    Vector3 ab = b - a, ac = c - a, ap = p - a;
    // Tests the corners and edges in turn and ends with the face. For a (0, 0, 0), b (4, 0, 0), c
    // (0, 4, 0) and p (1, 1, 5), the areas va, vb, vc are 128, 64, 64, so the weights of b and c
    // are 0.25 each and the result is (1, 1, 0). With p at (2, -1, 0), vc is -64 and edge ab gives
    // 8 / 16, the point (2, 0, 0).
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
    // The work is done in the shape's own frame, with its centre at the origin, and the result is
    // turned back into world space at the end. q starts as the point itself, so a point inside a
    // box, sphere, capsule or controller comes back unchanged. An unknown id also returns p.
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
                // Half the distance between the cap centres: height 2 and radius 0.5 give 0.5. A
                // point at (2, 0, 0) is nearest to the segment at the origin and is pulled in to
                // (0.5, 0, 0).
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
                // Goes through the whole mesh, so the cost grows with the triangle count. The
                // vertices already carry the mesh scale. A mesh has no inside here: the result
                // lies on the surface even for a point that it encloses. On a tie the earlier
                // triangle wins.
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
    std::vector<PairKey>& list = impl_->ignored;
    // The list is sorted, so one search gives either the entry to erase or the place to insert.
    // Asking for the state that already holds returns early, which keeps a pair from being listed
    // twice and ignoreCount in step: two colliders ignoring just each other have a count of 1
    // each.
    auto at = std::lower_bound(list.begin(), list.end(), k);
    bool has = at != list.end() && *at == k;
    if (ignore == has) return;
    if (ignore) {
        list.insert(at, k);
        ++ca->ignoreCount;
        ++cb->ignoreCount;
        impl_->CleanFilteredPairs();
    } else {
        list.erase(at);
        --ca->ignoreCount;
        --cb->ignoreCount;
    }
}

void PhysicsWorld::ForgetIgnoredCollisions(ColliderId id) { impl_->ForgetIgnores(id); }

bool PhysicsWorld::GetIgnoreCollision(ColliderId a, ColliderId b) const { return impl_->Ignored(a, b); }
}  // namespace kd
