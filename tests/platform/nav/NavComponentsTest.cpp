/*
 * Runs nav agents and obstacles in a world stepped at 30 frames a second and checks where they end
 * up on small meshes built for each test. A typical test builds a mesh, adds a component to an
 * object, gives it a destination or a shape, steps the world and compares positions within a
 * tolerance. The mesh and its crowd are reached through the static NavMesh, while the components
 * hold their own settings and place themselves in whichever world is current. Paths and carved
 * holes are therefore checked after a step, not straight after the call that asks for them. The
 * last tests cover scene ownership, area names and the build cache.
 */
#include "NavTestScenes.h"
#include "support/TestWorld.h"

#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshObstacle.h"
#include "platform/nav/NavMeshWorld.h"
#include "platform/nav/NavSystem.h"
#include "platform/storage/Files.h"

#include <gtest/gtest.h>

namespace kd {
namespace {

using test::TestWorld;

// Distance on the ground plane. Height is left out, so a small offset between the mesh and the
// object does not count.
float Flat(Vector3 a, Vector3 b) { return Vector2{a.x - b.x, a.z - b.z}.magnitude(); }

// A flat strip 70 units long in x and 10 wide in z, all of it in area 0.
NavMeshBuildInput StripInput() {
    NavMeshBuildInput in = navtest::Input();
    in.AddQuad({-35, -5}, {35, 5}, 0);
    return in;
}

// Returns void because ASSERT_TRUE needs that; a failed build leaves this helper, not the calling
// test.
void BuildStrip() {
    std::string error;
    ASSERT_TRUE(NavMesh::Build(StripInput(), &error)) << error;
}

class NavComponents : public ::testing::Test {
protected:
    TestWorld world{1, 1.0f / 30.0f};
};

TEST_F(NavComponents, AgentMovesItsObjectToTheDestination) {
    BuildStrip();
    GameObject* g = world.Make("Walker");
    g->transform()->SetPosition({-10, 0, 0});
    auto* agent = g->AddComponent<NavMeshAgent>();
    ASSERT_TRUE(agent->isOnNavMesh());
    ASSERT_TRUE(agent->SetDestination({10, 0, 0}));
    // SetDestination only accepts the request; the path itself is there after the next step.
    EXPECT_TRUE(agent->pathPending());
    world.Step();
    EXPECT_TRUE(agent->hasPath());
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
    world.StepSeconds(8);
    EXPECT_LT(Flat(g->transform()->position(), {10, 0, 0}), 0.3f);
    // The walk went along +x, so the object should face that way; a dot product above 0.95 allows
    // about 18 degrees of error.
    EXPECT_GT(Vector3::Dot(g->transform()->forward(), Vector3::right()), 0.95f);

    // Paused time: no steps, nothing moves or turns.
    ASSERT_TRUE(agent->SetDestination({-10, 0, 0}));
    // Gets the agent moving first, so that standing still below is due to the pause and not to a
    // path that has yet to start.
    world.Step(3);
    Time::SetTimeScale(0);
    const Vector3 pos = g->transform()->position();
    const Quaternion rot = g->transform()->rotation();
    world.Step(10);
    // Compared exactly, so even a slight drift during the pause would fail.
    EXPECT_TRUE(g->transform()->position() == pos);
    EXPECT_TRUE(g->transform()->rotation() == rot);
    Time::SetTimeScale(1);
    // No new SetDestination: the agent takes up its old path once time runs again.
    world.Step(10);
    EXPECT_GT(Flat(g->transform()->position(), pos), 0.5f);
}

// Moves its object like a character controller that lags behind the agent, feeding back where
// the object really is.
struct Follower : Component {
    Ref<NavMeshAgent> agent;
    int frames = 0;
    void Update() override {
        // The component is added before its agent is assigned, so Update has to cope with an empty
        // reference.
        if (!agent) return;
        Vector3 p = transform()->position();
        // Covers 60% of the gap each frame. With the agent standing still, a gap of 1 shrinks to
        // 0.4 and then to 0.16, so the object trails but catches up.
        p = p + (agent->nextPosition() - p) * 0.6f;
        transform()->SetPosition(p);
        // Tells the agent where the object really got to; without this the simulation would run on
        // ahead of it.
        agent->SetNextPosition(p);
        ++frames;
    }
};

// A pool moves a switched-off body to its next spot and then switches it on: the crowd keeps
// one agent for it, where it came out, however often that happens.
TEST_F(NavComponents, WarpWhileSwitchedOffPlacesTheAgentOnlyWhenSwitchedOn) {
    BuildStrip();
    GameObject* g = world.Make("Walker");
    g->transform()->SetPosition({-10, 0, 0});
    auto* agent = g->AddComponent<NavMeshAgent>();
    // The reference holds for the whole test because the mesh is not built again in it.
    NavCrowd& crowd = NavMesh::world()->crowd();
    ASSERT_EQ(crowd.agentCount(), 1);
    for (float x : {5.0f, 20.0f, -25.0f}) {
        g->SetActive(false);
        EXPECT_EQ(crowd.agentCount(), 0);
        // Warp succeeds while the object is off, but only the spot is remembered; no agent may
        // join the crowd yet.
        EXPECT_TRUE(agent->Warp({x, 0, 0}));
        EXPECT_EQ(crowd.agentCount(), 0) << "placed while switched off";
        g->SetActive(true);
        // Switching on brings back exactly one agent, before any step has run. A leftover from an
        // earlier round would make this 2.
        EXPECT_EQ(crowd.agentCount(), 1);
        world.Step();
        // Object and agent must agree on the new spot. A stale position in either would pull the
        // body back to where it was before.
        EXPECT_LT(Flat(g->transform()->position(), {x, 0, 0}), 0.3f);
        EXPECT_LT(Flat(agent->nextPosition(), {x, 0, 0}), 0.3f);
    }
}

TEST_F(NavComponents, GameMovedAgentLeavesItsObjectToTheGame) {
    BuildStrip();
    GameObject* g = world.Make("Driven");
    g->transform()->SetPosition({-10, 0, 0});
    auto* agent = g->AddComponent<NavMeshAgent>();
    // The agent goes on simulating but no longer writes its position to the object.
    agent->SetUpdatePosition(false);
    ASSERT_TRUE(agent->SetDestination({10, 0, 0}));
    world.Step(30);
    // The object stays where it is; the simulation runs ahead.
    EXPECT_LT(Flat(g->transform()->position(), {-10, 0, 0}), 0.01f);
    // 30 steps are one second, in which the simulated agent has gone more than one unit from -10.
    EXPECT_GT(agent->nextPosition().x, -9.0f);
    EXPECT_GT(agent->velocity().magnitude(), 1.0f);

    // Now the game follows and corrects the agent each frame.
    auto* f = g->AddComponent<Follower>();
    f->agent = agent;
    world.StepSeconds(10);
    EXPECT_LT(Flat(g->transform()->position(), {10, 0, 0}), 0.4f);
    EXPECT_LT(Flat(agent->nextPosition(), g->transform()->position()), 0.3f);
}

TEST_F(NavComponents, ObjectMovedByTheGameDragsItsAgentAlong) {
    BuildStrip();
    GameObject* g = world.Make("Pushed");
    auto* agent = g->AddComponent<NavMeshAgent>();
    ASSERT_TRUE(agent->SetDestination({20, 0, 0}));
    world.Step(5);
    g->transform()->SetPosition({-20, 0, 2});  // a teleport
    world.Step();
    // A move made by the game wins over the simulation: the agent jumps to the object instead of
    // pulling it back.
    EXPECT_LT(Flat(agent->nextPosition(), {-20, 0, 2}), 0.5f);
    // The destination outlives the jump, with either a path in hand or a new one on its way.
    EXPECT_TRUE(agent->hasPath() || agent->pathPending());
    world.StepSeconds(14);
    EXPECT_LT(Flat(g->transform()->position(), {20, 0, 0}), 0.4f);
}

TEST_F(NavComponents, CarvingObstacleFollowsItsEnabledState) {
    ASSERT_TRUE(NavMesh::Build(navtest::Corridor()));
    GameObject* g = world.Make("Barrier");
    g->transform()->SetPosition({0, 1, 0});
    auto* ob = g->AddComponent<NavMeshObstacle>();
    ob->SetShape(NavMeshObstacleShape::Box);
    // Wide enough in z to close the corridor, so that a path through it can only be partial.
    ob->SetSize({1, 2, 6});
    ob->SetCarving(true);
    // Asks for a path from one end to the other: complete when the way is open, partial when the
    // box cuts it.
    auto status = [] {
        NavMeshPath path;
        NavMesh::CalculatePath({-10, 0, 0}, {10, 0, 0}, NavMesh::AllAreas, path);
        return path.status;
    };
    world.Step();
    EXPECT_EQ(status(), NavMeshPathStatus::PathPartial);
    ob->SetEnabled(false);
    world.Step();
    EXPECT_EQ(status(), NavMeshPathStatus::PathComplete);
    ob->SetEnabled(true);
    world.Step();
    EXPECT_EQ(status(), NavMeshPathStatus::PathPartial);

    Destroy(g);
    // The object goes at the end of the first frame and the hole in the mesh closes in the second.
    world.Step(2);
    EXPECT_EQ(status(), NavMeshPathStatus::PathComplete);
}

TEST_F(NavComponents, MovedCarvingObstacleCarvesAgainWhereItStops) {
    ASSERT_TRUE(NavMesh::Build(navtest::Corridor()));
    // A point counts as blocked when there is no mesh within 0.2 units of it.
    auto blocked = [](float x) {
        NavMeshHit hit;
        return !NavMesh::SamplePosition({x, 0, 0}, hit, 0.2f, NavMesh::AllAreas);
    };
    for (bool onlyStationary : {true, false}) {
        GameObject* g = world.Make("Crate");
        g->transform()->SetPosition({-6, 0.5f, 0});
        auto* ob = g->AddComponent<NavMeshObstacle>();
        ob->SetShape(NavMeshObstacleShape::Box);
        ob->SetCarving(true);
        ob->SetCarveOnlyStationary(onlyStationary);
        world.Step();
        EXPECT_TRUE(blocked(-6)) << onlyStationary;
        // Pushed along the corridor for half a second.
        for (int i = 1; i <= 15; ++i) {
            // 15 frames of 0.4 units take the crate from x = -6 to x = 0.
            g->transform()->SetPosition({-6.0f + 0.4f * static_cast<float>(i), 0.5f, 0});
            world.Step();
        }
        // The hole left at the start has closed in both modes; only the carving at the new place
        // depends on the setting.
        EXPECT_FALSE(blocked(-6)) << onlyStationary;
        // Moving, it carves only when allowed to carve on the move.
        EXPECT_EQ(blocked(0), !onlyStationary) << onlyStationary;
        // After 0.6 s at rest the crate counts as stationary, so it carves in both modes.
        world.StepSeconds(0.6f);
        EXPECT_TRUE(blocked(0)) << onlyStationary;
        Destroy(g);  // at the end of the frame; the tiles follow in the next
        world.Step(2);
        EXPECT_FALSE(blocked(0)) << onlyStationary;
    }
}

TEST_F(NavComponents, AgentsSteerRoundAStandingObstacle) {
    BuildStrip();
    GameObject* post = world.Make("Post");
    post->transform()->SetPosition({0, 1, 0});
    auto* ob = post->AddComponent<NavMeshObstacle>();
    // Carving is not switched on, so the mesh stays whole and the agent has to avoid the post by
    // steering.
    ob->SetRadius(1.0f);
    GameObject* g = world.Make("Walker");
    g->transform()->SetPosition({-10, 0, 0});
    auto* agent = g->AddComponent<NavMeshAgent>();
    ASSERT_TRUE(agent->SetDestination({10, 0, 0}));
    float closest = Mathf::Infinity;
    for (int i = 0; i < 30 * 9; ++i) {
        world.Step();
        // Tracked in each frame, because the end position alone would not show a walk straight
        // through the post.
        closest = Mathf::Min(closest, Flat(g->transform()->position(), {0, 0, 0}));
    }
    // The straight line from -10 to 10 runs through the post's centre. Staying over 1.2 units away
    // keeps the agent clear of the 1.0 radius.
    EXPECT_GT(closest, 1.2f);
    EXPECT_LT(Flat(g->transform()->position(), {10, 0, 0}), 0.5f);
}

TEST_F(NavComponents, AgentsArePlacedAgainInARebuiltWorld) {
    GameObject* g = world.Make("Early");
    g->transform()->SetPosition({-5, 0, 0});
    auto* agent = g->AddComponent<NavMeshAgent>();
    // With no mesh the component exists but has no place, and it turns destinations down instead
    // of storing them.
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->SetDestination({5, 0, 0}));
    BuildStrip();
    // The step is where the waiting agent notices the new world and is placed in it.
    world.Step();
    ASSERT_TRUE(agent->isOnNavMesh());
    ASSERT_TRUE(agent->SetDestination({5, 0, 0}));
    world.Step(10);
    BuildStrip();  // a new world: old ids mean nothing
    world.Step();
    EXPECT_TRUE(agent->isOnNavMesh());
    // The destination was given before the rebuild and is not repeated, so arriving shows that the
    // component carried it over.
    world.StepSeconds(6);
    EXPECT_LT(Flat(g->transform()->position(), {5, 0, 0}), 0.4f);
}

void BuildNavScene(Scene&) {
    // Built before the agent is added, so there is a mesh to place it on.
    NavMesh::Build(StripInput());
    GameObject::Create("Walker")->AddComponent<NavMeshAgent>();
}
void BuildPlainScene(Scene&) { GameObject::Create("Nothing"); }

TEST_F(NavComponents, WorldBelongsToTheSceneThatBuiltIt) {
    SceneManager::Register("NavTestScene", BuildNavScene);
    SceneManager::Register("NavTestPlainScene", BuildPlainScene);
    ASSERT_TRUE(SceneManager::LoadSceneNow("NavTestScene"));
    ASSERT_TRUE(NavMesh::world());
    auto* agent = GameObject::Find("Walker")->GetComponent<NavMeshAgent>();
    EXPECT_TRUE(agent->isOnNavMesh());
    // Loading the same scene again builds its world before the old scene goes: the new one stays.
    ASSERT_TRUE(SceneManager::LoadSceneNow("NavTestScene"));
    EXPECT_TRUE(NavMesh::world());
    world.Step();
    EXPECT_TRUE(GameObject::Find("Walker")->GetComponent<NavMeshAgent>()->isOnNavMesh());
    // This scene builds no mesh, so the world goes with the scene that made it.
    ASSERT_TRUE(SceneManager::LoadSceneNow("NavTestPlainScene"));
    EXPECT_FALSE(NavMesh::world());
    NavMeshHit hit;
    // Queries without a world must return false, and a path must be marked invalid, instead of
    // relying on a mesh being there.
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 5, NavMesh::AllAreas));
    NavMeshPath path;
    EXPECT_FALSE(NavMesh::CalculatePath({0, 0, 0}, {1, 0, 0}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
    world.Step();
}

TEST(NavMeshAreas, NamesMapToIndices) {
    // Names must match exactly, case included: "walkable" gives -1, as do unknown and empty names.
    const std::pair<const char*, int> cases[] = {{"Walkable", 0}, {"Not Walkable", 1}, {"Jump", 2},
                                                 {"Footpath", 3}, {"Road", 4},         {"Beach", 5},
                                                 {"Water", -1},   {"walkable", -1},    {"", -1}};
    for (const auto& [name, index] : cases) EXPECT_EQ(NavMesh::GetAreaFromName(name), index) << name;
    // As a mask, -1 has all bits set. It is the same number as the "no such area" index above, so
    // the two must not be mixed up.
    EXPECT_EQ(NavMesh::AllAreas, -1);
}

TEST_F(NavComponents, CachedBuildIsReusedOnlyForTheSameGeometry) {
    test::TempDataFolder folder;
    const std::filesystem::path file = "nav/city.nav";
    std::string error;
    ASSERT_TRUE(NavMesh::BuildCached(StripInput(), file, &error)) << error;
    EXPECT_FALSE(NavMesh::lastLoad().fromCache);
    // Kept to show that the mesh read back from the file has the same size as the one built.
    const int triangles = NavMesh::lastLoad().triangles;
    EXPECT_GT(triangles, 0);
    EXPECT_TRUE(Files::Exists(file));

    // Same geometry and same file, so the mesh is loaded instead of built.
    ASSERT_TRUE(NavMesh::BuildCached(StripInput(), file, &error)) << error;
    EXPECT_TRUE(NavMesh::lastLoad().fromCache);
    EXPECT_EQ(NavMesh::lastLoad().triangles, triangles);
    NavMeshHit hit;
    EXPECT_TRUE(NavMesh::SamplePosition({0, 0, 0}, hit, 1, NavMesh::AllAreas));

    NavMeshBuildInput wider = StripInput();
    // Adds ground from z = 5 to 15. The same file no longer fits the input, so a new build is
    // needed.
    wider.AddQuad({-35, 5}, {35, 15}, 0);
    ASSERT_TRUE(NavMesh::BuildCached(wider, file, &error)) << error;
    EXPECT_FALSE(NavMesh::lastLoad().fromCache);
    // z = 10 lies only on the added ground, so a hit shows that the old mesh was not used.
    EXPECT_TRUE(NavMesh::SamplePosition({0, 0, 10}, hit, 1, NavMesh::AllAreas));

    // A damaged file is built over.
    std::string bytes;
    ASSERT_TRUE(Files::ReadAllText(file, bytes));
    // XOR with a nonzero value is sure to change the byte, whatever it held.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x33);
    ASSERT_TRUE(Files::WriteAllText(file, bytes));
    ASSERT_TRUE(NavMesh::BuildCached(wider, file, &error)) << error;
    EXPECT_FALSE(NavMesh::lastLoad().fromCache);
    // Building over the damaged file also wrote a good one, so this call can load it.
    ASSERT_TRUE(NavMesh::BuildCached(wider, file, &error)) << error;
    EXPECT_TRUE(NavMesh::lastLoad().fromCache);
}

}  // namespace
}  // namespace kd
