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
void KeepNearestPerCollider(std::pmr::vector<RaycastHitInfo>& hits, const RaycastHitInfo& h) {
    // Only a strictly smaller distance replaces the kept hit. Hits on one collider at 7, 4 and 5
    // leave the one at 4, and on a tie the first stays.
    auto it = std::find_if(hits.begin(), hits.end(), [&](const RaycastHitInfo& o) { return o.collider == h.collider; });
    if (it == hits.end())
        hits.push_back(h);
    else if (h.distance < it->distance)
        *it = h;
}

// Long enough for any street; Bullet needs finite ends.
constexpr float kMaxQueryDistance = 10000.0f;

// Infinity and NaN become 10000, and so does 25000. Negative values pass through unchanged, so
// callers refuse those beforehand.
float ClampDistance(float d) { return std::isfinite(d) ? std::min(d, kMaxQueryDistance) : kMaxQueryDistance; }

// Refuses NaN, directions no longer than about 1e-6, which could not be normalized reliably, and
// ones so long that their square overflows to infinity.
bool ValidDirection(Vector3 dir) { return std::isfinite(dir.sqrMagnitude()) && dir.sqrMagnitude() > 1e-12f; }

// A query's result: the nearest hit, or with `all` set, one hit per collider in `all`.
struct HitSink {
    // Null selects nearest-hit mode. The list belongs to the caller and must outlive the query.
    std::pmr::vector<RaycastHitInfo>* all = nullptr;
    // Filled only in nearest-hit mode, and meaningful only once any is true.
    RaycastHitInfo nearest;
    bool any = false;
};

// Receives a ray test's results. Bullet asks needsCollision for each object the ray may reach,
// then passes hits to addSingleResult, whose handling of m_closestHitFraction decides how far the
// ray goes on looking.
struct RayCollector : btCollisionWorld::RayResultCallback {
    const WorldImpl& w;
    int mask;
    QueryTriggerInteraction qti;
    HitSink& sink;
    btVector3 from, to;
    // Length of the whole ray in world units, used to turn hit fractions into distances.
    float length;
    const btCollisionObject* ignoreObject = nullptr;

    RayCollector(const WorldImpl& world, int m, QueryTriggerInteraction q, HitSink& out, btVector3 f, btVector3 t)
        : w(world), mask(m), qti(q), sink(out), from(f), to(t), length(static_cast<float>((t - f).length())) {
        // Triangles facing away from the ray are passed through, so a ray starting behind a mesh
        // surface does not hit its back.
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }

    // A coarse test on the whole object, before any shape is tested. The exact collider and the
    // trigger rule are settled later by QueryAccepts.
    bool needsCollision(btBroadphaseProxy* p) const override {
        const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        return o != ignoreObject && WorldImpl::MayAccept(o, mask);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // Bullet uses one index for two things: with shape part -1 it is the child of a compound,
        // otherwise a triangle of a mesh. Part -1 with index 2 gives child 2; part 0 with index 17
        // gives triangle 17. Without shape info both stay -1.
        int child = -1, tri = -1;
        if (r.m_localShapeInfo) {
            if (r.m_localShapeInfo->m_shapePart == -1)
                child = r.m_localShapeInfo->m_triangleIndex;
            else
                tri = r.m_localShapeInfo->m_triangleIndex;
        }
        ColliderRec* c = w.Resolve(r.m_collisionObject, child);
        // Leaving the fraction unchanged keeps the ray at its current length, so a refused
        // collider does not hide what lies behind it.
        if (!w.QueryAccepts(c, mask, qti)) return m_closestHitFraction;
        // A local normal is turned by the object's rotation alone; its position must not be added
        // to a direction.
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        RaycastHitInfo h;
        h.point = FromBt(from.lerp(to, r.m_hitFraction));
        h.normal = FromBt(n.normalized());
        // A fraction of 0.25 on a ray of length 40 gives a distance of 10.
        h.distance = static_cast<float>(r.m_hitFraction) * length;
        h.collider = c->id;
        h.body = c->body ? c->body->id : 0;
        h.triangleIndex = tri;
        sink.any = true;
        // The closest fraction is not lowered in this mode, or Bullet would drop the farther
        // colliders that also belong in the list.
        if (sink.all) {
            KeepNearestPerCollider(*sink.all, h);
            m_collisionObject = r.m_collisionObject;
            return m_closestHitFraction;  // keep looking
        }
        // Shortens the ray to this hit, so a later accepted hit lies no farther off and can
        // replace nearest without a comparison.
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        sink.nearest = h;
        return r.m_hitFraction;
    }
};

