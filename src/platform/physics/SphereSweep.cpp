/*
 * Finds the earliest fraction of a straight move at which a sphere touches a triangle or a mesh.
 * The flat face is tried first; when the contact misses it, the edges and corners are swept as a
 * moving point against cylinders and spheres of the same radius. One best fraction passes by
 * reference through the tests and can only shrink, so the last hit accepted is the earliest
 * contact. Run does this in the mesh's own space and turns the result back to world space.
 */
#include "platform/physics/SphereSweep.h"

#include <cmath>

namespace kd::physics_detail {

namespace {

// Needs n along the winding of a, b, c: with the opposite normal the signs flip and inner points
// fail. Points on an edge count as inside.
bool Inside(const btVector3& q, const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& n) {
    return (b - a).cross(q - a).dot(n) >= 0 && (c - b).cross(q - b).dot(n) >= 0 && (a - c).cross(q - c).dot(n) >= 0;
}

// First time the moving point p0 + d t comes within r of the segment e0-e1 (its round sides).
bool SweepEdge(const btVector3& p0, const btVector3& d, btScalar r, const btVector3& e0, const btVector3& e1,
               btScalar& tBest, btVector3& normal) {
    btVector3 e = e1 - e0, m = p0 - e0;
    btScalar ee = e.dot(e);
    if (ee < 1e-12f) return false;
    btScalar md = m.dot(e), nd = d.dot(e);
    // Distance to the edge's line gives a t^2 + 2 b t + c = 0, scaled by ee to avoid a division.
    // Edge (0,0,0) to (2,0,0), p0 (1,3,0), d (0,-4,0), r 1: a 64, b -48, c 32, so t = (48 - 16) /
    // 64 = 0.5.
    btScalar a = ee * d.dot(d) - nd * nd;
    btScalar b = ee * m.dot(d) - md * nd;
    btScalar c = ee * m.dot(m) - md * md - r * r * ee;
    btScalar t;
    if (c <= 0) {
        t = 0;  // already within the cylinder
    } else {
        if (a < 1e-12f) return false;
        btScalar disc = b * b - a * c;
        if (disc < 0) return false;
        t = (-b - std::sqrt(disc)) / a;
    }
    if (t < 0 || t > tBest) return false;
    btScalar s = (md + nd * t) / ee;
    // The quadratic is for an endless line; a touch beyond either end is left to SweepVertex.
    if (s < 0 || s > 1) return false;
    btVector3 n = (p0 + d * t) - (e0 + e * s);
    if (n.length2() < 1e-12f) return false;
    tBest = t;
    normal = n.normalized();
    return true;
}

bool SweepVertex(const btVector3& p0, const btVector3& d, btScalar r, const btVector3& v, btScalar& tBest,
                 btVector3& normal) {
    btVector3 m = p0 - v;
    btScalar c = m.dot(m) - r * r;
    btScalar t;
    if (c <= 0) {
        t = 0;
    } else {
        btScalar a = d.dot(d);
        if (a < 1e-12f) return false;
        btScalar b = m.dot(d);
        btScalar disc = b * b - a * c;
        if (disc < 0) return false;
        t = (-b - std::sqrt(disc)) / a;
    }
    if (t < 0 || t > tBest) return false;
    btVector3 n = p0 + d * t - v;
    if (n.length2() < 1e-12f) return false;
    tBest = t;
    normal = n.normalized();
    return true;
}

}  // namespace

bool SweepSphereTriangle(const btVector3& p0, const btVector3& d, btScalar r, const btVector3* tri, btScalar& tBest,
                         btVector3& normal) {
    const btVector3 &a = tri[0], &b = tri[1], &c = tri[2];
    btVector3 n = (b - a).cross(c - a);
    btScalar len = n.length();
    if (len < 1e-12f) return false;
    n /= len;
    const btVector3 face = n;  // winding normal, for the inside test
    btScalar dist0 = (p0 - a).dot(n);
    if (dist0 < 0) {
        // From here n points to the sphere's side, whichever way the triangle is wound.
        n = -n;
        dist0 = -dist0;
    }
    btScalar dn = d.dot(n);
    if (dist0 <= r) {
        if (Inside(p0 - n * dist0, a, b, c, face)) {
            if (tBest < 0) return false;
            tBest = 0;
            normal = n;
            return true;
        }
    } else if (dn < 0) {
        btScalar t = (dist0 - r) / -dn;
        if (t > tBest) return false;  // even the face is met later than what we have
        if (Inside(p0 + d * t - n * r, a, b, c, face)) {
            tBest = t;
            normal = n;
            return true;
        }
    } else {
        return false;  // moving away from the plane and not touching it
    }
    bool hit = false;
    // The |= runs every test even after a hit, since a later one may touch sooner.
    hit |= SweepEdge(p0, d, r, a, b, tBest, normal);
    hit |= SweepEdge(p0, d, r, b, c, tBest, normal);
    hit |= SweepEdge(p0, d, r, c, a, tBest, normal);
    hit |= SweepVertex(p0, d, r, a, tBest, normal);
    hit |= SweepVertex(p0, d, r, b, tBest, normal);
    hit |= SweepVertex(p0, d, r, c, tBest, normal);
    return hit;
}

void MeshSphereSweep::Run(const btCollisionObject& mesh, const btVector3& from, const btVector3& to, btScalar radius) {
    const btTransform& t = mesh.getWorldTransform();
    btVector3 p0 = t.invXform(from);
    btVector3 p1 = t.invXform(to);
    btVector3 d = p1 - p0;
    btVector3 mn = p0, mx = p0;
    mn.setMin(p1);
    mx.setMax(p1);
    btVector3 pad(radius, radius, radius);
    mn -= pad;
    mx += pad;

    struct Collect : btTriangleCallback {
        btVector3 p0, d;
        btScalar r, best;
        btVector3 normal{0, 1, 0};
        int triangle = -1;
        void processTriangle(btVector3* tri, int, int index) override {
            if (SweepSphereTriangle(p0, d, r, tri, best, normal)) triangle = index;
        }
    } cb;
    cb.p0 = p0;
    cb.d = d;
    cb.r = radius;
    // Starting from the fraction held so far lets one object run over several meshes and keep the
    // nearest hit; when no triangle is hit, the old result stays.
    cb.best = fraction;
    static_cast<const btConcaveShape*>(mesh.getCollisionShape())->processAllTriangles(&cb, mn, mx);
    if (cb.triangle < 0) return;
    hit = true;
    fraction = cb.best;
    triangle = cb.triangle;
    btVector3 nl = cb.normal;
    btVector3 centre = p0 + d * cb.best;
    normal = t.getBasis() * nl;
    point = t(centre - nl * radius);
}

}  // namespace kd::physics_detail
