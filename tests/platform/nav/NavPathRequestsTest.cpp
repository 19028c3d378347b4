// Path requests planned a slice per frame, and the remaining distance of agents on long,
// winding paths.
#include "NavTestScenes.h"
#include "platform/nav/NavPathRequests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kd {
namespace {

using navtest::BuildWorld;

// 80 m by 20 m with seven walls from alternate sides: a path from end to end winds round
// every one of them.
std::unique_ptr<NavMeshWorld> Zigzag() {
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-40, -10}, {40, 10}, 0);
    for (int i = 0; i < 7; ++i) {
        const float x = -30.0f + i * 10.0f;
        const float z = i % 2 ? 3.0f : -3.0f;
        in.AddBox({x, 1.5f, z}, {1, 3, 14}, NavArea::NotWalkable);
    }
    return BuildWorld(in);
}

void ExpectSameCorners(const NavMeshPath& a, const NavMeshPath& b) {
    EXPECT_EQ(a.status, b.status);
    ASSERT_EQ(a.corners.size(), b.corners.size());
    for (size_t i = 0; i < a.corners.size(); ++i) EXPECT_EQ(a.corners[i], b.corners[i]) << "corner " << i;
}

TEST(NavPathRequests, ASlicedPathArrivesAtTheCornersOfAWholeOne) {
    auto world = Zigzag();
    ASSERT_TRUE(world);
    NavPathRequests& paths = world->paths();
    struct Case {
        Vector3 from, to;
        int budget;
    } cases[] = {
        {{-38, 0, 0}, {38, 0, 0}, 5},                                      // many frames
        {{-38, 0, 8}, {38, 0, -8}, NavPathRequests::kIterationsPerFrame},  // one frame
        {{-38, 0, 0}, {-36, 0, 1}, 1},                                     // a step away
    };
    for (const Case& k : cases) {
        NavMeshPath whole;
        ASSERT_TRUE(world->CalculatePath(k.from, k.to, NavArea::AllAreas, whole));
        ASSERT_GT(whole.corners.size(), k.budget == 1 ? 1u : 9u);
        paths.SetIterationsPerFrame(k.budget);
        const int ticket = paths.Request(k.from, k.to);
        ASSERT_NE(ticket, 0);
        int frames = 0;
        while (paths.state(ticket) == NavPathRequests::State::Pending && frames < 1000) {
            world->Update(1.0f / 60.0f);
            // Only the finishing of a path longer than the budget, alone in its frame, runs over.
            if (paths.lastFrameIterations() > k.budget) {
                EXPECT_EQ(paths.state(ticket), NavPathRequests::State::Ready) << "frame " << frames;
            }
            ++frames;
        }
        ASSERT_EQ(paths.state(ticket), NavPathRequests::State::Ready);
        if (k.budget == 5) {
            EXPECT_GT(frames, 5);
        }
        if (k.budget == NavPathRequests::kIterationsPerFrame) {
            EXPECT_EQ(frames, 1);
        }
        NavMeshPath sliced;
        ASSERT_TRUE(paths.Take(ticket, sliced));
        SCOPED_TRACE(testing::Message() << "budget " << k.budget);
        ExpectSameCorners(sliced, whole);
        EXPECT_EQ(paths.state(ticket), NavPathRequests::State::Unknown);
    }
}

TEST(NavPathRequests, ManyRequestsInOneFrameAreSpreadAcrossFrames) {
    auto world = Zigzag();
    ASSERT_TRUE(world);
    NavPathRequests& paths = world->paths();
    // A budget that plans about one of these paths a frame.
    paths.SetIterationsPerFrame(60);
    std::vector<int> tickets;
    for (int i = 0; i < 8; ++i) tickets.push_back(paths.Request({-38, 0, -8.0f + 2 * i}, {38, 0, 8.0f - 2 * i}));
    std::vector<int> readyAt(tickets.size(), -1);
    for (int frame = 0; frame < 200 && paths.pendingCount() > 0; ++frame) {
        world->Update(1.0f / 60.0f);
        EXPECT_LE(paths.lastFrameIterations(), 60);
        for (size_t i = 0; i < tickets.size(); ++i)
            if (readyAt[i] < 0 && paths.state(tickets[i]) == NavPathRequests::State::Ready) readyAt[i] = frame;
    }
    ASSERT_EQ(paths.pendingCount(), 0);
    for (size_t i = 0; i < tickets.size(); ++i) {
        ASSERT_GE(readyAt[i], 0) << i;
        if (i > 0) {
            EXPECT_GE(readyAt[i], readyAt[i - 1]) << "in the order asked";
        }
        NavMeshPath sliced, whole;
        ASSERT_TRUE(paths.Take(tickets[i], sliced));
        ASSERT_TRUE(world->CalculatePath({-38, 0, -8.0f + 2 * i}, {38, 0, 8.0f - 2 * i}, NavArea::AllAreas, whole));
        ExpectSameCorners(sliced, whole);
    }
    EXPECT_GT(readyAt.back(), 3) << "not all in the first frames";
}