// Receives the contact points between a probe shape and the world, and reduces them to a list of
// collider ids without repeats.
struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    const WorldImpl& w;
    int mask;
    QueryTriggerInteraction qti;
    // The probe itself, needed to tell which side of a contact is the collider found.
    const btCollisionObject* self;
    std::pmr::vector<ColliderId>& found;
    // Bullet's contact test cannot be broken off, so once something is found the remaining objects
    // are refused instead. The object being tested at that moment may still add more, so the list
    // can hold more than one id.
    bool stopAtFirst = false;
    const btCollisionObject* ignoreObject = nullptr;

    OverlapCollector(const WorldImpl& world, int m, QueryTriggerInteraction q, const btCollisionObject* s,
                     std::pmr::vector<ColliderId>& out)
        : w(world), mask(m), qti(q), self(s), found(out) {}

    bool needsCollision(btBroadphaseProxy* p) const override {
        if (stopAtFirst && !found.empty()) return false;
        const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        return o != ignoreObject && WorldImpl::MayAccept(o, mask);
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        // Positive distance means the shapes are near but apart. Exactly touching, at distance 0,
        // counts as an overlap.
        if (cp.getDistance() > 0) return 0;
        // The probe can come as either of the two objects, so the other side and its index are
        // picked together.
        const btCollisionObjectWrapper* other = w0->getCollisionObject() == self ? w1 : w0;
        int index = other == w0 ? i0 : i1;
        ColliderRec* c = w.ResolveShape(other->getCollisionObject(), other->getCollisionShape(), index);
        if (!w.QueryAccepts(c, mask, qti)) return 0;
        // One collider can give several contact points, yet is listed once. Ids stay in the order
        // they were found.
        if (std::find(found.begin(), found.end(), c->id) == found.end()) found.push_back(c->id);
        return 0;
    }
};

// The counterpart of RayCollector for a moving convex shape. Nearest and all-hits modes work the
// same way; the difference is the list of colliders to pass over.
struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    const WorldImpl& w;
    int mask;
    QueryTriggerInteraction qti;
    // Colliders the shape overlaps at its start. Held by reference, so the list must outlive the
    // sweep.
    const std::pmr::vector<ColliderId>& skip;
    const btCollisionObject* ignoreObject;
    HitSink& sink;
    float length;
    btVector3 from, to;

    SweepCollector(const WorldImpl& world, int m, QueryTriggerInteraction q, const std::pmr::vector<ColliderId>& s,
                   HitSink& out, float len, btVector3 f, btVector3 t)
        : w(world), mask(m), qti(q), skip(s), ignoreObject(nullptr), sink(out), length(len), from(f), to(t) {}

    bool needsCollision(btBroadphaseProxy* p) const override {
        const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        return o != ignoreObject && WorldImpl::MayAccept(o, mask);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // Read as for rays: shape part -1 means a compound's child, another part a mesh triangle.
        int child = -1, tri = -1;
        if (r.m_localShapeInfo) {
            if (r.m_localShapeInfo->m_shapePart == -1)
                child = r.m_localShapeInfo->m_triangleIndex;
            else
                tri = r.m_localShapeInfo->m_triangleIndex;
        }
        ColliderRec* c = w.Resolve(r.m_hitCollisionObject, child);
        if (!w.QueryAccepts(c, mask, qti)) return m_closestHitFraction;
        // A collider already overlapped would be hit at or near fraction 0 and hide the rest in
        // nearest mode. Returning the fraction unchanged lets the sweep go on past it.
        if (std::find(skip.begin(), skip.end(), c->id) != skip.end()) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        RaycastHitInfo h;
        // In spite of its name, Bullet gives this point in world space, so it needs no transform.
        h.point = FromBt(r.m_hitPointLocal);
        h.normal = FromBt(n.normalized());
        // This is how far the shape travels, not how far the hit point lies from the start: a
        // sphere of radius 1 whose centre is 5 from a wall, moving straight at it, reports 4.
        h.distance = static_cast<float>(r.m_hitFraction) * length;
        h.collider = c->id;
        h.body = c->body ? c->body->id : 0;
        h.triangleIndex = tri;
        sink.any = true;
        if (sink.all) {
            KeepNearestPerCollider(*sink.all, h);
            return m_closestHitFraction;
        }
        // As with rays, the sweep is cut to this hit, so later accepted ones can only be as near
        // or nearer.
        m_closestHitFraction = r.m_hitFraction;
        sink.nearest = h;
        return r.m_hitFraction;
    }
};

