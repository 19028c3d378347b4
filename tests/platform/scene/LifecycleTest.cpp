/*
 * Drives small components through stepped frames and compares the hooks they ran with an exact
 * expected order. Recorders append "id.Hook" to the shared g_log, which the fixture empties before
 * each test; many tests empty it again after their setup, so that only the action under test is
 * compared. Objects change either at once, as when switched on or off, or at the end of a stepped
 * frame, as when destroyed, and the checks before and after a step tell the two apart. The later
 * tests cover look-ups, events raised while their subscribers change, and parented transforms.
 */
#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {
// One log for all components, so the order between objects shows as well as the order within one.
std::vector<std::string> g_log;

// Logs every hook under its own id, so two recorders in one hierarchy can be told apart.
struct Recorder : Component {
    std::string id;
    explicit Recorder(std::string i = "r") : id(std::move(i)) {}
    void Awake() override { g_log.push_back(id + ".Awake"); }
    void OnEnable() override { g_log.push_back(id + ".OnEnable"); }
    void Start() override { g_log.push_back(id + ".Start"); }
    void Update() override { g_log.push_back(id + ".Update"); }
    void LateUpdate() override { g_log.push_back(id + ".LateUpdate"); }
    void FixedUpdate() override { g_log.push_back(id + ".FixedUpdate"); }
    void OnDisable() override { g_log.push_back(id + ".OnDisable"); }
    void OnDestroy() override { g_log.push_back(id + ".OnDestroy"); }
};

// Together with Late this brackets Plain, which sets no order of its own and is expected to run
// between -100 and 100.
struct Early : Component {
    static constexpr int kExecutionOrder = -100;
    void Update() override { g_log.push_back("early.Update"); }
};
struct Late : Component {
    static constexpr int kExecutionOrder = 100;
    void Update() override { g_log.push_back("late.Update"); }
};
struct Plain : Component {
    void Update() override { g_log.push_back("plain.Update"); }
};
struct NoHooks : Component {};

class Lifecycle : public ::testing::Test {
protected:
    // The log is global and outlives the fixture, so entries left by an earlier test would
    // otherwise lead the next comparison.
    void SetUp() override { g_log.clear(); }
    TestWorld world;
};
}  // namespace

TEST_F(Lifecycle, AddComponentWakesAtOnceAndStartsBeforeFirstUpdate) {
    GameObject* g = world.Make();
    g->AddComponent<Recorder>("a");
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    g_log.clear();
    world.Step(2);  // 1/60 s frames: no fixed step in the first frame, one in the second
    // Start appears once, ahead of the first Update. In the second frame the fixed step runs
    // before Update.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.Start", "a.Update", "a.LateUpdate", "a.FixedUpdate", "a.Update",
                                               "a.LateUpdate"}));
}

TEST_F(Lifecycle, SwitchOffAndOnRunsHooksSynchronouslyInHierarchyOrder) {
    GameObject* parent = world.Make("parent");
    GameObject* child = world.Make("child", parent->transform());
    parent->AddComponent<Recorder>("p");
    child->AddComponent<Recorder>("c");
    world.Step();
    g_log.clear();
    parent->SetActive(false);
    EXPECT_EQ(g_log, (std::vector<std::string>{"p.OnDisable", "c.OnDisable"}));
    EXPECT_FALSE(child->activeInHierarchy());
    // Switching the parent off leaves the child's own flag set, which is why switching only the
    // parent on again re-enables the child.
    EXPECT_TRUE(child->activeSelf());
    g_log.clear();
    world.Step();
    EXPECT_TRUE(g_log.empty());
    parent->SetActive(true);
    // Neither Awake nor Start is repeated here; switching on a second time runs OnEnable alone,
    // parent first again.
    EXPECT_EQ(g_log, (std::vector<std::string>{"p.OnEnable", "c.OnEnable"}));
}

TEST_F(Lifecycle, InactiveObjectWakesOnlyWhenSwitchedOn) {
    GameObject* g = world.Make();
    g->SetActive(false);
    auto* r = g->AddComponent<Recorder>("x");
    // On an inactive object even Awake is held back, unlike the immediate Awake of an active one.
    EXPECT_TRUE(g_log.empty());
    r->SetEnabled(false);
    g->SetActive(true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"x.Awake"}));  // Awake even when disabled, no OnEnable
    world.Step();
    EXPECT_EQ(g_log.size(), 1u);  // no Start while disabled
    r->SetEnabled(true);
    world.Step();
    // SetEnabled gives OnEnable, and the step after it gives the Start that was held back,
    // followed by the usual updates of that same frame.
    EXPECT_EQ(g_log, (std::vector<std::string>{"x.Awake", "x.OnEnable", "x.Start", "x.Update", "x.LateUpdate"}));
}

