/*
 * Builds small worlds from quads and boxes and checks what path, sampling, closest-edge and
 * raycast queries answer on them. Each test makes its own world, so a changed area cost does not
 * reach another test, and it stops if the build gave none. A query reports in two ways, by its
 * return value and by the path or hit it fills in, and the tests check both. Expected positions
 * allow for the mesh ending an agent radius inside the geometry.
 */
#include "NavTestScenes.h"

#include <gtest/gtest.h>

namespace kd {
namespace {

using navtest::BuildWorld;

TEST(NavMeshQuery, PathGoesAroundARaisedWall) {
    auto world = BuildWorld(navtest::PlaneWithWall());
    ASSERT_TRUE(world);
    NavMeshPath path;
    ASSERT_TRUE(world->CalculatePath({-10, 0, 0}, {10, 0, 0}, NavArea::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // Start, at least one bend and the end; a straight line through the wall would have just two
    // corners.
    ASSERT_GE(path.corners.size(), 3u);
    EXPECT_NEAR(path.corners.front().x, -10, 0.1f);
    EXPECT_NEAR(path.corners.back().x, 10, 0.1f);
    // Around an end of the wall (z = +-15, widened by the agent radius), not through it.
    float maxAbsZ = 0;
    for (const Vector3& c : path.corners) maxAbsZ = Mathf::Max(maxAbsZ, Mathf::Abs(c.z));
    EXPECT_GT(maxAbsZ, 15.0f);
    // The shortest way touches a wall end at (0, 15): two legs of sqrt(100 + 225) = 18.03 m make
    // 36.06 m, less 0.5 m of slack. Straight through would be 20 m.
    EXPECT_GT(path.Length(), 2 * std::sqrt(10.0f * 10.0f + 15.0f * 15.0f) - 0.5f);
}

TEST(NavMeshQuery, PathToAnIslandIsPartialAndOffTheMeshIsInvalid) {
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-10, -10}, {10, 10}, 0);
    in.AddQuad({20, -5}, {30, 5}, 0);  // an island 10 m away
    auto world = BuildWorld(in);
    ASSERT_TRUE(world);

    NavMeshPath path;
    // A partial path still returns true, so callers must read the status to learn whether the goal
    // was reached.
    ASSERT_TRUE(world->CalculatePath({0, 0, 0}, {25, 0, 0}, NavArea::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    // It ends on the near shore, facing the island.
    EXPECT_NEAR(path.corners.back().x, 9.6f, 0.3f);

    // The start is 50 m above the mesh. The path still holds the corners of the partial result, so
    // the checks below also show that a failed call clears them.
    EXPECT_FALSE(world->CalculatePath({0, 50, 0}, {5, 0, 0}, NavArea::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
    EXPECT_TRUE(path.corners.empty());
    EXPECT_FALSE(world->CalculatePath({0, 0, 0}, {500, 0, 0}, NavArea::AllAreas, path));
    EXPECT_FALSE(world->CalculatePath({0, 0, 0}, {std::nanf(""), 0, 0}, NavArea::AllAreas, path));
}

TEST(NavMeshQuery, PathKeepsToTheAreasOfItsMask) {
    // Walkable ground with a road strip across it from z = -2 to 2.
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-10, -10}, {10, -2}, 0);
    in.AddQuad({-10, -2}, {10, 2}, 0, NavArea::Road);
    in.AddQuad({-10, 2}, {10, 10}, 0);
    auto world = BuildWorld(in);
    ASSERT_TRUE(world);
    NavMeshPath path;
    // A mask has one bit per area index; this clears the road's bit and leaves the rest set.
    const int noRoad = NavArea::AllAreas & ~(1 << NavArea::Road);
    // The strip spans the full width of the ground, so without the road there is no way round and
    // the path can only be partial.
    ASSERT_TRUE(world->CalculatePath({0, 0, -6}, {0, 0, 6}, noRoad, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    ASSERT_TRUE(world->CalculatePath({0, 0, -6}, {0, 0, 6}, NavArea::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
}

TEST(NavMeshQuery, CostlyAreasAreWalkedRound) {
    // A road strip along x with walkable ground on both sides.
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-10, -10}, {10, -2}, 0);
    in.AddQuad({-10, -2}, {10, 2}, 0, NavArea::Road);
    in.AddQuad({-10, 2}, {10, 10}, 0);
    auto world = BuildWorld(in);
    ASSERT_TRUE(world);
    EXPECT_EQ(world->GetAreaCost(NavArea::Jump), 2.0f);
    EXPECT_EQ(world->GetAreaCost(NavArea::Road), 1.0f);
    NavMeshPath path;
    ASSERT_TRUE(world->CalculatePath({-8, 0, 0}, {8, 0, 0}, NavArea::AllAreas, path));
    // At equal cost the straight line along the road wins: just the start and the end.
    EXPECT_EQ(path.corners.size(), 2u);

    world->SetAreaCost(NavArea::Road, 10);
    // Costs below 1, NaN and infinity are ignored, so the 10 set before them must survive.
    for (float bad : {0.5f, std::nanf(""), Mathf::Infinity}) world->SetAreaCost(NavArea::Road, bad);
    EXPECT_EQ(world->GetAreaCost(NavArea::Road), 10.0f);
    ASSERT_TRUE(world->CalculatePath({-8, 0, 0}, {8, 0, 0}, NavArea::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    float maxAbsZ = 0;
    for (const Vector3& c : path.corners) maxAbsZ = Mathf::Max(maxAbsZ, Mathf::Abs(c.z));
    // Staying on the road costs 16 m x 10 = 160. Leaving it costs about 2 m x 10 on each side, 40
    // in all, plus the walk beside it, so the path must reach the strip's edge at z = 2, give or
    // take 0.1.
    EXPECT_GE(maxAbsZ, 1.9f);
}

TEST(NavMeshQuery, SampleWithAMaskFindsOnlyThatArea) {
    // Walkable ground with a footpath strip at x in [4, 6].
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-10, -10}, {4, 10}, 0);
    in.AddQuad({4, -10}, {6, 10}, 0, NavArea::Footpath);
    in.AddQuad({6, -10}, {10, 10}, 0);
    auto world = BuildWorld(in);
    ASSERT_TRUE(world);

    NavMeshHit hit;
    ASSERT_TRUE(world->SamplePosition({0, 0.5f, 0}, hit, 2.0f, NavArea::AllAreas));
    EXPECT_NEAR(hit.position.x, 0, 0.01f);
    EXPECT_NEAR(hit.position.y, 0, 0.2f);
    // The hit's mask is the bit of the area found, not the mask asked with, which was all areas
    // here.
    EXPECT_EQ(hit.mask, 1 << NavArea::Walkable);
    EXPECT_GT(hit.normal.y, 0.99f);

    const int footpath = 1 << NavArea::Footpath;
    ASSERT_TRUE(world->SamplePosition({0, 0, 0}, hit, 6.0f, footpath));
    EXPECT_EQ(hit.mask, footpath);
    EXPECT_GE(hit.position.x, 3.8f);
    EXPECT_LE(hit.position.x, 6.2f);
    // The nearest footpath lies straight along +x from the origin, so the distance equals the
    // hit's x, about 4 m.
    EXPECT_NEAR(hit.distance, hit.position.x, 0.01f);

    // The footpath is farther than the search reaches, and an empty mask matches nothing.
    EXPECT_FALSE(world->SamplePosition({0, 0, 0}, hit, 3.0f, footpath));
    // The hit was filled by the successful search above; a miss must reset its flag.
    EXPECT_FALSE(hit.hit);
    EXPECT_FALSE(world->SamplePosition({0, 0, 0}, hit, 6.0f, 0));
    EXPECT_FALSE(world->SamplePosition({0, 0, 0}, hit, -1.0f, NavArea::AllAreas));
}

TEST(NavMeshQuery, ClosestEdgeOfAPlane) {
    // A 20 x 20 plane; its walkable edge lies the agent radius (0.4 m) inside the geometry.
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-10, -10}, {10, 10}, 0);
    auto world = BuildWorld(in);
    ASSERT_TRUE(world);
    struct Case {
        Vector3 point;
        float distance;
        Vector3 normal;
    };
    // The edges lie at +-(10 - 0.4) = +-9.6. From x = 5 the nearest is 9.6 - 5 = 4.6 m away, and
    // the normal points from the edge back into the mesh, here -x.
    const Case cases[] = {
        {{5, 0, 0}, 4.6f, {-1, 0, 0}},
        {{0, 0, -8}, 1.6f, {0, 0, 1}},
        {{-9, 0, 3}, 0.6f, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        NavMeshHit hit;
        ASSERT_TRUE(world->FindClosestEdge(c.point, hit, NavArea::AllAreas)) << c.point.x << "," << c.point.z;
        EXPECT_NEAR(hit.distance, c.distance, 0.25f) << c.point.x << "," << c.point.z;
        EXPECT_GT(Vector3::Dot(hit.normal, c.normal), 0.95f) << c.point.x << "," << c.point.z;
        EXPECT_NEAR(Vector3::Distance(hit.position, c.point), hit.distance, 0.3f);
    }
    NavMeshHit hit;
    EXPECT_FALSE(world->FindClosestEdge({0, 30, 0}, hit, NavArea::AllAreas));
}

TEST(NavMeshQuery, RaycastStopsAtTheWall) {
    auto world = BuildWorld(navtest::PlaneWithWall());
    ASSERT_TRUE(world);
    NavMeshHit hit;
    // True means that the ray was blocked. The wall's face is at x = -0.5 and the mesh ends 0.4 m
    // before it, so the hit is near -0.9 with the normal facing the ray's start.
    ASSERT_TRUE(world->Raycast({-5, 0, 0}, {5, 0, 0}, hit, NavArea::AllAreas));
    EXPECT_NEAR(hit.position.x, -0.9f, 0.3f);
    EXPECT_LT(hit.normal.x, -0.9f);
    // Alongside the wall nothing is in the way.
    EXPECT_FALSE(world->Raycast({-5, 0, -5}, {-5, 0, 5}, hit, NavArea::AllAreas));
    // An unblocked ray returns false but still fills in the hit, with the ray's end as its
    // position.
    EXPECT_NEAR(hit.position.z, 5, 0.01f);
}

}  // namespace
}  // namespace kd
