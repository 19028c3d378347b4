/*
 * Sweeps an upright capsule against the collision objects near it and reports contacts to a Bullet
 * convex callback. GatherNearby collects candidates into a scratch area, and SweepNearby reuses
 * them while a sweep stays inside the gathered box. Work then runs from cheap to dear: MeetFace
 * settles hits on the flat of box faces and triangles, SweepTriangle handles edges and corners,
 * and Bullet's own cast takes what neither can decide. Undecided items wait in lists with a lower
 * bound on their fraction and are skipped once the callback's closest hit is no later than that
 * bound.
 */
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

// Shared borders count as inside, so repeating a sweep over exactly the gathered box needs no new
// gather.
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
    // The corners stay in the object's own frame, since the cast places them with the object's
    // transform.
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
    // Skips a result whose normal is too short to normalise, or one no nearer than the closest so
    // far.
    if (r.m_normal.length2() <= btScalar(0.0001) || r.m_fraction >= cb.m_closestHitFraction) return;
    btCollisionWorld::LocalShapeInfo info;
    info.m_shapePart = t.part;
    info.m_triangleIndex = t.index;
    Report(cb, t.object, &info, r.m_normal.normalized(), r.m_hitPoint, r.m_fraction);
}

// The nearest entry of the moving point p + d t into a round primitive, as the root of
// a t^2 + 2 b t + c = 0 with c > 0 (outside at the start); false if it never enters.
bool Entry(btScalar a, btScalar b, btScalar c, btScalar& t) {
    // No entry when there is hardly any movement relative to the primitive or when it does not
    // lead closer. Example: a centre 5 away from the middle of a sphere of radius 1, moving 10
    // straight at it, has a = 100, b = -50, c = 24; disc is 100 and t = (50 - 10) / 100 = 0.4,
    // where the distance left is 1.
    if (a < btScalar(1e-12) || b >= 0) return false;
    const btScalar disc = b * b - a * c;
    if (disc < 0) return false;
    t = (-b - std::sqrt(disc)) / a;
    return t >= 0;
}

// The sweep of a sphere's centre (p moving by d) against the primitives the capsule's sweep
// against a triangle comes to. Each test keeps the nearest entry below best; inside is set when
// the start is already within reach.
struct RoundSweep {
    btVector3 d;
    btScalar r;
    btScalar best;
    btVector3 normal{0, 1, 0};
    btScalar axisY = 0;  // where on the capsule's axis (from its centre) the touch is
    bool found = false;
    bool inside = false;

    void Take(btScalar t, const btVector3& n, btScalar y) {
        // On a tie the earlier find stays, which makes the order of the tests matter.
        if (t >= best) return;
        best = t;
        normal = n;
        axisY = y;
        found = true;
    }

    // The triangle's face, from either side.
    void Face(const btVector3& p, btScalar y, const btVector3* tri, const btVector3& unit) {
        // n is turned towards the centre while unit keeps the winding of the corners; the edge
        // tests below need unit.
        btVector3 n = unit;
        btScalar dist = n.dot(p - tri[0]);
        if (dist < 0) {
            n = -n;
            dist = -dist;
        }
        const auto on = [&](const btVector3& q) {
            for (int i = 0; i < 3; ++i)
                if ((tri[(i + 1) % 3] - tri[i]).cross(q - tri[i]).dot(unit) < 0) return false;
            return true;
        };
        if (dist <= r) {
            if (on(p - n * dist)) inside = true;
            return;
        }
        const btScalar approach = -n.dot(d);
        if (approach <= SIMD_EPSILON) return;
        // With dist 3, r 0.5 and approach 5 this gives t = 0.5. The point tested is the centre
        // moved by t, then r back to the plane.
        const btScalar t = (dist - r) / approach;
        if (t < best && on(p + d * t - n * r)) Take(t, n, y);
    }