// Fills `out` (cleared first) with the colliders the shape overlaps.
void Overlap(const WorldImpl& w, const btCollisionShape& shape, const btTransform& t, int mask,
             QueryTriggerInteraction qti, std::pmr::vector<ColliderId>& out, bool first = false,
             const btCollisionObject* ignore = nullptr) {
    out.clear();
    // A temporary object that is not added to the world; it only carries the shape and pose into
    // the contact test. The casts are there because Bullet takes a non-const shape and contactTest
    // is not a const method.
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btCollisionShape*>(&shape));
    probe.setWorldTransform(t);
    OverlapCollector cb(w, mask, qti, &probe, out);
    cb.stopAtFirst = first;
    cb.ignoreObject = ignore;
    const_cast<btDiscreteDynamicsWorld&>(*w.world).contactTest(&probe, cb);
}

// The colliders the shape overlaps, in a list on the caller's stack.
using FoundList = QueryList<ColliderId, 64>;
// The result refers to found.list, so it is valid only as long as the caller's FoundList.
const std::pmr::vector<ColliderId>& OverlapLocal(FoundList& found, const WorldImpl& w, const btCollisionShape& shape,
                                                 const btTransform& t, int mask, QueryTriggerInteraction qti,
                                                 bool first = false) {
    Overlap(w, shape, t, mask, qti, found.list, first);
    return found.list;
}
using HitList = QueryList<RaycastHitInfo, 48>;

// Sweeps the shape; with sink.all set, it collects every hit there (cleared first). The ignored
// object (a caster's own body) is neither hit nor looked at.
void Sweep(const WorldImpl& w, const btConvexShape& shape, const btTransform& start, Vector3 dir, float maxDistance,
           int mask, QueryTriggerInteraction qti, HitSink& sink, const btCollisionObject* ignore = nullptr) {
    // Cleared before the checks, so a refused sweep leaves an empty list rather than old hits.
    if (sink.all) sink.all->clear();
    // Zero distance is allowed here, unlike for rays. Written as a negated comparison so that NaN
    // is refused as well.
    if (!ValidDirection(dir) || !(maxDistance >= 0)) return;
    dir = dir.normalized();
    float len = ClampDistance(maxDistance);
    // What the shape already overlaps at its start is not hit. Only what the sweep could hit
    // matters here.
    QueryList<ColliderId, 32> inside;
    // Uses the sweep's own mask, trigger rule and ignored object, and asks for the full list
    // rather than the first find, since each of these colliders has to be skipped.
    Overlap(w, shape, start, mask, qti, inside.list, false, ignore);
    // Only the origin moves; the shape keeps its rotation along the way.
    btTransform end = start;
    end.setOrigin(start.getOrigin() + ToBt(dir * len));
    SweepCollector cb(w, mask, qti, inside.list, sink, len, start.getOrigin(), end.getOrigin());
    cb.ignoreObject = ignore;
    w.world->convexSweepTest(&shape, start, end, cb, 0.0f);
}

