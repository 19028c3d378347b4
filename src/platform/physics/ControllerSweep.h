#pragma once
// The character controller's sweeps. A move first gathers what lies near the capsule (one walk
// of the broadphase over the whole reach of the move); each sweep of the move then looks only at
// that list. An upright capsule against a flat face (a box's side, a mesh's triangle) is solved
// exactly on the face's plane: a sweep that moves along or away from a face it is clear of never
// touches it, and one whose first touch of the plane lies on the face touches the face there.
// Only touches on edges and corners, and other shapes, go to Bullet's convex cast (the one its
// world queries use), after the exact ones so that a nearer hit found already can skip them.
// Touches off a face are solved exactly too: the capsule against a triangle is a sphere against
// the triangle drawn out along the capsule's axis (its two ends, its sides, its upright edges),
// and a box is its twelve triangles. Only sweeps that start in touch are left to Bullet.
#include <btBulletDynamicsCommon.h>

#include <vector>

namespace kd::physics_detail {

struct QueryContext;

// An upright capsule (its axis along y) moved by delta: the axis segment is centre +- half.
struct UprightCapsule {
    btVector3 from;
    btVector3 delta;
    btScalar radius = 0;
    btScalar half = 0;
};

// A controller move's working lists, one set per query context (so per thread), kept between moves.
struct ControllerScratch {
    ControllerScratch();
    // What the broadphase found within the gathered box.
    std::vector<const btCollisionObject*> nearby;
    btVector3 gatheredMin{0, 0, 0}, gatheredMax{0, 0, 0};
    bool gathered = false;
    // The casts left to Bullet, each with the earliest time it could hit.
    struct LaterObject {
        const btCollisionObject* object;
        btScalar bound;
        bool box;  // met off its faces: solved as triangles first
    };
    struct LaterTriangle {
        const btCollisionObject* object;
        btVector3 v[3];  // in the mesh's own space
        btScalar margin;
        btScalar bound;
        int part, index;
    };
    std::vector<LaterObject> laterObjects;
    std::vector<LaterTriangle> laterTriangles;
    // The capsule placed for the overlap tests at the start of a move.
    btCollisionObject probe;
};

// How a sweep meets one flat face (a convex polygon on a plane, thickened by margin).
enum class FaceMeet {
    Never,    // it stays clear of the face's plane: no hit
    Touches,  // first touch at fraction, on the face at point
    Beyond,   // it reaches the plane at fraction, off the face: any hit is no earlier
    Unknown,  // it starts within reach of the plane: nothing known
};

// The sweep against the plane n.x = d (n unit, pointing to the side the capsule starts on) with
// the face's corners (in order round it). fraction and point are set for Touches and Beyond.
FaceMeet MeetFace(const UprightCapsule& s, const btVector3& n, btScalar d, btScalar margin, const btVector3* corners,
                  int cornerCount, btScalar& fraction, btVector3& point);

// The whole sweep against a triangle thickened by margin: its face, its edges and its corners, met
// by the capsule's ends or its sides. Touches (fraction below limit, the normal from the
// triangle towards the capsule, the point on the triangle's surface), Never (nothing before
// limit), or Unknown when the capsule starts within reach of the triangle.
FaceMeet SweepTriangle(const UprightCapsule& s, const btVector3* tri, btScalar margin, btScalar limit,
                       btScalar& fraction, btVector3& normal, btVector3& point);

// Fills the scratch list with the objects whose broadphase box meets [mn, mx] and that filter
// takes (its needsCollision).
void GatherNearby(QueryContext& q, const btCollisionWorld& world, const btVector3& mn, const btVector3& mx,
                  const btCollisionWorld::ConvexResultCallback& filter);

// The sweep of shape (the capsule s stands for) through the gathered objects, reported to cb as
// Bullet's convex sweep reports it (normals and points in world space; a mesh's part and
// triangle, a compound's child in the local shape info). Gathers again if s leaves the gathered box.
void SweepNearby(QueryContext& q, const btCollisionWorld& world, const btConvexShape* shape, const UprightCapsule& s,
                 btCollisionWorld::ConvexResultCallback& cb);

}  // namespace kd::physics_detail
