/*
 * Feeds pointer positions frame by frame and compares the order of the events that objects
 * receive, then checks buttons and toggles built on the same input. Recorder and DragRecorder
 * append "object.event" to one shared log, and the fixture clears it and lays out two separate
 * images. A Down gives the finger's place for a frame, so several in a row are one press that
 * moves, until Lift ends it. The log keeps growing within a test, so a test that checks several
 * gestures on their own clears it between them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "UiTestWorld.h"

using namespace kd;
using kd::test::UiTestWorld;

namespace {

// Shared by the recorders of different objects, so the order of events between objects shows as
// well. It outlives a single test, which is why SetUp() empties it.
std::vector<std::string> g_log;

// Logs the pointer events it gets, with its object's name.
struct Recorder : Component,
                  IPointerDownHandler,
                  IPointerUpHandler,
                  IPointerClickHandler,
                  IPointerEnterHandler,
                  IPointerExitHandler {
    void Log(const char* what) { g_log.push_back(gameObject()->name() + "." + what); }
    void OnPointerDown(PointerEventData&) override { Log("down"); }
    void OnPointerUp(PointerEventData&) override { Log("up"); }
    void OnPointerClick(PointerEventData&) override { Log("click"); }
    void OnPointerEnter(PointerEventData&) override { Log("enter"); }
    void OnPointerExit(PointerEventData&) override { Log("exit"); }
};

// Builds on Recorder so that one component logs drag events in sequence with the down, up and
// click of the same gesture.
struct DragRecorder : Recorder, IBeginDragHandler, IDragHandler, IEndDragHandler {
    Vector2 lastDelta;
    void OnBeginDrag(PointerEventData&) override { Log("begin"); }
    void OnDrag(PointerEventData& e) override {
        // Keeps just the newest movement; each further drag event overwrites it.
        lastDelta = e.delta;
        Log("drag");
    }
    void OnEndDrag(PointerEventData&) override { Log("end"); }
};

using Events = std::vector<std::string>;

class PointerEvents : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        canvas = ui.MakeCanvas();
        // a spans x 0 to 100 and b 200 to 300, so a finger can be over one, the other or, as at
        // (500, 500), neither.
        a = ui.MakeImage("a", canvas, 0, 0, 100, 100);
        b = ui.MakeImage("b", canvas, 200, 0, 100, 100);
    }
    UiTestWorld ui;
    Canvas* canvas = nullptr;
    Image* a = nullptr;
    Image* b = nullptr;
};

}  // namespace

TEST_F(PointerEvents, ClickOnlyWhenReleasedOverThePressedObject) {
    a->gameObject()->AddComponent<Recorder>();
    b->gameObject()->AddComponent<Recorder>();
    // A lifted finger is no longer over anything, so the exit follows the click.
    ui.Tap({50, 50});
    EXPECT_EQ(g_log, (Events{"a.enter", "a.down", "a.up", "a.click", "a.exit"}));

    g_log.clear();
    ui.Down({50, 50});
    ui.Down({250, 50});  // slide onto b and release there
    ui.Lift();
    // a.exit and b.enter come from the slide in the second frame, before the release, so a.up
    // arrives after a has been left.
    EXPECT_EQ(g_log, (Events{"a.enter", "a.down", "a.exit", "b.enter", "a.up", "b.exit"}))
        << "up goes to the pressed object, no click anywhere";

    g_log.clear();
    ui.Down({250, 50});  // press on b, wander off and come back
    ui.Down({500, 500});
    // What counts is the object under the release, not whether the finger stayed on it: (260, 60)
    // is on b again, so b is clicked.
    ui.Down({260, 60});
    ui.Lift();
    EXPECT_EQ(g_log, (Events{"b.enter", "b.down", "b.exit", "b.enter", "b.up", "b.click", "b.exit"}));

    g_log.clear();
    // Nothing was pressed, so the release over a yields neither up nor click, just the hover
    // events.
    ui.Down({500, 500});  // press on nothing, release over a
    ui.Down({50, 50});
    ui.Lift();
    EXPECT_EQ(g_log, (Events{"a.enter", "a.exit"}));
}

TEST_F(PointerEvents, MouseReleaseClicksAndKeepsHovering) {
    a->gameObject()->AddComponent<Recorder>();
    ui.Frame({{-1, {50, 50}, false}});
    ui.Frame({{-1, {50, 50}, true}});
    // The mouse is still reported after its release, unlike a lifted finger, so no exit follows.
    ui.Frame({{-1, {50, 50}, false}});
    EXPECT_EQ(g_log, (Events{"a.enter", "a.down", "a.up", "a.click"}));
    EXPECT_TRUE(ui.events().IsPointerOverGameObject(-1));
}

TEST_F(PointerEvents, EventsBubbleToTheNearestHandlingParent) {
    // A label over the button: the label takes the hit, the button (its parent) the events.
    auto* button = a->gameObject()->AddComponent<Button>();
    int clicks = 0;
    button->onClick.Subscribe([&] { ++clicks; });
    // The label covers 10 to 60 on both axes, so (20, 20) is on it and on the button behind it.
    RectTransform* labelRect = ui.MakeRect("label", a, {0, 0}, {10, 10}, {50, 50});
    Text* label = labelRect->gameObject()->AddComponent<Text>();
    label->raycastTarget = true;
    label->text = "Play";
    // Makes sure the label really takes the hit; otherwise the tap would reach the button directly
    // and prove nothing about bubbling.
    ASSERT_EQ(EventSystem::RaycastTop({20, 20}), label->gameObject());
    ui.Tap({20, 20});
    EXPECT_EQ(clicks, 1);
    // A handler on the label itself takes the click instead.
    label->gameObject()->AddComponent<Recorder>();
    ui.Tap({20, 20});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(g_log.back(), "label.exit");
}

TEST_F(PointerEvents, EnterAndExitFollowTheHierarchy) {
    RectTransform* child = ui.MakeRect("child", a, {0, 0}, {0, 0}, {50, 50});
    child->gameObject()->AddComponent<Image>();
    child->gameObject()->AddComponent<Recorder>();
    a->gameObject()->AddComponent<Recorder>();
    ui.Down({75, 75});  // over a only
    ui.Down({25, 25});  // over the child: a stays entered
    ui.Down({75, 75});  // back to a: only the child exits
    ui.Lift();
    // The press starts and ends on a, so a gets the click although the finger crossed the child.
    // The child sees just enter and exit, since nothing was pressed on it.
    EXPECT_EQ(g_log, (Events{"a.enter", "a.down", "child.enter", "child.exit", "a.up", "a.click", "a.exit"}));
}

TEST_F(PointerEvents, DragBeginsPastTheThresholdAndEndsOnRelease) {
    auto* rec = a->gameObject()->AddComponent<DragRecorder>();
    ui.Down({50, 50});
    ui.Down({55, 50});  // 5 px: under the 10 px threshold
    EXPECT_EQ(g_log, (Events{"a.enter", "a.down"}));
    // Crossing the threshold logs begin and the first drag in the same frame.
    ui.Down({62, 50});  // 12 px from the press
    ui.Down({62, 50});  // no movement, no drag event
    // The delta is measured from the previous place, (70, 58) - (62, 50) = (8, 8), not from the
    // press.
    ui.Down({70, 58});
    EXPECT_EQ(rec->lastDelta, Vector2(8, 8));
    ui.Lift();
    // Three frames past the threshold give two drag events, as one had no movement. The release is
    // still a click, because the finger is over a, and end comes after it.
    EXPECT_EQ(g_log,
              (Events{"a.enter", "a.down", "a.begin", "a.drag", "a.drag", "a.up", "a.click", "a.end", "a.exit"}));
}

TEST_F(PointerEvents, TwoFingersArePointersOfTheirOwn) {
    a->gameObject()->AddComponent<Recorder>();
    b->gameObject()->AddComponent<Recorder>();
    ui.Frame({{0, {50, 50}, true}, {1, {250, 50}, true}});
    // A finger missing from the frame's samples counts as lifted where it last was, so a still
    // gets its click.
    ui.Frame({{1, {250, 50}, true}});   // finger 0 lifts
    ui.Frame({{1, {250, 50}, false}});  // finger 1 reports its release
    ui.Lift();
    EXPECT_EQ(g_log, (Events{"a.enter", "a.down", "b.enter", "b.down", "a.up", "a.click", "a.exit", "b.up", "b.click",
                             "b.exit"}));
}

TEST_F(PointerEvents, BrokenSampleCountsAsTheFingerGone) {
    a->gameObject()->AddComponent<Recorder>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ui.Down({50, 50});
    // The click shows that the release is judged at the last good place, (50, 50), not at the
    // broken one.
    ui.Frame({{0, {nan, 50}, true}});
    EXPECT_EQ(g_log, (Events{"a.enter", "a.down", "a.up", "a.click", "a.exit"}));
}

TEST_F(PointerEvents, ObjectSwitchedOffDuringPressGetsNothingMore) {
    a->gameObject()->AddComponent<Recorder>();
    ui.Down({50, 50});
    // From here a gets neither up nor exit, though the finger stays down for another frame and
    // then lifts.
    a->gameObject()->SetActive(false);
    ui.Down({50, 50});
    ui.Lift();
    EXPECT_EQ(g_log, (Events{"a.enter", "a.down"}));
    // Destroyed objects are forgotten safely too.
    a->gameObject()->SetActive(true);
    ui.Down({50, 50});
    Destroy(a->gameObject());
    // Nothing is compared after this; the frames just have to run through with the pressed object
    // destroyed.
    ui.Down({50, 50});
    ui.Lift();
}

TEST(Buttons, NonInteractableButtonIgnoresClicksAndStillBlocks) {
    UiTestWorld ui;
    Canvas* c = ui.MakeCanvas();
    auto* below = ui.MakeImage("below", c, 0, 0, 100, 100)->gameObject()->AddComponent<Button>();
    // Made later on the same canvas with the same rectangle, so it covers "below" completely.
    GameObject* g = ui.MakeImage("button", c, 0, 0, 100, 100)->gameObject();
    auto* button = g->AddComponent<Button>();
    int clicks = 0, belowClicks = 0;
    button->onClick.Subscribe([&] { ++clicks; });
    below->onClick.Subscribe([&] { ++belowClicks; });

    ui.Tap({50, 50});
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(false);
    ui.Tap({50, 50});
    // A press from code is refused as well: the count stays at 1 after both the tap and this call.
    button->Press();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(belowClicks, 0) << "a disabled button still covers what lies below";

    button->SetInteractable(true);
    auto* group = g->AddComponent<CanvasGroup>();
    group->interactable = false;
    ui.Tap({50, 50});
    EXPECT_EQ(clicks, 1) << "a non-interactable canvas group locks the button";
    EXPECT_FALSE(button->IsInteractable());
    group->interactable = true;
    ui.Tap({50, 50});
    EXPECT_EQ(clicks, 2);
}

TEST(Buttons, TintFollowsPressAndInteractable) {
    UiTestWorld ui;
    Canvas* c = ui.MakeCanvas();
    Image* img = ui.MakeImage("button", c, 0, 0, 100, 100);
    img->color = Color(1, 0, 0, 1);
    auto* button = img->gameObject()->AddComponent<Button>();
    EXPECT_EQ(img->drawColor(), Color(1, 0, 0, 1));
    ui.Down({50, 50});
    // The tint multiplies the image's own colour: red 1 x 0.78, while green and blue stay 0.
    EXPECT_EQ(img->drawColor(), Color(0.78f, 0, 0, 1));
    ui.Lift();
    EXPECT_EQ(img->drawColor(), Color(1, 0, 0, 1));
    button->SetInteractable(false);
    // The locked tint also halves the alpha.
    EXPECT_EQ(img->drawColor(), Color(0.78f, 0, 0, 0.5f));
    button->SetInteractable(true);
    // The button itself is interactable again, so the grey can come just from this group on the
    // canvas above it.
    c->gameObject()->AddComponent<CanvasGroup>()->interactable = false;
    // Stops the test here if the list is not a single command, before the next line reads entry 0.
    ASSERT_EQ(BuildUiDrawList().commands.size(), 1u);
    EXPECT_EQ(BuildUiDrawList().commands[0].color, Color(0.78f, 0, 0, 0.5f)) << "greyed by a locked group above";
    // The group still locks the button, but without a transition the image is drawn in its own
    // colour.
    button->transition = Selectable::Transition::None;
    EXPECT_EQ(img->drawColor(), Color(1, 0, 0, 1));
    EXPECT_EQ(img->color, Color(1, 0, 0, 1)) << "the colour the game set is left alone";
}

TEST(Toggles, ClickFlipsAndShowsTheCheckMark) {
    UiTestWorld ui;
    Canvas* c = ui.MakeCanvas();
    GameObject* g = ui.MakeImage("toggle", c, 0, 0, 100, 100)->gameObject();
    Image* check = ui.MakeImage("check", g->GetComponent<RectTransform>(), 0, 0, 50, 50);
    check->raycastTarget = false;
    auto* toggle = g->AddComponent<Toggle>();
    toggle->graphic = check;
    std::vector<bool> seen;
    toggle->onValueChanged.Subscribe([&](bool on) { seen.push_back(on); });
    ui.Tap({50, 50});
    // A new toggle starts switched on, so the first tap turns it off and hides the mark.
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(check->enabled());
    toggle->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(check->enabled());
    ui.Tap({50, 50});
    // The two taps each reported a change to off; the silent switch to on in between left no
    // entry.
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));
}
