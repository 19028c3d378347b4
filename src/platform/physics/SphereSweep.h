#pragma once
// Exact sweep of a sphere against triangles, for the wheels: cheaper than Bullet's general
// convex cast on the many triangles of the city mesh.
#include <btBulletCollisionCommon.h>

namespace kd::physics_detail {

// Sphere of radius r moving from p0 by d. When it touches the triangle at a fraction t below
// tBest, sets tBest and the contact normal (from the triangle towards the sphere) and returns
// true. A sphere that already touches at the start hits at t = 0.
bool SweepSphereTriangle(const btVector3& p0, const btVector3& d, btScalar r, const btVector3* tri, btScalar& tBest,
                         btVector3& normal);

// The same against every triangle of a mesh collider object near the path.
struct MeshSphereSweep {
    btScalar fraction = 1;
    btVector3 normal{0, 1, 0};
    btVector3 point{0, 0, 0};
    int triangle = -1;
    bool hit = false;

    void Run(const btCollisionObject& mesh, const btVector3& from, const btVector3& to, btScalar radius);
};

}  // namespace kd::physics_detail
