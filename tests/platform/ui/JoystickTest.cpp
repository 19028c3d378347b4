/*
 * Checks two on-screen controls: a joystick that turns a finger's place into a direction and moves
 * its handle, and a button that reports when it is held and let go. Stick sets the joystick up at
 * half scale, so mixing screen pixels with canvas units would give wrong numbers. Down presses or
 * moves a finger, Lift takes it away, and Frame states several pointers by id. The button's
 * reports pass through a sink on the event system into a list whose order is compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "UiTestWorld.h"

using namespace kd;
using kd::test::UiTestWorld;

namespace {

// A 200 x 200 stick centred at (300, 300) at half scale (960 x 540 screen): 100 px on screen,
// so the radius is 50 px and the handle's 100 units.
struct Stick {
    UiTestWorld ui{960, 540};
    Joystick* stick;
    RectTransform* handle;
    Stick() {
        Canvas* c = ui.MakeCanvas();
        Image* bg = ui.MakeImage("stick", c, 500, 500, 200, 200);
        // Anchored to the middle of the stick, so an anchoredPosition of (0, 0) is the rest
        // position and other values read as offsets from it in canvas units.
        handle = ui.MakeRect("handle", bg, {0.5f, 0.5f}, {0, 0}, {80, 80});
        handle->gameObject()->AddComponent<Image>();
        stick = bg->gameObject()->AddComponent<Joystick>();
        stick->handle = handle;
    }
};

void ExpectVec(Vector2 v, float x, float y, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
}

}  // namespace

TEST(Joysticks, ValueFromDragOverRadiusAndSnapBack) {
    Stick s;
    // 25 px of the 50 px radius give 0.5, and 0.5 of 100 units puts the handle at 50.
    s.ui.Down({325, 300});  // half the radius to the right, from the first frame
    ExpectVec(s.stick->Direction(), 0.5f, 0, "press");
    ExpectVec(s.handle->anchoredPosition, 50, 0, "handle");
    // The same press moves on. 20 px below the centre gives -20 / 50 = -0.4, as y grows upwards.
    s.ui.Down({300, 280});
    EXPECT_FLOAT_EQ(s.stick->Horizontal(), 0.0f);
    EXPECT_FLOAT_EQ(s.stick->Vertical(), -0.4f);
    // (100, 100) / 50 is (2, 2); cut to length 1 it leaves 0.7071 on each axis, which is 70.71
    // units for the handle.
    s.ui.Down({400, 400});  // far outside: clamped to the unit circle
    ExpectVec(s.stick->Direction(), 0.70710678f, 0.70710678f, "clamped");
    ExpectVec(s.handle->anchoredPosition, 70.710678f, 70.710678f, "handle at the rim");
    EXPECT_TRUE(s.stick->isPressed());
    s.ui.Lift();
    ExpectVec(s.stick->Direction(), 0, 0, "released");
    ExpectVec(s.handle->anchoredPosition, 0, 0, "handle back at the centre");
    EXPECT_FALSE(s.stick->isPressed());
}

TEST(Joysticks, DeadZoneAxesAndHandleRange) {
    struct Case {
        float deadZone;
        Joystick::AxisOptions axes;
        Vector2 at;
        Vector2 expected;
    };
    // Offsets from (300, 300) are divided by 50. In the second row 15 px give 0.3, which is not
    // stretched to start from zero at the dead zone's edge. In the last two rows (20, 40) gives
    // (0.4, 0.8), and the axis option drops one part.
    const Case cases[] = {
        {0.2f, Joystick::AxisOptions::Both, {305, 305}, {0, 0}},     // |v| = 0.14 inside the dead zone
        {0.2f, Joystick::AxisOptions::Both, {315, 300}, {0.3f, 0}},  // outside: kept as it is
        {0, Joystick::AxisOptions::Horizontal, {320, 340}, {0.4f, 0}},
        {0, Joystick::AxisOptions::Vertical, {320, 340}, {0, 0.8f}},
    };
    for (const Case& c : cases) {
        Stick s;
        s.stick->deadZone = c.deadZone;
        s.stick->axisOptions = c.axes;
        s.ui.Down(c.at);
        ExpectVec(s.stick->Direction(), c.expected.x, c.expected.y, "case");
    }
    Stick s;
    s.stick->handleRange = 0.5f;
    s.ui.Down({340, 300});  // 0.8 of the radius: the handle moves 0.8 x 100 x 0.5 units
    ExpectVec(s.handle->anchoredPosition, 40, 0, "half range");
}

TEST(Joysticks, FollowsOnlyThePressingFingerAndResetsWhenOff) {
    Stick s;
    s.ui.Frame({{0, {325, 300}, true}});
    // If the second finger took over, the direction would become (0, 0.8).
    s.ui.Frame({{0, {325, 300}, true}, {1, {300, 340}, true}});  // a second finger on the stick
    ExpectVec(s.stick->Direction(), 0.5f, 0, "second finger ignored");
    s.ui.Frame({{0, {325, 300}, true}});  // it lifts: the first still holds
    ExpectVec(s.stick->Direction(), 0.5f, 0, "first finger still holds");
    // The reset must show at once: no frame runs before the direction is read.
    s.stick->gameObject()->SetActive(false);
    ExpectVec(s.stick->Direction(), 0, 0, "switched off");
    s.stick->gameObject()->SetActive(true);
    // Lifts the old finger first, so that the next Down is a new press and not the old one going
    // on.
    s.ui.Lift();
    s.ui.Down({300, 325});
    ExpectVec(s.stick->Direction(), 0, 0.5f, "a new press works after the reset");
}

TEST(OnScreenButtons, HeldWhileAnyPointerPressesAndReleasedWhenOff) {
    UiTestWorld ui;
    std::vector<std::pair<std::string, bool>> sent;
    ui.events().SetButtonSink([&](const std::string& name, bool held) { sent.emplace_back(name, held); });
    Canvas* c = ui.MakeCanvas();
    GameObject* g = ui.MakeImage("jump", c, 0, 0, 100, 100)->gameObject();
    // The object is called "jump" and the button "Jump", so the list shows which of the two names
    // is sent.
    auto* button = g->AddComponent<OnScreenButton>("Jump");

    ui.Frame({{0, {50, 50}, true}});
    ui.Frame({{0, {50, 50}, true}, {1, {60, 60}, true}});
    // Finger 0 is gone but finger 1 still presses, so no release may be sent yet. The whole
    // overlap yields one pair of reports.
    ui.Frame({{1, {60, 60}, true}});
    EXPECT_TRUE(button->isHeld());
    ui.Frame({{1, {500, 500}, true}});  // slides off: still held until it lifts
    EXPECT_TRUE(button->isHeld());
    ui.Lift();
    using Sent = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(sent, (Sent{{"Jump", true}, {"Jump", false}}));

    sent.clear();
    ui.Down({50, 50});
    g->SetActive(false);
    // Lifting after the switch-off must not send a second release.
    ui.Lift();
    EXPECT_EQ(sent, (Sent{{"Jump", true}, {"Jump", false}})) << "switching off releases at once, once";

    sent.clear();
    g->SetActive(true);
    g->AddComponent<CanvasGroup>()->interactable = false;
    ui.Tap({50, 50});
    EXPECT_TRUE(sent.empty()) << "a locked group ignores presses";

    ui.events().SetButtonSink(nullptr);
    // Unlocked again so that the press gets past the group and meets the missing sink.
    g->GetComponent<CanvasGroup>()->interactable = true;
    ui.Tap({50, 50});  // without a sink a press does nothing
}
