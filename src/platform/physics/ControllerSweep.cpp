#include "platform/physics/ControllerSweep.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/QueryContext.h"

namespace kd::physics_detail {

namespace {

// Bullet's convex cast stops this close to a surface; a sweep that starts this close (and moves
// towards it) hits at once.
constexpr btScalar kTouching = 0.001f;

bool BoxesMeet(const btVector3& aMin, const btVector3& aMax, const btVector3& bMin, const btVector3& bMax) {
    return aMin.x() <= bMax.x() && aMax.x() >= bMin.x() && aMin.y() <= bMax.y() && aMax.y() >= bMin.y() &&
           aMin.z() <= bMax.z() && aMax.z() >= bMin.z();
}

bool Inside(const btVector3& mn, const btVector3& mx, const btVector3& outerMin, const btVector3& outerMax) {
    return mn.x() >= outerMin.x() && mn.y() >= outerMin.y() && mn.z() >= outerMin.z() && mx.x() <= outerMax.x() &&
           mx.y() <= outerMax.y() && mx.z() <= outerMax.z();
}

void Report(btCollisionWorld::ConvexResultCallback& cb, const btCollisionObject* o,
            btCollisionWorld::LocalShapeInfo* info, const btVector3& normal, const btVector3& point,
            btScalar fraction) {
    btCollisionWorld::LocalConvexResult r(o, info, normal, point, fraction);
    cb.addSingleResult(r, true);
}

// Bullet's own cast of a convex shape against one triangle of a mesh, as its world sweep runs it.
void BulletTriangleCast(const btConvexShape* shape, const btTransform& from, const btTransform& to,
                        const ControllerScratch::LaterTriangle& t, btCollisionWorld::ConvexResultCallback& cb) {
    btTriangleShape triangle(t.v[0], t.v[1], t.v[2]);
    triangle.setMargin(t.margin);
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver depth;
    btContinuousConvexCollision caster(shape, &triangle, &simplex, &depth);
    btConvexCast::CastResult r;
    r.m_fraction = 1;
    r.m_allowedPenetration = 0;
    const btTransform& at = t.object->getWorldTransform();
    if (!caster.calcTimeOfImpact(from, to, at, at, r)) return;
    if (r.m_normal.length2() <= btScalar(0.0001) || r.m_fraction >= cb.m_closestHitFraction) return;
    btCollisionWorld::LocalShapeInfo info;
    info.m_shapePart = t.part;
    info.m_triangleIndex = t.index;
    Report(cb, t.object, &info, r.m_normal.normalized(), r.m_hitPoint, r.m_fraction);
}

// A box: its six faces. The flat part of a face is the core box's face (Bullet rounds a box's
// edges and corners by its margin).
void SweepBox(const btCollisionObject* o, const btBoxShape& box, const UprightCapsule& s, ControllerScratch& k,
              btCollisionWorld::ConvexResultCallback& cb) {
    const btTransform& t = o->getWorldTransform();
    const btMatrix3x3& basis = t.getBasis();
    const btVector3& core = box.getImplicitShapeDimensions();
    const btScalar margin = box.getMargin();
    btScalar latest = -1;
    bool touches = false;
    btVector3 touchNormal, touchPoint;
    for (int axis = 0; axis < 3; ++axis) {
        const btVector3 dir = basis.getColumn(axis);
        const int a = (axis + 1) % 3, b = (axis + 2) % 3;
        const btVector3 ea = basis.getColumn(a) * core[a], eb = basis.getColumn(b) * core[b];
        for (btScalar sign : {btScalar(1), btScalar(-1)}) {
            const btVector3 n = dir * sign;
            const btVector3 centre = t.getOrigin() + n * core[axis];
            const btVector3 corners[4] = {centre + ea + eb, centre - ea + eb, centre - ea - eb, centre + ea - eb};
            btScalar fraction = 0;
            btVector3 point;
            const FaceMeet meet = MeetFace(s, n, n.dot(centre), margin, corners, 4, fraction, point);
            if (meet == FaceMeet::Never) return;  // the box lies wholly behind this face's plane
            if (meet == FaceMeet::Unknown) continue;
            if (fraction > latest || (fraction == latest && meet == FaceMeet::Touches && !touches)) {
                latest = fraction;
                touches = meet == FaceMeet::Touches;
                touchNormal = n;
                touchPoint = point;
            }
        }
    }
    // The capsule meets the box only once it is on the inner side of every face's plane.
    if (latest >= cb.m_closestHitFraction) return;
    if (touches) {
        Report(cb, o, nullptr, touchNormal, touchPoint, latest);
        return;
    }
    k.laterObjects.push_back({o, std::max(latest, btScalar(0))});
}

struct MeshSweep : btTriangleCallback {
    const btCollisionObject* object;
    const UprightCapsule& s;
    ControllerScratch& k;
    btCollisionWorld::ConvexResultCallback& cb;
    btScalar margin;