bool SweepNearest(const WorldImpl& w, const btConvexShape& shape, const btTransform& start, Vector3 dir,
                  float maxDistance, int mask, QueryTriggerInteraction qti, RaycastHitInfo* hit) {
    // With all left null the sweep keeps just the nearest hit. The caller's hit may be null, and
    // is left untouched on a miss.
    HitSink sink;
    Sweep(w, shape, start, dir, maxDistance, mask, qti, sink);
    if (sink.any && hit) *hit = sink.nearest;
    return sink.any;
}

// Every hit, one per collider, into `hits` (cleared first).
const std::pmr::vector<RaycastHitInfo>& SweepAll(std::pmr::vector<RaycastHitInfo>& hits, const WorldImpl& w,
                                                 const btConvexShape& shape, const btTransform& start, Vector3 dir,
                                                 float maxDistance, int mask, QueryTriggerInteraction qti,
                                                 const btCollisionObject* ignore = nullptr) {
    HitSink sink;
    sink.all = &hits;
    Sweep(w, shape, start, dir, maxDistance, mask, qti, sink, ignore);
    return *sink.all;
}

const std::pmr::vector<RaycastHitInfo>& RayHitsInto(std::pmr::vector<RaycastHitInfo>& hits, const WorldImpl& w,
                                                    Vector3 origin, Vector3 direction, float maxDistance, int mask,
                                                    QueryTriggerInteraction qti,
                                                    const btCollisionObject* ignore = nullptr) {
    // Comes before the checks, so an invalid ray also gives an empty list.
    hits.clear();
    if (!ValidDirection(direction) || !(maxDistance > 0)) return hits;
    // Normalizing makes the reach independent of the direction's length: direction (0, 0, 5) with
    // maxDistance 20 ends 20 away along z.
    btVector3 from = ToBt(origin), to = ToBt(origin + direction.normalized() * ClampDistance(maxDistance));
    HitSink sink;
    sink.all = &hits;
    RayCollector cb(w, mask, qti, sink, from, to);
    cb.ignoreObject = ignore;
    w.world->rayTest(from, to, cb);
    return hits;
}

const std::pmr::vector<RaycastHitInfo>& SphereHitsInto(std::pmr::vector<RaycastHitInfo>& hits, const WorldImpl& w,
                                                       Vector3 origin, float radius, Vector3 direction,
                                                       float maxDistance, int mask, QueryTriggerInteraction qti,
                                                       const btCollisionObject* ignore = nullptr) {
    // A radius of zero, below zero or NaN turns the sweep into a plain ray, and the rules for rays
    // then apply.
    if (!(radius > 0)) return RayHitsInto(hits, w, origin, direction, maxDistance, mask, qti, ignore);
    btSphereShape s(radius);
    return SweepAll(hits, w, s, ToBt(origin, {}), direction, maxDistance, mask, qti, ignore);
}

// Returns the number written, not the number found: five hits into a span of three give 3. The
// first ones in list order are copied, which for an unsorted list need not be the nearest.
int CopyOut(const std::pmr::vector<RaycastHitInfo>& hits, std::span<RaycastHitInfo> out) {
    size_t n = std::min(hits.size(), out.size());
    std::copy_n(hits.begin(), n, out.begin());
    return static_cast<int>(n);
}
int CopyOut(const std::pmr::vector<ColliderId>& ids, std::span<ColliderId> out) {
    size_t n = std::min(ids.size(), out.size());
    std::copy_n(ids.begin(), n, out.begin());
    return static_cast<int>(n);
}

