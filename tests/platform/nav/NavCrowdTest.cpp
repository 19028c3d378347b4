#include "NavTestScenes.h"

#include <gtest/gtest.h>

namespace kd {
namespace {

using navtest::BuildWorld;

constexpr float kDt = 1.0f / 30.0f;

float Flat(Vector3 a, Vector3 b) { return Vector2{a.x - b.x, a.z - b.z}.magnitude(); }

// A long strip: 70 m along x, 10 m wide.
std::unique_ptr<NavMeshWorld> Strip() {
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-35, -5}, {35, 5}, 0);
    return BuildWorld(in);
}

TEST(NavCrowd, AgentWalksFiftyMetresInTheExpectedTime) {
    auto world = Strip();
    ASSERT_TRUE(world);
    NavCrowd& crowd = world->crowd();
    NavAgentParams p;
    p.speed = 3.5f;
    p.acceleration = 8.0f;
    const int id = crowd.AddAgent({-25, 0, 0}, p);
    ASSERT_NE(id, 0);
    const Vector3 goal{25, 0, 0};
    ASSERT_TRUE(crowd.SetDestination(id, goal));
    EXPECT_TRUE(crowd.IsPathPending(id));
    world->Update(kDt);
    EXPECT_FALSE(crowd.IsPathPending(id));
    EXPECT_TRUE(crowd.HasPath(id));
    EXPECT_EQ(crowd.GetPathStatus(id), NavMeshPathStatus::PathComplete);
    EXPECT_NEAR(crowd.GetRemainingDistance(id), 50, 0.5f);

    float t = kDt;
    float maxSpeed = 0;
    while (t < 30 && Flat(crowd.GetPosition(id), goal) > 0.3f) {
        world->Update(kDt);
        t += kDt;
        maxSpeed = Mathf::Max(maxSpeed, crowd.GetVelocity(id).magnitude());
    }
    // 50 m at 3.5 m/s is 14.3 s; add the start-up, the slow-down at the end and some slack.
    EXPECT_GT(t, 50 / 3.5f);
    EXPECT_LT(t, 50 / 3.5f + 3.0f);
    EXPECT_LE(maxSpeed, 3.5f + 0.01f);
    // Facing the way it went.
    EXPECT_GT(Vector3::Dot(crowd.GetRotation(id) * Vector3::forward(), Vector3::right()), 0.95f);
    EXPECT_LT(crowd.GetRemainingDistance(id), 0.5f);
}

// An agent added after another was removed starts afresh (the crowd reuses the old one's entry):
// no path, no route left over, and a new walk measured from its own place.
TEST(NavCrowd, AnAgentAddedAfterARemovalKeepsNothingOfTheOld) {
    auto world = Strip();
    ASSERT_TRUE(world);
    NavCrowd& crowd = world->crowd();
    NavAgentParams fast;
    fast.speed = 6;
    const int old = crowd.AddAgent({-25, 0, 0}, fast);
    ASSERT_TRUE(crowd.SetDestination(old, {25, 0, 0}));
    for (int i = 0; i < 30; ++i) world->Update(kDt);
    ASSERT_TRUE(crowd.HasPath(old));
    ASSERT_TRUE(crowd.RemoveAgent(old));

    const int id = crowd.AddAgent({10, 0, 0}, NavAgentParams{});
    ASSERT_NE(id, 0);
    EXPECT_NE(id, old);
    EXPECT_FALSE(crowd.Contains(old));
    EXPECT_EQ(crowd.agentCount(), 1);
    EXPECT_FALSE(crowd.HasPath(id));
    EXPECT_LT(Flat(crowd.GetPosition(id), {10, 0, 0}), 0.1f);
    EXPECT_NEAR(crowd.GetParams(id)->speed, NavAgentParams{}.speed, 1e-4f);
    world->Update(kDt);
    EXPECT_LT(Flat(crowd.GetPosition(id), {10, 0, 0}), 0.1f);  // it goes nowhere of the old one's
    ASSERT_TRUE(crowd.SetDestination(id, {-20, 0, 0}));
    world->Update(kDt);
    EXPECT_NEAR(crowd.GetRemainingDistance(id), 30, 0.5f);
}