    MeshSweep(const btCollisionObject* o, const UprightCapsule& sweep, ControllerScratch& scratch,
              btCollisionWorld::ConvexResultCallback& c, btScalar m)
        : object(o), s(sweep), k(scratch), cb(c), margin(m) {}

    void Later(const btVector3* tri, int part, int index, btScalar bound) {
        ControllerScratch::LaterTriangle& l = k.laterTriangles.emplace_back();
        l.object = object;
        l.v[0] = tri[0];
        l.v[1] = tri[1];
        l.v[2] = tri[2];
        l.margin = margin;
        l.bound = bound;
        l.part = part;
        l.index = index;
    }

    void processTriangle(btVector3* tri, int part, int index) override {
        const btTransform& t = object->getWorldTransform();
        const btVector3 v[3] = {t * tri[0], t * tri[1], t * tri[2]};
        btVector3 n = (v[1] - v[0]).cross(v[2] - v[0]);
        if (n.length2() < btScalar(1e-12)) {
            Later(tri, part, index, 0);
            return;
        }
        n.normalize();
        btScalar d = n.dot(v[0]);
        if (n.dot(s.from) < d) {  // either side of a triangle is solid
            n = -n;
            d = -d;
        }
        btScalar fraction = 0;
        btVector3 point;
        switch (MeetFace(s, n, d, margin, v, 3, fraction, point)) {
            case FaceMeet::Never:
                return;
            case FaceMeet::Unknown:
                Later(tri, part, index, 0);
                return;
            case FaceMeet::Beyond:
                if (fraction < cb.m_closestHitFraction) Later(tri, part, index, fraction);
                return;
            case FaceMeet::Touches:
                if (fraction < cb.m_closestHitFraction) {
                    btCollisionWorld::LocalShapeInfo info;
                    info.m_shapePart = part;
                    info.m_triangleIndex = index;
                    Report(cb, object, &info, n, point, fraction);
                }
                return;
        }
    }
};

void SweepMesh(const btCollisionObject* o, const btConvexShape* shape, const UprightCapsule& s, ControllerScratch& k,
               btCollisionWorld::ConvexResultCallback& cb) {
    auto* mesh =
        const_cast<btBvhTriangleMeshShape*>(static_cast<const btBvhTriangleMeshShape*>(o->getCollisionShape()));
    const btTransform toLocal = o->getWorldTransform().inverse();
    btVector3 boxMin, boxMax;
    shape->getAabb(btTransform(toLocal.getBasis()), boxMin, boxMax);
    MeshSweep visit(o, s, k, cb, mesh->getMargin());
    mesh->performConvexcast(&visit, toLocal * s.from, toLocal * (s.from + s.delta), boxMin, boxMax);
}

}  // namespace

ControllerScratch::ControllerScratch() {
    nearby.reserve(64);
    laterObjects.reserve(32);
    laterTriangles.reserve(64);
}

FaceMeet MeetFace(const UprightCapsule& s, const btVector3& n, btScalar d, btScalar margin, const btVector3* corners,
                  int cornerCount, btScalar& fraction, btVector3& point) {
    const btScalar reach = s.radius + margin;
    const btScalar gap = n.dot(s.from) - std::fabs(n.y()) * s.half - d - reach;
    if (gap < 0) return FaceMeet::Unknown;
    const btScalar approach = -n.dot(s.delta);
    if (approach <= SIMD_EPSILON) return FaceMeet::Never;
    const btScalar t = gap <= kTouching ? btScalar(0) : gap / approach;
    if (t > 1) return FaceMeet::Never;
    fraction = t;
    // Where the capsule meets the plane: the end of its axis nearer the plane, or its whole axis
    // when it stands parallel to the plane.
    const btVector3 centre = s.from + s.delta * t - n * reach;
    btVector3 p0 = centre, p1 = centre;
    if (std::fabs(n.y()) < btScalar(1e-6)) {
        p0.setY(centre.y() - s.half);
        p1.setY(centre.y() + s.half);
    } else {
        const btScalar end = n.y() > 0 ? -s.half : s.half;
        p0.setY(centre.y() + end);
        p1 = p0;
    }
    // Clip that segment to the face, edge by edge.
    btVector3 mid(0, 0, 0);
    for (int i = 0; i < cornerCount; ++i) mid += corners[i];
    mid /= btScalar(cornerCount);
    btScalar lo = 0, hi = 1;
    const btVector3 along = p1 - p0;
    for (int i = 0; i < cornerCount; ++i) {
        const btVector3& a = corners[i];
        const btVector3& b = corners[(i + 1) % cornerCount];
        btVector3 inward = n.cross(b - a);
        if (inward.dot(mid - a) < 0) inward = -inward;
        const btScalar at0 = inward.dot(p0 - a);
        const btScalar rate = inward.dot(along);
        if (std::fabs(rate) < btScalar(1e-12)) {
            if (at0 < 0) return FaceMeet::Beyond;
            continue;
        }
        const btScalar cross = -at0 / rate;  // where the segment crosses this edge's line
        if (rate > 0)
            lo = std::max(lo, cross);
        else
            hi = std::min(hi, cross);
        if (lo > hi) return FaceMeet::Beyond;
    }
    // On the face's surface (a sweep that starts touching stops short of it).
    point = p0 + along * ((lo + hi) * btScalar(0.5));
    point -= n * (n.dot(point) - d - margin);
    return FaceMeet::Touches;
}

void GatherNearby(QueryContext& q, const btCollisionWorld& world, const btVector3& mn, const btVector3& mx,
                  const btCollisionWorld::ConvexResultCallback& filter) {
    ControllerScratch& k = *q.controller;
    k.nearby.clear();
    struct Leaf : btDbvt::ICollide {
        ControllerScratch& k;
        const btCollisionWorld::ConvexResultCallback& filter;
        Leaf(ControllerScratch& s, const btCollisionWorld::ConvexResultCallback& f) : k(s), filter(f) {}
        void Process(const btDbvtNode* leaf) override {
            auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
            if (filter.needsCollision(proxy))
                k.nearby.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        }
    } leaf(k, filter);
    const btDbvtVolume volume = btDbvtVolume::FromMM(mn, mx);
    auto* bp = static_cast<const btDbvtBroadphase*>(world.getBroadphase());
    for (const btDbvt& tree : bp->m_sets) tree.collideTVNoStackAlloc(tree.m_root, volume, q.stack, leaf);
    k.gatheredMin = mn;
    k.gatheredMax = mx;
    k.gathered = true;
}

void SweepNearby(QueryContext& q, const btCollisionWorld& world, const btConvexShape* shape, const UprightCapsule& s,
                 btCollisionWorld::ConvexResultCallback& cb) {
    ControllerScratch& k = *q.controller;
    const btVector3 extent(s.radius, s.half + s.radius, s.radius);
    const btVector3 to = s.from + s.delta;
    btVector3 mn = s.from, mx = s.from;
    mn.setMin(to);
    mx.setMax(to);
    mn -= extent;
    mx += extent;
    if (!k.gathered || !Inside(mn, mx, k.gatheredMin, k.gatheredMax)) GatherNearby(q, world, mn, mx, cb);
    k.laterObjects.clear();
    k.laterTriangles.clear();
    for (const btCollisionObject* o : k.nearby) {
        if (cb.m_closestHitFraction == btScalar(0)) return;
        const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        if (!proxy || !BoxesMeet(mn, mx, proxy->m_aabbMin, proxy->m_aabbMax)) continue;
        const btCollisionShape* other = o->getCollisionShape();
        switch (other->getShapeType()) {
            case BOX_SHAPE_PROXYTYPE:
                SweepBox(o, *static_cast<const btBoxShape*>(other), s, k, cb);
                break;
            case TRIANGLE_MESH_SHAPE_PROXYTYPE:
                SweepMesh(o, shape, s, k, cb);
                break;
            default:
                k.laterObjects.push_back({o, 0});
                break;
        }
    }
    const btTransform from(btQuaternion::getIdentity(), s.from), toPose(btQuaternion::getIdentity(), to);
    for (const ControllerScratch::LaterObject& l : k.laterObjects) {
        if (l.bound >= cb.m_closestHitFraction) continue;
        btCollisionWorld::objectQuerySingle(shape, from, toPose, const_cast<btCollisionObject*>(l.object),
                                            l.object->getCollisionShape(), l.object->getWorldTransform(), cb, 0);
    }
    for (const ControllerScratch::LaterTriangle& l : k.laterTriangles) {
        if (l.bound >= cb.m_closestHitFraction) continue;
        BulletTriangleCast(shape, from, toPose, l, cb);
    }
}

}  // namespace kd::physics_detail