// Bullet's capsule stands along its own y axis, so up is turned onto the line from p0 to p1. For
// (0, 1, 0) and (0, 3, 0) the centre is (0, 2, 0) and halfHeight 1. Callers pass twice that as the
// height, which in Bullet runs between the cap centres and leaves the radius out.
btTransform CapsuleTransform(Vector3 p0, Vector3 p1, float& halfHeight) {
    Vector3 axis = p1 - p0;
    halfHeight = axis.magnitude() * 0.5f;
    // Points that all but coincide give no axis to turn to; the capsule is then practically a
    // sphere and needs no rotation.
    Quaternion q = halfHeight > 1e-6f ? Quaternion::FromToRotation(Vector3::up(), axis) : Quaternion::identity();
    return ToBt((p0 + p1) * 0.5f, q);
}

// Needs three positive half sizes; a NaN fails the comparison and is refused too.
bool ValidBox(Vector3 halfExtents) { return halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0; }

}  // namespace

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHitInfo* hit, float maxDistance, int layerMask,
                           QueryTriggerInteraction qti) const {
    // An invalid ray counts as a miss and leaves hit as it was.
    if (!ValidDirection(direction) || !(maxDistance > 0)) return false;
    btVector3 from = ToBt(origin), to = ToBt(origin + direction.normalized() * ClampDistance(maxDistance));
    HitSink sink;
    RayCollector cb(*impl_, layerMask, qti, sink, from, to);
    impl_->world->rayTest(from, to, cb);
    if (sink.any && hit) *hit = sink.nearest;
    return sink.any;
}

std::vector<RaycastHitInfo> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                                     int layerMask, QueryTriggerInteraction qti, bool sort) const {
    // Collected in a local list first, then copied into the vector returned.
    HitList hits;
    RaycastAllInto(hits.list, origin, direction, maxDistance, layerMask, qti, sort);
    return {hits.list.begin(), hits.list.end()};
}

void PhysicsWorld::RaycastAllInto(std::pmr::vector<RaycastHitInfo>& out, Vector3 origin, Vector3 direction,
                                  float maxDistance, int layerMask, QueryTriggerInteraction qti, bool sort) const {
    RayHitsInto(out, *impl_, origin, direction, maxDistance, layerMask, qti);
    // Without sorting, hits stay in the order Bullet reported them, which is not by distance. Hits
    // at equal distance have no set order even when sorted.
    if (sort)
        std::sort(out.begin(), out.end(),
                  [](const RaycastHitInfo& a, const RaycastHitInfo& b) { return a.distance < b.distance; });
}

int PhysicsWorld::RaycastNonAlloc(Vector3 origin, Vector3 direction, std::span<RaycastHitInfo> results,
                                  float maxDistance, int layerMask, QueryTriggerInteraction qti) const {
    HitList hits;
    // The hits are not sorted before copying, so a span that is too small may miss the nearest
    // one.
    return CopyOut(RayHitsInto(hits.list, *impl_, origin, direction, maxDistance, layerMask, qti), results);
}

bool PhysicsWorld::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHitInfo* hit, float maxDistance,
                              int layerMask, QueryTriggerInteraction qti) const {
    // Without a positive radius this is an ordinary raycast, and so refuses a zero maxDistance
    // that a sweep would accept.
    if (!(radius > 0)) return Raycast(origin, direction, hit, maxDistance, layerMask, qti);
    btSphereShape s(radius);
    return SweepNearest(*impl_, s, ToBt(origin, {}), direction, maxDistance, layerMask, qti, hit);
}

std::vector<RaycastHitInfo> PhysicsWorld::SphereCastAll(Vector3 origin, float radius, Vector3 direction,
                                                        float maxDistance, int layerMask,
                                                        QueryTriggerInteraction qti) const {
    HitList hits;
    SphereHitsInto(hits.list, *impl_, origin, radius, direction, maxDistance, layerMask, qti);
    // One hit per collider, in no order of distance; callers that need one must sort.
    return {hits.list.begin(), hits.list.end()};
}

