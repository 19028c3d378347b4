/*
 * Answers sweeps, rays and contact tests against a Bullet world, drawing its scratch memory from
 * the caller's QueryContext. Sweeps and rays walk the broadphase's trees along a segment, filter
 * the objects met through the callback and hand the rest to Bullet's single-object tests; contact
 * tests look up overlapping boxes and run a collision algorithm per pair. GatherLeaves fills
 * q.leaves for the SweepGathered calls that follow, so it has to come first, and again once the
 * broadphase has changed. The stack, the leaf list and the dispatcher are reused from call to
 * call, so one context serves one query at a time.
 */
#include "platform/physics/QueryContext.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include "platform/physics/ControllerSweep.h"

namespace kd::physics_detail {

// The dispatcher works from the raw config pointer, so config is declared before it: members are
// built in that order and destroyed in reverse.
QueryContext::QueryContext()
    : config(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher(std::make_unique<btCollisionDispatcher>(config.get())),
      controller(std::make_unique<ControllerScratch>()) {
    // A larger gather grows the vector, and the clear() in GatherLeaves keeps whatever room it has
    // reached.
    leaves.reserve(256);
}

// Defined here, where ControllerScratch is complete: the header only declares it, and unique_ptr
// needs the full type to delete it.
QueryContext::~QueryContext() = default;

namespace {

// Both trees of the broadphase (moving and fixed proxies), walked along a segment with the
// context's stack; the AABB grows every node by the swept shape's extent.
// A segment as the trees' ray walk takes it.
struct Segment {
    btVector3 inverse;
    unsigned signs[3];
    btScalar lambda;
    // dir has unit length, so lambda is the segment's length: (0, 0, 0) to (3, 0, 4) gives dir
    // (0.6, 0, 0.8), inverse (1.67, BT_LARGE_FLOAT, 1.25), signs of 0 and lambda 5. A segment of
    // almost no length gets a zero dir instead of a division by about zero, and lambda is then 0.
    Segment(const btVector3& from, const btVector3& to) {
        btVector3 delta = to - from;
        btVector3 dir = delta.fuzzyZero() ? btVector3(0, 0, 0) : delta.normalized();
        for (int i = 0; i < 3; ++i) {
            inverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
            signs[i] = inverse[i] < 0;
        }
        lambda = dir.dot(delta);
    }
};

btCollisionObject* ObjectOf(const btDbvtNode* leaf) {
    return static_cast<btCollisionObject*>(static_cast<btBroadphaseProxy*>(leaf->data)->m_clientObject);
}

// Calls visit for the objects whose leaf boxes, widened by aabbMin and aabbMax, the segment
// crosses. They come in tree order, not by distance, and filtering is left to visit.
template <typename Visit>
void WalkSegment(QueryContext& q, const btCollisionWorld& world, const btVector3& from, const btVector3& to,
                 const btVector3& aabbMin, const btVector3& aabbMax, Visit& visit) {
    struct Leaf : btDbvt::ICollide {
        Visit& visit;
        explicit Leaf(Visit& v) : visit(v) {}
        void Process(const btDbvtNode* leaf) override { visit(ObjectOf(leaf)); }
    } leaf(visit);
    Segment seg(from, to);
    // The cast is unchecked: the world must have been made with a btDbvtBroadphase.
    auto* bp = static_cast<const btDbvtBroadphase*>(world.getBroadphase());
    for (const btDbvt& tree : bp->m_sets)
        tree.rayTestInternal(tree.m_root, from, to, seg.inverse, seg.signs, seg.lambda, aabbMin, aabbMax, q.stack,
                             leaf);
}

// Hands Bullet's contact points to a ContactResultCallback, with the objects in the order of
// the algorithm's manifold (the normal points from its second object to its first).
struct ContactBridge : btManifoldResult {
    btCollisionWorld::ContactResultCallback& cb;
    ContactBridge(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                  btCollisionWorld::ContactResultCallback& c)
        : btManifoldResult(a, b), cb(c) {}

    // Passes the point straight to the callback, where the base class would store it in the
    // manifold.
    void addContactPoint(const btVector3& normalOnB, const btVector3& pointOnB, btScalar depth) override {
        // Without a manifold the wrappers' order stands. When the order is flipped, objects, part
        // ids and indices are swapped together, so that each id stays with its object.
        bool flipped = m_manifoldPtr && m_manifoldPtr->getBody0() != m_body0Wrap->getCollisionObject();
        const btCollisionObjectWrapper* first = flipped ? m_body1Wrap : m_body0Wrap;
        const btCollisionObjectWrapper* second = flipped ? m_body0Wrap : m_body1Wrap;
        int part0 = flipped ? m_partId1 : m_partId0, part1 = flipped ? m_partId0 : m_partId1;
        int index0 = flipped ? m_index1 : m_index0, index1 = flipped ? m_index0 : m_index1;
        // depth is negative when the shapes overlap: pointOnB (0, 1, 0), normal (0, 1, 0) and
        // depth -0.1 put pointOnA at (0, 0.9, 0).
        btVector3 pointOnA = pointOnB + normalOnB * depth;
        btManifoldPoint pt(first->getWorldTransform().invXform(pointOnA),
                           second->getWorldTransform().invXform(pointOnB), normalOnB, depth);
        pt.m_positionWorldOnA = pointOnA;
        pt.m_positionWorldOnB = pointOnB;
        pt.m_partId0 = part0;
        pt.m_partId1 = part1;
        pt.m_index0 = index0;
        pt.m_index1 = index1;
        cb.addSingleResult(pt, first, part0, index0, second, part1, index1);
    }
};

}  // namespace

void SweepTest(QueryContext& q, const btCollisionWorld& world, const btConvexShape* shape, const btTransform& from,
               const btTransform& to, btCollisionWorld::ConvexResultCallback& cb, btScalar allowedPenetration) {
    btVector3 mn, mx;
    // Taking from's rotation without its origin makes mn and mx offsets around the shape's origin,
    // the form in which the walk widens the node boxes.
    shape->getAabb(btTransform(from.getRotation()), mn, mx);
    auto visit = [&](btCollisionObject* o) {
        // No later hit can beat fraction 0, so the remaining objects are passed over, though the
        // walk itself runs on.
        if (cb.m_closestHitFraction == btScalar(0)) return;
        if (!cb.needsCollision(o->getBroadphaseHandle())) return;
        btCollisionWorld::objectQuerySingle(shape, from, to, o, o->getCollisionShape(), o->getWorldTransform(), cb,
                                            allowedPenetration);
    };
    WalkSegment(q, world, from.getOrigin(), to.getOrigin(), mn, mx, visit);
}

void GatherLeaves(QueryContext& q, const btCollisionWorld& world, const btVector3& mn, const btVector3& mx) {
    // The list holds pointers to tree nodes, not copies, so it is good only until the broadphase
    // next changes.
    q.leaves.clear();
    struct Gather : btDbvt::ICollide {
        std::vector<const btDbvtNode*>& out;
        explicit Gather(std::vector<const btDbvtNode*>& o) : out(o) {}
        void Process(const btDbvtNode* leaf) override { out.push_back(leaf); }
    } gather(q.leaves);
    const btDbvtVolume box = btDbvtVolume::FromMM(mn, mx);
    auto* bp = static_cast<const btDbvtBroadphase*>(world.getBroadphase());
    // Both walks take the children in the same order as the ray walk, so the leaves come in the
    // order it would meet them.
    for (const btDbvt& tree : bp->m_sets) tree.collideTVNoStackAlloc(tree.m_root, box, q.stack, gather);
}

void SweepGathered(QueryContext& q, const btConvexShape* shape, const btTransform& from, const btTransform& to,
                   btCollisionWorld::ConvexResultCallback& cb, btScalar allowedPenetration) {
    btVector3 mn, mx;
    shape->getAabb(btTransform(from.getRotation()), mn, mx);
    Segment seg(from.getOrigin(), to.getOrigin());
    for (const btDbvtNode* leaf : q.leaves) {
        // The ray walk's own test of a leaf (every node above a leaf that passes it passes too).
        btVector3 bounds[2] = {leaf->volume.Mins() - mx, leaf->volume.Maxs() - mn};
        // btRayAabb2 overwrites tmin, which is not used afterwards. With the box widened, testing
        // the path of the shape's origin is enough: a leaf from 2 to 3 on x and a shape from -0.5
        // to 0.5 give bounds from 1.5 to 3.5.
        btScalar tmin = 1;
        if (!btRayAabb2(from.getOrigin(), seg.inverse, seg.signs, bounds, tmin, 0, seg.lambda)) continue;
        // Unlike in SweepTest, the loop is run here, so a hit at fraction 0 can end it outright.
        if (cb.m_closestHitFraction == btScalar(0)) return;
        btCollisionObject* o = ObjectOf(leaf);
        if (!cb.needsCollision(o->getBroadphaseHandle())) continue;
        btCollisionWorld::objectQuerySingle(shape, from, to, o, o->getCollisionShape(), o->getWorldTransform(), cb,
                                            allowedPenetration);
    }
}

void RayTest(QueryContext& q, const btCollisionWorld& world, const btVector3& from, const btVector3& to,
             btCollisionWorld::RayResultCallback& cb) {
    btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
    auto visit = [&](btCollisionObject* o) {
        if (cb.m_closestHitFraction == btScalar(0)) return;
        if (!cb.needsCollision(o->getBroadphaseHandle())) return;
        btCollisionWorld::rayTestSingle(a, b, o, o->getCollisionShape(), o->getWorldTransform(), cb);
    };
    // A ray has no extent, so the node boxes are not widened.
    btVector3 zero(0, 0, 0);
    WalkSegment(q, world, from, to, zero, zero, visit);
}

void ContactTestPair(QueryContext& q, const btCollisionWorld& world, btCollisionObject* probe,
                     const btCollisionObject* other, btCollisionWorld::ContactResultCallback& cb) {
    // No parent wrapper, and -1 for part and index: each wrapper stands for a whole object, not
    // for a child shape or triangle of one.
    btCollisionObjectWrapper a(nullptr, probe->getCollisionShape(), probe, probe->getWorldTransform(), -1, -1);
    btCollisionObjectWrapper b(nullptr, other->getCollisionShape(), other, other->getWorldTransform(), -1, -1);
    // With a null manifold the algorithm makes its own if it needs one, from this context's
    // dispatcher and not the world's.
    btCollisionAlgorithm* algo = q.dispatcher->findAlgorithm(&a, &b, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (!algo) return;
    ContactBridge result(&a, &b, cb);
    algo->processCollision(&a, &b, world.getDispatchInfo(), &result);
    // The algorithm was built in memory owned by the dispatcher, so it is destroyed by hand and
    // its memory handed back. Both steps are needed: the destructor releases what the algorithm
    // holds, such as a manifold it made.
    algo->~btCollisionAlgorithm();
    q.dispatcher->freeCollisionAlgorithm(algo);
}

void ContactTest(QueryContext& q, const btCollisionWorld& world, btCollisionObject* probe,
                 btCollisionWorld::ContactResultCallback& cb) {
    btVector3 mn, mx;
    // The box comes from the probe's own transform and shape, not from a broadphase proxy, so the
    // probe need not be in the world.
    probe->getCollisionShape()->getAabb(probe->getWorldTransform(), mn, mx);
    struct Overlap : btBroadphaseAabbCallback {
        QueryContext& q;
        const btCollisionWorld& world;
        btCollisionObject* probe;
        btCollisionWorld::ContactResultCallback& cb;
        Overlap(QueryContext& qc, const btCollisionWorld& w, btCollisionObject* p,
                btCollisionWorld::ContactResultCallback& c)
            : q(qc), world(w), probe(p), cb(c) {}
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            // If the probe is in the world, the lookup finds it too, and it must not be tested
            // against itself. Returning true keeps the lookup going.
            if (o == probe || !cb.needsCollision(o->getBroadphaseHandle())) return true;
            ContactTestPair(q, world, probe, o, cb);
            return true;
        }
    } overlap(q, world, probe, cb);
    // aabbTest walks the broadphase with a stack of its own, so it is safe from any thread.
    const_cast<btBroadphaseInterface*>(world.getBroadphase())->aabbTest(mn, mx, overlap);
}

}  // namespace kd::physics_detail
