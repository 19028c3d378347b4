/*
 * Registers two tiny scenes by name and checks when a load swaps one for the other. LoadSceneNow
 * has switched by the time it returns, LoadScene waits for the frame to be stepped, and the async
 * load can be held at 0.9 until activation is allowed. Each builder makes one named object, so
 * looking up that name tells which scene is live.
 */
#include <gtest/gtest.h>

#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {
int g_awakes = 0;
struct Marker : Component {
    void Awake() override { ++g_awakes; }
};

void BuildA(Scene&) { GameObject::Create("InA")->AddComponent<Marker>(); }
void BuildB(Scene&) { GameObject::Create("InB")->AddComponent<Marker>(); }

// The two scenes, as the game entry registers its own.
struct TwoScenes : TestWorld {
    TwoScenes() {
        SceneManager::Register("TestSceneA", BuildA);
        SceneManager::Register("TestSceneB", BuildB);
    }
};
}  // namespace

TEST(SceneLoad, SynchronousLoadTakesEffectAtEndOfFrame) {
    TwoScenes w;
    // The counter is global, so it is reset before the load whose single Awake is checked.
    g_awakes = 0;
    ASSERT_TRUE(SceneManager::LoadSceneNow("TestSceneA"));
    EXPECT_EQ(g_awakes, 1);
    Ref<GameObject> inA(GameObject::Find("InA"));
    ASSERT_TRUE(inA);
    std::string loaded;
    SceneManager::sceneLoaded().Subscribe([&](Scene& s) { loaded = s.name(); });
    SceneManager::LoadScene("TestSceneB");
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "TestSceneA");
    w.Step();
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "TestSceneB");
    EXPECT_EQ(loaded, "TestSceneB");
    EXPECT_FALSE(inA);
    EXPECT_NE(GameObject::Find("InB"), nullptr);
}

TEST(SceneLoad, AsyncProgressRisesToPointNineThenOneWhenActive) {
    TwoScenes w;
    SceneManager::LoadSceneNow("TestSceneA");
    GameObject* keeper = GameObject::Create("Keeper");
    DontDestroyOnLoad(keeper);
    Ref<GameObject> keep(keeper);
    auto op = SceneManager::LoadSceneAsync("TestSceneB");
    // Must be cleared before the first step, or the load would not be held back at 0.9.
    op->allowSceneActivation = false;
    EXPECT_FLOAT_EQ(op->progress(), 0.0f);
    w.Step();
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "TestSceneA");
    EXPECT_EQ(GameObject::Find("InB"), nullptr);  // built but not active yet
    w.Step(3);
    EXPECT_FALSE(op->isDone());
    op->allowSceneActivation = true;
    w.Step();
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "TestSceneB");
    // The keeper was moved out of the old scene's fate by DontDestroyOnLoad, whereas InA in the
    // test above goes with its scene.
    EXPECT_TRUE(keep);
    EXPECT_EQ(GameObject::Find("Keeper"), keeper);
}

TEST(SceneLoad, UnknownSceneIsRefused) {
    TestWorld w;
    EXPECT_FALSE(SceneManager::LoadSceneNow("NoSuchScene"));
    auto op = SceneManager::LoadSceneAsync("NoSuchScene");
    // A refused load still returns an operation, already done, so code waiting on it does not
    // hang.
    EXPECT_TRUE(op->isDone());
}