// The crowd's own planning (agents given destinations) comes out of the same frame budget: in a
// frame where agents ask for paths the requests spend only what the crowd cannot, and in a frame
// where none does they have all of it; with a budget smaller than the crowd's share they still
// move on, a quarter of it a frame.
TEST(NavPathRequests, TheCrowdsPlanningSharesTheFramesBudget) {
    auto world = Zigzag();
    ASSERT_TRUE(world);
    NavPathRequests& paths = world->paths();
    NavCrowd& crowd = world->crowd();
    std::vector<int> agents;
    for (int i = 0; i < 10; ++i) {
        agents.push_back(crowd.AddAgent({-38, 0, -8.0f + 1.6f * i}, NavAgentParams{}));
        ASSERT_NE(agents.back(), 0);
    }
    constexpr int kCrowdShare =
        NavCrowd::kFirstSliceIterations * NavCrowd::kFirstSliceAgents + NavCrowd::kQueueIterations;
    struct Case {
        int budget;
        int agentsAsking;
        int least, most;  // what the requests spend in the first frame
    } cases[] = {
        {NavPathRequests::kIterationsPerFrame, 0, NavPathRequests::kIterationsPerFrame - kCrowdShare + 1,
         NavPathRequests::kIterationsPerFrame},
        {NavPathRequests::kIterationsPerFrame, 10, 1, NavPathRequests::kIterationsPerFrame - kCrowdShare},
        {40, 10, 1, 10},
    };
    NavMeshPath whole;
    ASSERT_TRUE(world->CalculatePath({-38, 0, 0}, {38, 0, 0}, NavArea::AllAreas, whole));
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.agentsAsking << " agents, budget " << k.budget);
        for (int id : agents) crowd.ResetPath(id);
        world->Update(1.0f / 60.0f);
        paths.SetIterationsPerFrame(k.budget);
        // Enough requests for more than a frame's budget.
        std::vector<int> tickets;
        for (int i = 0; i < 40; ++i) tickets.push_back(paths.Request({-38, 0, 0}, {38, 0, 0}));
        for (int i = 0; i < k.agentsAsking; ++i)
            ASSERT_TRUE(crowd.SetDestination(agents[static_cast<size_t>(i)], {38, 0, 8.0f - 1.6f * i}));
        world->Update(1.0f / 60.0f);
        EXPECT_GE(paths.lastFrameIterations(), k.least);
        EXPECT_LE(paths.lastFrameIterations(), k.most);
        if (k.budget == NavPathRequests::kIterationsPerFrame) {
            EXPECT_LE(paths.lastFrameIterations() + paths.lastFrameReserved(), k.budget);
        }
        for (int f = 0; f < 5000 && paths.pendingCount() > 0; ++f) world->Update(1.0f / 60.0f);
        for (int t : tickets) {
            NavMeshPath sliced;
            ASSERT_TRUE(paths.Take(t, sliced));
            ExpectSameCorners(sliced, whole);
        }
        // The crowd's paths arrive too, on its own slices.
        auto allPlanned = [&] {
            for (int i = 0; i < k.agentsAsking; ++i)
                if (!crowd.HasPath(agents[static_cast<size_t>(i)])) return false;
            return true;
        };
        for (int f = 0; f < 600 && !allPlanned(); ++f) world->Update(1.0f / 60.0f);
        EXPECT_TRUE(allPlanned());
    }
}