    // The round side of the segment e0-e1.
    void Edge(const btVector3& p, btScalar y, const btVector3& e0, const btVector3& e1) {
        const btVector3 e = e1 - e0, m = p - e0;
        const btScalar ee = e.dot(e);
        if (ee < btScalar(1e-12)) return;
        const btScalar md = m.dot(e), nd = d.dot(e);
        // c is the squared distance to the edge's line less r squared, multiplied by ee to avoid
        // dividing. An edge of length 2 at distance 3 with r = 1 gives 4 * 9 - 4 = 32.
        const btScalar c = ee * m.dot(m) - md * md - r * r * ee;
        if (c <= 0) {
            // Inside the endless cylinder but past an end of the edge, it is left to Corner.
            if (md >= 0 && md <= ee) inside = true;
            return;
        }
        btScalar t;
        if (!Entry(ee * d.dot(d) - nd * nd, ee * m.dot(d) - md * nd, c, t) || t >= best) return;
        // The place on the edge nearest the centre at the touch, 0 at e0 and 1 at e1; outside that
        // range the cylinder's wall is not part of the shape.
        const btScalar along = (md + nd * t) / ee;
        if (along < 0 || along > 1) return;
        const btVector3 n = p + d * t - (e0 + e * along);
        if (n.length2() > btScalar(1e-12)) Take(t, n.normalized(), y);
    }

    void Corner(const btVector3& p, btScalar y, const btVector3& v) {
        const btVector3 m = p - v;
        const btScalar c = m.dot(m) - r * r;
        if (c <= 0) {
            inside = true;
            return;
        }
        btScalar t;
        if (!Entry(d.dot(d), m.dot(d), c, t) || t >= best) return;
        const btVector3 n = p + d * t - v;
        if (n.length2() > btScalar(1e-12)) Take(t, n.normalized(), y);
    }

    // The flat side swept by the edge e0-e1 drawn out along y by +-half.
    void Side(const btVector3& p, const btVector3& e0, const btVector3& e1, btScalar half) {
        const btVector3 e = e1 - e0;
        // Crossing with the upright axis gives a horizontal normal, so the side stands upright
        // however the edge slopes.
        btVector3 n = e.cross(btVector3(0, 1, 0));
        const btScalar flat = e.x() * e.x() + e.z() * e.z();
        if (flat < btScalar(1e-12)) return;  // an upright edge draws out no side
        n.normalize();
        btScalar dist = n.dot(p - e0);
        if (dist < 0) {
            n = -n;
            dist = -dist;
        }
        btScalar up = 0;
        const auto on = [&](const btVector3& q) {
            const btVector3 m = q - e0;
            const btScalar along = (m.x() * e.x() + m.z() * e.z()) / flat;
            // Height of q above the edge at the same place along it. The test leaves this in up,
            // which Take reads right after, negated: a centre 0.3 above the edge touches with the
            // axis point 0.3 below the centre.
            up = m.y() - along * e.y();
            return along >= 0 && along <= 1 && up >= -half && up <= half;
        };
        if (dist <= r) {
            if (on(p - n * dist)) inside = true;
            return;
        }
        const btScalar approach = -n.dot(d);
        if (approach <= SIMD_EPSILON) return;
        const btScalar t = (dist - r) / approach;
        if (t < best && on(p + d * t - n * r)) Take(t, n, -up);
    }

    // The round side of the upright segment through v from -half to +half.
    void Upright(const btVector3& p, const btVector3& v, btScalar half) {
        const btScalar mx = p.x() - v.x(), mz = p.z() - v.z();
        // Seen from above this is a circle of radius r, so height plays no part until the entry is
        // known.
        const btScalar c = mx * mx + mz * mz - r * r;
        if (c <= 0) {
            if (std::fabs(p.y() - v.y()) <= half) inside = true;
            return;
        }
        btScalar t;
        if (!Entry(d.x() * d.x() + d.z() * d.z(), mx * d.x() + mz * d.z(), c, t) || t >= best) return;
        if (std::fabs(p.y() + d.y() * t - v.y()) > half) return;
        const btVector3 n(mx + d.x() * t, 0, mz + d.z() * t);
        if (n.length2() > btScalar(1e-12)) Take(t, n.normalized(), v.y() - (p.y() + d.y() * t));
    }
};

}  // namespace

