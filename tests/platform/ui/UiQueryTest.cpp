/*
 * Finds an object by name and taps its centre on the screen, with two canvases that each hold a
 * button of that name.
 */
#include <gtest/gtest.h>

#include "UiTestWorld.h"

using namespace kd;
using kd::test::UiTestWorld;

TEST(UiQueries, ScriptedTapOnTheActiveObjectOfAName) {
    UiTestWorld ui(1280, 720);
    Canvas* menu = ui.MakeCanvas("menu", 0);
    Canvas* options = ui.MakeCanvas("options", 1);
    Image* a = ui.MakeImage("Back", menu, 0, 0, 300, 150);
    Image* b = ui.MakeImage("Back", options, 900, 600, 300, 150);
    int clicksA = 0, clicksB = 0;
    a->gameObject()->AddComponent<Button>()->onClick.Subscribe([&] { ++clicksA; });
    b->gameObject()->AddComponent<Button>()->onClick.Subscribe([&] { ++clicksB; });

    // Both are active: the one on top is chosen.
    EXPECT_EQ(UiQuery::FindActiveByName("Back"), b->gameObject());
    // Switching off the canvas's object takes its button out of the search as well, which leaves
    // the one on the lower canvas.
    options->gameObject()->SetActive(false);
    GameObject* target = UiQuery::FindActiveByName("Back");
    ASSERT_EQ(target, a->gameObject());
    auto centre = UiQuery::ScreenCenterOf(target);
    ASSERT_TRUE(centre.has_value());
    EXPECT_NEAR(centre->x, 100, 1e-3f);  // (150, 75) reference units at 2/3 scale
    EXPECT_NEAR(centre->y, 50, 1e-3f);
    // The point found is in screen pixels, the same units the pointer uses, so it can be tapped as
    // it is.
    ui.Tap(*centre);
    EXPECT_EQ(clicksA, 1);
    EXPECT_EQ(clicksB, 0);

    EXPECT_EQ(UiQuery::FindActiveByName("Missing"), nullptr);
    EXPECT_FALSE(UiQuery::ScreenCenterOf(nullptr).has_value());
    GameObject* plain = GameObject::Create("Back");  // no rectangle, not under a canvas
    EXPECT_FALSE(UiQuery::ScreenCenterOf(plain).has_value());
    // The new object is active and has the name too, yet the one under a canvas is still chosen.
    EXPECT_EQ(UiQuery::FindActiveByName("Back"), a->gameObject());
}
