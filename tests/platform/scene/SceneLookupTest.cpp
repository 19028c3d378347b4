#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/scene/FrameTimings.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {
struct Panel : Component {};
struct Asker : Component {
    Panel* seen = nullptr;
    void Update() override {
        if (!seen) seen = FindObjectOfType<Panel>();
    }
};

// One way a panel can come to exist after the look-up failed.
struct Arrival {
    std::string name;
    std::function<Panel*(GameObject& holder)> make;
};

class SceneLookup : public ::testing::TestWithParam<Arrival> {};

// The asker looks every frame while no panel exists: after the first failed scan the failure is
// remembered (no more scans), and the panel is found the frame after it arrives.
TEST_P(SceneLookup, AFailedLookUpIsRememberedAndFindsAPanelMadeLater) {
    TestWorld world;
    auto* asker = GameObject::Create("asker")->AddComponent<Asker>();
    GameObject* holder = GameObject::Create("holder");
    world.Step(2);
    ASSERT_EQ(asker->seen, nullptr);
    const std::uint64_t scans = SceneLookups::Scans();
    world.Step(10);
    EXPECT_EQ(SceneLookups::Scans(), scans) << "a remembered failure scans the scene again";
    EXPECT_EQ(FrameTimings::LastFrameScans(), 0u);

    Panel* panel = GetParam().make(*holder);
    world.Step(1);
    EXPECT_EQ(asker->seen, panel);
}

INSTANTIATE_TEST_SUITE_P(Arrivals, SceneLookup,
                         ::testing::Values(Arrival{"Added", [](GameObject& h) { return h.AddComponent<Panel>(); }},
                                           Arrival{"ObjectSwitchedOn",
                                                   [](GameObject& h) {
                                                       GameObject* child = GameObject::Create("off");
                                                       child->SetActive(false);
                                                       Panel* p = child->AddComponent<Panel>();
                                                       child->transform()->SetParent(h.transform(), false);
                                                       // Still off: not found, and the failure is remembered again.
                                                       EXPECT_EQ(FindObjectOfType<Panel>(), nullptr);
                                                       child->SetActive(true);
                                                       return p;
                                                   }},
                                           Arrival{"ComponentEnabled",
                                                   [](GameObject& h) {
                                                       Panel* p = h.AddComponent<Panel>();
                                                       p->SetEnabled(false);
                                                       EXPECT_EQ(FindObjectOfType<Panel>(), nullptr);
                                                       p->SetEnabled(true);
                                                       return p;
                                                   }},
                                           Arrival{"InstantiatedFromATemplate",
                                                   [](GameObject&) {
                                                       Template t("panel", [] {
                                                           GameObject* g = GameObject::Create("panel");
                                                           g->AddComponent<Panel>();
                                                           return g;
                                                       });
                                                       return Instantiate(t)->GetComponent<Panel>();
                                                   }}),
                         [](const ::testing::TestParamInfo<Arrival>& i) { return i.param.name; });

// A failure remembered in one scene does not hide a panel of the next one.
TEST(SceneLookupAcrossScenes, ASceneLoadForgetsTheFailure) {
    TestWorld world;
    SceneManager::Register("lookup-empty", [](Scene&) { GameObject::Create("nothing"); });
    SceneManager::Register("lookup-panel", [](Scene&) { GameObject::Create("panel")->AddComponent<Panel>(); });
    ASSERT_TRUE(SceneManager::LoadSceneNow("lookup-empty"));
    EXPECT_EQ(FindObjectOfType<Panel>(true), nullptr);
    ASSERT_TRUE(SceneManager::LoadSceneNow("lookup-panel"));
    EXPECT_NE(FindObjectOfType<Panel>(true), nullptr);
}

// The other scene-wide look-ups are counted too, found or not.
TEST(SceneLookupCount, EveryWholeSceneLookUpIsCounted) {
    TestWorld world;
    GameObject::Create("a")->SetTag("Player");
    const std::uint64_t before = SceneLookups::Scans();
    GameObject::Find("a");
    GameObject::FindWithTag("Player");
    GameObject::FindGameObjectsWithTag("Player");
    FindObjectsOfType<Panel>();
    EXPECT_EQ(SceneLookups::Scans() - before, 4u);
}

}  // namespace

namespace {
struct Other : Component {};

// Objects coming and going that hold nothing a failed look-up wants (a pool's cars switched on
// and off, figures made for them) never make the asker scan again.
TEST(SceneLookupUnrelated, ObjectsOfOtherTypesLeaveARememberedFailureAlone) {
    TestWorld world;
    auto* asker = GameObject::Create("asker")->AddComponent<Asker>();
    GameObject* pooled = GameObject::Create("pooled");
    Other* other = pooled->AddComponent<Other>();
    world.Step(2);
    ASSERT_EQ(asker->seen, nullptr);
    const std::uint64_t scans = SceneLookups::Scans();
    for (int i = 0; i < 5; ++i) {
        pooled->SetActive(false);
        world.Step();
        pooled->SetActive(true);
        other->SetEnabled(false);
        other->SetEnabled(true);
        GameObject::Create("figure")->AddComponent<Other>();
        world.Step();
    }
    EXPECT_EQ(SceneLookups::Scans(), scans);
    Panel* panel = pooled->AddComponent<Panel>();
    world.Step();
    EXPECT_EQ(asker->seen, panel);
}
}  // namespace
