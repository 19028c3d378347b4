// Several sweeps in one place walk the broadphase once (GatherLeaves) and then sweep against the
// gathered leaves: each must meet the same objects in the same order and find the same hit as a
// sweep that walks the trees itself, so that what the wheels find does not change.
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <memory>
#include <random>
#include <vector>

#include "platform/physics/QueryContext.h"

namespace kd::physics_detail {
namespace {

struct Recorder : btCollisionWorld::ClosestConvexResultCallback {
    std::vector<const btCollisionObject*> met;
    Recorder(const btVector3& a, const btVector3& b) : ClosestConvexResultCallback(a, b) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        const_cast<Recorder*>(this)->met.push_back(static_cast<const btCollisionObject*>(p->m_clientObject));
        return ClosestConvexResultCallback::needsCollision(p);
    }
};

struct Town {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    void Add(btCollisionShape* shape, const btVector3& at, const btQuaternion& turn) {
        shapes.emplace_back(shape);
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape);
        o->setWorldTransform(btTransform(turn, at));
        world.addCollisionObject(o.get());
        o->setActivationState(ISLAND_SLEEPING);  // settles into the fixed tree
        objects.push_back(std::move(o));
    }
};

TEST(GatheredSweep, MeetsTheSameObjectsInTheSameOrderAndFindsTheSameHit) {
    Town town;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0, 1);
    // Kerbs, blocks and posts in a 40 m square, some turned, some touching and overlapping.
    for (int i = 0; i < 400; ++i) {
        btVector3 half(0.2f + 2 * u(rng), 0.1f + u(rng), 0.2f + 2 * u(rng));
        btQuaternion turn(btVector3(0, 1, 0), u(rng) < 0.5f ? 0 : 6.28f * u(rng));
        town.Add(new btBoxShape(half), btVector3(40 * u(rng) - 20, half.y() + 0.5f * u(rng), 40 * u(rng) - 20), turn);
    }
    for (int i = 0; i < 30; ++i)
        town.Add(new btSphereShape(0.3f + u(rng)), btVector3(40 * u(rng) - 20, 1.5f, 40 * u(rng) - 20),
                 btQuaternion::getIdentity());
    town.Add(new btStaticPlaneShape(btVector3(0, 1, 0), 0), btVector3(0, 0, 0), btQuaternion::getIdentity());
    // A few passes settle most proxies into the broadphase's fixed tree; some move again so
    // that both trees hold leaves.
    town.world.setForceUpdateAllAabbs(false);
    for (int pass = 0; pass < 4; ++pass) town.world.performDiscreteCollisionDetection();
    for (size_t i = 0; i < town.objects.size(); i += 9) {
        btTransform t = town.objects[i]->getWorldTransform();
        t.getOrigin() += btVector3(0.3f, 0, 0);
        town.objects[i]->setWorldTransform(t);
        town.objects[i]->setActivationState(ACTIVE_TAG);
        town.world.updateSingleAabb(town.objects[i].get());
    }
    ASSERT_GT(town.broadphase.m_sets[0].m_leaves, 20);
    ASSERT_GT(town.broadphase.m_sets[1].m_leaves, 300);

    QueryContext q;
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        // Four wheels of a car somewhere in the square, each swept down its suspension; the
        // car sometimes tilted, so the paths are not all straight down.
        btVector3 centre(36 * u(rng) - 18, 0.6f + u(rng), 36 * u(rng) - 18);
        btVector3 down(0.4f * (u(rng) - 0.5f), -1, 0.4f * (u(rng) - 0.5f));
        float radius = 0.25f + 0.2f * u(rng);
        std::vector<std::pair<btVector3, btVector3>> paths;
        btVector3 mn(1e9f, 1e9f, 1e9f), mx = -mn;
        for (int w = 0; w < 4; ++w) {
            btVector3 from = centre + btVector3(w % 2 ? 0.8f : -0.8f, 0, w < 2 ? 1.3f : -1.3f);
            btVector3 to = from + down.normalized() * (0.3f + 0.6f * u(rng));
            paths.emplace_back(from, to);
            btVector3 r(radius + 0.05f, radius + 0.05f, radius + 0.05f);
            mn.setMin(from - r);
            mn.setMin(to - r);
            mx.setMax(from + r);
            mx.setMax(to + r);
        }
        GatherLeaves(q, town.world, mn, mx);
        btSphereShape sphere(radius);
        for (const auto& [a, b] : paths) {
            btTransform from(btQuaternion::getIdentity(), a), to(btQuaternion::getIdentity(), b);
            Recorder walked(a, b), gathered(a, b);
            SweepTest(q, town.world, &sphere, from, to, walked);
            SweepGathered(q, &sphere, from, to, gathered);
            ASSERT_EQ(gathered.met, walked.met) << "car " << i;
            ASSERT_EQ(gathered.m_hitCollisionObject, walked.m_hitCollisionObject) << "car " << i;
            ASSERT_EQ(gathered.m_closestHitFraction, walked.m_closestHitFraction) << "car " << i;
            hits += walked.hasHit() ? 1 : 0;
        }
    }
    EXPECT_GT(hits, 600) << "most wheels touch something";
}

}  // namespace
}  // namespace kd::physics_detail
