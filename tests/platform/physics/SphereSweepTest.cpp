// The exact sphere-against-triangle sweep the wheels use on static meshes.
#include <gtest/gtest.h>

#include "platform/physics/SphereSweep.h"

namespace kd::physics_detail {
namespace {

TEST(SphereSweep, FaceEdgeVertexAndMiss) {
    // A floor triangle at y = 0 over x in [0, 2], z in [0, 2] (right angle at the origin).
    const btVector3 tri[3] = {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}};
    struct Case {
        const char* name;
        btVector3 from, delta;
        bool hit;
        btScalar t;
        btVector3 normal;
    } cases[] = {
        {"face", {0.5f, 2, 0.5f}, {0, -4, 0}, true, 1.5f / 4, {0, 1, 0}},
        {"face from below", {0.5f, -2, 0.5f}, {0, 4, 0}, true, 1.5f / 4, {0, -1, 0}},
        // Beside the edge x = 0: the sphere lands on the rim, normal tilted outwards.
        {"edge", {-0.3f, 2, 1}, {0, -4, 0}, true, (2 - 0.4f) / 4, {-0.6f, 0.8f, 0}},
        {"vertex", {-0.3f, 2, -0.4f}, {0, -4, 0}, true, 2.0f / 4, {-0.6f, 0, -0.8f}},
        {"miss", {-0.6f, 2, 1}, {0, -4, 0}, false, 1, {}},
        {"moving away", {0.5f, 1, 0.5f}, {0, 4, 0}, false, 1, {}},
        {"touching at start", {0.5f, 0.3f, 0.5f}, {1, 0, 0}, true, 0, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        btScalar t = 1;
        btVector3 n(0, 0, 0);
        bool hit = SweepSphereTriangle(c.from, c.delta, 0.5f, tri, t, n);
        EXPECT_EQ(hit, c.hit) << c.name;
        if (!hit || !c.hit) continue;
        EXPECT_NEAR(t, c.t, 1e-4f) << c.name;
        if (c.normal.length2() > 0) {
            EXPECT_NEAR(n.x(), c.normal.x(), 1e-3f) << c.name;
            EXPECT_NEAR(n.y(), c.normal.y(), 1e-3f) << c.name;
            EXPECT_NEAR(n.z(), c.normal.z(), 1e-3f) << c.name;
        }
    }
}

TEST(SphereSweep, KeepsTheEarlierHit) {
    const btVector3 tri[3] = {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}};
    btScalar t = 0.1f;  // something nearer was already found
    btVector3 n;
    EXPECT_FALSE(SweepSphereTriangle({0.5f, 2, 0.5f}, {0, -4, 0}, 0.5f, tri, t, n));
    EXPECT_EQ(t, 0.1f);
}

}  // namespace
}  // namespace kd::physics_detail