TEST(NavCrowd, StoppingDistanceStopsShort) {
    auto world = Strip();
    ASSERT_TRUE(world);
    NavCrowd& crowd = world->crowd();
    NavAgentParams p;
    p.stoppingDistance = 3.0f;
    const int id = crowd.AddAgent({-10, 0, 0}, p);
    ASSERT_TRUE(crowd.SetDestination(id, {10, 0, 0}));
    for (int i = 0; i < 30 * 12; ++i) world->Update(kDt);
    EXPECT_NEAR(Flat(crowd.GetPosition(id), {10, 0, 0}), 3.0f, 0.8f);
    EXPECT_LT(crowd.GetVelocity(id).magnitude(), 0.05f);
    EXPECT_TRUE(crowd.HasPath(id));
}

TEST(NavCrowd, StopResumeResetAndWarp) {
    auto world = Strip();
    ASSERT_TRUE(world);
    NavCrowd& crowd = world->crowd();
    const int id = crowd.AddAgent({-25, 0, 0}, {});
    ASSERT_TRUE(crowd.SetDestination(id, {25, 0, 0}));
    for (int i = 0; i < 60; ++i) world->Update(kDt);
    ASSERT_GT(crowd.GetVelocity(id).magnitude(), 3.0f);

    // Stopped: brakes with its acceleration and stays put, path kept.
    crowd.SetStopped(id, true);
    EXPECT_TRUE(crowd.IsStopped(id));
    for (int i = 0; i < 30; ++i) world->Update(kDt);
    const Vector3 held = crowd.GetPosition(id);
    for (int i = 0; i < 30; ++i) world->Update(kDt);
    EXPECT_LT(Flat(crowd.GetPosition(id), held), 0.01f);
    EXPECT_TRUE(crowd.HasPath(id));

    crowd.SetStopped(id, false);
    for (int i = 0; i < 30; ++i) world->Update(kDt);
    EXPECT_GT(Flat(crowd.GetPosition(id), held), 1.0f);

    // A warp keeps the destination.
    ASSERT_TRUE(crowd.Warp(id, {20, 0, 3}));
    EXPECT_LT(Flat(crowd.GetPosition(id), {20, 0, 3}), 0.01f);
    world->Update(kDt);
    EXPECT_TRUE(crowd.HasPath(id));
    EXPECT_NEAR(crowd.GetRemainingDistance(id), Flat({20, 0, 3}, {25, 0, 0}), 0.5f);
    EXPECT_FALSE(crowd.Warp(id, {200, 0, 0}));
    EXPECT_TRUE(crowd.Contains(id));

    crowd.ResetPath(id);
    EXPECT_FALSE(crowd.HasPath(id));
    EXPECT_EQ(crowd.GetRemainingDistance(id), 0.0f);
    for (int i = 0; i < 60; ++i) world->Update(kDt);
    EXPECT_LT(crowd.GetVelocity(id).magnitude(), 0.05f);
}

TEST(NavCrowd, ChasingAGoalSetEveryFrameKeepsThePath) {
    // The goal walks along the strip; the chaser sets it as its destination every frame and
    // stops 2 m short of it.
    auto world = Strip();
    ASSERT_TRUE(world);
    NavCrowd& crowd = world->crowd();
    NavAgentParams p;
    p.stoppingDistance = 2.0f;
    const int id = crowd.AddAgent({-25, 0, -3}, p);
    Vector3 goal{-5, 0, 3};
    ASSERT_TRUE(crowd.SetDestination(id, goal));
    world->Update(kDt);
    int replans = 0;
    for (int i = 0; i < 30 * 15; ++i) {
        goal.x += 1.0f * kDt;
        ASSERT_TRUE(crowd.SetDestination(id, goal));
        if (crowd.IsPathPending(id)) ++replans;
        world->Update(kDt);
    }
    EXPECT_EQ(replans, 0);
    EXPECT_LT(Flat(crowd.GetDestination(id), goal), 0.05f);
    const float gap = Flat(crowd.GetPosition(id), goal);
    EXPECT_GT(gap, 1.5f);
    EXPECT_LT(gap, 3.0f);
    // A far jump of the goal plans afresh.
    ASSERT_TRUE(crowd.SetDestination(id, {-30, 0, 0}));
    EXPECT_TRUE(crowd.IsPathPending(id));
}

