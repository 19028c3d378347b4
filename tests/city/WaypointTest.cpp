/*
 * Checks where a waypoint places its lane and sidewalk points relative to its own axes, and how it
 * picks a successor. Both are drawn at random, so each test builds its own world from a fixed seed
 * and asserts bounds over many draws instead of exact values.
 */
#include "support/TestWorld.h"

#include "city/Waypoint.h"

#include <gtest/gtest.h>

namespace kd {
namespace {

using test::TestWorld;

// A node facing +z has its right along +x: lane points lie at x in [-2.25, -1.25].
TEST(Waypoint, LanePointsLieOnTheLeftQuarterOfTheRoad) {
    TestWorld world(7);
    GameObject* g = world.Make("W");
    g->transform()->SetPosition({10, 0, 5});
    auto* w = g->AddComponent<Waypoint>();
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 400; ++i) {
        const Vector3 p = w->GetPosition();
        EXPECT_FLOAT_EQ(p.z, 5);
        // The node stands at x = 10, so taking 10 off leaves the offset from the node: a point at
        // x = 8 gives -2.
        lo = std::min(lo, p.x - 10);
        hi = std::max(hi, p.x - 10);
    }
    EXPECT_GE(lo, -2.25f - 1e-4f);
    EXPECT_LE(hi, -1.25f + 1e-4f);
    EXPECT_LT(lo, -2.1f);  // the whole band is used
    EXPECT_GT(hi, -1.4f);
}

TEST(Waypoint, OffsetFollowsTheNodesOwnRightAxis) {
    TestWorld world(3);
    struct Case {
        Vector3 euler;
        float width;
    };
    // The 30 degree roll tilts the right axis out of the horizontal, so an offset taken only in
    // the ground plane would fail. Width 0 must give the node's own position.
    const Case cases[] = {{{0, 90, 0}, 5}, {{0, 0, 30}, 5}, {{0, 45, 0}, 0}};
    for (const Case& c : cases) {
        GameObject* g = world.Make("W");
        g->transform()->SetRotation(Quaternion::Euler(c.euler));
        auto* w = g->AddComponent<Waypoint>();
        w->waypointWidth = c.width;
        const Vector3 p = w->GetPosition();
        const Vector3 right = g->transform()->right();
        // The nodes are left at the origin, so p is itself the offset and its dot product with
        // right is the signed distance along that axis.
        const float along = Vector3::Dot(p, right);
        if (c.width == 0) {
            EXPECT_LT(p.magnitude(), 1e-5f);
        } else {
            EXPECT_LE(along, -1.25f + 1e-4f);
            EXPECT_GE(along, -2.25f - 1e-4f);
            EXPECT_LT((p - right * along).magnitude(), 1e-4f);  // nothing but the right axis
        }
    }
}

TEST(Waypoint, PedestrianPointsLieOnTheLeftSidewalk) {
    TestWorld world(5);
    auto* w = world.Make("W")->AddComponent<Waypoint>();
    for (int i = 0; i < 100; ++i) {
        const float x = w->GetPedestrianPosition().x;
        EXPECT_LE(x, -3.0f + 1e-4f);
        EXPECT_GE(x, -4.5f - 1e-4f);
    }
}

TEST(Waypoint, RandomSuccessor) {
    TestWorld world(9);
    auto* a = world.Make("A")->AddComponent<Waypoint>();
    EXPECT_EQ(a->GetRandomNextWaypoint(), nullptr);
    auto* b = world.Make("B")->AddComponent<Waypoint>();
    a->nextWaypoints.push_back(b);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a->GetRandomNextWaypoint(), b);
    auto* c = world.Make("C")->AddComponent<Waypoint>();
    a->nextWaypoints.push_back(c);
    int seenB = 0, seenC = 0;
    for (int i = 0; i < 200; ++i) {
        Waypoint* n = a->GetRandomNextWaypoint();
        seenB += n == b;
        seenC += n == c;
    }
    // A null draw would count for neither successor, so the sum shows that each draw gave b or c.
    EXPECT_EQ(seenB + seenC, 200);
    EXPECT_GT(seenB, 60);
    EXPECT_GT(seenC, 60);
    // A destroyed successor reads as none.
    DestroyImmediate(c->gameObject());
    // With b erased, the destroyed c is the sole entry left, so the draw cannot avoid it.
    a->nextWaypoints.erase(a->nextWaypoints.begin());
    EXPECT_EQ(a->GetRandomNextWaypoint(), nullptr);
}

}  // namespace
}  // namespace kd