void PhysicsWorld::SphereCastAllInto(std::pmr::vector<RaycastHitInfo>& out, Vector3 origin, float radius,
                                     Vector3 direction, float maxDistance, int layerMask, QueryTriggerInteraction qti,
                                     BodyId ignoreBody) const {
    // Id 0 ignores nothing, and neither does an id for which no body is found.
    const BodyRec* ignored = ignoreBody ? impl_->body(ignoreBody) : nullptr;
    SphereHitsInto(out, *impl_, origin, radius, direction, maxDistance, layerMask, qti,
                   ignored ? ignored->rb.get() : nullptr);
}

int PhysicsWorld::SphereCastNonAlloc(Vector3 origin, float radius, Vector3 direction, std::span<RaycastHitInfo> results,
                                     float maxDistance, int layerMask, QueryTriggerInteraction qti) const {
    HitList hits;
    return CopyOut(SphereHitsInto(hits.list, *impl_, origin, radius, direction, maxDistance, layerMask, qti), results);
}

bool PhysicsWorld::CapsuleCast(Vector3 p0, Vector3 p1, float radius, Vector3 direction, RaycastHitInfo* hit,
                               float maxDistance, int layerMask, QueryTriggerInteraction qti) const {
    // Unlike the sphere cast there is no fallback to a ray: without a positive radius the answer
    // is a miss.
    if (!(radius > 0)) return false;
    float half;
    btTransform t = CapsuleTransform(p0, p1, half);
    btCapsuleShape s(radius, half * 2);
    return SweepNearest(*impl_, s, t, direction, maxDistance, layerMask, qti, hit);
}

bool PhysicsWorld::BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, Quaternion orientation,
                           RaycastHitInfo* hit, float maxDistance, int layerMask, QueryTriggerInteraction qti) const {
    if (!ValidBox(halfExtents)) return false;
    // Bullet's box also takes half sizes: (1, 2, 3) makes a box of 2 by 4 by 6.
    btBoxShape s(ToBt(halfExtents));
    return SweepNearest(*impl_, s, ToBt(center, orientation.normalized()), direction, maxDistance, layerMask, qti, hit);
}

void PhysicsWorld::OverlapSphereInto(std::pmr::vector<ColliderId>& out, Vector3 center, float radius, int layerMask,
                                     QueryTriggerInteraction qti) const {
    // Overlap clears the list too, but is not reached when the radius is refused, and old ids
    // would then remain.
    out.clear();
    if (!(radius > 0)) return;
    btSphereShape s(radius);
    Overlap(*impl_, s, ToBt(center, {}), layerMask, qti, out);
}

void PhysicsWorld::OverlapBoxInto(std::pmr::vector<ColliderId>& out, Vector3 center, Vector3 halfExtents,
                                  Quaternion orientation, int layerMask, QueryTriggerInteraction qti) const {
    out.clear();
    // A flat or inverted box finds nothing; the list is already empty by now.
    if (!ValidBox(halfExtents)) return;
    btBoxShape s(ToBt(halfExtents));
    Overlap(*impl_, s, ToBt(center, orientation.normalized()), layerMask, qti, out);
}

void PhysicsWorld::OverlapCapsuleInto(std::pmr::vector<ColliderId>& out, Vector3 p0, Vector3 p1, float radius,
                                      int layerMask, QueryTriggerInteraction qti) const {
    out.clear();
    if (!(radius > 0)) return;
    float half;
    btTransform t = CapsuleTransform(p0, p1, half);
    // The height is the distance from p0 to p1; the round caps reach one radius beyond each.
    btCapsuleShape s(radius, half * 2);
    Overlap(*impl_, s, t, layerMask, qti, out);
}