TEST(NavCrowd, NoStepForAZeroOrBadTimeStep) {
    auto world = Strip();
    ASSERT_TRUE(world);
    NavCrowd& crowd = world->crowd();
    const int id = crowd.AddAgent({0, 0, 0}, {});
    ASSERT_TRUE(crowd.SetDestination(id, {0, 0, 4}));
    world->Update(kDt);
    const Vector3 pos = crowd.GetPosition(id);
    const Vector3 vel = crowd.GetVelocity(id);
    const Quaternion rot = crowd.GetRotation(id);
    for (float dt : {0.0f, -0.1f, std::nanf(""), Mathf::Infinity}) {
        world->Update(dt);
        EXPECT_TRUE(crowd.GetPosition(id) == pos) << dt;
        EXPECT_TRUE(crowd.GetVelocity(id) == vel) << dt;
        EXPECT_TRUE(crowd.GetRotation(id) == rot) << dt;
    }
}

TEST(NavCrowd, GameMovedAgentFollowsItsBodyWithoutWarping) {
    // The game moves the body itself, a bit slower than the agent wants to go, and feeds the real
    // position back each frame; the agent must keep its path and end at the goal.
    auto world = Strip();
    ASSERT_TRUE(world);
    NavCrowd& crowd = world->crowd();
    const int id = crowd.AddAgent({-20, 0, 0}, {});
    ASSERT_TRUE(crowd.SetDestination(id, {20, 0, 0}));
    Vector3 body = crowd.GetPosition(id);
    int frames = 0;
    for (; frames < 30 * 30 && Flat(body, {20, 0, 0}) > 0.4f; ++frames) {
        world->Update(kDt);
        const Vector3 next = crowd.GetPosition(id);
        body = body + (next - body) * 0.7f;  // the controller lags behind
        ASSERT_TRUE(crowd.SetPosition(id, body));
        EXPECT_LT(Flat(crowd.GetPosition(id), body), 0.01f);
        // A warp would throw the path away and plan again.
        ASSERT_FALSE(crowd.IsPathPending(id)) << frames;
        ASSERT_TRUE(crowd.HasPath(id) || crowd.GetRemainingDistance(id) < 0.5f) << frames;
    }
    EXPECT_LT(Flat(body, {20, 0, 0}), 0.4f);
    // A real teleport of the body re-places the agent and keeps the goal.
    ASSERT_TRUE(crowd.SetDestination(id, {-20, 0, 0}));
    world->Update(kDt);
    ASSERT_TRUE(crowd.SetPosition(id, {0, 0, 4}));
    EXPECT_LT(Flat(crowd.GetPosition(id), {0, 0, 4}), 0.01f);
    EXPECT_TRUE(crowd.IsPathPending(id));
    world->Update(kDt);
    EXPECT_TRUE(crowd.HasPath(id));
    EXPECT_NEAR(crowd.GetRemainingDistance(id), Flat({0, 0, 4}, {-20, 0, 0}), 0.5f);
}

TEST(NavCrowd, ObjectPushedThroughAWallTakesItsAgentAlong) {
    // Through the 1 m wall a short move is still a teleport: the corridor cannot follow it.
    auto world = BuildWorld(navtest::PlaneWithWall());
    ASSERT_TRUE(world);
    NavCrowd& crowd = world->crowd();
    const int id = crowd.AddAgent({-1.0f, 0, 5}, {});
    ASSERT_TRUE(crowd.SetDestination(id, {-8, 0, 5}));
    world->Update(kDt);
    ASSERT_TRUE(crowd.SetPosition(id, {1.0f, 0, 5}));
    EXPECT_LT(Flat(crowd.GetPosition(id), {1.0f, 0, 5}), 0.05f);
    // Pushed into the wall (off the mesh): the agent waits at the wall's foot.
    ASSERT_TRUE(crowd.SetPosition(id, {0.3f, 0, 5}));
    EXPECT_NEAR(crowd.GetPosition(id).x, 0.9f, 0.3f);
    EXPECT_LT(Mathf::Abs(crowd.GetPosition(id).z - 5), 0.3f);
}

