// Ray, sweep and overlap queries of PhysicsWorld.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/WorldImpl.h"

namespace kd {

using namespace physics_detail;

namespace {

// All-hits queries keep one hit per collider: its nearest.
void KeepNearestPerCollider(std::vector<RaycastHitInfo>& hits, const RaycastHitInfo& h) {
    auto it = std::find_if(hits.begin(), hits.end(), [&](const RaycastHitInfo& o) { return o.collider == h.collider; });
    if (it == hits.end())
        hits.push_back(h);
    else if (h.distance < it->distance)
        *it = h;
}

// Long enough for any street; Bullet needs finite ends.
constexpr float kMaxQueryDistance = 10000.0f;

float ClampDistance(float d) { return std::isfinite(d) ? std::min(d, kMaxQueryDistance) : kMaxQueryDistance; }

bool ValidDirection(Vector3 dir) { return std::isfinite(dir.sqrMagnitude()) && dir.sqrMagnitude() > 1e-12f; }

struct RayCollector : btCollisionWorld::RayResultCallback {
    const WorldImpl& w;
    int mask;
    QueryTriggerInteraction qti;
    bool all;
    btVector3 from, to;
    float length;
    std::vector<RaycastHitInfo> hits;

    RayCollector(const WorldImpl& world, int m, QueryTriggerInteraction q, bool a, btVector3 f, btVector3 t)
        : w(world), mask(m), qti(q), all(a), from(f), to(t), length(static_cast<float>((t - f).length())) {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }

    bool needsCollision(btBroadphaseProxy*) const override { return true; }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int child = -1, tri = -1;
        if (r.m_localShapeInfo) {
            if (r.m_localShapeInfo->m_shapePart == -1)
                child = r.m_localShapeInfo->m_triangleIndex;
            else
                tri = r.m_localShapeInfo->m_triangleIndex;
        }
        ColliderRec* c = w.Resolve(r.m_collisionObject, child);
        if (!w.QueryAccepts(c, mask, qti)) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        RaycastHitInfo h;
        h.point = FromBt(from.lerp(to, r.m_hitFraction));
        h.normal = FromBt(n.normalized());
        h.distance = static_cast<float>(r.m_hitFraction) * length;
        h.collider = c->id;
        h.body = c->body ? c->body->id : 0;
        h.triangleIndex = tri;
        if (all) {
            KeepNearestPerCollider(hits, h);
            m_collisionObject = r.m_collisionObject;
            return m_closestHitFraction;  // keep looking
        }
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        hits.assign(1, h);
        return r.m_hitFraction;
    }
};

struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    const WorldImpl& w;
    int mask;
    QueryTriggerInteraction qti;
    const btCollisionObject* self;
    std::vector<ColliderId> found;
    bool stopAtFirst = false;

    OverlapCollector(const WorldImpl& world, int m, QueryTriggerInteraction q, const btCollisionObject* s)
        : w(world), mask(m), qti(q), self(s) {}

    bool needsCollision(btBroadphaseProxy*) const override { return !(stopAtFirst && !found.empty()); }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        if (cp.getDistance() > 0) return 0;
        const btCollisionObjectWrapper* other = w0->getCollisionObject() == self ? w1 : w0;
        int index = other == w0 ? i0 : i1;
        ColliderRec* c = w.ResolveShape(other->getCollisionObject(), other->getCollisionShape(), index);
        if (!w.QueryAccepts(c, mask, qti)) return 0;
        if (std::find(found.begin(), found.end(), c->id) == found.end()) found.push_back(c->id);
        return 0;
    }
};

struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    const WorldImpl& w;
    int mask;
    QueryTriggerInteraction qti;
    const std::vector<ColliderId>& skip;
    const btCollisionObject* ignoreObject;
    bool all;
    float length;
    btVector3 from, to;
    std::vector<RaycastHitInfo> hits;

    SweepCollector(const WorldImpl& world, int m, QueryTriggerInteraction q, const std::vector<ColliderId>& s, bool a,
                   float len, btVector3 f, btVector3 t)
        : w(world), mask(m), qti(q), skip(s), ignoreObject(nullptr), all(a), length(len), from(f), to(t) {}

    bool needsCollision(btBroadphaseProxy* p) const override {
        return static_cast<const btCollisionObject*>(p->m_clientObject) != ignoreObject;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        int child = -1, tri = -1;
        if (r.m_localShapeInfo) {
            if (r.m_localShapeInfo->m_shapePart == -1)
                child = r.m_localShapeInfo->m_triangleIndex;
            else
                tri = r.m_localShapeInfo->m_triangleIndex;
        }
        ColliderRec* c = w.Resolve(r.m_hitCollisionObject, child);
        if (!w.QueryAccepts(c, mask, qti)) return m_closestHitFraction;
        if (std::find(skip.begin(), skip.end(), c->id) != skip.end()) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        RaycastHitInfo h;
        h.point = FromBt(r.m_hitPointLocal);
        h.normal = FromBt(n.normalized());
        h.distance = static_cast<float>(r.m_hitFraction) * length;
        h.collider = c->id;
        h.body = c->body ? c->body->id : 0;
        h.triangleIndex = tri;
        if (all) {
            KeepNearestPerCollider(hits, h);
            return m_closestHitFraction;
        }
        m_closestHitFraction = r.m_hitFraction;
        hits.assign(1, h);
        return r.m_hitFraction;
    }
};

