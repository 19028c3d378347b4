/*
 * Adds, switches and removes box and cylinder obstacles on a built world and checks how the mesh
 * changes. A change is only queued by the call that makes it; Update carves it into the mesh, so
 * the tests run Update before they look for its effect. The effect is seen through whole paths,
 * complete or partial, or through single points tested with OnMesh.
 */
#include "NavTestScenes.h"

#include <gtest/gtest.h>

namespace kd {
namespace {

using navtest::BuildWorld;

// Tells whether the mesh lies directly under or over a point. The 0.3 m search may also find the
// rim of a nearby hole, so a hit counts only if it is less than 0.05 m away sideways. Height is
// left out of that comparison.
bool OnMesh(const NavMeshWorld& world, Vector3 p) {
    NavMeshHit hit;
    if (!world.SamplePosition(p, hit, 0.3f, NavArea::AllAreas)) return false;
    return Vector2{hit.position.x - p.x, hit.position.z - p.z}.magnitude() < 0.05f;
}

TEST(NavObstacle, BoxAcrossACorridorBlocksItUntilSwitchedOff) {
    auto world = BuildWorld(navtest::Corridor());
    ASSERT_TRUE(world);
    NavMeshPath path;
    ASSERT_TRUE(world->CalculatePath({-10, 0, 0}, {10, 0, 0}, NavArea::AllAreas, path));
    ASSERT_EQ(path.status, NavMeshPathStatus::PathComplete);

    // The size is in half extents: 3 m each way in z overlaps the corridor's 2 m, leaving no gap
    // at the sides. An id of 0 would mean that the obstacle was refused.
    const int id = world->AddBoxObstacle({0, 1, 0}, {0.5f, 1, 3}, 0);
    ASSERT_NE(id, 0);
    // Carving waits for the next update.
    EXPECT_FALSE(world->obstaclesUpToDate());
    ASSERT_TRUE(world->CalculatePath({-10, 0, 0}, {10, 0, 0}, NavArea::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    world->Update(0.02f);
    EXPECT_TRUE(world->obstaclesUpToDate());
    ASSERT_TRUE(world->CalculatePath({-10, 0, 0}, {10, 0, 0}, NavArea::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    // The partial path has to stop before the box's near face at x = -0.5.
    EXPECT_LT(path.corners.back().x, -0.5f);

    // Switching off keeps the id, so the same obstacle can be switched on again below. Removing it
    // gives up the id at once, and a second removal returns false.
    ASSERT_TRUE(world->SetObstacleActive(id, false));
    world->Update(0.02f);
    ASSERT_TRUE(world->CalculatePath({-10, 0, 0}, {10, 0, 0}, NavArea::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);

    ASSERT_TRUE(world->SetObstacleActive(id, true));
    world->Update(0.02f);
    ASSERT_TRUE(world->CalculatePath({-10, 0, 0}, {10, 0, 0}, NavArea::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);

    ASSERT_TRUE(world->RemoveObstacle(id));
    EXPECT_FALSE(world->HasObstacle(id));
    EXPECT_FALSE(world->RemoveObstacle(id));
    world->Update(0.02f);
    ASSERT_TRUE(world->CalculatePath({-10, 0, 0}, {10, 0, 0}, NavArea::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
}

TEST(NavObstacle, CylinderInTheWayMakesThePathGoAround) {
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-15, -6}, {15, 6}, 0);
    auto world = BuildWorld(in);
    ASSERT_TRUE(world);
    // Radius 2 m plus the agent's 0.4 m carves 2.4 m. The ground reaches 6 m to each side, which
    // leaves room to pass.
    world->AddCylinderObstacle({0, 0, 0}, 2.0f, 2.0f);
    world->Update(0.02f);
    NavMeshPath path;
    ASSERT_TRUE(world->CalculatePath({-10, 0, 0}, {10, 0, 0}, NavArea::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    ASSERT_GE(path.corners.size(), 3u);
    float maxAbsZ = 0;
    for (const Vector3& c : path.corners) maxAbsZ = Mathf::Max(maxAbsZ, Mathf::Abs(c.z));
    // Around the cylinder widened by the agent radius.
    EXPECT_GT(maxAbsZ, 2.2f);
    EXPECT_FALSE(OnMesh(*world, {0, 0, 0}));
    // Outside the cylinder itself but inside the carved 2.4 m, so this fails if the agent radius
    // is not added.
    EXPECT_FALSE(OnMesh(*world, {0, 0, 2.2f}));
    EXPECT_TRUE(OnMesh(*world, {0, 0, 3.0f}));
}

TEST(NavObstacle, BoxYawTurnsForwardTowardsRight) {
    // A long thin box along z, turned by 45 degrees, lies along the (+x, +z) diagonal.
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-10, -10}, {10, 10}, 0);
    auto world = BuildWorld(in);
    ASSERT_TRUE(world);
    // Each of the four points below is 3.54 m from the centre. On the box's diagonal that is
    // within its half length of 5; on the other it is far beyond the half width of 0.2 plus 0.4. A
    // yaw turning the other way would swap the two pairs.
    world->AddBoxObstacle({0, 1, 0}, {0.2f, 1, 5}, 45.0f);
    world->Update(0.02f);
    EXPECT_FALSE(OnMesh(*world, {2.5f, 0, 2.5f}));
    EXPECT_FALSE(OnMesh(*world, {-2.5f, 0, -2.5f}));
    EXPECT_TRUE(OnMesh(*world, {2.5f, 0, -2.5f}));
    EXPECT_TRUE(OnMesh(*world, {-2.5f, 0, 2.5f}));
}

TEST(NavObstacle, CarvedTilesKeepTheirFloorHeight) {
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-10, -10}, {10, 10}, 0);
    in.AddQuad({12, -10}, {20, 10}, 0.5f);
    auto world = BuildWorld(in);
    ASSERT_TRUE(world);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a lambda that returns one.
    auto height = [&](Vector3 p) {
        NavMeshHit hit;
        EXPECT_TRUE(world->SamplePosition(p, hit, 1.0f, NavArea::AllAreas));
        return hit.position.y;
    };
    EXPECT_NEAR(height({2, 0, 2}), 0.0f, 0.02f);
    EXPECT_NEAR(height({15, 0.5f, 2}), 0.5f, 0.02f);
    // The heights are sampled 2 m from each cylinder, outside the carved 0.5 + 0.4 = 0.9 m, so the
    // same points must give the same heights before and after.
    world->AddCylinderObstacle({0, 0, 0}, 0.5f, 2);
    world->AddCylinderObstacle({15, 0.5f, 0}, 0.5f, 2);
    world->Update(0.02f);
    EXPECT_NEAR(height({2, 0, 2}), 0.0f, 0.02f);
    EXPECT_NEAR(height({15, 0.5f, 2}), 0.5f, 0.02f);
}

TEST(NavObstacle, BadShapesAreRefused) {
    auto world = BuildWorld(navtest::Corridor());
    ASSERT_TRUE(world);
    // A negative radius, NaN in the position, a zero extent and an infinite yaw each yield 0
    // instead of an id.
    EXPECT_EQ(world->AddCylinderObstacle({0, 0, 0}, -1, 2), 0);
    EXPECT_EQ(world->AddCylinderObstacle({0, std::nanf(""), 0}, 1, 2), 0);
    EXPECT_EQ(world->AddBoxObstacle({0, 0, 0}, {0, 1, 1}, 0), 0);
    EXPECT_EQ(world->AddBoxObstacle({0, 0, 0}, {1, 1, 1}, Mathf::Infinity), 0);
    EXPECT_FALSE(world->SetObstacleActive(12345, true));
}

TEST(NavObstacle, ManyObstaclesAtOnceAreAllCarved) {
    // More changes in one frame than the tile cache takes in one request batch.
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-30, -30}, {30, 30}, 0);
    auto world = BuildWorld(in);
    ASSERT_TRUE(world);
    std::vector<Vector3> spots;
    // Eleven values on each axis, -25 to 25 in steps of 5, make 121 obstacles.
    for (int x = -25; x <= 25; x += 5)
        for (int z = -25; z <= 25; z += 5) spots.push_back({static_cast<float>(x), 0, static_cast<float>(z)});
    ASSERT_GT(spots.size(), 100u);
    for (const Vector3& p : spots) ASSERT_NE(world->AddCylinderObstacle(p, 0.5f, 2), 0);
    // A single Update has to work through all the batches, not just the first.
    world->Update(0.02f);
    EXPECT_TRUE(world->obstaclesUpToDate());
    for (const Vector3& p : spots) EXPECT_FALSE(OnMesh(*world, p)) << p.x << "," << p.z;
}

TEST(NavObstacle, AFullObstaclePoolRefusesTheRestWithoutStalling) {
    NavMeshBuildInput in = navtest::Corridor();
    // The limit is part of the build settings, so it must be set before the world is built.
    in.settings.maxObstacles = 2;
    auto world = BuildWorld(in);
    ASSERT_TRUE(world);
    const int a = world->AddCylinderObstacle({-10, 0, 0}, 0.5f, 2);
    const int b = world->AddCylinderObstacle({-5, 0, 0}, 0.5f, 2);
    const int c = world->AddCylinderObstacle({5, 0, 0}, 0.5f, 2);
    world->Update(0.02f);
    // The third obstacle does not fit, yet it must not count as pending work for ever.
    EXPECT_TRUE(world->obstaclesUpToDate());
    EXPECT_FALSE(OnMesh(*world, {-10, 0, 0}));
    EXPECT_FALSE(OnMesh(*world, {-5, 0, 0}));
    EXPECT_TRUE(OnMesh(*world, {5, 0, 0}));
    // Room made: the refused one is carved once switched off and on again.
    world->RemoveObstacle(a);
    // Carries out the removal, and so frees the place, before the refused obstacle asks again.
    world->Update(0.02f);
    world->SetObstacleActive(c, false);
    world->SetObstacleActive(c, true);
    world->Update(0.02f);
    EXPECT_TRUE(OnMesh(*world, {-10, 0, 0}));
    EXPECT_FALSE(OnMesh(*world, {5, 0, 0}));
    EXPECT_TRUE(world->HasObstacle(b));
}

}  // namespace
}  // namespace kd