TEST(NavCrowd, AgentBlockedByACarvedObstacleGetsAPartialPath) {
    auto world = BuildWorld(navtest::Corridor());
    ASSERT_TRUE(world);
    NavCrowd& crowd = world->crowd();
    const int id = crowd.AddAgent({-10, 0, 0}, {});
    ASSERT_TRUE(crowd.SetDestination(id, {10, 0, 0}));
    world->Update(kDt);
    EXPECT_EQ(crowd.GetPathStatus(id), NavMeshPathStatus::PathComplete);
    world->AddBoxObstacle({0, 1, 0}, {0.5f, 1, 3}, 0);
    for (int i = 0; i < 30 * 8; ++i) world->Update(kDt);
    EXPECT_EQ(crowd.GetPathStatus(id), NavMeshPathStatus::PathPartial);
    EXPECT_LT(crowd.GetPosition(id).x, -0.5f);
}

TEST(NavCrowd, AgentsKeepToTheirAreaMask) {
    // Ground on both sides of a road; an agent barred from the road cannot cross it.
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-10, -10}, {10, -2}, 0);
    in.AddQuad({-10, -2}, {10, 2}, 0, NavArea::Road);
    in.AddQuad({-10, 2}, {10, 10}, 0);
    auto world = BuildWorld(in);
    ASSERT_TRUE(world);
    NavCrowd& crowd = world->crowd();
    NavAgentParams walker;
    walker.areaMask = NavArea::AllAreas & ~(1 << NavArea::Road);
    const int a = crowd.AddAgent({0, 0, -6}, walker);
    const int b = crowd.AddAgent({3, 0, -6}, {});
    ASSERT_TRUE(crowd.SetDestination(a, {0, 0, 6}));
    ASSERT_TRUE(crowd.SetDestination(b, {3, 0, 6}));
    for (int i = 0; i < 30 * 8; ++i) world->Update(kDt);
    EXPECT_LT(crowd.GetPosition(a).z, -1.5f);
    EXPECT_EQ(crowd.GetPathStatus(a), NavMeshPathStatus::PathPartial);
    EXPECT_GT(crowd.GetPosition(b).z, 5.0f);
}

TEST(NavCrowd, UndefinedParametersFallBackToSafeOnes) {
    auto world = Strip();
    ASSERT_TRUE(world);
    NavCrowd& crowd = world->crowd();
    NavAgentParams p;
    p.radius = std::nanf("");
    p.speed = -3;
    p.angularSpeed = Mathf::Infinity;
    p.obstacleAvoidanceType = static_cast<ObstacleAvoidanceType>(40);
    p.avoidancePriority = 500;
    const int id = crowd.AddAgent({0, 0, 0}, p);
    ASSERT_NE(id, 0);
    const NavAgentParams* got = crowd.GetParams(id);
    EXPECT_EQ(got->radius, NavAgentParams{}.radius);
    EXPECT_EQ(got->speed, 0.0f);
    EXPECT_EQ(got->obstacleAvoidanceType, NavAgentParams{}.obstacleAvoidanceType);
    EXPECT_EQ(got->avoidancePriority, 99);
    NavAgentParams fine;
    fine.acceleration = std::nanf("");
    ASSERT_TRUE(crowd.SetParams(id, fine));
    ASSERT_TRUE(crowd.SetDestination(id, {5, 0, 0}));
    for (int i = 0; i < 60; ++i) world->Update(kDt);
    const Vector3 pos = crowd.GetPosition(id);
    EXPECT_TRUE(std::isfinite(pos.x) && std::isfinite(pos.z));
    EXPECT_GT(pos.x, 1.0f);
    const Quaternion r = crowd.GetRotation(id);
    EXPECT_TRUE(std::isfinite(r.w));
}

TEST(NavCrowd, OffMeshRequestsFail) {
    auto world = Strip();
    ASSERT_TRUE(world);
    NavCrowd& crowd = world->crowd();
    EXPECT_EQ(crowd.AddAgent({0, 0, 100}, {}), 0);
    EXPECT_EQ(crowd.AddAgent({std::nanf(""), 0, 0}, {}), 0);
    const int id = crowd.AddAgent({0, 0, 0}, {});
    ASSERT_NE(id, 0);
    EXPECT_TRUE(crowd.IsOnNavMesh(id));
    EXPECT_FALSE(crowd.SetDestination(id, {0, 0, 100}));
    EXPECT_FALSE(crowd.HasPath(id));
    EXPECT_TRUE(crowd.RemoveAgent(id));
    EXPECT_FALSE(crowd.RemoveAgent(id));
    EXPECT_FALSE(crowd.SetDestination(id, {1, 0, 0}));
}

}  // namespace
}  // namespace kd