std::vector<ColliderId> Overlap(const WorldImpl& w, const btCollisionShape& shape, const btTransform& t, int mask,
                                QueryTriggerInteraction qti, bool first = false) {
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btCollisionShape*>(&shape));
    probe.setWorldTransform(t);
    OverlapCollector cb(w, mask, qti, &probe);
    cb.stopAtFirst = first;
    const_cast<btDiscreteDynamicsWorld&>(*w.world).contactTest(&probe, cb);
    return std::move(cb.found);
}

std::vector<RaycastHitInfo> Sweep(const WorldImpl& w, const btConvexShape& shape, const btTransform& start, Vector3 dir,
                                  float maxDistance, int mask, QueryTriggerInteraction qti, bool all) {
    if (!ValidDirection(dir) || !(maxDistance >= 0)) return {};
    dir = dir.normalized();
    float len = ClampDistance(maxDistance);
    // What the shape already overlaps at its start is not hit.
    std::vector<ColliderId> inside =
        Overlap(w, shape, start, PhysicsWorld::kAllLayers, QueryTriggerInteraction::Collide);
    btTransform end = start;
    end.setOrigin(start.getOrigin() + ToBt(dir * len));
    SweepCollector cb(w, mask, qti, inside, all, len, start.getOrigin(), end.getOrigin());
    w.world->convexSweepTest(&shape, start, end, cb, 0.0f);
    return std::move(cb.hits);
}

int CopyOut(const std::vector<RaycastHitInfo>& hits, std::span<RaycastHitInfo> out) {
    size_t n = std::min(hits.size(), out.size());
    std::copy_n(hits.begin(), n, out.begin());
    return static_cast<int>(n);
}
int CopyOut(const std::vector<ColliderId>& ids, std::span<ColliderId> out) {
    size_t n = std::min(ids.size(), out.size());
    std::copy_n(ids.begin(), n, out.begin());
    return static_cast<int>(n);
}

btTransform CapsuleTransform(Vector3 p0, Vector3 p1, float& halfHeight) {
    Vector3 axis = p1 - p0;
    halfHeight = axis.magnitude() * 0.5f;
    Quaternion q = halfHeight > 1e-6f ? Quaternion::FromToRotation(Vector3::up(), axis) : Quaternion::identity();
    return ToBt((p0 + p1) * 0.5f, q);
}

}  // namespace

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHitInfo* hit, float maxDistance, int layerMask,
                           QueryTriggerInteraction qti) const {
    if (!ValidDirection(direction) || !(maxDistance > 0)) return false;
    btVector3 from = ToBt(origin), to = ToBt(origin + direction.normalized() * ClampDistance(maxDistance));
    RayCollector cb(*impl_, layerMask, qti, false, from, to);
    impl_->world->rayTest(from, to, cb);
    if (cb.hits.empty()) return false;
    if (hit) *hit = cb.hits.front();
    return true;
}

std::vector<RaycastHitInfo> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                     int layerMask, QueryTriggerInteraction qti, bool sort) const {
    if (!ValidDirection(direction) || !(maxDistance > 0)) return {};
    btVector3 from = ToBt(origin), to = ToBt(origin + direction.normalized() * ClampDistance(maxDistance));
    RayCollector cb(*impl_, layerMask, qti, true, from, to);
    impl_->world->rayTest(from, to, cb);
    if (sort)
        std::sort(cb.hits.begin(), cb.hits.end(),
                  [](const RaycastHitInfo& a, const RaycastHitInfo& b) { return a.distance < b.distance; });
    return std::move(cb.hits);
}

int PhysicsWorld::RaycastNonAlloc(Vector3 origin, Vector3 direction, std::span<RaycastHitInfo> results,
                                  float maxDistance, int layerMask, QueryTriggerInteraction qti) const {
    return CopyOut(RaycastAll(origin, direction, maxDistance, layerMask, qti, false), results);
}

bool PhysicsWorld::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHitInfo* hit, float maxDistance,
                              int layerMask, QueryTriggerInteraction qti) const {
    if (!(radius > 0)) return Raycast(origin, direction, hit, maxDistance, layerMask, qti);
    btSphereShape s(radius);
    auto hits = Sweep(*impl_, s, ToBt(origin, {}), direction, maxDistance, layerMask, qti, false);
    if (hits.empty()) return false;
    if (hit) *hit = hits.front();
    return true;
}