std::vector<ColliderId> PhysicsWorld::OverlapSphere(Vector3 center, float radius, int layerMask,
                                                    QueryTriggerInteraction qti) const {
    FoundList found;
    OverlapSphereInto(found.list, center, radius, layerMask, qti);
    return {found.list.begin(), found.list.end()};
}

std::vector<ColliderId> PhysicsWorld::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation,
                                                 int layerMask, QueryTriggerInteraction qti) const {
    FoundList found;
    OverlapBoxInto(found.list, center, halfExtents, orientation, layerMask, qti);
    return {found.list.begin(), found.list.end()};
}

std::vector<ColliderId> PhysicsWorld::OverlapCapsule(Vector3 p0, Vector3 p1, float radius, int layerMask,
                                                     QueryTriggerInteraction qti) const {
    FoundList found;
    OverlapCapsuleInto(found.list, p0, p1, radius, layerMask, qti);
    return {found.list.begin(), found.list.end()};
}

int PhysicsWorld::OverlapSphereNonAlloc(Vector3 center, float radius, std::span<ColliderId> results, int layerMask,
                                        QueryTriggerInteraction qti) const {
    if (!(radius > 0)) return 0;
    btSphereShape s(radius);
    // Declared here because OverlapLocal returns a reference into it, which has to last until
    // CopyOut is done.
    FoundList found;
    return CopyOut(OverlapLocal(found, *impl_, s, ToBt(center, {}), layerMask, qti), results);
}
int PhysicsWorld::OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, std::span<ColliderId> results,
                                     Quaternion orientation, int layerMask, QueryTriggerInteraction qti) const {
    if (!ValidBox(halfExtents)) return 0;
    btBoxShape s(ToBt(halfExtents));
    FoundList found;
    // Returns at most results.size(), so a full span may mean that more colliders overlap than
    // were written.
    return CopyOut(OverlapLocal(found, *impl_, s, ToBt(center, orientation.normalized()), layerMask, qti), results);
}
int PhysicsWorld::OverlapCapsuleNonAlloc(Vector3 p0, Vector3 p1, float radius, std::span<ColliderId> results,
                                         int layerMask, QueryTriggerInteraction qti) const {
    if (!(radius > 0)) return 0;
    float half;
    btTransform t = CapsuleTransform(p0, p1, half);
    btCapsuleShape s(radius, half * 2);
    FoundList found;
    return CopyOut(OverlapLocal(found, *impl_, s, t, layerMask, qti), results);
}

bool PhysicsWorld::CheckSphere(Vector3 center, float radius, int layerMask, QueryTriggerInteraction qti) const {
    if (!(radius > 0)) return false;
    btSphereShape s(radius);
    FoundList found;
    // The last argument stops the search after the first find, as only whether the list is empty
    // matters.
    return !OverlapLocal(found, *impl_, s, ToBt(center, {}), layerMask, qti, true).empty();
}

bool PhysicsWorld::CheckCapsule(Vector3 p0, Vector3 p1, float radius, int layerMask,
                                QueryTriggerInteraction qti) const {
    if (!(radius > 0)) return false;
    float half;
    btTransform t = CapsuleTransform(p0, p1, half);
    btCapsuleShape s(radius, half * 2);
    FoundList found;
    // Being unable to build a capsule counts as no overlap above; here a single accepted collider
    // is enough for true.
    return !OverlapLocal(found, *impl_, s, t, layerMask, qti, true).empty();
}

bool PhysicsWorld::CheckBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int layerMask,
                            QueryTriggerInteraction qti) const {
    if (!ValidBox(halfExtents)) return false;
    btBoxShape s(ToBt(halfExtents));
    FoundList found;
    // The rotation is normalized first, since a quaternion of another length does not describe a
    // pure rotation.
    return !OverlapLocal(found, *impl_, s, ToBt(center, orientation.normalized()), layerMask, qti, true).empty();
}

}  // namespace kd
