#pragma once
// World queries that several threads may run at once. Bullet's own world queries share
// scratch space (the broadphase's ray stack, the dispatcher's pools), so each thread brings a
// QueryContext of its own: a traversal stack and a collision dispatcher for contact tests.
// They answer exactly as btCollisionWorld's convexSweepTest, rayTest and contactTest do, and
// only read the world.
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace kd::physics_detail {

struct ControllerScratch;

struct QueryContext {
    QueryContext();
    ~QueryContext();
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    btAlignedObjectArray<const btDbvtNode*> stack;
    std::unique_ptr<ControllerScratch> controller;  // a character move's lists
    std::vector<const btDbvtNode*> leaves;          // GatherLeaves' answer
};

void SweepTest(QueryContext& q, const btCollisionWorld& world, const btConvexShape* shape, const btTransform& from,
               const btTransform& to, btCollisionWorld::ConvexResultCallback& cb, btScalar allowedPenetration = 0);
// The leaves of the broadphase's trees (moving, then fixed) whose boxes touch [mn, mx], into
// q.leaves in the order a walk of the trees meets them. Then SweepGathered sweeps a shape whose
// whole path, grown by the shape, lies inside that box against those leaves alone: it answers
// exactly as SweepTest does, visiting the same objects in the same order, so several sweeps in
// one place walk the trees once.
void GatherLeaves(QueryContext& q, const btCollisionWorld& world, const btVector3& mn, const btVector3& mx);
void SweepGathered(QueryContext& q, const btConvexShape* shape, const btTransform& from, const btTransform& to,
                   btCollisionWorld::ConvexResultCallback& cb, btScalar allowedPenetration = 0);
void RayTest(QueryContext& q, const btCollisionWorld& world, const btVector3& from, const btVector3& to,
             btCollisionWorld::RayResultCallback& cb);
void ContactTest(QueryContext& q, const btCollisionWorld& world, btCollisionObject* probe,
                 btCollisionWorld::ContactResultCallback& cb);
// The contact test of the probe against one object (the caller checked cb.needsCollision).
void ContactTestPair(QueryContext& q, const btCollisionWorld& world, btCollisionObject* probe,
                     const btCollisionObject* other, btCollisionWorld::ContactResultCallback& cb);

}  // namespace kd::physics_detail
