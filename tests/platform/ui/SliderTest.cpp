/*
 * Checks a slider's value rules, change reports, visuals and pointer input. Each test builds its
 * own bar, changes it through setters or pointer frames, then compares the value, the rectangles
 * and the list of reported values. That list grows through a subscription made when the bar is
 * built, so it tells a reported change from a silent one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "UiTestWorld.h"

using namespace kd;
using kd::test::UiTestWorld;

namespace {

struct Bar {
    UiTestWorld ui;
    Slider* slider;
    RectTransform* fill;
    RectTransform* handle;
    std::vector<float> changes;
    // A 400 x 40 bar from (100, 100) with a fill area and a handle area covering it.
    Bar() {
        Canvas* c = ui.MakeCanvas();
        Image* bg = ui.MakeImage("slider", c, 100, 100, 400, 40);
        RectTransform* root = bg->GetComponent<RectTransform>();
        RectTransform* fillArea = ui.MakeRect("fillArea", root, {0, 0}, {0, 0}, {0, 0});
        fillArea->SetStretch();
        fill = ui.MakeRect("fill", fillArea, {0, 0}, {0, 0}, {0, 0});
        fill->SetStretch();
        // The fill's image is no raycast target, so it does not take the presses meant for the bar
        // beneath it.
        fill->gameObject()->AddComponent<Image>()->raycastTarget = false;
        RectTransform* handleArea = ui.MakeRect("handleArea", root, {0, 0}, {0, 0}, {0, 0});
        handleArea->SetStretch();
        handle = ui.MakeRect("handle", handleArea, {0, 0}, {0, 0}, {20, 0});
        handle->anchorMax = {0, 1};
        // With y anchors 0 to 1 the handle is as tall as the bar, and the central pivot puts its
        // middle, not its left edge, at the value's point.
        handle->pivot = {0.5f, 0.5f};
        handle->gameObject()->AddComponent<Image>();
        slider = bg->gameObject()->AddComponent<Slider>();
        slider->fillRect = fill;
        slider->handleRect = handle;
        // The callback holds this, so a Bar must not be copied or moved.
        slider->onValueChanged.Subscribe([this](float v) { changes.push_back(v); });
    }
};

}  // namespace

TEST(Sliders, ValueIsClampedAndRounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float min, max;
        bool whole;
        float set, expected;
    };
    // Whole numbers send a half to the even neighbour: 2.5 gives 2 here, and 7.5 gives 8 in the
    // pointer test.
    const Case cases[] = {
        {0, 1, false, 0.25f, 0.25f},
        {0, 1, false, 1.5f, 1.0f},
        {0, 1, false, -0.5f, 0.0f},
        {0.5f, 1, false, 0.2f, 0.5f},
        {0, 10, true, 3.4f, 3.0f},
        {0, 10, true, 3.6f, 4.0f},
        {0, 10, true, 2.5f, 2.0f},
        {0, 10, true, 12.7f, 10.0f},
        {0, 100, false, nan, 0.0f},
        // A reversed range still clamps between its two ends.
        {10, 0, false, 12, 10},
        {10, 0, false, -1, 0},
    };
    for (const Case& c : cases) {
        Bar b;
        // The range must come before the value: in the starting range of 0 to 1, a 3.4 would be
        // cut to 1.
        b.slider->SetMinValue(c.min);
        b.slider->SetMaxValue(c.max);
        b.slider->SetWholeNumbers(c.whole);
        b.slider->SetValue(c.set);
        EXPECT_FLOAT_EQ(b.slider->value(), c.expected) << c.min << ".." << c.max << " set " << c.set;
    }
}

TEST(Sliders, ValueChangedOnlyOnRealChanges) {
    Bar b;
    b.slider->SetValue(0.5f);
    b.slider->SetValue(0.5f);
    b.slider->SetValue(2.0f);
    b.slider->SetValue(1.0f);  // already clamped to 1
    EXPECT_EQ(b.changes, (std::vector<float>{0.5f, 1.0f}));

    b.slider->SetValueWithoutNotify(0.25f);
    // The silent set has already stored 0.25, so this is no change and the count stays at 2.
    b.slider->SetValue(0.25f);
    EXPECT_EQ(b.changes.size(), 2u);
    EXPECT_FLOAT_EQ(b.slider->value(), 0.25f);
    EXPECT_FLOAT_EQ(b.fill->anchorMax.x, 0.25f) << "visuals follow a silent set too";

    // Narrowing the range re-clamps and reports it; widening it leaves the value alone.
    b.slider->SetMinValue(0.5f);
    b.slider->SetMinValue(0.0f);
    EXPECT_EQ(b.changes, (std::vector<float>{0.5f, 1.0f, 0.5f}));
    EXPECT_FLOAT_EQ(b.slider->normalizedValue(), 0.5f);
}

TEST(Sliders, FillAndHandleFollowTheValue) {
    Bar b;
    // The fill was set after the slider was made, still stretched full; the first frame fixes it.
    b.ui.Frame({});
    EXPECT_FLOAT_EQ(b.fill->anchorMax.x, 0.0f);
    b.slider->SetMaxValue(200);
    b.slider->SetValue(50);
    EXPECT_FLOAT_EQ(b.fill->anchorMin.x, 0.0f);
    EXPECT_FLOAT_EQ(b.fill->anchorMax.x, 0.25f);
    Rect fill = b.fill->GetWorldRect();
    // 50 of 200 is a quarter of the 400 wide bar; the handle's centre is then at 100 + 100 = 200.
    EXPECT_FLOAT_EQ(fill.width, 100.0f);
    EXPECT_FLOAT_EQ(b.handle->GetWorldRect().center().x, 200.0f);
    b.slider->direction = Slider::Direction::RightToLeft;
    b.slider->SetValue(100);
    // The fill now grows from the right edge: half the range covers 0.5 to 1.
    EXPECT_FLOAT_EQ(b.fill->anchorMin.x, 0.5f);
    EXPECT_FLOAT_EQ(b.fill->anchorMax.x, 1.0f);
}

TEST(Sliders, PressAndDragSetTheValueFromThePointer) {
    Bar b;
    b.slider->SetMinValue(0);
    b.slider->SetMaxValue(10);
    b.slider->SetWholeNumbers(true);
    b.ui.Down({200, 120});  // a quarter along: 2.5 rounds to 2
    EXPECT_FLOAT_EQ(b.slider->value(), 2.0f);
    b.ui.Down({199, 120});  // 1 px later already drags (no threshold for sliders): 2.475, still 2
    b.ui.Down({400, 120});  // 7.5 rounds to 8
    EXPECT_FLOAT_EQ(b.slider->value(), 8.0f);
    b.ui.Down({900, 500});  // far off the bar to the right, still dragging
    EXPECT_FLOAT_EQ(b.slider->value(), 10.0f);
    b.ui.Lift();
    // The frame at 199 adds no entry, since it rounds to the 2 already set.
    EXPECT_EQ(b.changes, (std::vector<float>{2.0f, 8.0f, 10.0f}));

    b.slider->SetInteractable(false);
    // The left end would give 0 if the press were accepted.
    b.ui.Down({100, 120});
    b.ui.Lift();
    EXPECT_FLOAT_EQ(b.slider->value(), 10.0f) << "a locked slider ignores the pointer";
}