std::vector<RaycastHitInfo> PhysicsWorld::SphereCastAll(Vector3 origin, float radius, Vector3 direction,
                                                        float maxDistance, int layerMask,
                                                        QueryTriggerInteraction qti) const {
    if (!(radius > 0)) return RaycastAll(origin, direction, maxDistance, layerMask, qti, false);
    btSphereShape s(radius);
    return Sweep(*impl_, s, ToBt(origin, {}), direction, maxDistance, layerMask, qti, true);
}

int PhysicsWorld::SphereCastNonAlloc(Vector3 origin, float radius, Vector3 direction, std::span<RaycastHitInfo> results,
                                     float maxDistance, int layerMask, QueryTriggerInteraction qti) const {
    return CopyOut(SphereCastAll(origin, radius, direction, maxDistance, layerMask, qti), results);
}

bool PhysicsWorld::CapsuleCast(Vector3 p0, Vector3 p1, float radius, Vector3 direction, RaycastHitInfo* hit,
                               float maxDistance, int layerMask, QueryTriggerInteraction qti) const {
    if (!(radius > 0)) return false;
    float half;
    btTransform t = CapsuleTransform(p0, p1, half);
    btCapsuleShape s(radius, half * 2);
    auto hits = Sweep(*impl_, s, t, direction, maxDistance, layerMask, qti, false);
    if (hits.empty()) return false;
    if (hit) *hit = hits.front();
    return true;
}

bool PhysicsWorld::BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, Quaternion orientation,
                           RaycastHitInfo* hit, float maxDistance, int layerMask, QueryTriggerInteraction qti) const {
    if (!(halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0)) return false;
    btBoxShape s(ToBt(halfExtents));
    auto hits = Sweep(*impl_, s, ToBt(center, orientation.normalized()), direction, maxDistance, layerMask, qti, false);
    if (hits.empty()) return false;
    if (hit) *hit = hits.front();
    return true;
}

std::vector<ColliderId> PhysicsWorld::OverlapSphere(Vector3 center, float radius, int layerMask,
                                                    QueryTriggerInteraction qti) const {
    if (!(radius > 0)) return {};
    btSphereShape s(radius);
    return Overlap(*impl_, s, ToBt(center, {}), layerMask, qti);
}

std::vector<ColliderId> PhysicsWorld::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation,
                                                 int layerMask, QueryTriggerInteraction qti) const {
    if (!(halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0)) return {};
    btBoxShape s(ToBt(halfExtents));
    return Overlap(*impl_, s, ToBt(center, orientation.normalized()), layerMask, qti);
}

std::vector<ColliderId> PhysicsWorld::OverlapCapsule(Vector3 p0, Vector3 p1, float radius, int layerMask,
                                                     QueryTriggerInteraction qti) const {
    if (!(radius > 0)) return {};
    float half;
    btTransform t = CapsuleTransform(p0, p1, half);
    btCapsuleShape s(radius, half * 2);
    return Overlap(*impl_, s, t, layerMask, qti);
}

int PhysicsWorld::OverlapSphereNonAlloc(Vector3 center, float radius, std::span<ColliderId> results, int layerMask,
                                        QueryTriggerInteraction qti) const {
    return CopyOut(OverlapSphere(center, radius, layerMask, qti), results);
}
int PhysicsWorld::OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, std::span<ColliderId> results,
                                     Quaternion orientation, int layerMask, QueryTriggerInteraction qti) const {
    return CopyOut(OverlapBox(center, halfExtents, orientation, layerMask, qti), results);
}
int PhysicsWorld::OverlapCapsuleNonAlloc(Vector3 p0, Vector3 p1, float radius, std::span<ColliderId> results,
                                         int layerMask, QueryTriggerInteraction qti) const {
    return CopyOut(OverlapCapsule(p0, p1, radius, layerMask, qti), results);
}

bool PhysicsWorld::CheckSphere(Vector3 center, float radius, int layerMask, QueryTriggerInteraction qti) const {
    if (!(radius > 0)) return false;
    btSphereShape s(radius);
    return !Overlap(*impl_, s, ToBt(center, {}), layerMask, qti, true).empty();
}

bool PhysicsWorld::CheckCapsule(Vector3 p0, Vector3 p1, float radius, int layerMask,
                                QueryTriggerInteraction qti) const {
    if (!(radius > 0)) return false;
    float half;
    btTransform t = CapsuleTransform(p0, p1, half);
    btCapsuleShape s(radius, half * 2);
    return !Overlap(*impl_, s, t, layerMask, qti, true).empty();
}

bool PhysicsWorld::CheckBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int layerMask,
                            QueryTriggerInteraction qti) const {
    if (!(halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0)) return false;
    btBoxShape s(ToBt(halfExtents));
    return !Overlap(*impl_, s, ToBt(center, orientation.normalized()), layerMask, qti, true).empty();
}

}  // namespace kd
