/*
 * Checks which object a screen point hits when UI graphics overlap, and whether the event system
 * counts a pointer as being over something. Stack builds two overlapping canvases, and the table
 * test makes one change to a fresh Stack per row and compares the name of the top hit. The other
 * tests build small scenes of their own: one nests a canvas to see when its sorting order counts,
 * the other feeds pointer samples and asks about them by pointer id. A point that hits nothing
 * gives a null object.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "UiTestWorld.h"

using namespace kd;
using kd::test::UiTestWorld;

namespace {

// Two canvases over the same point (500, 500): a background on canvas "low" and, on canvas
// "high", a panel holding an overlay image.
struct Stack {
    // Comes before the pointers because the constructor makes the canvases and images through it.
    // Stack deletes none of the objects it points to.
    UiTestWorld ui;
    Canvas* low;
    Canvas* high;
    Image* background;
    Image* underlay;  // same canvas as the background, later sibling: above it
    GameObject* panel;
    Image* overlay;
    Stack() {
        low = ui.MakeCanvas("low", 0);
        high = ui.MakeCanvas("high", 1);
        background = ui.MakeImage("background", low, 0, 0, 1920, 1080);
        underlay = ui.MakeImage("underlay", low, 400, 400, 200, 200);
        panel = ui.MakeRect("panel", high, {0, 0}, {0, 0}, {1920, 1080})->gameObject();
        // Spans 450 to 550 on both axes, inside the underlay's 400 to 600, so (500, 500) falls to
        // the underlay once the overlay drops out. The panel covers the screen but has no graphic
        // and takes no hit itself.
        overlay = ui.MakeImage("overlay", panel->GetComponent<RectTransform>(), 450, 450, 100, 100);
    }
    // Turns a miss into "none", so the cases compare text and a failure prints names instead of
    // addresses.
    std::string Top(Vector2 p = {500, 500}) {
        GameObject* g = EventSystem::RaycastTop(p);
        return g ? g->name() : "none";
    }
};

}  // namespace

TEST(HitTest, PicksTopmostAndSkipsWhatDoesNotTakeHits) {
    struct Case {
        const char* what;
        std::function<void(Stack&)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"higher canvas wins", [](Stack&) {}, "overlay"},
        {"raycastTarget off", [](Stack& s) { s.overlay->raycastTarget = false; }, "underlay"},
        {"object inactive", [](Stack& s) { s.overlay->gameObject()->SetActive(false); }, "underlay"},
        {"parent inactive", [](Stack& s) { s.panel->SetActive(false); }, "underlay"},
        {"graphic disabled", [](Stack& s) { s.overlay->SetEnabled(false); }, "underlay"},
        {"group does not block", [](Stack& s) { s.panel->AddComponent<CanvasGroup>()->blocksRaycasts = false; },
         "underlay"},
        {"group ignoring parents still blocked by none above",
         [](Stack& s) {
             // The panel's group alone would let the hit through to the underlay. The overlay's
             // own group cuts that inheritance, and its blocksRaycasts was left untouched, so the
             // overlay is hit again.
             s.panel->AddComponent<CanvasGroup>()->blocksRaycasts = false;
             s.overlay->gameObject()->AddComponent<CanvasGroup>()->ignoreParentGroups = true;
         },
         "overlay"},
        {"group alpha 0 still blocks", [](Stack& s) { s.panel->AddComponent<CanvasGroup>()->alpha = 0; }, "overlay"},
        {"canvas disabled", [](Stack& s) { s.high->SetEnabled(false); }, "underlay"},
        {"sorting order beats creation", [](Stack& s) { s.high->sortingOrder = -1; }, "underlay"},
        {"equal orders: later canvas on top", [](Stack& s) { s.high->sortingOrder = 0; }, "overlay"},
        {"later sibling moved first",
         [](Stack& s) {
             // With the overlay out, the underlay would win as the later sibling; moving it first
             // puts it below the background on their shared canvas.
             s.overlay->raycastTarget = false;
             s.underlay->transform()->SetAsFirstSibling();
         },
         "background"},
    };
    for (const Case& c : cases) {
        // A fresh scene per row keeps one row's change from leaking into the next.
        Stack s;
        c.change(s);
        EXPECT_EQ(s.Top(), c.expected) << c.what;
    }
    Stack s;
    EXPECT_EQ(s.Top({10, 10}), "background") << "only the background covers the corner";
    // The overlay reaches from 450 up to, but not including, 550.
    EXPECT_EQ(s.Top({549.9f, 549.9f}), "overlay") << "inside the upper edge";
    EXPECT_EQ(s.Top({550, 550}), "underlay") << "upper and right edges are outside";
    s.background->raycastTarget = false;
    EXPECT_EQ(s.Top({10, 10}), "none");
}

TEST(HitTest, NestedCanvasDrawsWithParentUnlessItOverridesSorting) {
    UiTestWorld ui;
    Canvas* a = ui.MakeCanvas("a", 0);
    Canvas* b = ui.MakeCanvas("b", 5);
    ui.MakeImage("onB", b, 0, 0, 100, 100);
    RectTransform* nestedRoot = ui.MakeRect("nested", a, {0, 0}, {0, 0}, {1920, 1080});
    Canvas* nested = nestedRoot->gameObject()->AddComponent<Canvas>();
    ui.MakeImage("onNested", nestedRoot, 0, 0, 100, 100);
    // Without the override the nested canvas counts with "a" at order 0, below "b" at 5.
    EXPECT_EQ(EventSystem::RaycastTop({50, 50})->name(), "onB");
    nested->overrideSorting = true;
    // Its own order of 10 now counts and beats the 5 of "b".
    nested->sortingOrder = 10;
    EXPECT_EQ(EventSystem::RaycastTop({50, 50})->name(), "onNested");
    EXPECT_EQ(nested->effectiveSortingOrder(), 10);
    // Switching the outer canvas off hides the nested layer too.
    a->SetEnabled(false);
    EXPECT_EQ(EventSystem::RaycastTop({50, 50})->name(), "onB");
}

TEST(HitTest, PointerOverGameObjectPerPointer) {
    UiTestWorld ui;
    Canvas* c = ui.MakeCanvas();
    ui.MakeImage("pad", c, 0, 0, 100, 100);
    // Pointer -1 hovers over the pad without pressing; pointer 3 presses outside it.
    ui.Frame({{-1, {50, 50}, false}, {3, {500, 500}, true}});
    EXPECT_TRUE(ui.events().IsPointerOverGameObject(-1));
    // Asked without an id, the answer is true although pointer 3 is over nothing.
    EXPECT_TRUE(ui.events().IsPointerOverGameObject());
    EXPECT_FALSE(ui.events().IsPointerOverGameObject(3));
    EXPECT_FALSE(ui.events().IsPointerOverGameObject(7)) << "unknown pointer";
    ui.Lift();
    EXPECT_FALSE(ui.events().IsPointerOverGameObject(-1));
    EXPECT_EQ(EventSystem::Current(), &ui.events());
}