TEST_F(Lifecycle, DestroyTakesEffectAtEndOfFrameAndRefsEmpty) {
    GameObject* g = world.Make();
    auto* r = g->AddComponent<Recorder>("d");
    GameObject* child = world.Make("child", g->transform());
    // The raw pointers must not be used once the object is destroyed; the refs can still be asked
    // and then read as empty. The three cover the object, its component and its child, which all
    // go together.
    Ref<GameObject> ref(g);
    Ref<Recorder> cref(r);
    Ref<GameObject> childRef(child);
    world.Step();
    g_log.clear();
    Destroy(g);
    EXPECT_TRUE(ref);  // still alive until the end of the frame
    world.Step();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(cref);
    EXPECT_FALSE(childRef);
    // Asked for between frames: no more steps, then switched off and destroyed at the end of the frame.
    EXPECT_EQ(g_log, (std::vector<std::string>{"d.OnDisable", "d.OnDestroy"}));
}

TEST_F(Lifecycle, DestroyWithDelayUsesScaledTime) {
    GameObject* g = world.Make();
    Ref<GameObject> ref(g);
    Destroy(g, 1.0f);
    world.StepSeconds(0.9f);
    EXPECT_TRUE(ref);
    // The countdown stands at 0.9 s of 1.0 here. Five seconds at scale zero add nothing to it, and
    // the last 0.2 s at normal speed bring it to 1.1, past the delay.
    Time::SetTimeScale(0);
    world.StepSeconds(5);
    EXPECT_TRUE(ref);
    Time::SetTimeScale(1);
    world.StepSeconds(0.2f);
    EXPECT_FALSE(ref);
}

TEST_F(Lifecycle, DestroyComponentOnly) {
    GameObject* g = world.Make();
    auto* r = g->AddComponent<Recorder>("c");
    world.Step();
    g_log.clear();
    Destroy(r);
    world.Step();
    // Destroying a component leaves its object alive, so g may still be used here although r may
    // not.
    EXPECT_EQ(g->GetComponent<Recorder>(), nullptr);
    EXPECT_NE(g->transform(), nullptr);
    EXPECT_EQ(g_log.back(), "c.OnDestroy");
}

TEST_F(Lifecycle, ExecutionOrderThenCreation) {
    // Made in the reverse of the expected order, so creation order alone could not produce the log
    // below.
    world.Make()->AddComponent<Late>();
    world.Make()->AddComponent<Plain>();
    world.Make()->AddComponent<Early>();
    world.Make()->AddComponent<NoHooks>();
    world.Step();
    // The first step also runs the Start phase; clearing after it leaves one plain frame to
    // compare.
    g_log.clear();
    world.Step();
    EXPECT_EQ(g_log, (std::vector<std::string>{"early.Update", "plain.Update", "late.Update"}));
}

TEST_F(Lifecycle, ComponentAddedDuringUpdateStartsNextFrame) {
    struct Spawner : Component {
        bool done = false;
        void Update() override {
            // Without this guard a new recorder would be added every frame and the exact log below
            // would not hold.
            if (done) return;
            done = true;
            gameObject()->AddComponent<Recorder>("n");
        }
    };
    world.Make()->AddComponent<Spawner>();
    world.Step();
    // The new component wakes inside the running Update, yet gets neither Start nor LateUpdate for
    // the rest of that frame.
    EXPECT_EQ(g_log, (std::vector<std::string>{"n.Awake", "n.OnEnable"}));
    world.Step();
    EXPECT_EQ(g_log[2], "n.Start");
}

TEST_F(Lifecycle, TemplatesWakeAfterTheWholeHierarchyIsBuilt) {
    struct FindsPeer : Component {
        bool sawPeer = false;
        // The finder is added to the root before the child exists, so waking it straight away, as
        // AddComponent does outside a template, would find no recorder and leave this false.
        void Awake() override { sawPeer = GetComponentInChildren<Recorder>() != nullptr; }
    };
    Template t("Thing", [] {
        GameObject* root = GameObject::Create("Thing");
        auto* f = root->AddComponent<FindsPeer>();
        (void)f;
        GameObject* child = GameObject::Create("Child", root->transform());
        child->AddComponent<Recorder>("t");
        return root;
    });
    GameObject* g = Instantiate(t, Vector3(1, 2, 3), Quaternion::identity());
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->GetComponent<FindsPeer>()->sawPeer);
    EXPECT_EQ(g->transform()->position(), Vector3(1, 2, 3));
    // A single pair shows that building the template's objects runs no hooks beyond the one wake
    // that follows.
    EXPECT_EQ(g_log, (std::vector<std::string>{"t.Awake", "t.OnEnable"}));
}