// Agents asking for paths in waves, more at once than the crowd plans in one update, others
// walking, while requests queue for more than a frame's budget: no frame's planning, the crowd's
// share and the finishing of paths included, runs past the budget. A finished path is counted
// at least a polygon a corner, and every request and agent still gets its path.
TEST(NavPathRequests, AFrameOfCrowdAndRequestsNeverRunsPastTheBudget) {
    auto world = Zigzag();
    ASSERT_TRUE(world);
    NavPathRequests& paths = world->paths();
    NavCrowd& crowd = world->crowd();
    const int budget = NavPathRequests::kIterationsPerFrame;
    ASSERT_EQ(paths.iterationsPerFrame(), budget);
    std::vector<int> agents;
    for (int i = 0; i < 12; ++i) {
        agents.push_back(crowd.AddAgent({-38, 0, -8.0f + 1.4f * i}, NavAgentParams{}));
        ASSERT_NE(agents.back(), 0);
    }
    std::vector<int> tickets;
    auto ask = [&](int frame) {
        for (int i = 0; i < 12; ++i) {
            const float z = -8.0f + 1.4f * static_cast<float>((i + frame) % 12);
            tickets.push_back(paths.Request({-38, 0, z}, {38, 0, -z}));
        }
    };
    int finished = 0, busyFrames = 0;
    for (int frame = 0; frame < 600; ++frame) {
        if (frame % 40 == 0) {
            const float x = (frame / 40) % 2 ? -38.0f : 38.0f;
            for (size_t i = 0; i < agents.size(); ++i)
                ASSERT_TRUE(crowd.SetDestination(agents[i], {x, 0, 8.0f - 1.4f * static_cast<float>(i)}));
        }
        if (frame % 25 == 0 && frame < 400) ask(frame);
        world->Update(1.0f / 60.0f);
        ASSERT_LE(paths.lastFrameIterations() + paths.lastFrameReserved(), budget) << "frame " << frame;
        if (paths.lastFrameReserved() > NavCrowd::kShortcutIterations) ++busyFrames;
        int corners = 0;
        for (int& t : tickets) {
            NavMeshPath path;
            if (t && paths.state(t) == NavPathRequests::State::Ready && paths.Take(t, path)) {
                ASSERT_EQ(path.status, NavMeshPathStatus::PathComplete);
                corners += static_cast<int>(path.corners.size()) - 1;
                t = 0;
                ++finished;
            }
        }
        EXPECT_LE(corners, paths.lastFrameIterations()) << "frame " << frame;
    }
    EXPECT_EQ(paths.pendingCount(), 0);
    EXPECT_EQ(finished, static_cast<int>(tickets.size()));
    EXPECT_GT(busyFrames, 10) << "the crowd planned alongside the requests";
    for (int id : agents) EXPECT_TRUE(crowd.HasPath(id));
}

TEST(NavPathRequests, BadAndCancelledRequests) {
    auto world = Zigzag();
    ASSERT_TRUE(world);
    NavPathRequests& paths = world->paths();
    EXPECT_EQ(paths.Request({NAN, 0, 0}, {1, 0, 0}), 0);
    const int off = paths.Request({-38, 0, 0}, {500, 0, 500});  // the end is off the mesh
    const int cancelled = paths.Request({-38, 0, 0}, {38, 0, 0});
    const int kept = paths.Request({-38, 0, 0}, {38, 0, 0});
    paths.Cancel(cancelled);
    NavMeshPath path;
    EXPECT_FALSE(paths.Take(kept, path));  // still pending
    EXPECT_FALSE(paths.Take(12345, path));
    for (int i = 0; i < 50 && paths.pendingCount() > 0; ++i) world->Update(1.0f / 60.0f);
    EXPECT_EQ(paths.state(off), NavPathRequests::State::Failed);
    EXPECT_EQ(paths.state(cancelled), NavPathRequests::State::Unknown);
    ASSERT_TRUE(paths.Take(off, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
    EXPECT_TRUE(path.corners.empty());
    ASSERT_TRUE(paths.Take(kept, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // A slot given back is used again, and its old place in the queue does not run it early.
    const int again = paths.Request({-38, 0, 8}, {38, 0, -8});
    for (int i = 0; i < 50 && paths.pendingCount() > 0; ++i) world->Update(1.0f / 60.0f);
    EXPECT_EQ(paths.state(again), NavPathRequests::State::Ready);
}

TEST(NavPathRequests, RemainingDistanceOfAWindingPathFollowsTheWalk) {
    auto world = Zigzag();
    ASSERT_TRUE(world);
    NavCrowd& crowd = world->crowd();
    NavAgentParams p;
    p.speed = 4.0f;
    const int id = crowd.AddAgent({-38, 0, 0}, p);
    ASSERT_NE(id, 0);
    const Vector3 goal{38, 0, 0};
    ASSERT_TRUE(crowd.SetDestination(id, goal));
    int checked = 0;
    float last = Mathf::Infinity;
    for (int frame = 0; frame < 60 * 40; ++frame) {
        world->Update(1.0f / 60.0f);
        if (!crowd.HasPath(id) || crowd.GetPathStatus(id) != NavMeshPathStatus::PathComplete) continue;
        const float remaining = crowd.GetRemainingDistance(id);
        if (remaining < 1.0f) break;
        if (frame % 30 != 0) continue;
        NavMeshPath whole;
        ASSERT_TRUE(world->CalculatePath(crowd.GetPosition(id), goal, NavArea::AllAreas, whole));
        // The crowd's corridor and a fresh plan cut the corners alike.
        EXPECT_NEAR(remaining, whole.Length(), 0.05f * whole.Length() + 0.5f) << "frame " << frame;
        EXPECT_LT(remaining, last + 0.1f);
        last = remaining;
        ++checked;
    }
    EXPECT_GT(checked, 20);
    EXPECT_LT(last, 20.0f);
}

}  // namespace
}  // namespace kd
