// The kept list of raycast targets: every change that can alter a hit makes it again before the
// next pointer event, and nothing else does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UiTestWorld.h"
#include "platform/ui/UiRaycastTargets.h"

using namespace kd;
using kd::test::UiTestWorld;

namespace {

// Shared by the Hover components, so the order between "base" and "top" can be compared; the
// fixture empties it before a test.
std::vector<std::string> g_log;

// Takes no down or up events, so a full click adds a single entry to the log.
struct Hover : Component, IPointerEnterHandler, IPointerExitHandler, IPointerClickHandler {
    void OnPointerEnter(PointerEventData&) override { g_log.push_back(gameObject()->name() + ".enter"); }
    void OnPointerExit(PointerEventData&) override { g_log.push_back(gameObject()->name() + ".exit"); }
    void OnPointerClick(PointerEventData&) override { g_log.push_back(gameObject()->name() + ".click"); }
};

// A canvas with "base" under the point (50, 50); a test puts "top" over it.
class RaycastTargets : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        canvas = ui.MakeCanvas();
        base = ui.MakeImage("base", canvas, 0, 0, 100, 100);
    }
    // Same rectangle as base but made later on the same canvas, so as the later sibling it takes
    // the hits that base would get.
    Image* MakeTop() { return ui.MakeImage("top", canvas, 0, 0, 100, 100); }
    UiTestWorld ui;
    Canvas* canvas = nullptr;
    Image* base = nullptr;
    const Vector2 at{50, 50};
};

}  // namespace

// One case's scene: "base" under the point, "top" kept from being hit there by the set-up.
struct CaseScene {
    // The order of these members matters: they are initialised from top to bottom, and canvas
    // needs ui just as base needs both.
    UiTestWorld ui;
    Canvas* canvas = ui.MakeCanvas();
    Image* base = ui.MakeImage("base", canvas, 0, 0, 100, 100);
    // Null until a row's before or change step makes the image.
    Image* top = nullptr;
    // Stores the new image for the change step and also returns it, so a set-up can alter it in
    // the same expression.
    Image* MakeTop() { return top = ui.MakeImage("top", canvas, 0, 0, 100, 100); }
    RectTransform* topRect() { return top->rectTransform(); }
};

TEST(RaycastTargetsChanges, EveryChangeThatAltersTheHitIsSeenAtTheNextRefresh) {
    struct Case {
        const char* name;
        std::function<void(CaseScene&)> before;  // top is made but not hit at the point
        std::function<void(CaseScene&)> change;  // afterwards top is hit there
    };
    // In each row the set-up leaves top missing, hidden, out of place, below base or open to hits,
    // and the change undoes just that. A failing row therefore points to one kind of change that
    // went unseen.
    const Case cases[] = {
        {"created", [](CaseScene&) {}, [](CaseScene& s) { s.MakeTop(); }},
        {"object switched on", [](CaseScene& s) { s.MakeTop()->gameObject()->SetActive(false); },
         [](CaseScene& s) { s.top->gameObject()->SetActive(true); }},
        {"graphic enabled", [](CaseScene& s) { s.MakeTop()->SetEnabled(false); },
         [](CaseScene& s) { s.top->SetEnabled(true); }},
        {"moved",
         [](CaseScene& s) {
             // At (500, 500) top covers 500 to 600, well away from the point.
             s.MakeTop()->rectTransform()->anchoredPosition = {500, 500};
         },
         [](CaseScene& s) {
             s.topRect()->anchoredPosition = {0, 0};
         }},
        {"its parent moved",
         [](CaseScene& s) {
             // The change moves this parent and leaves top's own position alone, so the list has
             // to notice movement further up.
             RectTransform* panel = s.ui.MakeRect("panel", s.canvas, {0, 0}, {500, 500}, {200, 200});
             s.top = s.ui.MakeImage("top", panel, 0, 0, 100, 100);
         },
         [](CaseScene& s) {
             s.top->transform()->parent()->GetComponent<RectTransform>()->anchoredPosition = {0, 0};
         }},
        {"resized",
         [](CaseScene& s) {
             // Shrunk to 10 units, top covers 0 to 10 and misses the point at 50.
             s.MakeTop()->rectTransform()->sizeDelta = {10, 10};
         },
         [](CaseScene& s) {
             s.topRect()->sizeDelta = {100, 100};
         }},
        {"anchored elsewhere",
         [](CaseScene& s) {
             s.MakeTop();
             // Anchored to the upper right corner but still growing up and right from there, top
             // lies beyond the screen.
             s.topRect()->anchorMin = s.topRect()->anchorMax = {1, 1};
         },
         [](CaseScene& s) {
             s.topRect()->anchorMin = s.topRect()->anchorMax = {0, 0};
         }},
        {"scaled",
         [](CaseScene& s) {
             // A tenth of the scale leaves 100 units covering 10, so the size is unchanged but the
             // point is missed.
             s.MakeTop()->transform()->SetLocalScale({0.1f, 0.1f, 1});
         },
         [](CaseScene& s) {
             s.top->transform()->SetLocalScale({1, 1, 1});
         }},
        {"raycastTarget on", [](CaseScene& s) { s.MakeTop()->raycastTarget = false; },
         [](CaseScene& s) { s.top->raycastTarget = true; }},
        {"its canvas sorted over",
         [](CaseScene& s) { s.top = s.ui.MakeImage("top", s.ui.MakeCanvas("Over", -1), 0, 0, 100, 100); },
         [](CaseScene& s) { s.top->canvas()->sortingOrder = 1; }},
        {"a canvas group stops letting hits through",
         [](CaseScene& s) { s.MakeTop()->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false; },
         [](CaseScene& s) { s.top->gameObject()->GetComponent<CanvasGroup>()->blocksRaycasts = true; }},
        {"moved out of a hidden parent",
         [](CaseScene& s) {
             // top stays switched on itself; it is out of reach because its parent is off, and the
             // change is nothing but a new parent.
             GameObject* hidden = GameObject::Create("hidden", s.canvas->transform());
             hidden->SetActive(false);
             s.MakeTop()->transform()->SetParent(hidden->transform(), false);
         },
         [](CaseScene& s) { s.top->transform()->SetParent(s.canvas->transform(), false); }},
        {"drawn last", [](CaseScene& s) { s.MakeTop()->transform()->SetAsFirstSibling(); },
         [](CaseScene& s) { s.top->transform()->SetAsLastSibling(); }},
        {"screen resized",
         [](CaseScene& s) {
             // From the screen's middle: at x 970 on a 1920 wide screen, over the point at 80 wide.
             s.canvas->scaleMode = Canvas::ScaleMode::ConstantPixelSize;
             s.MakeTop();
             s.topRect()->anchorMin = s.topRect()->anchorMax = s.topRect()->pivot = {0.5f, 0};
             // With the pivot in its middle, top spans 940 to 1040 on the 1920 wide screen. At 80
             // wide the anchor is at 40 and the middle at 70, so it spans 20 to 120 and holds x
             // 50.
             s.topRect()->anchoredPosition = {30, 0};
         },
         [](CaseScene&) { Screen::SetSize(80, 1080); }},
    };
    const Vector2 at{50, 50};
    for (const Case& c : cases) {
        // Adds the row's name to failures inside the loop, including those of the asserts.
        SCOPED_TRACE(c.name);
        CaseScene s;
        c.before(s);
        // Made after the set-up, so its first Refresh() builds the list from the scene as the
        // set-up left it.
        UiRaycastTargets targets;
        targets.Refresh();
        // Proves that top is not hit yet; without this a set-up that does nothing would let the
        // row pass.
        ASSERT_EQ(targets.Top(at), s.base->gameObject());
        // Refresh() returns whether it made the list again, so a second call straight after the
        // first must return false.
        EXPECT_FALSE(targets.Refresh()) << "nothing changed";
        c.change(s);
        EXPECT_TRUE(targets.Refresh());
        // Guards the next line, which reads through the pointer.
        ASSERT_NE(s.top, nullptr);
        EXPECT_EQ(targets.Top(at), s.top->gameObject());
        EXPECT_FALSE(targets.Refresh()) << "kept once made again";
    }
}