TEST_F(Lifecycle, LookUps) {
    GameObject* a = world.Make("A");
    a->SetTag("Player");
    GameObject* b = world.Make("B", a->transform());
    b->AddComponent<Recorder>("b");
    GameObject* hidden = world.Make("Hidden", a->transform());
    hidden->AddComponent<Plain>();
    hidden->SetActive(false);
    EXPECT_EQ(GameObject::Find("B"), b);
    EXPECT_EQ(GameObject::Find("Hidden"), nullptr);
    EXPECT_EQ(GameObject::FindWithTag("Player"), a);
    // Component look-ups skip inactive objects unless passed true; the same pair of checks is made
    // for FindObjectOfType below.
    EXPECT_EQ(a->GetComponentInChildren<Plain>(), nullptr);
    EXPECT_NE(a->GetComponentInChildren<Plain>(true), nullptr);
    // The search upwards begins with the object itself, so b finds its own recorder.
    EXPECT_EQ(b->GetComponentInParent<Recorder>(), b->GetComponent<Recorder>());
    EXPECT_NE(FindObjectOfType<Recorder>(), nullptr);
    EXPECT_EQ(FindObjectOfType<Plain>(), nullptr);
    EXPECT_NE(FindObjectOfType<Plain>(true), nullptr);
    EXPECT_EQ(a->transform()->Find("B"), b->transform());
    EXPECT_TRUE(b->transform()->IsChildOf(a->transform()));
}

TEST_F(Lifecycle, EventUnsubscribeWhileRaisingIsSafe) {
    Event<int> e;
    int calls = 0;
    // Declared ahead of the first handler, which captures it by reference and reads it only when
    // the event is raised, after it has been assigned below.
    EventToken second = 0;
    EventToken first = e.Subscribe([&](int) {
        ++calls;
        e.Unsubscribe(first);
        e.Unsubscribe(second);
    });
    second = e.Subscribe([&](int) { ++calls; });
    e.Invoke(1);
    // The first handler removes the second before its turn, and the removal counts within the same
    // raise: the second is skipped, so calls stays at 1.
    EXPECT_EQ(calls, 1);
    e.Invoke(2);
    EXPECT_EQ(calls, 1);
}

// Raising reads a copy of the subscribers (on the stack for a few, on the heap past that): a
// handler that destroys the event's owner mid-raise, or subscribes another, leaves the raise
// sound, and those subscribed when it began are each called once.
TEST_F(Lifecycle, EventRaisedWhileItsOwnerGoesOrGrowsIsSafe) {
    for (int n : {1, 8, 9, 20}) {
        auto e = std::make_unique<Event<int>>();
        int calls = 0, added = 0;
        e->Subscribe([&](int) {
            ++calls;
            e->Subscribe([&](int) { ++added; });
        });
        for (int i = 1; i < n; ++i) e->Subscribe([&](int) { ++calls; });
        e->Invoke(1);
        EXPECT_EQ(calls, n) << n << " subscribers";
        EXPECT_EQ(added, 0) << "one subscribed during the raise waits for the next";
        // There are now n + 2 subscribers: the n that count calls, the one added by the first
        // raise, which bumps only added, and this one, which destroys the event. With n = 8 the
        // second raise reaches ten handlers and calls ends at 8.
        e->Subscribe([&](int) { e.reset(); });
        calls = 0;
        e->Invoke(2);
        EXPECT_EQ(e, nullptr);
        EXPECT_EQ(calls, n) << n << " subscribers, the event destroyed by the last";
    }
}

TEST_F(Lifecycle, TransformHierarchyKeepsWorldPose) {
    GameObject* p = world.Make("p");
    p->transform()->SetPosition({10, 0, 0});
    p->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    GameObject* c = world.Make("c");
    c->transform()->SetPosition({10, 0, 5});
    // Passing true keeps the world pose and works out a new local one. The parent is turned 90
    // degrees about y, so its local z points along world x and its local x along world -z; the
    // world offset (0, 0, 5) therefore becomes (-5, 0, 0).
    c->transform()->SetParent(p->transform(), true);
    EXPECT_EQ(c->transform()->position(), Vector3(10, 0, 5));
    EXPECT_EQ(c->transform()->localPosition(), Vector3(-5, 0, 0));
    EXPECT_EQ(p->transform()->TransformPoint({0, 0, 1}), Vector3(11, 0, 0));
    EXPECT_EQ(p->transform()->InverseTransformPoint({11, 0, 0}), Vector3(0, 0, 1));
    p->transform()->SetPosition({0, 0, 0});
    // The parent moved by -10 along x and the child follows by the same amount, from (10, 0, 5) to
    // (0, 0, 5).
    EXPECT_EQ(c->transform()->position(), Vector3(0, 0, 5));
}

TEST_F(Lifecycle, DestroyedThisFrameGetsNoMoreUpdatesButStillItsEndOfFrameHooks) {
    struct SelfDestruct : Recorder {
        SelfDestruct() : Recorder("s") {}
        // Destroying from inside Awake does not cut the add short: OnEnable still follows. Start
        // and the updates never come, and the second step shows that the closing hooks run only
        // once.
        void Awake() override {
            Recorder::Awake();
            Destroy(gameObject());  // as a second singleton does
        }
    };
    GameObject* g = world.Make();
    g->AddComponent<SelfDestruct>();
    EXPECT_EQ(GameObject::Find("Object"), nullptr);  // no longer found
    world.Step(2);
    EXPECT_EQ(g_log, (std::vector<std::string>{"s.Awake", "s.OnEnable", "s.OnDisable", "s.OnDestroy"}));
}