// Treats the capsule as a sphere slid along an upright axis, which lets its centre be swept as a
// point against the triangle drawn out by that axis and rounded by the radius plus margin. Never
// also covers a touch at or past limit; Unknown means a triangle without area or a start within
// reach. The outputs are written for Touches and left alone otherwise.
FaceMeet SweepTriangle(const UprightCapsule& s, const btVector3* tri, btScalar margin, btScalar limit,
                       btScalar& fraction, btVector3& normal, btVector3& point) {
    btVector3 unit = (tri[1] - tri[0]).cross(tri[2] - tri[0]);
    if (unit.length2() < btScalar(1e-12)) return FaceMeet::Unknown;
    unit.normalize();
    // The capsule's axis through the triangle: it starts inside the drawn-out triangle.
    if (std::fabs(unit.y()) > btScalar(1e-6)) {
        const btScalar y = s.from.y() - unit.dot(s.from - tri[0]) / unit.y();
        if (std::fabs(y - s.from.y()) <= s.half) {
            const btVector3 q(s.from.x(), y, s.from.z());
            bool on = true;
            for (int i = 0; i < 3 && on; ++i) on = (tri[(i + 1) % 3] - tri[i]).cross(q - tri[i]).dot(unit) >= 0;
            // RoundSweep looks for overlap near the ends of the axis, the sides and the uprights,
            // so it would miss a wide triangle cutting the middle: with half 2 and radius 0.5 both
            // ends are 2 away from a level one.
            if (on) return FaceMeet::Unknown;
        }
    }
    RoundSweep round{s.delta, s.radius + margin, limit};
    for (btScalar y : {-s.half, s.half}) {
        const btVector3 end = s.from + btVector3(0, y, 0);
        round.Face(end, y, tri, unit);
        for (int i = 0; i < 3; ++i) {
            round.Edge(end, y, tri[i], tri[(i + 1) % 3]);
            round.Corner(end, y, tri[i]);
        }
    }
    for (int i = 0; i < 3; ++i) {
        round.Side(s.from, tri[i], tri[(i + 1) % 3], s.half);
        round.Upright(s.from, tri[i], s.half);
    }
    if (round.inside) return FaceMeet::Unknown;
    if (!round.found) return FaceMeet::Never;
    fraction = round.best;
    normal = round.normal;
    if (std::fabs(normal.y()) < btScalar(1e-6) && std::fabs(unit.y()) < btScalar(1e-6)) {
        // An upright triangle met side on: the capsule's axis touches it along a stretch (the
        // triangle's cut along the line of touch, within the axis); the touch is its middle.
        const btVector3 centre = s.from + s.delta * round.best;
        const btVector3 line = centre - normal * round.r;
        btVector3 w = unit.cross(btVector3(0, 1, 0));
        w.normalize();
        const btScalar u = w.dot(line);
        constexpr btScalar kOnLine = 1e-4f;
        btScalar lo = BT_LARGE_FLOAT, hi = -BT_LARGE_FLOAT;
        for (int i = 0; i < 3; ++i) {
            const btVector3 &a = tri[i], &b = tri[(i + 1) % 3];
            const btScalar ua = w.dot(a) - u, ub = w.dot(b) - u;
            // A corner on the line is taken as it is; this also keeps an edge lying along the line
            // from being divided by nearly zero.
            if (std::fabs(ua) <= kOnLine) {
                lo = std::min(lo, a.y());
                hi = std::max(hi, a.y());
            } else if (std::fabs(ub) > kOnLine && (ua < 0) != (ub < 0)) {
                // Corners at ua = -1, height 0 and ub = 3, height 4 cross a quarter of the way
                // along: height 1.
                const btScalar y = a.y() + (b.y() - a.y()) * (ua / (ua - ub));
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
        }
        lo = std::max(lo, centre.y() - s.half);
        hi = std::min(hi, centre.y() + s.half);
        // When the cut and the axis do not overlap, a rounded end touches, and the value found by
        // the sweep stands.
        if (lo <= hi) round.axisY = (lo + hi) * btScalar(0.5) - centre.y();
    }
    // Straight out from the point of the capsule's axis that touches.
    point = s.from + s.delta * round.best + btVector3(0, round.axisY, 0) - normal * s.radius;
    return FaceMeet::Touches;
}

namespace {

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
            // The capsule starts within reach of this plane, so the face says nothing of when the
            // box is met.
            if (meet == FaceMeet::Unknown) continue;
            // The latest crossing counts: planes met at 0.2 and 0.5 mean no contact before 0.5. On
            // a tie a face touched on its flat is preferred, as it gives a finished hit.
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
    // With no plane crossed latest is still -1, so the bound is raised to 0. The flag sends the
    // box to SweepBoxEdges first.
    k.laterObjects.push_back({o, std::max(latest, btScalar(0)), true});
}

// A box met off its faces' flat parts: as its twelve triangles, thickened by its margin. False
// when the capsule starts within reach of the box (left to Bullet).
bool SweepBoxEdges(const btCollisionObject* o, const UprightCapsule& s, btCollisionWorld::ConvexResultCallback& cb) {
    const auto& box = *static_cast<const btBoxShape*>(o->getCollisionShape());
    const btTransform& t = o->getWorldTransform();
    const btVector3& core = box.getImplicitShapeDimensions();
    const btVector3 local = t.invXform(s.from);
    // The triangles describe the surface alone; a capsule whose centre is in the core could sit
    // clear of them, so Bullet has to decide.
    if (std::fabs(local.x()) <= core.x() && std::fabs(local.y()) <= core.y() && std::fabs(local.z()) <= core.z())
        return false;
    btVector3 corner[8];
    for (int i = 0; i < 8; ++i)
        corner[i] =
            t * btVector3(i & 1 ? core.x() : -core.x(), i & 2 ? core.y() : -core.y(), i & 4 ? core.z() : -core.z());
    // Each face as two triangles, by its corners' numbers.
    static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                         {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    btScalar best = cb.m_closestHitFraction;
    bool found = false;
    btVector3 normal, point;
    for (const auto& f : kFaces)
        for (int half = 0; half < 2; ++half) {
            // Both halves share the face's first corner: face {0, 2, 6, 4} gives 0, 2, 6 and 0, 6,
            // 4.
            const btVector3 tri[3] = {corner[f[0]], corner[f[1 + half]], corner[f[2 + half]]};
            btScalar fraction;
            btVector3 n, p;
            const FaceMeet meet = SweepTriangle(s, tri, box.getMargin(), best, fraction, n, p);
            // Nothing has been reported yet, so giving the box to Bullet here cannot leave a
            // double hit.
            if (meet == FaceMeet::Unknown) return false;
            if (meet != FaceMeet::Touches) continue;
            best = fraction;
            normal = n;
            point = p;
            found = true;
        }
    if (found) Report(cb, o, nullptr, normal, point, best);
    return true;
}

// Receives the mesh's triangles from Bullet's tree walk and either settles them by their flat or
// puts them off through Later. It holds references to the caller's sweep, scratch and callback, so
// it must not outlive the call in SweepMesh.
struct MeshSweep : btTriangleCallback {
    const btCollisionObject* object;
    const UprightCapsule& s;
    ControllerScratch& k;
    btCollisionWorld::ConvexResultCallback& cb;
    btScalar margin;

    MeshSweep(const btCollisionObject* o, const UprightCapsule& sweep, ControllerScratch& scratch,
              btCollisionWorld::ConvexResultCallback& c, btScalar m)
        : object(o), s(sweep), k(scratch), cb(c), margin(m) {}

    // The corners are kept in the object's frame, as passed in; SweepNearby and BulletTriangleCast
    // apply the transform themselves.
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
                // The capsule cannot meet an edge before it reaches the plane, so the fraction
                // serves as a lower bound.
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
    // Just the rotation is used: the box must be relative to the capsule's centre, as the walk
    // adds it along the path.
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

// n must face the capsule's start, since a negative gap is read as an overlap and gives Unknown.
// fraction is set for Beyond as well as Touches, and callers use it as a bound.
FaceMeet MeetFace(const UprightCapsule& s, const btVector3& n, btScalar d, btScalar margin, const btVector3* corners,
                  int cornerCount, btScalar& fraction, btVector3& point) {
    const btScalar reach = s.radius + margin;
    // Distance left between the plane and the nearest part of the capsule. A floor at height 0
    // with the centre at 2, half 0.5, radius 0.4 and margin 0.1 leaves 2 - 0.5 - 0.5 = 1; moving
    // down by 4 then gives t = 0.25.
    const btScalar gap = n.dot(s.from) - std::fabs(n.y()) * s.half - d - reach;
    if (gap < 0) return FaceMeet::Unknown;
    const btScalar approach = -n.dot(s.delta);
    if (approach <= SIMD_EPSILON) return FaceMeet::Never;
    // A tiny gap counts as contact at once, but after the approach test, so sliding along or
    // leaving the surface is not stopped.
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
    // The centre of the corners tells which side of an edge is inward, so they may wind either
    // way.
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
        // The segment runs along this edge or is a single point, so it lies wholly on one side of
        // the edge.
        if (std::fabs(rate) < btScalar(1e-12)) {
            if (at0 < 0) return FaceMeet::Beyond;
            continue;
        }
        // With at0 = -1 and rate = 4 the segment comes inside at 0.25, which raises lo; a falling
        // rate lowers hi in the same way.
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
            // The filter is applied here and not again in SweepNearby, so a kept list suits sweeps
            // with the same filter.
            if (filter.needsCollision(proxy))
                k.nearby.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        }
    } leaf(k, filter);
    const btDbvtVolume volume = btDbvtVolume::FromMM(mn, mx);
    auto* bp = static_cast<const btDbvtBroadphase*>(world.getBroadphase());
    for (const btDbvt& tree : bp->m_sets) tree.collideTVNoStackAlloc(tree.m_root, volume, q.stack, leaf);
    // The kept list is not refreshed while sweeps stay inside this box, so objects that enter it
    // later are not seen until the next gather.
    k.gatheredMin = mn;
    k.gatheredMax = mx;
    k.gathered = true;
}

void SweepNearby(QueryContext& q, const btCollisionWorld& world, const btConvexShape* shape, const UprightCapsule& s,
                 btCollisionWorld::ConvexResultCallback& cb) {
    ControllerScratch& k = *q.controller;
    const btVector3 extent(s.radius, s.half + s.radius, s.radius);
    const btVector3 to = s.from + s.delta;
    // The box round the whole path: from y 1 to y 0 with half 0.5 and radius 0.4 it spans -0.9 to
    // 1.9.
    btVector3 mn = s.from, mx = s.from;
    mn.setMin(to);
    mx.setMax(to);
    mn -= extent;
    mx += extent;
    if (!k.gathered || !Inside(mn, mx, k.gatheredMin, k.gatheredMax)) GatherNearby(q, world, mn, mx, cb);
    k.laterObjects.clear();
    k.laterTriangles.clear();
    for (const btCollisionObject* o : k.nearby) {
        // Nothing can be nearer than a hit at the start, so the deferred work is skipped too.
        if (cb.m_closestHitFraction == btScalar(0)) return;
        const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        // The gathered box can be larger than this sweep's, so the candidates are tested again.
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
                k.laterObjects.push_back({o, 0, false});
                break;
        }
    }
    const btTransform from(btQuaternion::getIdentity(), s.from), toPose(btQuaternion::getIdentity(), to);
    for (const ControllerScratch::LaterObject& l : k.laterObjects) {
        if (l.bound >= cb.m_closestHitFraction) continue;
        // False means the capsule starts within reach of the box, and Bullet's cast below takes
        // over.
        if (l.box && SweepBoxEdges(l.object, s, cb)) continue;
        btCollisionWorld::objectQuerySingle(shape, from, toPose, const_cast<btCollisionObject*>(l.object),
                                            l.object->getCollisionShape(), l.object->getWorldTransform(), cb, 0);
    }
    for (const ControllerScratch::LaterTriangle& l : k.laterTriangles) {
        if (l.bound >= cb.m_closestHitFraction) continue;
        const btTransform& at = l.object->getWorldTransform();
        const btVector3 tri[3] = {at * l.v[0], at * l.v[1], at * l.v[2]};
        btScalar fraction;
        btVector3 normal, point;
        switch (SweepTriangle(s, tri, l.margin, cb.m_closestHitFraction, fraction, normal, point)) {
            case FaceMeet::Touches: {
                btCollisionWorld::LocalShapeInfo info;
                info.m_shapePart = l.part;
                info.m_triangleIndex = l.index;
                Report(cb, l.object, &info, normal, point, fraction);
                break;
            }
            case FaceMeet::Unknown:
                BulletTriangleCast(shape, from, toPose, l, cb);
                break;
            default:
                break;
        }
    }
}

}  // namespace kd::physics_detail