TEST_F(RaycastTargets, ATargetDestroyedOrSwitchedOffIsNoLongerHit) {
    // Both passes share one scene: the top of the first stays in it switched off, and the second
    // pass makes a new one to destroy.
    for (bool destroy : {false, true}) {
        Image* top = MakeTop();
        UiRaycastTargets targets;
        targets.Refresh();
        ASSERT_EQ(targets.Top(at), top->gameObject());
        if (destroy) {
            Destroy(top->gameObject());
            // The world takes a step between Destroy() and the refresh, while switching off has to
            // be seen without one.
            ui.world().Step();
        } else {
            top->gameObject()->SetActive(false);
        }
        EXPECT_TRUE(targets.Refresh());
        EXPECT_EQ(targets.Top(at), base->gameObject());
    }
}

TEST_F(RaycastTargets, ChangesThatCannotAlterAHitKeepTheList) {
    Text* label = ui.MakeRect("label", canvas, {0, 0}, {300, 300}, {50, 50})->gameObject()->AddComponent<Text>();
    label->raycastTarget = false;
    // Made in the world and not under the canvas, so its movement and its new component have no
    // bearing on hits.
    GameObject* prop = ui.world().Make("prop");
    UiRaycastTargets targets;
    targets.Refresh();
    base->color = Color{1, 0, 0, 1};
    label->text = "₹ 50";
    label->rectTransform()->anchoredPosition = {0, 0};  // takes no hits: moving it moves none
    prop->transform()->SetPosition({3, 0, 4});
    prop->AddComponent<Hover>();  // not on the UI
    ui.world().Step();
    // One check covers the whole series of changes: a true here says that at least one of them
    // caused a rebuild, not which.
    EXPECT_FALSE(targets.Refresh());
}

TEST_F(RaycastTargets, APointerAtRestIsEnteredByAButtonThatAppearsUnderIt) {
    base->gameObject()->AddComponent<Hover>();
    Image* top = MakeTop();
    top->gameObject()->AddComponent<Hover>();
    top->gameObject()->SetActive(false);
    // A mouse that hovers without pressing; the same sample is sent again and again, so later
    // events cannot come from movement.
    const PointerSample mouse{PointerEventData::kMouse, at, false};
    ui.Frame({mouse});
    // A second frame at the same place must not enter base again: the log still holds one entry.
    ui.Frame({mouse});
    EXPECT_EQ(g_log, (std::vector<std::string>{"base.enter"}));
    top->gameObject()->SetActive(true);
    // The pointer has not moved, so the exit and enter come from the list being made again in this
    // frame.
    ui.Frame({mouse});
    EXPECT_EQ(g_log, (std::vector<std::string>{"base.enter", "base.exit", "top.enter"}));
    EXPECT_EQ(ui.events().PointerOverObject(), top->gameObject());
    // Pressed and released where it rests: the new button takes the click.
    ui.Frame({{PointerEventData::kMouse, at, true}});
    // The mouse is released but still reported at the same place, so no exit follows and the click
    // stays the last entry.
    ui.Frame({mouse});
    EXPECT_EQ(g_log.back(), "top.click");
}
